/*
 * Runs the repeated fetching of posts whose quote is still pending against a hand-driven clock and
 * worker queue. A load in the engine reaches the refresher through the host's scheduling hook, a
 * timer then starts a fetch on a worker, and its result goes back to the UI loop, where caches and
 * rows change. The fake host records the fetches, rows, selection and status texts that the tests
 * compare. The last test checks on its own how a fetched post is put into an item that wraps it.
 */
#include "timelines/quote_refresh.hpp"

#include <gtest/gtest.h>

#include "support/store_fixture.hpp"
#include "support/worker_queue.hpp"
#include "timelines/timeline_engine.hpp"

namespace ferrow {
namespace {
using Texts = std::vector<std::string>;
using std::chrono::milliseconds;

// A state other than "pending" or "accepted", such as "", leaves the post without a quote member.
Json post(const std::string& id, const std::string& quote_state) {
  Json p{{"id", id}, {"content", "post " + id}};
  if (quote_state == "pending") p["quote"] = {{"state", "pending"}, {"quoted_status", nullptr}};
  if (quote_state == "accepted")
    p["quote"] = {{"state", "accepted"}, {"quoted_status", {{"id", "q"}, {"content", "quoted"}}}};
  return p;
}

// One object plays all four interfaces, so the fixture passes it to the engine three times and to
// the refresher once.
class FakeHost : public TimelineHost,
                 public QuoteRefreshHost,
                 public TimelinesList,
                 public PostsList {
 public:
  TimelineLoader timeline_loader() override {
    return [this](const std::string& area, int) { return answers[area]; };
  }
  // The account key is taken when the fetcher is made, not when it runs. Each call is recorded
  // before it is answered, so call n gets answer n - 1, and a call beyond the prepared answers
  // throws but still counts in `fetches`.
  StatusFetcher quote_status_fetcher(const Account& account) override {
    return [this, key = account_key(account)](const std::string& id) {
      fetches.push_back(key + " " + id);
      if (fetches.size() > answers_by_fetch.size()) throw std::runtime_error("gone");
      return answers_by_fetch[fetches.size() - 1];
    };
  }
  void schedule_pending_quote_refreshes(const std::string& area, const std::vector<Record>& items,
                                        const std::string& key) override {
    if (refresh) refresh->schedule_pending_quote_refreshes(area, items, key);
  }
  void set_status_text(const std::string& text) override { statuses.push_back(text); }
  void speak(const std::string&) override {}
  void show_error(const std::string&) override {}
  void update_window_title() override {}
  std::string row_text(const Json& row) override {
    const Json& shown = displayed_status(row);
    return text_field(shown, "content") +
           (member(member(shown, "quote"), "quoted_status").is_object() ? " quoting" : "");
  }
  void set_timelines(const Texts&, std::optional<std::size_t>) override {}
  std::optional<std::size_t> selected_timeline_row() const override { return 0; }
  void select_timeline_row(std::size_t) override {}
  // A refill drops the selection, so code that refills the list has to select the row again or a
  // test sees -1.
  void set_posts(const std::string&, const Texts& rows) override {
    posts = rows;
    selected = -1;
  }
  void insert_post_row(std::size_t, const std::string&) override {}
  void set_posts_name(const std::string&) override {}
  // Selecting a row and moving the focus are counted apart, so a test can allow the first and rule
  // out the second.
  void select_post_row(std::size_t row, bool focus) override {
    selected = static_cast<int>(row);
    if (focus) ++focus_moves;
  }
  std::optional<std::size_t> selected_post_row() const override {
    return selected < 0 ? std::nullopt : std::optional<std::size_t>(selected);
  }
  std::size_t post_row_count() const override { return posts.size(); }

  QuoteRefresh* refresh = nullptr;
  std::map<std::string, std::vector<Json>> answers;
  std::vector<Json> answers_by_fetch;
  Texts fetches, posts, statuses;
  int selected = -1, focus_moves = 0;
};

class QuoteRefreshTest : public ::testing::Test {
 protected:
  QuoteRefreshTest() {
    fixture_.add_account("1");
    host_.refresh = &refresh_;
    key_ = store_.active_account_key();
  }
  // This body runs before the members are destroyed, so the host holds no pointer to a refresher
  // that is gone.
  ~QuoteRefreshTest() override { host_.refresh = nullptr; }
  // The order matters: the clock makes timers due, the workers then do the jobs queued so far, and
  // the UI loop takes their results last. With 0 ms it just delivers a load that is already
  // queued.
  void run(milliseconds by) {
    ui_.advance(by);
    workers_.run_all();
    ui_.run_pending();
  }
  // Looks through a boost to the post it shows, so the same check serves plain posts and wrapped
  // ones.
  std::string cached_content(const std::string& area, std::size_t i) {
    const Json& item = *engine_.timeline_cache()[area][i];
    return text_field(member(member(displayed_status(item), "quote"), "quoted_status"), "content");
  }

