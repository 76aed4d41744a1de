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

// Median milliseconds of `rounds` runs of `work`.
double median_ms(int rounds, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void print_ratios() {
  const std::string& bytes = home_bytes();
  constexpr int ROUNDS = 41;
  const double nlohmann = median_ms(ROUNDS, [&] { benchmark::DoNotOptimize(Json::parse(bytes)); });
  const double transport = median_ms(ROUNDS, [&] { benchmark::DoNotOptimize(parse_json(bytes)); });
  const double worker =
      median_ms(ROUNDS, [&] { benchmark::DoNotOptimize(parse_and_prepare(bytes)); });
  const Json parsed = Json::parse(bytes);
  std::vector<std::vector<Json>> copies(ROUNDS, std::vector<Json>(parsed.begin(), parsed.end()));
  int next = 0;
  const double prepare = median_ms(ROUNDS, [&] { prepare_only(copies[next++]); });
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(bytes);
  const double simd = median_ms(ROUNDS, [&] {
    auto document = parser.parse(padded);
    benchmark::DoNotOptimize(document);
  });
  const double boost =
      median_ms(ROUNDS, [&] { benchmark::DoNotOptimize(boost::json::parse(bytes)); });
  std::printf(
      "Worker, %zu bytes (%zu statuses), medians of %d:\n"
      "  nlohmann parse            %7.2f ms  1.00x\n"
      "  transport parse           %7.2f ms  %.2fx\n"
      "  text preparation          %7.2f ms  %.2fx\n"
      "  parse + preparation       %7.2f ms  %.2fx  (target 1.5x)\n"
      "  simdjson parse (DOM)      %7.2f ms  %.2fx\n"
      "  Boost.JSON parse          %7.2f ms  %.2fx\n",
      bytes.size(), parsed.size(), ROUNDS, nlohmann, transport, transport / nlohmann, prepare,
      prepare / nlohmann, worker, worker / nlohmann, simd, simd / nlohmann, boost,
      boost / nlohmann);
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
