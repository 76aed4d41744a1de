#include "timelines/timeline_engine.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "net/client.hpp"
#include "support/store_fixture.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {
using Items = std::vector<Json>;
using Texts = std::vector<std::string>;

Json status(const std::string& id, const std::string& text) {
  Json s = Json::object();
  s["id"] = id;
  s["content"] = text;
  return s;
}

// The host and the two lists in one.
class FakeHost : public TimelineHost, public TimelinesList, public PostsList {
 public:
  TimelineLoader timeline_loader() override {
    if (!has_client) return {};
    return [this](const std::string& area, int limit) {
      requests.push_back(area + ":" + std::to_string(limit));
      if (on_load) on_load(area);
      if (auto it = unsupported.find(area); it != unsupported.end())
        throw UnsupportedFeatureError(it->second);
      auto it = failures.find(area);
      if (it != failures.end()) throw std::runtime_error(it->second);
      return answers[area];
    };
  }
  void set_status_text(const std::string& text) override { statuses.push_back(text); }
  void speak(const std::string& text) override { spoken.push_back(text); }
  void show_error(const std::string& text) override { errors.push_back(text); }
  void update_window_title() override {}
  void set_timelines(const Texts&, std::optional<std::size_t>) override {}
  std::optional<std::size_t> selected_timeline_row() const override {
    return row_of(timelines_row);
  }
  void select_timeline_row(std::size_t row) override { timelines_row = static_cast<int>(row); }
  void set_posts(const std::string& name, const Texts& rows) override {
    posts_name = name;
    posts = rows;
    posts_row = -1;
    ++fills;
  }
  void insert_post_row(std::size_t index, const std::string& text) override {
    posts.insert(posts.begin() + static_cast<long>(index), text);
  }
  void set_posts_name(const std::string& name) override { posts_name = name; }
  void select_post_row(std::size_t row, bool) override { posts_row = static_cast<int>(row); }
  std::optional<std::size_t> selected_post_row() const override { return row_of(posts_row); }
  std::size_t post_row_count() const override { return posts.size(); }
  static std::optional<std::size_t> row_of(int row) {
    return row < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row));
  }
  // As the window does it when `lazy`: the rows' texts are kept as a source and asked for later.
  void fill_posts(const std::string& name, std::size_t count, const PostRowTexts& texts) override {
    if (!lazy) return PostsList::fill_posts(name, count, texts);
    set_posts(name, Texts(count));
    source = texts;
  }
  void insert_posts(std::size_t index, std::size_t count, const PostRowTexts& texts) override {
    if (!lazy) return PostsList::insert_posts(index, count, texts);
    posts.insert(posts.begin() + static_cast<long>(index), count, std::string());
    source = texts;
  }
  std::string row_text(const Json& row) override {
    ++rendered;
    std::string type = text_field(member(row, "notification"), "type");
    return (type.empty() ? "" : type + ": ") + text_field(displayed_status(row), "content");
  }
  const Json* dynamic_timeline_config(const std::string& area) override {
    auto it = dynamic.find(area);
    return it == dynamic.end() ? nullptr : &it->second;
  }

  bool has_client = true;
  std::map<std::string, Items> answers;
  std::map<std::string, std::string> failures, unsupported;
  // Runs on the worker, as the request goes out.
  std::function<void(const std::string& area)> on_load;
  std::map<std::string, Json> dynamic;
  Texts requests, statuses, spoken, errors, posts;
  std::string posts_name;
  int timelines_row = 0, posts_row = -1, fills = 0, rendered = 0;
  bool lazy = false;
  PostRowTexts source;
};

class TimelineEngineTest : public ::testing::Test {
 protected:
  TimelineEngineTest() {
    fixture_.add_account("1");
    fixture_.add_account("2");
  }
  void select(const std::string& area) {
    const auto& order = store_.timeline_order();
    host_.timelines_row =
        static_cast<int>(std::find(order.begin(), order.end(), area) - order.begin());
    engine_.on_area_changed();
  }
  void deliver() {
    workers_.run_all();
    ui_.run_pending();
  }

