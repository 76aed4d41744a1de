// Small requests over loopback, one after another, on kept connections and on a new connection
// each (as when every request had its own handle); and one large answer read under the limit.
// The loopback server closes a connection after five requests, so "kept" reconnects every fifth.

#include <benchmark/benchmark.h>

#include "net/http.hpp"
#include "support/test_server.hpp"

namespace ferrow {
namespace {

using testing::ScriptedResponse;
using testing::TestServer;

void small_requests(benchmark::State& state, bool keep_connections) {
  TestServer server;
  server.on("GET", "/api/v1/markers", ScriptedResponse{200, R"({"home":{"last_read_id":"1"}})"});
  std::string url = server.url() + "/api/v1/markers";
  for (auto _ : state) {
    if (!keep_connections) close_idle_connections();
    benchmark::DoNotOptimize(http_json(url, "GET", "token"));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SmallRequestsKeptConnections(benchmark::State& state) { small_requests(state, true); }
void BM_SmallRequestsNewConnections(benchmark::State& state) { small_requests(state, false); }

void BM_LargeAnswer(benchmark::State& state) {
  auto size = static_cast<std::size_t>(state.range(0));
  TestServer server;
  server.on("GET", "/big", ScriptedResponse{200, "\"" + std::string(size - 2, 'a') + "\""});
  for (auto _ : state) benchmark::DoNotOptimize(http_json(server.url() + "/big"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
}

BENCHMARK(BM_SmallRequestsKeptConnections)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallRequestsNewConnections)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargeAnswer)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrow

BENCHMARK_MAIN();
