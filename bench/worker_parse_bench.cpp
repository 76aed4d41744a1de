// What a load worker does with a Home of 200 statuses before the window sees it: parse the bytes
// as the transport does, then work out the texts the rows show and make the shared records. Set
// beside nlohmann's own parse of the same bytes (the library's cost), and simdjson's and
// Boost.JSON's. The statuses are ../shared/bench/home-200.json, or the file named first on the
// command line.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/json.hpp"
#include "render/post_text.hpp"
#include "timelines/areas.hpp"

namespace ferrow {
namespace {

std::string& home_bytes() {
  static std::string bytes;
  return bytes;
}

// The worker's part, as load_area_worker and the transport do it.
std::vector<Record> parse_and_prepare(const std::string& bytes) {
  std::optional<Json> parsed = parse_json(bytes);
  std::vector<Json> items;
  if (parsed && parsed->is_array()) {
    items.reserve(parsed->size());
    for (Json& item : *parsed) items.push_back(std::move(item));
  }
  for (Json& item : items) prepare_post_texts(item);
  return make_records(std::move(items));
}

void prepare_only(std::vector<Json>& items) {
  for (Json& item : items) prepare_post_texts(item);
}

// The links of every post, as Open Links lists them, and the same contents' links read by the
// HTML parser alone (the subset reader's fallback).
std::size_t home_links(const Json& statuses) {
  std::size_t count = 0;
  for (const Json& status : statuses) count += extract_external_links(status).size();
  return count;
}
std::size_t home_links_by_parser(const Json& statuses) {
  std::size_t count = 0;
  for (const Json& status : statuses)
    count += html_links_by_parser(text_field(status, "content")).size();
  return count;
}

void BM_HomeLinks(benchmark::State& state) {
  const Json parsed = Json::parse(home_bytes());
  for (auto _ : state) benchmark::DoNotOptimize(home_links(parsed));
}
BENCHMARK(BM_HomeLinks)->Unit(benchmark::kMillisecond);

void BM_HomeLinksByParser(benchmark::State& state) {
  const Json parsed = Json::parse(home_bytes());
  for (auto _ : state) benchmark::DoNotOptimize(home_links_by_parser(parsed));
}
BENCHMARK(BM_HomeLinksByParser)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(home_bytes()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_TransportParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_json(home_bytes()));
}
BENCHMARK(BM_TransportParse)->Unit(benchmark::kMillisecond);

void BM_TextPreparation(benchmark::State& state) {
  const Json parsed = Json::parse(home_bytes());
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Json> items(parsed.begin(), parsed.end());
    state.ResumeTiming();
    prepare_only(items);
    benchmark::DoNotOptimize(items);
  }
}
BENCHMARK(BM_TextPreparation)->Unit(benchmark::kMillisecond);

void BM_WorkerParseAndPrepare(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_and_prepare(home_bytes()));
}
BENCHMARK(BM_WorkerParseAndPrepare)->Unit(benchmark::kMillisecond);

void BM_SimdjsonParse(benchmark::State& state) {
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(home_bytes());
  for (auto _ : state) {
    auto document = parser.parse(padded);
    benchmark::DoNotOptimize(document);
  }
}
BENCHMARK(BM_SimdjsonParse)->Unit(benchmark::kMillisecond);

void BM_BoostJsonParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::parse(home_bytes()));
}
BENCHMARK(BM_BoostJsonParse)->Unit(benchmark::kMillisecond);

// Milliseconds of one run of `work`.
double time_ms(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The value at `fraction` (0 to 1) of the sorted times.
double quantile(std::vector<double> times, double fraction) {
  std::sort(times.begin(), times.end());
  return times[static_cast<std::size_t>(fraction * static_cast<double>(times.size() - 1) + 0.5)];
}

// Each round runs every variant once, one after the other, so a change in the machine's load
// falls on all of them alike; the ratio is also taken within each round. The spread of a
// variant's times (10th to 90th percentile, against its median) says how noisy the machine was.
void print_ratios() {
  const std::string& bytes = home_bytes();
  constexpr int ROUNDS = 41;
  const Json parsed = Json::parse(bytes);
  std::vector<std::vector<Json>> copies(ROUNDS, std::vector<Json>(parsed.begin(), parsed.end()));
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(bytes);
  struct Variant {
    const char* name;
    std::function<void(int)> work;
    std::vector<double> times;
  };
  std::vector<Variant> variants = {
      {"nlohmann parse", [&](int) { benchmark::DoNotOptimize(Json::parse(bytes)); }, {}},
      {"transport parse", [&](int) { benchmark::DoNotOptimize(parse_json(bytes)); }, {}},
      {"text preparation", [&](int round) { prepare_only(copies[round]); }, {}},
      {"parse + preparation", [&](int) { benchmark::DoNotOptimize(parse_and_prepare(bytes)); }, {}},
      {"simdjson parse (DOM)",
       [&](int) {
         auto document = parser.parse(padded);
         benchmark::DoNotOptimize(document);
       },
       {}},
      {"Boost.JSON parse", [&](int) { benchmark::DoNotOptimize(boost::json::parse(bytes)); }, {}},
      {"links", [&](int) { benchmark::DoNotOptimize(home_links(parsed)); }, {}},
      {"links by the parser",
       [&](int) { benchmark::DoNotOptimize(home_links_by_parser(parsed)); },
       {}},
  };
  // One round unmeasured, so every variant starts warm.
  std::vector<Json> warm_copy(parsed.begin(), parsed.end());
  for (std::size_t v = 0; v < variants.size(); ++v)
    if (v != 2) variants[v].work(0);
  prepare_only(warm_copy);
  std::vector<double> round_ratios;
  for (int round = 0; round < ROUNDS; ++round) {
    for (Variant& variant : variants)
      variant.times.push_back(time_ms([&] { variant.work(round); }));
    round_ratios.push_back(variants[3].times.back() / variants[0].times.back());
  }
  const double base = quantile(variants[0].times, 0.5);
  std::printf("Worker, %zu bytes (%zu statuses), medians of %d interleaved rounds:\n", bytes.size(),
              parsed.size(), ROUNDS);
  for (const Variant& variant : variants) {
    const double median = quantile(variant.times, 0.5);
    std::printf("  %-22s %7.2f ms  %.2fx   spread %+5.1f%% %+5.1f%%\n", variant.name, median,
                median / base, 100.0 * (quantile(variant.times, 0.1) / median - 1.0),
                100.0 * (quantile(variant.times, 0.9) / median - 1.0));
  }
  std::printf(
      "  parse + preparation against nlohmann within each round: median %.2fx, "
      "10th-90th percentile %.2fx-%.2fx (target 1.5x)\n",
      quantile(round_ratios, 0.5), quantile(round_ratios, 0.1), quantile(round_ratios, 0.9));
}

}  // namespace
}  // namespace ferrow

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string file =
      argc > 1 ? std::string(argv[1]) : std::string(FERROW_SHARED_BENCH_DIR) + "/home-200.json";
  auto bytes = ferrow::read_file(file);
  if (!bytes) {
    std::fprintf(stderr, "Cannot read %s\n", file.c_str());
    return 1;
  }
  ferrow::home_bytes() = std::move(*bytes);
  benchmark::RunSpecifiedBenchmarks();
  ferrow::print_ratios();
  benchmark::Shutdown();
  return 0;
}
