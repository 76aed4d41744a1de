/*
 * Checks the sentence that tells, at program start, how many mentions and notifications are new
 * since the last run. The engine preloads the areas and hands each result through the host to the
 * summary, which compares it with the last seen ids in the store. The store outlives each
 * simulated run, so what one run records is what the next one compares with. The last test calls
 * the summary directly, to control the order in which areas arrive.
 */
#include "timelines/startup_summary.hpp"

#include <gtest/gtest.h>

#include "support/store_fixture.hpp"
#include "support/worker_queue.hpp"
#include "timelines/timeline_engine.hpp"

namespace ferrow {
namespace {
using Texts = std::vector<std::string>;

// The notification's id and its post's id differ on purpose: the last seen value is the outer one,
// "m2" and not "20".
Json mention(const std::string& id, const std::string& post_id, const std::string& text = "hi") {
  return Json{{"id", id},
              {"type", "mention"},
              {"account", {{"id", "9"}, {"acct", "amy"}}},
              {"status", {{"id", post_id}, {"content", text}}}};
}

// The host of the engine and of the summary, with the two lists; loads answer from `answers`.
class FakeHost : public TimelineHost, public TimelinesList, public PostsList {
 public:
  TimelineLoader timeline_loader() override {
    return [this](const std::string& area, int) { return answers[area]; };
  }
  void set_status_text(const std::string& text) override { statuses.push_back(text); }
  void speak(const std::string& text) override { spoken.push_back(text); }
  void show_error(const std::string& text) override { statuses.push_back("error " + text); }
  void update_window_title() override {}
  std::string row_text(const Json& row) override { return display_item_id(row); }
  // The word "muted" in the shown post's text stands in for a filter, whatever the area.
  bool is_item_filtered(const Json& row, const std::string&) override {
    return text_field(displayed_status(row), "content").find("muted") != std::string::npos;
  }
  // With no summary set, the engine's call is simply dropped.
  void check_startup_summary(const std::string& area, const std::vector<Record>& items) override {
    if (summary) summary->check_startup_summary(area, items);
  }
  void set_timelines(const Texts&, std::optional<std::size_t>) override {}
  std::optional<std::size_t> selected_timeline_row() const override { return 0; }
  void select_timeline_row(std::size_t) override {}
  void set_posts(const std::string&, const Texts&) override {}
  void insert_post_row(std::size_t, const std::string&) override {}
  void set_posts_name(const std::string&) override {}
  void select_post_row(std::size_t, bool) override {}
  std::optional<std::size_t> selected_post_row() const override { return std::nullopt; }
  std::size_t post_row_count() const override { return 0; }

  StartupSummary* summary = nullptr;
  std::map<std::string, std::vector<Json>> answers;
  Texts statuses, spoken;
};

class StartupSummaryTest : public ::testing::Test {
 protected:
  StartupSummaryTest() { fixture_.add_account("1"); }

  // One run of the program: a fresh summary, Mentions and Notifications preloaded.
  void run_once() {
    // The summary is a local, so the host's pointer is set before the loads are delivered and
    // cleared before it goes out of scope. The engine is declared later and therefore destroyed
    // first.
    StartupSummary summary(host_, store_);
    host_.summary = &summary;
    TimelineEngine engine(host_, host_, host_, store_, ui_);
    engine.preload_core_timelines();
    // The loads run on the workers, but the summary hears of them once the UI loop delivers the
    // results.
    workers_.run_all();
    ui_.run_pending();
    host_.summary = nullptr;
  }

