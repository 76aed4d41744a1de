/*
 * Tests how live stream events become cached items, visible rows, sounds, speech and a status
 * text. A typical test pushes events onto the queue of LiveUpdates, then advances a virtual clock
 * so that a repeating timer drains it once; results are read from the engine's caches and from
 * what a fake host recorded. That host serves both the engine and LiveUpdates, so its record mixes
 * the calls of both. The shared fixture holds two accounts, and each event carries the key of the
 * account it came for. The last tests start and stop the workers, which share a stop signal.
 */
#include "timelines/live_updates.hpp"

#include <gtest/gtest.h>

#include "support/store_fixture.hpp"

namespace ferrow {
namespace {
using Texts = std::vector<std::string>;

Json account_record(const std::string& name) {
  Json a = Json::object();
  a["id"] = name;
  a["acct"] = name;
  a["display_name"] = name;
  return a;
}

Json status(const std::string& id, const std::string& text,
            const std::string& visibility = "public") {
  Json s = Json::object();
  s["id"] = id;
  s["content"] = text;
  s["visibility"] = visibility;
  s["account"] = account_record("amy");
  return s;
}

// A null post leaves "status" out altogether, the shape a follow has here.
Json notification(const std::string& id, const std::string& type, Json post) {
  Json n = Json::object();
  n["id"] = id;
  n["type"] = type;
  n["account"] = account_record("amy");
  if (!post.is_null()) n["status"] = std::move(post);
  return n;
}

// Starts no thread. running_ is public so that a test can end a worker by hand and see it
// replaced.
class FakeWorker : public LiveWorker {
 public:
  void start() override { running_ = true; }
  bool running() const override { return running_; }
  bool running_ = false;
};

// Plays the timeline host, both lists and the live updates host in one object, keeping what it is
// told in plain vectors for the tests to compare.
class FakeHost : public TimelineHost,
                 public TimelinesList,
                 public PostsList,
                 public LiveUpdatesHost {
 public:
  // TimelineHost
  TimelineLoader timeline_loader() override { return {}; }
  void set_status_text(const std::string& text) override { statuses.push_back(text); }
  void speak(const std::string& text) override { spoken.push_back(text); }
  void show_error(const std::string& text) override { errors.push_back(text); }
  void update_window_title() override {}
  // Prefixes the notification type, so a test can tell a notification row from the bare post it
  // carries: a mention gives "mention: psst", the post alone "psst".
  std::string row_text(const Json& row) override {
    std::string type = text_field(member(row, "notification"), "type");
    return (type.empty() ? "" : type + ": ") + text_field(displayed_status(row), "content");
  }
  // Lists
  void set_timelines(const Texts&, std::optional<std::size_t>) override {}
  std::optional<std::size_t> selected_timeline_row() const override {
    return static_cast<std::size_t>(timelines_row);
  }
  void select_timeline_row(std::size_t row) override { timelines_row = static_cast<int>(row); }
  void set_posts(const std::string&, const Texts& rows) override { posts = rows; }
  void insert_post_row(std::size_t index, const std::string& text) override {
    posts.insert(posts.begin() + static_cast<long>(index), text);
  }
  void insert_post_rows(std::size_t index, const Texts& texts) override {
    ++batches;
    posts.insert(posts.begin() + static_cast<long>(index), texts.begin(), texts.end());
  }
  void set_posts_name(const std::string&) override {}
  void select_post_row(std::size_t, bool) override {}
  std::optional<std::size_t> selected_post_row() const override { return std::nullopt; }
  std::size_t post_row_count() const override { return posts.size(); }
  // LiveUpdatesHost
  void play_timeline_sound(const std::string& event, const std::string& timeline,
                           const std::string& key) override {
    sounds.push_back(event + "/" + timeline + "@" + key);
  }
  bool is_live_item_filtered(const Json& row, const std::string& area, const std::string& key,
                             const std::string& own_id) override {
    // Noted before the verdict, so each question is recorded even when no word is hidden.
    own_ids.push_back(key + "=" + own_id);
    // find() of an empty word succeeds at position 0, so without the empty() test an unset
    // hidden_word would match every item.
    return text_field(displayed_status(row), "content").find(hidden_word) != std::string::npos &&
           !hidden_word.empty() && area != "never";
  }
  std::string stream_announcement(const std::string& label, const Json& post,
                                  const std::string&) override {
    return "New " + label + " from amy: " + text_field(post, "content");
  }
  std::string notification_announcement(const Json& n, const std::string&) override {
    return "New notification from amy: " + text_field(n, "type");
  }
  std::unique_ptr<LiveWorker> make_live_worker(const Account& account,
                                               std::shared_ptr<StreamEventQueue>,
                                               std::shared_ptr<StopSignal> stop) override {
    auto worker = std::make_unique<FakeWorker>();
    // The caller takes ownership; the raw pointer kept here is valid only while LiveUpdates holds
    // the worker.
    workers.push_back(worker.get());
    made_for.push_back(account_key(account));
    stops.push_back(stop);
    return worker;
  }

  Texts statuses, spoken, errors, posts, sounds, made_for, own_ids;
  std::vector<FakeWorker*> workers;
  std::vector<std::shared_ptr<StopSignal>> stops;
  std::string hidden_word;
  int timelines_row = 0, batches = 0;
};

class LiveUpdatesTest : public ::testing::Test {
 protected:
  // The first account added serves as the active one, and both keys are taken once here. A test
  // that changes an account id afterwards must work out the new key itself.
  LiveUpdatesTest() {
    fixture_.add_account("1");
    fixture_.add_account("2");
    active_ = account_key(store_.accounts()[0]);
    other_ = account_key(store_.accounts()[1]);
    // The window's repeating drain, on the virtual clock.
    ui_.start_timer(
        std::chrono::milliseconds(1000), [this] { live_.process_stream_events(); }, true);
  }
  // Turns an area name into its row in the timeline order. The name has to be in that order, or
  // find() gives the end and the row is one past the last.
  void select(const std::string& area) {
    const auto& order = store_.timeline_order();
    host_.timelines_row =
        static_cast<int>(std::find(order.begin(), order.end(), area) - order.begin());
  }
  // An empty key means the active account; an empty own_id means the event brings none, and the
  // account's record is used instead.
  void push(const std::string& event, Json data, const std::string& key = "",
            const std::string& own_id = "") {
    live_.stream_events().push(
        stream_event(event, key.empty() ? active_ : key, std::move(data), own_id));
  }
  // Advances by exactly the timer's interval, so each tick is one drain and everything pushed
  // before it forms one burst.
  void tick() { ui_.advance(std::chrono::milliseconds(1000)); }
  // Newest first, as the cache keeps them, so front() is the latest arrival. A notification is
  // listed by its own id, not its post's.
  std::vector<std::string> cached_ids(const std::string& area, const std::string& key = "") {
    std::vector<std::string> ids;
    for (const Record& item : engine_.timeline_cache_for_account(key.empty() ? active_ : key)[area])
      ids.push_back(startup_item_id(*item));
    return ids;
  }