  // Declaration order is construction order: the references need the fixture, the engine needs
  // host, store and loop, and the refresher needs the engine.
  testing::StoreFixture fixture_;
  testing::ManualUiLoop& ui_ = fixture_.ui;
  SettingsStore& store_ = fixture_.store;
  testing::WorkerQueue workers_;
  FakeHost host_;
  TimelineEngine engine_{host_, host_, host_, store_, ui_};
  QuoteRefresh refresh_{host_, engine_, store_, ui_};
  std::string key_;
};

TEST_F(QuoteRefreshTest, AQuoteResolvedAtTheSecondFetchFillsInEveryCacheWithoutMovingTheRow) {
  host_.answers["Home"] = {post("1", ""), post("2", "pending"), post("3", "")};
  engine_.load_current_area();
  run(milliseconds(0));
  // The same post in a user's timeline, loaded a moment later.
  const Json boost{{"id", "b"}, {"reblog", post("2", "pending")}};
  // No load runs for this area, so its cache is filled and its refresh scheduled by hand.
  engine_.timeline_cache()["amy"] = make_records({boost});
  refresh_.schedule_pending_quote_refreshes("amy", engine_.timeline_cache()["amy"], key_);
  EXPECT_EQ(refresh_.pending_quote_refreshes().size(), 2u) << "one chain per area";
  // Row 2 lies below the post that will change, which is row 1.
  host_.select_post_row(2, true);
  const int focus_moves = host_.focus_moves;
  host_.statuses.clear();

  // Two areas mean two fetches a round: the first pair of answers is still pending, the second
  // pair is accepted.
  host_.answers_by_fetch = {post("2", "pending"), post("2", "pending"), post("2", "accepted"),
                            post("2", "accepted")};
  // One millisecond short of the first delay nothing may be fetched; the next millisecond
  // completes the 10 s.
  run(milliseconds(9999));
  EXPECT_TRUE(host_.fetches.empty());
  run(milliseconds(1));
  EXPECT_EQ(host_.fetches.size(), 2u) << "Home and amy at 10 s";
  EXPECT_EQ(host_.posts[1], "post 2");
  run(milliseconds(15000));
  EXPECT_EQ(host_.fetches.size(), 4u);
  EXPECT_EQ(host_.posts, (Texts{"post 1", "post 2 quoting", "post 3"}));
  EXPECT_EQ(cached_content("Home", 1), "quoted");
  EXPECT_EQ(cached_content("amy", 0), "quoted") << "the boost in amy's timeline too";
  EXPECT_EQ(id_field(*engine_.timeline_cache()["amy"][0], "id"), "b") << "still the boost";
  EXPECT_EQ(host_.selected, 2) << "the selected row keeps its number";
  EXPECT_EQ(host_.focus_moves, focus_moves) << "the focus stays where it was";
  EXPECT_EQ(host_.statuses, Texts{}) << "the user did nothing: the status bar stays";
  EXPECT_TRUE(refresh_.pending_quote_refreshes().empty());
  run(milliseconds(60000));
  EXPECT_EQ(host_.fetches.size(), 4u) << "no third fetch";
}

TEST_F(QuoteRefreshTest, AQuoteThatNeverResolvesStopsAfterTheThirdFetch) {
  // Three answers serve the first chain; the fourth is for the new chain started by the second
  // load.
  host_.answers_by_fetch = {post("2", "pending"), post("2", "pending"), post("2", "pending"),
                            post("2", "pending")};
  host_.answers["Home"] = {post("2", "pending")};
  engine_.load_current_area();
  run(milliseconds(0));
  run(milliseconds(10000));
  run(milliseconds(15000));
  EXPECT_EQ(host_.fetches.size(), 2u);
  // Each delay counts from the fetch before it: 10 s, then 15 s, then 30 s.
  run(milliseconds(30000));
  EXPECT_EQ(host_.fetches, Texts(3, key_ + " 2")) << "at 10, 25 and 55 s";
  EXPECT_TRUE(refresh_.pending_quote_refreshes().empty());
  EXPECT_EQ(host_.posts, Texts{"post 2"}) << "the pending text stays";
  run(milliseconds(120000));
  EXPECT_EQ(host_.fetches.size(), 3u);

  engine_.load_current_area();  // loaded again: a new chain
  run(milliseconds(0));
  run(milliseconds(10000));
  EXPECT_EQ(host_.fetches.size(), 4u);
}

TEST_F(QuoteRefreshTest, AFailedFetchEndsTheChainAndBlueskyHasNone) {
  // No answers are prepared, so the first fetch throws.
  refresh_.schedule_pending_quote_refreshes("Home", make_records({post("2", "pending")}));
  run(milliseconds(10000));
  EXPECT_EQ(host_.fetches.size(), 1u);
  EXPECT_TRUE(refresh_.pending_quote_refreshes().empty());
  run(milliseconds(60000));
  EXPECT_EQ(host_.fetches.size(), 1u);

  const Account& sky = fixture_.add_account("did:plc:x", "", "bluesky");
  // The key passed here names the Bluesky account, and nothing is queued for it even though the
  // post is pending.
  refresh_.schedule_pending_quote_refreshes("Home", make_records({post("2", "pending")}),
                                            account_key(sky));
  EXPECT_TRUE(refresh_.pending_quote_refreshes().empty());
}

TEST(ReplaceStatusInItem, FindsThePostWhereverTheItemHoldsIt) {
  const Json fetched{{"id", "7"}, {"content", "new"}};
  // `path` is a JSON pointer into the item, where "" means the whole item. It is not used when
  // `replaced` is false.
  struct Case {
    const char* what;
    Json item;
    bool replaced;
    std::string path;  // where the fetched post lands
  } cases[] = {
      {"a boost", {{"id", "1"}, {"reblog", {{"id", "7"}}}}, true, "/reblog"},
      {"the item itself", {{"id", "7"}, {"content", "old"}}, true, ""},
      {"a notification's post",
       {{"id", "n"}, {"type", "mention"}, {"status", {{"id", "7"}}}},
       true,
       "/status"},
      {"a boost inside a notification",
       {{"id", "n"}, {"status", {{"id", "1"}, {"reblog", {{"id", "7"}}}}}},
       true,
       "/status/reblog"},
      {"another post", {{"id", "8"}, {"status", nullptr}}, false, ""},
      {"not a record", Json::array(), false, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The call changes the item in place, so a copy is kept to show that an item without the post
    // stays as it was.
    const Json before = c.item;
    EXPECT_EQ(replace_status_in_item(c.item, "7", fetched), c.replaced);
    if (c.replaced)
      EXPECT_EQ(c.item.at(Json::json_pointer(c.path)), fetched);
    else
      EXPECT_EQ(c.item, before);
  }
}

}  // namespace
}  // namespace ferrow