  testing::StoreFixture fixture_;
  testing::ManualUiLoop& ui_ = fixture_.ui;
  SettingsStore& store_ = fixture_.store;
  testing::WorkerQueue workers_;
  FakeHost host_;
  TimelineEngine engine_{host_, host_, host_, store_, ui_};
};

TEST_F(TimelineEngineTest, CachedAreaShowsAtOnceThenRefreshes) {
  host_.answers["Home"] = {status("1", "first"), status("2", "second")};
  engine_.load_current_area();
  EXPECT_EQ(host_.statuses.back(), "Loading Home.");
  EXPECT_EQ(workers_.size(), 1u);
  deliver();
  EXPECT_EQ(host_.requests, Texts{"Home:100"});
  EXPECT_EQ(host_.posts, (Texts{"first", "second"}));
  EXPECT_EQ(host_.statuses.back(), "Home loaded. 2 items.");

  host_.answers["Home"] = {status("0", "newest"), status("1", "first"), status("2", "second")};
  engine_.load_current_area();  // F5
  EXPECT_EQ(host_.posts, (Texts{"first", "second"}));
  EXPECT_EQ(host_.statuses.back(), "Home loaded from cache. Refreshing.");
  deliver();
  EXPECT_EQ(host_.posts, (Texts{"newest", "first", "second"}));
  EXPECT_EQ(host_.statuses.back(), "Home refreshed. 3 items.");
  EXPECT_TRUE(host_.spoken.empty());
}

// The list asks for a row's text when it needs it, by the row's place: a fill renders nothing,
// live rows on top move the others down, and a source left after the engine is gone gives
// nothing.
TEST(TimelineEngineLazyRows, RowTextsComeWhenAskedByTheRowsPlaces) {
  testing::StoreFixture fixture;
  fixture.add_account("1");
  testing::WorkerQueue workers;
  FakeHost host;
  host.lazy = true;
  host.answers["Home"] = {status("1", "first"), status("2", "second"), status("1", "again")};
  auto engine = std::make_unique<TimelineEngine>(host, host, host, fixture.store, fixture.ui);
  engine->load_current_area();
  workers.run_all();
  fixture.ui.run_pending();
  ASSERT_EQ(host.posts.size(), 2u) << "the duplicate shows once";
  EXPECT_EQ(host.rendered, 0);
  ASSERT_TRUE(host.source);
  EXPECT_EQ(host.source(1), "second");
  EXPECT_EQ(host.source(2), "") << "beyond the rows";

  RowList& rows = engine->current_statuses();
  rows.insert(0, std::make_shared<const Json>(status("4", "newest")));
  rows.insert(0, std::make_shared<const Json>(status("3", "live")));
  engine->insert_visible_post_rows(0, 2);
  EXPECT_EQ(host.posts.size(), 4u);
  EXPECT_EQ(host.source(0), "live");
  EXPECT_EQ(host.source(3), "second");
  EXPECT_EQ(host.rendered, 3) << "only the rows asked for";

  const PostRowTexts left = host.source;
  engine.reset();
  EXPECT_EQ(left(0), "");
}

TEST_F(TimelineEngineTest, AFailedLoadKeepsWhatTheUserWasReadingAndSpeaksOnlyWhenAnnounced) {
  host_.answers["Home"] = {status("1", "first"), status("2", "second")};
  engine_.load_current_area();
  deliver();
  host_.failures["Home"] = "HTTP Error 502: Bad Gateway";
  engine_.load_current_area();  // F5 with the server down: a refresh without announcement
  deliver();
  EXPECT_EQ(host_.posts, (Texts{"first", "second"}));
  EXPECT_EQ(engine_.timeline_cache().at("Home").size(), 2u);
  EXPECT_EQ(host_.statuses.back(), "Could not load Home. HTTP Error 502: Bad Gateway");
  EXPECT_TRUE(host_.spoken.empty());
  EXPECT_TRUE(host_.errors.empty());

  // An area that never loaded shows empty, says so, and loads again when chosen again.
  host_.failures["Mentions"] = "HTTP Error 401: Unauthorized";
  select("Mentions");
  deliver();
  EXPECT_TRUE(host_.posts.empty());
  EXPECT_EQ(host_.statuses.back(), "Could not load Mentions. HTTP Error 401: Unauthorized");
  EXPECT_EQ(host_.spoken, Texts{"Could not load Mentions"});
  select("Mentions");
  EXPECT_EQ(host_.statuses.back(), "Loading Mentions.");
  deliver();

  // Coming back after failures brings the rows back.
  select("Home");
  EXPECT_EQ(host_.posts, (Texts{"first", "second"}));
  deliver();
  EXPECT_EQ(host_.posts, (Texts{"first", "second"}));

  // A failure of an area that is not selected only shows in the status bar.
  engine_.refresh_area_in_background("Home", false);
  select("Sent");
  deliver();
  EXPECT_EQ(engine_.timeline_cache().at("Home").size(), 2u);
  EXPECT_EQ(host_.statuses.end()[-2], "Could not load Home. HTTP Error 502: Bad Gateway");
  EXPECT_EQ(host_.statuses.back(), "Sent loaded. 0 items.");
}