  // Declaration order matters: the references below bind into fixture_, and engine_ and live_ are
  // built from the members before them.
  testing::StoreFixture fixture_;
  testing::ManualUiLoop& ui_ = fixture_.ui;
  SettingsStore& store_ = fixture_.store;
  FakeHost host_;
  TimelineEngine engine_{host_, host_, host_, store_, ui_};
  LiveUpdates live_{host_, engine_, store_, nullptr};
  std::string active_, other_;
};

// One direct mention goes into two caches but counts as one update, with one sound and one
// announcement, both worded for Messages. The visible row depends on the open timeline: the bare
// post in Messages, the notification in Mentions.
TEST_F(LiveUpdatesTest, DirectMessageMentionLandsInMentionsAndMessagesWithOneMessagesSound) {
  for (const std::string area : {"Messages", "Mentions"}) {
    SCOPED_TRACE(area);
    select(area);
    host_.posts.clear();
    host_.sounds.clear();
    host_.spoken.clear();
    // A new id for the second pass; the caches keep the first item, and a repeated one would be
    // dropped as a duplicate.
    const std::string id = area == "Messages" ? "7" : "8";
    // The capital D checks that the visibility is compared without regard to case; later tests
    // pass "direct".
    push("notification", notification("n" + id, "mention", status(id, "psst", "Direct")));
    tick();
    EXPECT_EQ(cached_ids("Mentions").front(), "n" + id);
    EXPECT_EQ(cached_ids("Messages").front(), id);
    EXPECT_EQ(host_.sounds, Texts{"messages/Messages@" + active_});
    EXPECT_EQ(host_.spoken, Texts{"New direct message from amy: psst"});
    EXPECT_EQ(host_.statuses.back(), "1 new social update.");
    EXPECT_EQ(host_.posts, Texts{area == "Messages" ? "psst" : "mention: psst"});
    EXPECT_EQ(text_field(store_.last_seen_startup_items(active_), "Mentions"), "n" + id);
  }
}

// Covers both ways to repeat: "5" comes again a tick later, and "n1" comes twice within one burst.
// Of the three events in the second tick just the first "n1" is new, hence a count of 1.
TEST_F(LiveUpdatesTest, DuplicateArrivalAddsNothingAndPlaysNothing) {
  select("Home");
  push("update", status("5", "hello"));
  tick();
  push("update", status("5", "hello"));
  push("notification", notification("n1", "mention", status("6", "hi")));
  push("notification", notification("n1", "mention", status("6", "hi")));
  host_.statuses.clear();
  tick();
  EXPECT_EQ(cached_ids("Home"), Texts{"5"});
  EXPECT_EQ(cached_ids("Mentions"), Texts{"n1"});
  EXPECT_EQ(host_.sounds, (Texts{"home/Home@" + active_, "mentions/Mentions@" + active_}));
  EXPECT_EQ(host_.posts, Texts{"hello"});
  EXPECT_EQ(host_.statuses, Texts{"1 new social update."});
}

// The limit of five announcements keeps the earliest posts of the burst, 1 to 5, while sounds and
// the count cover all twelve.
TEST_F(LiveUpdatesTest, TwelveEventsInOneTickGiveOneCountAndFiveAnnouncements) {
  select("Home");
  for (int i = 1; i <= 12; ++i)
    push("update", status(std::to_string(i), "post " + std::to_string(i)));
  tick();
  EXPECT_EQ(host_.statuses.back(), "12 new social updates.");
  ASSERT_EQ(host_.spoken.size(), 5u);
  EXPECT_EQ(host_.spoken.front(), "New home post from amy: post 1");
  EXPECT_EQ(host_.spoken.back(), "New home post from amy: post 5");
  EXPECT_EQ(host_.sounds.size(), 12u);
  // One insertion for the burst, newest on top; the list asks for the texts it shows.
  EXPECT_EQ(host_.batches, 1);
  ASSERT_EQ(host_.posts.size(), 12u);
  EXPECT_EQ(host_.posts.front(), "post 12");
  EXPECT_EQ(engine_.current_statuses().size(), 12u);
  EXPECT_EQ(text_field(engine_.current_statuses()[0], "id"), "12");
}

// A live row and the cached item behind it are the records a delivery of the same item makes,
// with the facts worked out on the worker that queued them.
TEST_F(LiveUpdatesTest, LiveRowsAndCachesHoldTheRecordsADeliveryMakes) {
  // The boost has an id of its own beside the inner post's, and the next item's id is a number
  // rather than a string; both must yield the same facts live as delivered.
  Json boost = status("21", "boosted");
  boost["reblog"] = status("20", "original");
  Json numbered = status("0", "number id");
  numbered["id"] = 22;
  struct Case {
    const char* event;
    const char* area;
    Json data;
    Json delivered;  // the item a delivery of the area would hold for the row
  } cases[] = {
      {"update", "Home", boost, boost},
      {"update", "Home", numbered, numbered},
      {"notification", "Notifications", notification("n3", "favourite", status("23", "liked")),
       notification("n3", "favourite", status("23", "liked"))},
      {"notification", "Mentions", notification("n4", "mention", status("24", "hey")),
       notification("n4", "mention", status("24", "hey"))},
      {"notification", "Messages", notification("n5", "mention", status("25", "psst", "direct")),
       status("25", "psst", "direct")},
      {"message", "Messages", status("26", "dm", "direct"), status("26", "dm", "direct")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area + std::string(" ") + c.data.dump());
    select(c.area);
    push(c.event, c.data);
    tick();
    ASSERT_FALSE(engine_.current_statuses().empty());
    const Record& row = engine_.current_statuses().record(0);
    const Record& cached = engine_.timeline_cache()[c.area].front();
    const Record delivered = row_record(make_records({c.delivered}).front());
    ASSERT_NE(row.prepared(), nullptr);
    ASSERT_NE(cached.prepared(), nullptr);
    EXPECT_EQ(*row, *delivered);
    EXPECT_EQ(row_record(cached), row);
    RowFacts unused;
    const RowFacts& live = row_facts(row, unused);
    const RowFacts& expected = delivered.prepared()->facts;
    EXPECT_EQ(live.shown_id, expected.shown_id);
    EXPECT_EQ(live.duplicate_id, expected.duplicate_id);
    EXPECT_EQ(live.notification, expected.notification);
  }
  // The direct mention's post is the notification's own member, not a copy of it.
  const Record& mention = engine_.timeline_cache()["Mentions"].front();
  // Index 1, because the later message 26 went on top of the direct mention's post 25. Comparing
  // addresses proves the sharing; equal contents would not.
  EXPECT_EQ(engine_.timeline_cache()["Messages"][1].get(), &member(*mention, "status"));
}

TEST_F(LiveUpdatesTest, RowsGoAtTheTopOrAfterTheLastRowWhenReversed) {
  for (const bool reverse : {false, true}) {
    SCOPED_TRACE(reverse);
    store_.settings()["reverse_timelines"] = reverse;
    select("Home");
    engine_.show_statuses("Home", std::vector<Json>{status("1", "old")}, true, false);
    // Other ids in the reversed pass, since 2 and 3 are still cached from the first and would
    // count as duplicates.
    push("update", status(reverse ? "12" : "2", "a"));
    push("update", status(reverse ? "13" : "3", "b"));
    tick();
    EXPECT_EQ(host_.posts, reverse ? (Texts{"old", "a", "b"}) : (Texts{"b", "a", "old"}));
    EXPECT_EQ(text_field(engine_.current_statuses()[reverse ? 2 : 0], "content"), "b");
  }
}

TEST_F(LiveUpdatesTest, FilteredItemIsCachedSilently) {
  select("Home");
  host_.hidden_word = "spoiler";
  push("update", status("9", "a spoiler here"));
  push("notification", notification("n2", "favourite", status("10", "spoiler again")));
  tick();
  EXPECT_EQ(cached_ids("Home"), Texts{"9"});
  EXPECT_EQ(cached_ids("Notifications"), Texts{"n2"});
  EXPECT_TRUE(host_.sounds.empty());
  EXPECT_TRUE(host_.spoken.empty());
  EXPECT_TRUE(host_.posts.empty());
  EXPECT_TRUE(host_.statuses.empty());
}

// No rows appear because the open list belongs to the active account; sound, speech, cache and
// last seen id go by the other key.
TEST_F(LiveUpdatesTest, BackgroundAccountPlaysItsSoundAndIsCachedUnderItsKey) {
  select("Home");
  push("update", status("3", "elsewhere"), other_);
  push("notification", notification("n4", "follow", Json()), other_);
  tick();
  EXPECT_EQ(cached_ids("Home", other_), Texts{"3"});
  EXPECT_EQ(cached_ids("Notifications", other_), Texts{"n4"});
  EXPECT_TRUE(cached_ids("Home").empty());
  EXPECT_EQ(host_.sounds, (Texts{"home/Home@" + other_, "notification/Notifications@" + other_}));
  EXPECT_EQ(host_.spoken,
            (Texts{"New home post from amy: elsewhere", "New notification from amy: follow"}));
  EXPECT_TRUE(host_.posts.empty());
  EXPECT_EQ(text_field(store_.last_seen_startup_items(other_), "Notifications"), "n4");
}

TEST_F(LiveUpdatesTest, EventsOfADeletedAccountAreDropped) {
  push("update", status("3", "ghost"), "gone@m.example");
  tick();
  EXPECT_TRUE(host_.sounds.empty());
  EXPECT_FALSE(engine_.timeline_caches_by_account().count("gone@m.example"));
  EXPECT_TRUE(host_.statuses.empty());
}

TEST_F(LiveUpdatesTest, EventsOfAWorkerMadeBeforeTheAccountLearnedItsIdFollowTheAccount) {
  live_.start_streaming();
  // The account key depends on the id, so this assignment alone changes it.
  store_.accounts()[1].account_id = "99";
  const std::string renamed = account_key(store_.accounts()[1]);
  ASSERT_NE(renamed, other_);
  live_.rename_account_key(other_, renamed);
  EXPECT_TRUE(live_.stream_threads().count(renamed));
  // Still pushed under the old key, as a worker started before the rename would do;
  // rename_account_key has to leave a way from it to the new one.
  push("update", status("3", "after the rename"), other_);
  tick();
  EXPECT_EQ(cached_ids("Home", renamed), Texts{"3"});
  EXPECT_EQ(host_.sounds, Texts{"home/Home@" + renamed});
}

TEST_F(LiveUpdatesTest, SilenceAndDisabledSpeechStillCacheAndSound) {
  select("Notifications");
  // Speech is switched per account and timeline. Only Messages is turned off, so the chat message
  // is cached and sounds without being spoken, while the notification is still announced.
  store_.speech_timelines(active_)["Messages"] = false;
  push("message", status("m1", "chat"));
  push("notification", notification("n5", "reblog", status("11", "boosted")));
  tick();
  EXPECT_EQ(cached_ids("Messages"), Texts{"m1"});
  EXPECT_EQ(host_.sounds,
            (Texts{"messages/Messages@" + active_, "notification/Notifications@" + active_}));
  EXPECT_EQ(host_.spoken, Texts{"New notification from amy: reblog"});
  EXPECT_EQ(host_.posts, Texts{"reblog: boosted"});
}

TEST_F(LiveUpdatesTest, StatusTextsOfErrorsPausesAndResumes) {
  struct Case {
    std::vector<std::string> events;
    std::string status;
  };
  const std::string label = account_label(store_.accounts()[1]);
  const std::vector<Case> cases{
      {{"stream_error"}, "Streaming connection will retry."},
      {{"stream_error", "stream_paused"},
       "Live updates for " + label +
           " paused. The server keeps refusing; trying again every few minutes."},
      {{"stream_resumed"}, "Live updates for " + label + " resumed."},
      {{"stream_error", "update"}, "1 new social update."},
  };
  // Each case is one burst that must leave exactly one status text. A pause after an error
  // replaces the retry message, and so does a counted update.
  for (const Case& c : cases) {
    host_.statuses.clear();
    for (const std::string& event : c.events)
      push(event, event == "update" ? status("u" + c.status, "x") : Json("refused"), other_);
    tick();
    EXPECT_EQ(host_.statuses, Texts{c.status});
  }
  EXPECT_TRUE(host_.errors.empty());
}

TEST_F(LiveUpdatesTest, FiltersGetTheOwnIdThatCameWithTheItemElseTheAccountRecords) {
  select("Home");
  push("update", status("1", "from a worker that knows"), active_, "42");
  push("update", status("2", "from a worker that does not"), other_);
  push("notification", notification("n3", "mention", status("3", "psst", "direct")), other_);
  tick();
  const std::string other_id = store_.accounts()[1].account_id;
  // Three events give four questions: the direct mention is asked about twice, once for each of
  // the two areas it goes into. Only the first event brought an id, so the other three answers
  // come from the account's record.
  EXPECT_EQ(host_.own_ids, (Texts{active_ + "=42", other_ + "=" + other_id, other_ + "=" + other_id,
                                  other_ + "=" + other_id}));
}

// Within one burst an item pushed out past the hundred is no longer a duplicate, and one still
// inside is, however the burst mixes old and new items.
TEST_F(LiveUpdatesTest, DuplicateRuleFollowsTheCapWithinOneBurst) {
  struct Case {
    std::string name;
    int cached, fresh;  // items before the tick, items new in it (ids follow on)
    std::string again;  // then this id arrives once more in the same tick
    bool added_again;
  };
  // With 50 cached and 49 new there are 99 items, so "0" is still inside; with 60 new there are
  // 110, and 0 to 9 are gone. From an empty cache, 100 new items just fit and the 101st pushes "0"
  // out.
  const std::vector<Case> cases{
      {"cached, still inside", 50, 49, "0", false},
      {"cached, pushed out", 50, 60, "0", true},
      {"new in the burst, still inside", 0, 100, "0", false},
      {"new in the burst, pushed out", 0, 101, "0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.timeline_cache().clear();
    for (int i = 0; i < c.cached; ++i)
      ASSERT_TRUE(live_.add_item_to_cache(
          "Home", std::make_shared<const Json>(status(std::to_string(i), "x"))));
    for (int i = 0; i < c.fresh; ++i) push("update", status(std::to_string(c.cached + i), "x"));
    push("update", status(c.again, "again"));
    host_.sounds.clear();
    tick();
    const Texts ids = cached_ids("Home");
    // For the cases in turn: 99, 100, 100 and 100.
    ASSERT_EQ(ids.size(), std::min<std::size_t>(100, c.cached + c.fresh + (c.added_again ? 1 : 0)));
    EXPECT_EQ(ids.front() == c.again, c.added_again);
    EXPECT_EQ(host_.sounds.size(), static_cast<std::size_t>(c.fresh + (c.added_again ? 1 : 0)));
  }
}

TEST_F(LiveUpdatesTest, CacheKeepsTheNewestHundred) {
  // Of ids 0 to 149 the newest hundred, 50 to 149, remain. The return value tells whether the item
  // was new, so 149 sent again gives false.
  for (int i = 0; i < 150; ++i)
    EXPECT_TRUE(live_.add_item_to_cache(
        "Home", std::make_shared<const Json>(status(std::to_string(i), "x"))));
  EXPECT_FALSE(live_.add_item_to_cache("Home", std::make_shared<const Json>(status("149", "x"))));
  const Texts ids = cached_ids("Home");
  ASSERT_EQ(ids.size(), 100u);
  EXPECT_EQ(ids.front(), "149");
  EXPECT_EQ(ids.back(), "50");
}

TEST_F(LiveUpdatesTest, StartingStoppingAndRestarting) {
  live_.start_streaming();
  EXPECT_EQ(host_.made_for, (Texts{active_, other_}));
  EXPECT_EQ(host_.statuses.back(), "Streaming 2 accounts.");
  const std::shared_ptr<StopSignal> first = live_.stream_stop();

  // Nothing new to start: nothing said.
  host_.statuses.clear();
  live_.start_streaming();
  EXPECT_EQ(host_.made_for.size(), 2u);
  EXPECT_TRUE(host_.statuses.empty());

  // A worker that ended by itself is replaced; the running one stays.
  host_.workers[1]->running_ = false;
  live_.start_streaming();
  EXPECT_EQ(host_.made_for, (Texts{active_, other_, other_}));
  // The text counts both running accounts although only one worker was just made.
  EXPECT_EQ(host_.statuses.back(), "Streaming 2 accounts.");

  live_.stop_streaming();
  EXPECT_TRUE(first->is_set());
  EXPECT_TRUE(live_.stream_threads().empty());
  EXPECT_EQ(host_.statuses.back(), "Streaming stopped.");
  EXPECT_EQ(host_.spoken.back(), "Streaming stopped");

  // A fresh signal: the stopped workers stay stopped, the new ones run.
  live_.start_streaming();
  EXPECT_NE(live_.stream_stop(), first);
  EXPECT_FALSE(live_.stream_stop()->is_set());
  EXPECT_TRUE(first->is_set());
  // The newest worker must have been given the new signal, or a later stop would not reach it.
  EXPECT_EQ(host_.stops.back(), live_.stream_stop());

  // Only a key with a worker stops them all.
  live_.stop_streaming_for_account("nobody");
  EXPECT_FALSE(live_.stream_stop()->is_set());
  live_.stop_streaming_for_account(other_);
  EXPECT_TRUE(live_.stream_stop()->is_set());
  EXPECT_TRUE(live_.stream_threads().empty());
}

// Uses its own store, because the shared fixture adds two accounts. The missing account is
// reported as an error, not as a status text, and no worker is made.
TEST(LiveUpdatesWithoutAccounts, StartingAsksForAnAccount) {
  testing::StoreFixture fixture;
  FakeHost host;
  TimelineEngine engine{host, host, host, fixture.store, fixture.ui};
  LiveUpdates live{host, engine, fixture.store, nullptr};
  live.start_streaming();
  EXPECT_EQ(host.errors, Texts{"Add an account before starting streaming."});
  EXPECT_TRUE(host.made_for.empty());
}

}  // namespace
}  // namespace ferrow
