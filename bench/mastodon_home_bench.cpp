// A 200-post Home read through the Mastodon client from a loopback server (five pages of 40
// realistic records), with the share of the wall time spent checking and parsing JSON, set beside
// the time simdjson needs for the same bytes.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <chrono>
#include <map>

#include "base/files.hpp"
#include "base/json.hpp"
#include "net/mastodon_client.hpp"
#include "support/test_server.hpp"

namespace ferrow {
namespace {

// Builds one set of page bodies and times it three ways: fetched over HTTP and joined by the
// client, parsed by parse_json, and parsed by simdjson. All benchmarks and the closing summary
// share the fixture() instance, so every figure refers to the same bytes. The two parse helpers
// return seconds for one pass over all the bodies, which lets their results be divided by each
// other and by the wall time of one load. POSTS must stay a multiple of PAGE, because the page
// count is their integer quotient.
constexpr int POSTS = 200;
constexpr int PAGE = 40;

// A status of about 3-5 KB: the fixture boost or the poll-and-quote post, with its own ids and a
// body of varying length.
Json realistic_status(int index) {
  const char* name =
      index % 2 == 0 ? "mastodon/status_boost.json" : "mastodon/status_poll_quote.json";
  Json status = Json::parse(read_file(std::string(FERROW_FIXTURES_DIR) + "/" + name).value());
  // Ids fall as the index rises, so the list runs newest first as a home timeline does; index 39
  // gives 113599999999999961.
  std::string id = std::to_string(113600000000000000LL - index);
  status["id"] = id;
  status["uri"] = "https://home.example/users/bo/statuses/" + id;
  std::string body = "<p>";
  // Between 8 sentences (index 0) and 23 (index 15), after which the cycle repeats; the non-ASCII
  // letters make the parsers handle multi-byte UTF-8.
  for (int i = 0; i < 8 + index % 16; ++i)
    body += "Sentence " + std::to_string(i) + " of post " + id +
            ", with a <a href=\"https://example.social/tags/a11y\">#a11y</a> tag and é ü ✓. ";
  body += "</p>";
  // A boost carries its text in the inner post, so the body goes there; that inner post keeps the
  // fixture's id, and only the outer one is unique.
  Json& target = status["reblog"].is_object() ? status["reblog"] : status;
  target["content"] = body;
  return status;
}

// Serializes the pages up front, so a request costs the server a map lookup and no JSON building.
// The handler holds a pointer to this object, which therefore must stay where it was constructed.
struct HomeFixture {
  HomeFixture() {
    std::string max_id;
    for (int page = 0; page < POSTS / PAGE; ++page) {
      Json posts = Json::array();
      for (int i = page * PAGE; i < (page + 1) * PAGE; ++i) posts.push_back(realistic_status(i));
      bodies.push_back(posts.dump());
      // The first page is stored under the empty key, for a request without max_id; each later
      // page is stored under the last id of the page before it, so page two answers max_id
      // 113599999999999961.
      pages_by_max_id[max_id] = bodies.back();
      max_id = posts.back()["id"].get<std::string>();
      total_bytes += bodies.back().size();
    }
    server.on("GET", "/api/v1/timelines/home", [this](const testing::RecordedRequest& request) {
      auto it = pages_by_max_id.find(request.param("max_id"));
      // An id that ends no stored page, or the last id of the last page, gets an empty array.
      return testing::ScriptedResponse{200, it == pages_by_max_id.end() ? "[]" : it->second};
    });
  }
  testing::TestServer server;
  std::vector<std::string> bodies;
  std::map<std::string, std::string> pages_by_max_id;  // max_id asked -> page body
  std::size_t total_bytes = 0;
};

// Built on the first call and kept until exit, so repeated benchmark runs reuse the same server
// and bodies.
HomeFixture& fixture() {
  static HomeFixture instance;
  return instance;
}

// What the transport does with each body: parse it (the parser also rejects ill-formed UTF-8).
double transport_parse_seconds(const std::vector<std::string>& bodies, int rounds) {
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round)
    for (const auto& body : bodies) {
      // The parsed value is destroyed inside the loop, so freeing its tree counts in the time too.
      auto parsed = parse_json(body);
      benchmark::DoNotOptimize(parsed);
    }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

double simdjson_parse_seconds(const std::vector<std::string>& bodies, int rounds) {
  simdjson::dom::parser parser;
  std::vector<simdjson::padded_string> padded;
  // simdjson reads past the end of its input and needs padded buffers; the copies are made before
  // the clock starts.
  for (const auto& body : bodies) padded.emplace_back(body);
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round)
    for (const auto& body : padded) {
      auto document = parser.parse(body);
      benchmark::DoNotOptimize(document);
    }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_MastodonHome200(benchmark::State& state) {
  HomeFixture& home = fixture();
  Account account;
  account.instance = home.server.url();
  account.access_token = "bench-token";
  MastodonClient client(account);
  std::size_t requests = 0;
  std::size_t posts = 0;
  for (auto _ : state) {
    // Cleared on each iteration so that the counter shows the requests of one load, not a running
    // sum.
    home.server.clear_requests();
    Json timeline = client.timeline("Home", POSTS);
    posts = timeline.size();
    requests = home.server.requests().size();
    benchmark::DoNotOptimize(timeline);
  }
  // Measured after the timed loop, so these 50 passes do not add to the benchmark's own time.
  double ours = transport_parse_seconds(home.bodies, 50);
  double simd = simdjson_parse_seconds(home.bodies, 50);
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["posts"] = static_cast<double>(posts);
  state.counters["bytes"] = static_cast<double>(home.total_bytes);
  state.counters["parse_ms"] = ours * 1000;
  state.counters["simdjson_ms"] = simd * 1000;
  state.counters["parse_vs_simdjson"] = ours / simd;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * home.total_bytes));
}
// Real time, because the load spends part of its time waiting for the server, which this thread's
// CPU time would miss.
BENCHMARK(BM_MastodonHome200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TransportParseOfTheFivePages(benchmark::State& state) {
  const auto& bodies = fixture().bodies;
  for (auto _ : state) benchmark::DoNotOptimize(transport_parse_seconds(bodies, 1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture().total_bytes));
}
BENCHMARK(BM_TransportParseOfTheFivePages)->Unit(benchmark::kMillisecond);

void BM_SimdjsonParseOfTheFivePages(benchmark::State& state) {
  const auto& bodies = fixture().bodies;
  // The library's timer covers the whole call, padded copies and a new parser included, while the
  // seconds the helper returns leave the copies out.
  for (auto _ : state) benchmark::DoNotOptimize(simdjson_parse_seconds(bodies, 1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture().total_bytes));
}
BENCHMARK(BM_SimdjsonParseOfTheFivePages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrow

// After the runs, one line with the share of a Home load spent parsing.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto& home = ferrow::fixture();
  ferrow::Account account;
  account.instance = home.server.url();
  ferrow::MastodonClient client(account);
  constexpr int ROUNDS = 20;
  auto start = std::chrono::steady_clock::now();
  // Timed afresh here, since the benchmark's results are not available to main; the average is per
  // load, like the parse times below.
  for (int i = 0; i < ROUNDS; ++i) benchmark::DoNotOptimize(client.timeline("Home", 200));
  double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / ROUNDS;
  double ours = ferrow::transport_parse_seconds(home.bodies, 50);
  double simd = ferrow::simdjson_parse_seconds(home.bodies, 50);
  // With 10 ms of wall time, 4 ms of parsing and 0.5 ms for simdjson, this prints 40% and 8.0x.
  std::printf(
      "Home of 200 posts: %zu bytes in 5 requests, %.2f ms wall; JSON parse %.2f ms (%.0f%% "
      "of wall); simdjson %.3f ms; ours/simdjson = %.1fx\n",
      home.total_bytes, wall * 1000, ours * 1000, 100 * ours / wall, simd * 1000, ours / simd);
  benchmark::Shutdown();
  return 0;
}