// A load that fails, or that the server does not offer, is told once: the empty list it leaves
// gives no count of rows of its own, and the failure alone is spoken, also when asked for.
TEST_F(TimelineEngineTest, AFailureIsToldOnceWithoutACountOfItsOwn) {
  const std::string sentence = "This server offers no list of conversations.";
  host_.failures["Mentions"] = "HTTP Error 502: Bad Gateway";
  host_.unsupported["Messages"] = sentence;
  struct Case {
    const char* area;
    bool asked;  // F5 rather than choosing the timeline
    Texts statuses, spoken;
  };
  const Case cases[] = {
      {"Mentions",
       false,
       {"Loading Mentions.", "Could not load Mentions. HTTP Error 502: Bad Gateway"},
       {"Could not load Mentions"}},
      {"Mentions",
       true,
       {"Loading Mentions.", "Could not load Mentions. HTTP Error 502: Bad Gateway"},
       {"Could not load Mentions"}},
      {"Messages", false, {"Loading Messages.", sentence}, {sentence}},
      {"Messages", true, {sentence}, {sentence}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.area) + (c.asked ? " asked" : ""));
    select("Home");
    deliver();
    host_.statuses.clear();
    host_.spoken.clear();
    if (c.asked) {
      const auto& order = store_.timeline_order();
      host_.timelines_row =
          static_cast<int>(std::find(order.begin(), order.end(), c.area) - order.begin());
      engine_.refresh_current_area();
    } else {
      select(c.area);
    }
    deliver();
    EXPECT_TRUE(host_.posts.empty());
    EXPECT_EQ(host_.statuses, c.statuses);
    EXPECT_EQ(host_.spoken, c.spoken);
  }
}

TEST_F(TimelineEngineTest, ArrowingThroughAreasLoadsEachOnceAndOnlyTheSelectedOneFills) {
  host_.answers["Home"] = {status("h", "home post")};
  host_.answers["Mentions"] = {status("m", "mention post")};
  host_.answers["Notifications"] = {status("n", "notification")};
  select("Home");
  select("Mentions");
  select("Notifications");
  select("Mentions");  // back while its load is still in flight
  EXPECT_EQ(workers_.size(), 3u);
  const int fills_before = host_.fills;  // the empty lists of areas with nothing cached yet
  deliver();
  EXPECT_EQ(host_.requests, (Texts{"Home:100", "Mentions:100", "Notifications:100"}));
  EXPECT_EQ(host_.fills - fills_before, 1);
  EXPECT_EQ(host_.posts, Texts{"mention post"});
  EXPECT_EQ(engine_.timeline_cache().size(), 3u);
  EXPECT_TRUE(engine_.loading_timelines().empty());
}