  testing::StoreFixture fixture_;
  testing::ManualUiLoop& ui_ = fixture_.ui;
  SettingsStore& store_ = fixture_.store;
  testing::WorkerQueue workers_;
  FakeHost host_;
};

TEST_F(StartupSummaryTest, ARestartTellsWhatCameInSinceTheLastRun) {
  // Lists are newest first, so the first id is the one to be recorded.
  host_.answers["Mentions"] = {mention("m2", "20"), mention("m1", "10")};
  host_.answers["Notifications"] = {mention("n1", "10")};
  run_once();
  EXPECT_TRUE(host_.spoken.empty()) << "the first run only records what it saw";
  EXPECT_EQ(text_field(store_.last_seen_startup_items(), "Mentions"), "m2");
  EXPECT_EQ(text_field(store_.last_seen_startup_items(), "Notifications"), "n1");

  // m5, m4 and m3 stand before the recorded m2, which makes three new mentions; n2 before n1 makes
  // one notification.
  host_.answers["Mentions"] = {mention("m5", "50"), mention("m4", "40"), mention("m3", "30"),
                               mention("m2", "20"), mention("m1", "10")};
  host_.answers["Notifications"] = {mention("n2", "60"), mention("n1", "10")};
  run_once();
  EXPECT_EQ(host_.spoken, Texts{"3 new mentions and 1 new notification"});
  // The status bar text ends with a full stop, the spoken text does not.
  EXPECT_EQ(host_.statuses.back(), "3 new mentions and 1 new notification.");
  EXPECT_EQ(text_field(store_.last_seen_startup_items(), "Mentions"), "m5");

  host_.spoken.clear();
  run_once();
  EXPECT_TRUE(host_.spoken.empty()) << "nothing new, nothing said";
}

TEST_F(StartupSummaryTest, FilteredItemsAreNeitherCountedNorRecorded) {
  // Seeding both ids makes this act as a later run, since a first run would stay silent anyway.
  store_.last_seen_startup_items()["Mentions"] = "m1";
  store_.last_seen_startup_items()["Notifications"] = "n1";
  host_.answers["Mentions"] = {mention("m3", "30", "muted words"), mention("m2", "20", "muted"),
                               mention("m1", "10")};
  host_.answers["Notifications"] = {mention("n1", "10")};
  run_once();
  EXPECT_TRUE(host_.spoken.empty());
  // m3 and m2 are both filtered, so the newest item left is m1 and the record does not move past
  // it.
  EXPECT_EQ(text_field(store_.last_seen_startup_items(), "Mentions"), "m1");
}

TEST_F(StartupSummaryTest, CountsThatAreNotSaid) {
  // In the first case "gone" is not among the loaded ids, so the number of new items can't be
  // known and none is claimed. In the second, m2 is new but its area is not to be spoken.
  struct Case {
    const char* what;
    std::string last_seen, last_seen_notification;
    bool mentions_spoken;
    Texts expected;
  } cases[] = {
      {"the last seen id beyond the load claims nothing", "gone", "n2", true, {}},
      {"Mentions switched off in the speech choices", "m1", "n2", false, {}},
      {"one of each in the singular", "m1", "n1", true, {"1 new mention and 1 new notification"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each run records m2 and n2, so both ids are set again before every case.
    store_.last_seen_startup_items()["Mentions"] = c.last_seen;
    store_.last_seen_startup_items()["Notifications"] = c.last_seen_notification;
    store_.speech_timelines()["Mentions"] = c.mentions_spoken;
    host_.answers["Mentions"] = {mention("m2", "20"), mention("m1", "10")};
    host_.answers["Notifications"] = {mention("n2", "20"), mention("n1", "10")};
    host_.spoken.clear();
    run_once();
    EXPECT_EQ(host_.spoken, c.expected);
    EXPECT_EQ(text_field(store_.last_seen_startup_items(), "Mentions"), "m2")
        << "the newest id is recorded in every case";
  }
}

TEST_F(StartupSummaryTest, OnlyTheFirstLoadOfEachAreaCountsUntilAnAccountSwitch) {
  StartupSummary summary(host_, store_);
  store_.last_seen_startup_items()["Mentions"] = "m1";
  const std::vector<Record> first = make_records({mention("m2", "20"), mention("m1", "10")});
  summary.check_startup_summary("Mentions", first);
  // Home takes no part in the summary and does not complete the pair of areas.
  summary.check_startup_summary("Home", first);
  EXPECT_TRUE(host_.spoken.empty()) << "said only once both areas were checked";
  const std::vector<Record> later =
      make_records({mention("m4", "40"), mention("m3", "30"), mention("m2", "20")});
  // A second load of the same area is ignored: the count stays at one, from m2 before m1, and m4
  // is not recorded.
  summary.check_startup_summary("Mentions", later);
  // An empty list still marks the area as checked, which releases the sentence, but adds no part
  // to it.
  summary.check_startup_summary("Notifications", {});
  EXPECT_EQ(host_.spoken, Texts{"1 new mention"});
  summary.check_startup_summary("Notifications", {});
  EXPECT_EQ(host_.spoken.size(), 1u);

  summary.reset();
  // The last seen id is still m2 from the first load, so m4 and m3 count as two.
  summary.check_startup_summary("Mentions", later);
  summary.check_startup_summary("Notifications", {});
  EXPECT_EQ(host_.spoken.back(), "2 new mentions") << "the switch starts a new summary";
}

}  // namespace
}  // namespace ferrow
