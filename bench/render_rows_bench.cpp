// Row texts of a 200-post timeline: the GUI-thread cost with the plain texts prepared on the
// worker, the same without preparation, and the HTML-to-text step alone for the same bodies.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "model/settings_store.hpp"
#include "platform/secret_store.hpp"
#include "render/post_text.hpp"
#include "render/rows.hpp"
#include "sample_timeline.hpp"
#include "timelines/areas.hpp"

namespace ferrow {
namespace {

// Rows as the list shows them: notifications become pair records.
std::vector<Json> timeline() {
  std::vector<Json> rows;
  for (const Json& item : sample_timeline_items()) rows.push_back(row_item(item));
  return rows;
}

// Members are built in declaration order: bench first, since settings refers to the store inside
// it, then rows, which takes settings. Reordering them would hand the renderer a reference to a
// store not yet built.
struct Fixture {
  BenchSettings bench{"ferrow_render_bench"};
  SettingsStore& settings = bench.store;
  RowRenderer rows{settings, [] { return true; }};
  Fixture() {
    // The parse result is dereferenced unchecked, so this literal must stay valid JSON.
    settings.set_nicknames(
        *parse_json(R"([{"original": "Grace Hopper", "substitute": "Amazing Grace"},
                                           {"original": "bob", "substitute": "Robert"}])"));
  }
};

void BM_RowTextsPrepared(benchmark::State& state) {
  Fixture f;
  std::vector<Json> items = timeline();
  // Done before the timed loop, so the preparation is left out of the measured time.
  for (Json& item : items) prepare_post_texts(item);
  for (auto _ : state) benchmark::DoNotOptimize(f.rows.single_row_texts(items));
  // The flags turn the row count into seconds per row: 200 rows at 2 ms an iteration are 100000
  // rows a second, inverted to 0.00001 s, or 10 us.
  state.counters["per_row_us"] = benchmark::Counter(
      static_cast<double>(items.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RowTextsUnprepared(benchmark::State& state) {
  Fixture f;
  std::vector<Json> items = timeline();
  for (auto _ : state) benchmark::DoNotOptimize(f.rows.single_row_texts(items));
  state.counters["per_row_us"] = benchmark::Counter(
      static_cast<double>(items.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Same prepared rows as the first case, but with one renderer call per row instead of one for the
// whole list.
void BM_RowTextOneByOne(benchmark::State& state) {
  Fixture f;
  std::vector<Json> items = timeline();
  for (Json& item : items) prepare_post_texts(item);
  for (auto _ : state)
    for (const Json& item : items) benchmark::DoNotOptimize(f.rows.single_row_text(item));
}

void BM_PreparePostTexts(benchmark::State& state) {
  std::vector<Json> items = timeline();
  for (auto _ : state)
    for (Json& item : items) prepare_post_texts(item);
}

void BM_HtmlToTextAlone(benchmark::State& state) {
  std::vector<std::string> bodies;
  for (const Json& item : timeline()) {
    const Json& post = item.contains("notification") ? member(item, "status") : item;
    // A boost's text sits in its inner post, so that body is taken; a null reblog leaves the post
    // itself.
    const Json& shown = member(post, "reblog").is_object() ? member(post, "reblog") : post;
    // Copied into strings, because the temporary timeline ends with this loop.
    bodies.push_back(text_field(shown, "content"));
  }
  for (auto _ : state)
    for (const std::string& body : bodies) benchmark::DoNotOptimize(html_to_text(body));
}

BENCHMARK(BM_RowTextsPrepared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowTextsUnprepared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowTextOneByOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreparePostTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlToTextAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrow

// Stays outside the namespaces because it defines the global main; the cases above register
// themselves before it runs.
BENCHMARK_MAIN();
