// Small requests over loopback, one after another, on kept connections and on a new connection
// each (as when every request had its own handle); and one large answer read under the limit.
// The loopback server closes a connection after five requests, so "kept" reconnects every fifth.
// A Home of 200 over HTTPS counts the connections and full TLS handshakes it costs.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "net/http.hpp"
#include "net/mastodon_client.hpp"
#include "support/test_server.hpp"
#include "support/tls_test_server.hpp"

namespace ferrow {
namespace {

using testing::ScriptedResponse;
using testing::TestServer;

// Seconds per request over `rounds` requests.
double seconds_per_request(const std::string& url, bool keep_connections, int rounds) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    if (!keep_connections) close_idle_connections();
    benchmark::DoNotOptimize(http_json(url, "GET", "token"));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_SmallRequests(benchmark::State& state) {
  TestServer server;
  server.on("GET", "/api/v1/markers", ScriptedResponse{200, R"({"home":{"last_read_id":"1"}})"});
  std::string url = server.url() + "/api/v1/markers";
  constexpr int ROUNDS = 200;
  double kept = 0;
  double fresh = 0;
  for (auto _ : state) {
    kept += seconds_per_request(url, true, ROUNDS);
    fresh += seconds_per_request(url, false, ROUNDS);
  }
  auto runs = static_cast<double>(state.iterations());
  state.counters["kept_us"] = kept / runs * 1e6;
  state.counters["new_us"] = fresh / runs * 1e6;
  state.counters["new_vs_kept"] = fresh / kept;
}

void BM_LargeAnswer(benchmark::State& state) {
  auto size = static_cast<std::size_t>(state.range(0));
  TestServer server;
  std::string text(size, 'a');  // a JSON string of `size` bytes
  text.front() = text.back() = '"';
  server.on("GET", "/big", ScriptedResponse{200, text});
  for (auto _ : state) benchmark::DoNotOptimize(http_json(server.url() + "/big"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
}

// A Home of 200 over HTTPS (five pages of 40) on kept connections, and with the connections
// closed before each load (a new TCP connection and a resumed TLS session), with the server's
// count of connections and full handshakes for the kept loads.
void BM_HttpsHome200(benchmark::State& state) {
  char folder_pattern[] = "/tmp/ferrow-https-bench-XXXXXX";
  const std::filesystem::path folder = mkdtemp(folder_pattern);
  testing::TlsTestServer server(folder);
  server.on_get("/api/v1/timelines/home", [](const std::multimap<std::string, std::string>& p) {
    auto param = [&](const char* name) {
      auto it = p.find(name);
      return it == p.end() ? std::string() : it->second;
    };
    const int limit = std::stoi(param("limit"));
    const int below = param("max_id").empty() ? 201 : std::stoi(param("max_id"));
    Json posts = Json::array();
    for (int id = below - 1; id >= 1 && static_cast<int>(posts.size()) < limit; --id)
      posts.push_back({{"id", std::to_string(id)}, {"content", "<p>post</p>"}});
    return posts.dump();
  });
  const TransportOptions saved = transport_options();
  TransportOptions options = saved;
  options.ca_file = server.ca_file().string();
  set_transport_options(options);
  close_idle_connections();
  Account account;
  account.instance = server.url();
  account.access_token = "token";
  account.account_id = "1";
  MastodonClient client(account);
  auto seconds_per_load = [&](bool keep_connections, int rounds) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
      if (!keep_connections) close_idle_connections();
      benchmark::DoNotOptimize(client.timeline("Home", 200));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
  };
  constexpr int ROUNDS = 20;
  double kept = 0, fresh = 0;
  int connections = 0, full = 0;
  for (auto _ : state) {
    const int connections_before = server.connections(), full_before = server.full_handshakes();
    kept += seconds_per_load(true, ROUNDS);
    connections = server.connections() - connections_before;
    full = server.full_handshakes() - full_before;
    fresh += seconds_per_load(false, ROUNDS);
  }
  set_transport_options(saved);
  close_idle_connections();
  std::filesystem::remove_all(folder);
  auto runs = static_cast<double>(state.iterations());
  state.counters["kept_ms"] = kept / runs * 1e3;
  state.counters["new_ms"] = fresh / runs * 1e3;
  state.counters["new_vs_kept"] = fresh / kept;
  // Over the kept loads of the last run: one connection for all, opened by the first run.
  state.counters["connections"] = connections;
  state.counters["full_handshakes"] = full;
}

BENCHMARK(BM_SmallRequests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HttpsHome200)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LargeAnswer)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrow

BENCHMARK_MAIN();
