// A burst of 1000 live updates drained in one tick on the GUI thread: caches, the duplicate
// rule, sounds and announcements (to stand-ins), and the rows for the shown timeline rendered
// once and handed to the list in one insertion. The texts are prepared on the producer's side,
// as the workers' queue does. A second case shows the cost of inserting and rendering the rows
// one by one, a third the drain alone, for a timeline that is not shown, and a fourth a burst of
// notifications. Times are the draining thread's CPU time.
#include <benchmark/benchmark.h>
#include <time.h>

#include "render/post_text.hpp"
#include "render/rows.hpp"
#include "sample_timeline.hpp"
#include "timelines/live_updates.hpp"

namespace ferrow {
namespace {

// The GUI thread's own CPU time: on a shared machine neither the wall clock nor the process's
// CPU time (the producers' preparing included) tells what the drain cost that thread.
double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

class DrainHost : public TimelineHost,
                  public TimelinesList,
                  public PostsList,
                  public LiveUpdatesHost {
 public:
  explicit DrainHost(RowRenderer& rows) : rows_(rows) {}
  TimelineLoader timeline_loader() override { return {}; }
  void set_status_text(const std::string&) override {}
  void speak(const std::string&) override { ++spoken; }
  void show_error(const std::string&) override {}
  void update_window_title() override {}
  void set_timelines(const std::vector<std::string>&, std::optional<std::size_t>) override {}
  void select_timeline_row(std::size_t) override {}
  std::optional<std::size_t> selected_timeline_row() const override { return timeline_row; }
  void set_posts(const std::string&, const std::vector<std::string>& rows) override {
    count = rows.size();
  }
  void insert_post_row(std::size_t, const std::string&) override { ++count; }
  void insert_post_rows(std::size_t index, const std::vector<std::string>& texts) override {
    if (one_by_one) return PostsList::insert_post_rows(index, texts);
    count += texts.size();
  }
  void set_posts_name(const std::string&) override {}
  void select_post_row(std::size_t, bool) override {}
  std::optional<std::size_t> selected_post_row() const override { return std::nullopt; }
  std::size_t post_row_count() const override { return count; }
  std::string row_text(const Json& row) override { return rows_.single_row_text(row); }
  void play_timeline_sound(const std::string&, const std::string&, const std::string&) override {
    ++sounds;
  }
  bool is_live_item_filtered(const Json&, const std::string&, const std::string&,
                             const std::string&) override {
    return false;
  }
  std::string stream_announcement(const std::string& label, const Json& status,
                                  const std::string& key) override {
    return rows_.format_stream_announcement(label, status, key);
  }
  std::string notification_announcement(const Json& notification, const std::string& key) override {
    return rows_.format_notification_announcement(notification, key);
  }
  std::unique_ptr<LiveWorker> make_live_worker(const Account&, std::shared_ptr<StreamEventQueue>,
                                               std::shared_ptr<StopSignal>) override {
    return nullptr;
  }

  bool one_by_one = false;
  std::size_t timeline_row = 0;
  std::size_t count = 0, sounds = 0, spoken = 0;

 private:
  RowRenderer& rows_;
};

void drain_burst(benchmark::State& state, bool one_by_one, bool shown = true,
                 bool notifications = false) {
  BenchSettings bench("ferrow_live_drain_bench");
  SettingsStore& store = bench.store;
  Account account;
  account.instance = "https://m.example";
  account.account_id = "1";
  store.accounts() = {account};
  store.set_active_account_key(account_key(account));
  store.apply_timeline_order({"Home", "Mentions"}, "Home");
  const std::string key = account_key(account);
  RowRenderer rows{store, [] { return true; }};
  DrainHost host{rows};
  host.one_by_one = one_by_one;
  host.timeline_row = shown ? 0 : 1;  // Home, or Mentions where no row goes in
  TimelineEngine engine{host, host, host, store, bench.ui};
  LiveUpdates live{host, engine, store, std::make_shared<StreamEventQueue>([](Json& data) {
                     prepare_post_texts(data);
                   })};
  std::vector<Json> samples = sample_timeline_items();
  if (notifications) {
    const Json kinds = fixture("notifications.json");
    samples.assign(kinds.begin(), kinds.end());
  }
  constexpr int BURST = 1000;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine.timeline_cache().clear();
    engine.current_statuses().clear();
    host.count = 0;
    for (int i = 0; i < BURST; ++i) {
      Json item = samples[static_cast<std::size_t>(i) % samples.size()];
      item["id"] = std::to_string(++round);  // every event new
      if (item.contains("status") && item["status"].is_object())
        item["status"]["id"] = "s" + std::to_string(round);
      live.stream_events().push(
          stream_event(notifications ? "notification" : "update", key, std::move(item)));
    }
    state.ResumeTiming();
    const double start = thread_cpu_seconds();
    live.process_stream_events();
    state.SetIterationTime(thread_cpu_seconds() - start);
  }
  state.counters["rows"] = static_cast<double>(host.count);
}

void BM_DrainThousandEventsBatched(benchmark::State& state) { drain_burst(state, false); }
void BM_DrainThousandEventsOneByOne(benchmark::State& state) { drain_burst(state, true); }
void BM_DrainThousandEventsNotShown(benchmark::State& state) { drain_burst(state, false, false); }
// Notifications of every kind, Mentions shown: pairs for the rows, direct mentions in Messages too.
void BM_DrainThousandNotifications(benchmark::State& state) {
  drain_burst(state, false, false, true);
}

BENCHMARK(BM_DrainThousandEventsBatched)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DrainThousandEventsOneByOne)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DrainThousandEventsNotShown)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DrainThousandNotifications)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace ferrow

BENCHMARK_MAIN();