TEST_F(TimelineEngineTest, AResultForAnotherAccountGoesToThatAccountsCacheOnly) {
  host_.answers["Home"] = {status("1", "old account post")};
  engine_.load_current_area();
  const std::string old_key = store_.active_account_key();
  store_.set_active_account_key(account_key(store_.accounts()[1]));
  engine_.load_current_area();  // the other account's Home is not the one in flight
  EXPECT_EQ(workers_.size(), 2u);
  workers_.run_one();
  ui_.run_pending();
  EXPECT_TRUE(host_.posts.empty());
  EXPECT_EQ(engine_.timeline_cache_for_account(old_key).at("Home").size(), 1u);
  EXPECT_FALSE(engine_.timeline_cache().count("Home"));
  deliver();

  // Back on the first account its Home is no longer loading: F5 refreshes it.
  store_.set_active_account_key(old_key);
  engine_.load_current_area();
  EXPECT_EQ(host_.statuses.back(), "Home loaded from cache. Refreshing.");
  EXPECT_EQ(workers_.size(), 1u);
}

TEST_F(TimelineEngineTest, LearningTheAccountIdDuringSentKeepsLoadsCachesAndPositions) {
  fixture_.add_account("", "bo");
  const std::string old_key = account_key(store_.accounts().back());
  store_.set_active_account_key(old_key);
  store_.timeline_positions()["Sent"] = "s2";
  host_.answers["Sent"] = {status("s1", "one"), status("s2", "two")};
  host_.answers["Home"] = {status("h1", "home")};
  // As the client does: the id is learned on the worker and handed to the GUI thread before
  // the Sent result.
  host_.on_load = [&](const std::string& area) {
    if (area != "Sent") return;
    ui_.post([&] {
      Account& account = store_.accounts().back();
      account.account_id = "7";
      engine_.rename_account_key(old_key, account_key(account));
    });
  };
  select("Sent");
  engine_.refresh_area_in_background("Home", false);
  deliver();
  EXPECT_EQ(store_.active_account_key(), "https://m.example|7");
  EXPECT_EQ(host_.posts, (Texts{"one", "two"}));
  EXPECT_EQ(host_.posts_row, 1);
  EXPECT_EQ(host_.statuses.back(), "Sent loaded. 2 items.");
  EXPECT_EQ(engine_.timeline_cache().at("Home").size(), 1u);
  EXPECT_TRUE(engine_.loading_timelines().empty());

  engine_.load_current_area();  // F5
  EXPECT_EQ(host_.statuses.back(), "Sent loaded from cache. Refreshing.");
  EXPECT_EQ(workers_.size(), 1u);
}

TEST_F(TimelineEngineTest, NotificationsAreToldApartByTheirOwnIds) {
  Json post = status("p1", "my post");
  auto notification = [&](const char* id, const char* type) {
    return Json{{"id", id}, {"type", type}, {"status", post}};
  };
  host_.answers["Notifications"] = {notification("n2", "reblog"), notification("n1", "favourite"),
                                    notification("n2", "reblog")};
  select("Notifications");
  deliver();
  EXPECT_EQ(host_.posts, (Texts{"reblog: my post", "favourite: my post"}));
  EXPECT_EQ(host_.statuses.back(), "Notifications loaded. 2 items.");
}

// A loaded record is shared from the worker on: the cache and the rows hold the same one, also
// after a switch away and back, and a wrapped status is the wrapper's own member, not a copy.
TEST_F(TimelineEngineTest, RowsShareTheCachedRecordsAcrossSwitches) {
  host_.answers["Home"] = {status("1", "first"), Json{{"status", status("2", "wrapped")}}};
  host_.answers["Mentions"] = {status("m", "mention")};
  engine_.load_current_area();
  deliver();
  select("Mentions");
  deliver();
  select("Home");
  EXPECT_EQ(host_.posts, (Texts{"first", "wrapped"}));
  const std::vector<Record>& cached = engine_.timeline_cache().at("Home");
  const RowList& rows = engine_.current_statuses();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.record(0).get(), cached[0].get());
  EXPECT_EQ(rows.record(1).get(), &member(*cached[1], "status"));
  // The rows keep their records alive when the cache lets them go.
  engine_.timeline_cache().erase("Home");
  EXPECT_EQ(text_field(rows[1], "id"), "2");
}

