// From 200 delivered items to a filled Posts list, as the GUI thread does it when a load
// arrives: row items, the duplicate rule, row texts and one fill. Then the same for a switch to
// an area that is already cached, and that switch with only the shown rows' texts asked for, at 200
// and 5000 rows. The plain texts are prepared beforehand, as the load's worker does; a last case
// shows the cost when they are not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include "platform/secret_store.hpp"
#include "render/post_text.hpp"
#include "render/rows.hpp"
#include "sample_timeline.hpp"
#include "timelines/timeline_engine.hpp"

namespace ferrow {
namespace {

// A window whose lists only count what they are given.
class CountingHost : public TimelineHost, public TimelinesList, public PostsList {
 public:
  explicit CountingHost(RowRenderer& rows) : rows_(rows) {}
  TimelineLoader timeline_loader() override {
    return [](const std::string&, int) { return std::vector<Json>{}; };
  }
  void set_status_text(const std::string&) override {}
  void speak(const std::string&) override {}
  void show_error(const std::string&) override {}
  void update_window_title() override {}
  void set_timelines(const std::vector<std::string>&, std::optional<std::size_t>) override {}
  void select_timeline_row(std::size_t row) override { timeline_row = static_cast<int>(row); }
  std::optional<std::size_t> selected_timeline_row() const override {
    return static_cast<std::size_t>(timeline_row);
  }
  void set_posts(const std::string&, const std::vector<std::string>& rows) override {
    count = rows.size();
  }
  void insert_post_row(std::size_t, const std::string&) override { ++count; }
  void set_posts_name(const std::string&) override {}
  void select_post_row(std::size_t row, bool) override { selected = static_cast<int>(row); }
  std::optional<std::size_t> selected_post_row() const override {
    if (selected < 0) return std::nullopt;
    return static_cast<std::size_t>(selected);
  }
  std::size_t post_row_count() const override { return count; }
  std::string row_text(const Json& row) override { return rows_.single_row_text(row); }
  // As the window does it when `lazy`: only the rows that show are asked for their texts.
  void fill_posts(const std::string& name, std::size_t rows, const PostRowTexts& texts) override {
    if (!lazy) return PostsList::fill_posts(name, rows, texts);
    count = rows;
    for (std::size_t row = 0; row < std::min<std::size_t>(rows, SHOWN_ROWS); ++row)
      benchmark::DoNotOptimize(texts(row));
  }

  static constexpr std::size_t SHOWN_ROWS = 30;
  int timeline_row = 0, selected = -1;
  std::size_t count = 0;
  bool lazy = false;

 private:
  RowRenderer& rows_;
};

struct Fixture {
  BenchSettings bench{"ferrow_fill_bench"};
  SettingsStore& store = bench.store;
  RowRenderer rows{store, [] { return true; }};
  CountingHost host{rows};
  TimelineEngine engine{host, host, host, store, bench.ui};
  std::vector<Json> items = sample_timeline_items();

  explicit Fixture(bool prepared) {
    Account account;
    account.instance = "https://m.example";
    account.account_id = "1";
    store.accounts() = {account};
    store.set_active_account_key(account_key(account));
    store.apply_timeline_order({"Home", "Mentions"}, "Home");
    store.timeline_positions()["Home"] = "150";
    if (prepared)
      for (Json& item : items) prepare_post_texts(item);
  }
};

void BM_DeliveredItemsToFilledList(benchmark::State& state) {
  Fixture f(true);
  const std::vector<Record> records = make_records(f.items);
  for (auto _ : state) f.engine.show_statuses("Home", records, false, true);
  state.counters["rows"] = static_cast<double>(f.host.count);
}

// Switches between two cached areas holding `items`, once per iteration.
void switch_between_cached(benchmark::State& state, Fixture& f, const std::vector<Json>& items) {
  f.engine.timeline_cache()["Home"] = make_records(items);
  f.engine.timeline_cache()["Mentions"] = make_records(items);
  int row = 0;
  for (auto _ : state) {
    f.host.timeline_row = row;
    row = 1 - row;
    f.engine.on_area_changed();
    // The refresh it starts is a worker's job; forget it so the next switch refreshes again.
    f.engine.loading_timelines().clear();
  }
  state.counters["rows"] = static_cast<double>(f.host.count);
}

void BM_CachedAreaSwitch(benchmark::State& state) {
  Fixture f(true);
  switch_between_cached(state, f, f.items);
}

// The engine's own share of a switch, the rows asked for their texts as the window asks: what
// grows with the rows is the engine's, the rest is the shown rows' texts.
void BM_CachedAreaSwitchShownRows(benchmark::State& state) {
  Fixture f(true);
  f.host.lazy = true;
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<Json> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Json item = f.items[i % f.items.size()];
    std::string copy = "-";
    copy += std::to_string(i / f.items.size());
    for (Json* record : {&item, item.contains("reblog") ? &item["reblog"] : nullptr,
                         item.contains("status") ? &item["status"] : nullptr}) {
      if (!record || !record->is_object()) continue;
      std::string id = text_field(*record, "id");
      id.append(copy);
      (*record)["id"] = std::move(id);
    }
    items.push_back(std::move(item));
  }
  switch_between_cached(state, f, items);
}

void BM_DeliveredItemsUnprepared(benchmark::State& state) {
  Fixture f(false);
  const std::vector<Record> records = make_records(f.items);
  for (auto _ : state) f.engine.show_statuses("Home", records, false, true);
}

BENCHMARK(BM_DeliveredItemsToFilledList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedAreaSwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedAreaSwitchShownRows)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeliveredItemsUnprepared)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrow

BENCHMARK_MAIN();
