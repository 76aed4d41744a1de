// Small requests over loopback, one after another, on kept connections and on a new connection
// each (as when every request had its own handle); and one large answer read under the limit.
// The loopback server closes a connection after five requests, so "kept" reconnects every fifth.

#include <benchmark/benchmark.h>

#include <chrono>

#include "net/http.hpp"
#include "support/test_server.hpp"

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

BENCHMARK(BM_SmallRequests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeAnswer)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrow

BENCHMARK_MAIN();