TEST_F(TimelineEngineTest, AnAreaTheServerDoesNotOfferIsAskedForOncePerAccount) {
  const std::string sentence = "This server offers no list of conversations.";
  host_.unsupported["Messages"] = sentence;
  engine_.preload_core_timelines();
  deliver();
  EXPECT_EQ(std::count(host_.requests.begin(), host_.requests.end(), "Messages:100"), 1);
  EXPECT_EQ(std::count(host_.statuses.begin(), host_.statuses.end(), sentence), 1);
  EXPECT_EQ(std::count_if(host_.statuses.begin(), host_.statuses.end(),
                          [](const std::string& s) { return s.find("Could not") == 0; }),
            0);

  host_.requests.clear();
  select("Messages");
  EXPECT_TRUE(host_.posts.empty());
  EXPECT_EQ(host_.statuses.back(), sentence);
  engine_.load_current_area();
  engine_.preload_core_timelines();
  deliver();
  EXPECT_EQ(std::count(host_.requests.begin(), host_.requests.end(), "Messages:100"), 0);
  EXPECT_TRUE(host_.spoken.empty());

  store_.set_active_account_key(account_key(store_.accounts()[1]));
  engine_.load_current_area();
  EXPECT_EQ(workers_.size(), 1u);  // another account's server may offer it
}

TEST_F(TimelineEngineTest, RowsDropDuplicatesRestorePositionsAndFollowReverseOrder) {
  Json boost = status("b", "boost");
  boost["reblog"] = status("1", "original");
  host_.answers["Home"] = {status("1", "original"), boost, status("2", "other"),
                           status("3", "third")};
  engine_.load_current_area();
  deliver();
  EXPECT_EQ(host_.posts, (Texts{"original", "other", "third"}));
  EXPECT_EQ(host_.posts_row, 0);

  store_.settings()["reverse_timelines"] = true;
  engine_.show_statuses("Home", host_.answers["Home"], false, false);
  EXPECT_EQ(host_.posts, (Texts{"third", "other", "original"}));
  // The remembered post wins over the reverse rule.
  EXPECT_EQ(host_.posts_row, 2);
  store_.timeline_positions().erase("Home");
  engine_.show_statuses("Home", host_.answers["Home"], false, false);
  EXPECT_EQ(host_.posts_row, 2);  // no position: the last row

  engine_.select_post_row(1, false);
  EXPECT_EQ(text_field(store_.timeline_positions(), "Home"), "2");
  store_.settings()["reverse_timelines"] = false;
  engine_.show_statuses("Home", host_.answers["Home"], false, false);
  EXPECT_EQ(host_.posts_row, 1);
}

TEST_F(TimelineEngineTest, ListNamesFollowTheResultKinds) {
  Json user = Json::object({{"_result_type", "user"}, {"account", Json::object()}});
  Json tag = Json::object({{"_result_type", "hashtag"}, {"hashtag", Json::object()}});
  struct Case {
    Items items;
    const char* config;
    std::string name;
  } cases[] = {
      {{user, status("1", "post")}, nullptr, "Users"},
      {{tag}, nullptr, "Hashtags"},
      {{user, tag}, R"({"kind": "search", "label": "Users"})", "Users"},
      {{user, tag}, R"({"kind": "search", "label": "Other"})", "Search results"},
      {{status("1", "post")}, nullptr, "Posts"},
  };
  for (const auto& c : cases) {
    host_.dynamic.clear();
    if (c.config) host_.dynamic[store_.current_area()] = *parse_json(c.config);
    engine_.show_statuses(store_.current_area(), c.items, false, false);
    EXPECT_EQ(host_.posts_name, c.name);
  }
}

// A timeline with nothing cached holds no rows of the one before it while it loads: they would
// read as its own, and a reply or a boost would go to a post of another timeline.
TEST_F(TimelineEngineTest, UncachedAreaHoldsNoRowsOfTheAreaBefore) {
  store_.apply_timeline_order({"Home", "Mentions", "Odd"});
  host_.answers["Home"] = {status("1", "home post")};
  engine_.load_current_area();
  deliver();
  ASSERT_EQ(host_.posts, Texts{"home post"});

  for (const std::string area : {"Mentions", "Odd"}) {
    SCOPED_TRACE(area);
    host_.spoken.clear();
    select(area);
    EXPECT_TRUE(host_.posts.empty());
    EXPECT_EQ(host_.statuses.back(),
              area == "Odd" ? "Odd has no cached items." : "Loading Mentions.");
    EXPECT_TRUE(host_.spoken.empty());
  }
  host_.answers["Mentions"] = {};
  select("Mentions");
  deliver();
  // The load's own result is what is said of it, once.
  EXPECT_EQ(host_.statuses.back(), "Mentions loaded. 0 items.");
  select("Home");
  EXPECT_EQ(host_.posts, Texts{"home post"});
}

TEST_F(TimelineEngineTest, StatusTextsForUnknownAreasMissingClientsAndPreloading) {
  store_.apply_timeline_order({"Home", "Mentions", "Odd"});
  host_.timelines_row = 2;
  engine_.load_current_area();
  EXPECT_EQ(host_.statuses.back(), "Odd has no cached items.");

  host_.timelines_row = 0;
  engine_.preload_core_timelines();
  deliver();
  EXPECT_EQ(host_.requests, (Texts{"Mentions:100", "Notifications:100", "Messages:100", "Sent:100",
                                   "Local:100", "Bookmarks:100", "Favourites:100"}));

  host_.has_client = false;
  engine_.load_current_area();
  EXPECT_EQ(host_.errors, Texts{"Add a Mastodon account before loading timelines."});
}

// F5 and the Refresh button: the user hears the result of the refresh they asked for, and only
// that one; loads they did not ask for stay quiet.
TEST_F(TimelineEngineTest, ARefreshTheUserAskedForSpeaksItsResult) {
  host_.answers["Home"] = {status("1", "first"), status("2", "second")};
  engine_.load_current_area();
  deliver();
  EXPECT_TRUE(host_.spoken.empty());

  engine_.refresh_current_area();
  EXPECT_TRUE(host_.spoken.empty()) << "the cached rows are not the result";
  deliver();
  EXPECT_EQ(host_.spoken, Texts{"Home refreshed. 2 items."});

  host_.failures["Home"] = "HTTP Error 502: Bad Gateway";
  engine_.refresh_current_area();
  deliver();
  EXPECT_EQ(host_.spoken.back(), "Could not load Home");
  host_.failures.clear();

  // Moving on before the result arrives: the result is shown, not spoken.
  host_.spoken.clear();
  engine_.refresh_current_area();
  host_.answers["Mentions"] = {status("3", "third")};
  select("Mentions");
  deliver();
  select("Home");
  deliver();
  EXPECT_TRUE(host_.spoken.empty());

  // An uncached area, asked for: "loaded".
  host_.answers["Sent"] = {status("4", "fourth")};
  const auto& order = store_.timeline_order();
  host_.timelines_row =
      static_cast<int>(std::find(order.begin(), order.end(), "Sent") - order.begin());
  engine_.refresh_current_area();
  deliver();
  EXPECT_EQ(host_.spoken, Texts{"Sent loaded. 1 items."});
}

// An empty list gives the screen reader nothing to read: it says so once as it comes into view,
// not again when its refresh brings it back empty, and again after another timeline was shown.
TEST_F(TimelineEngineTest, AnEmptyTimelineSaysSoWhenShown) {
  host_.answers["Home"] = {status("1", "first")};
  engine_.load_current_area();
  deliver();
  select("Mentions");
  deliver();
  EXPECT_EQ(host_.spoken, Texts{"Mentions is empty."});
  engine_.load_current_area();  // cached empty, then refreshed empty
  deliver();
  EXPECT_EQ(host_.spoken, Texts{"Mentions is empty."});
  engine_.refresh_current_area();  // asked for: the result says it
  deliver();
  EXPECT_EQ(host_.spoken.back(), "Mentions refreshed. 0 items.");
  select("Home");
  deliver();
  select("Mentions");
  deliver();
  EXPECT_EQ(host_.spoken,
            (Texts{"Mentions is empty.", "Mentions refreshed. 0 items.", "Mentions is empty."}));
}

}  // namespace
}  // namespace ferrow
