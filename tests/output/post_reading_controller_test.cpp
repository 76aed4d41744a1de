/*
 * Exercises post reading against an in-memory window: row sounds, the saved position and Home
 * marker, column reading, find, copy, context and the "where am I" text. A test fills the list
 * through the engine, then moves with focus() or calls a command, and reads the window's recorded
 * output. Time moves only when a test changes `clock`. Network work waits in workers_ until
 * run_all, and a loaded context post also needs a run of the UI loop before it is spoken.
 */
#include "output/post_reading.hpp"

#include <gtest/gtest.h>

#include "support/checked_field.hpp"
#include "support/store_fixture.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {
using Texts = std::vector<std::string>;

Json post(const std::string& id, const std::string& text) {
  return Json::object(
      {{"id", id}, {"content", text}, {"account", Json::object({{"acct", "amy"}})}});
}

// A window with its lists, a client and the rendering, all in memory.
class FakeWindow : public TimelineHost,
                   public TimelinesList,
                   public PostsList,
                   public ReadingHost,
                   public ReadingView {
 public:
  // TimelineHost
  TimelineLoader timeline_loader() override {
    return [](const std::string&, int) { return std::vector<Json>{}; };
  }
  void set_status_text(const std::string& text) override { statuses.push_back(text); }
  void speak(const std::string& text) override { spoken.push_back(text); }
  void show_error(const std::string& text) override { errors.push_back(text); }
  void update_window_title() override {}

  // The lists
  void set_timelines(const Texts&, std::optional<std::size_t>) override {}
  void select_timeline_row(std::size_t) override {}
  // Fixed at the first timeline whatever is selected; tests change the area through the store
  // instead.
  std::optional<std::size_t> selected_timeline_row() const override { return 0; }
  void set_posts(const std::string&, const Texts& rows) override { posts = rows; }
  void insert_post_row(std::size_t, const std::string&) override {}
  void set_posts_name(const std::string&) override {}
  void select_post_row(std::size_t row, bool focus) override {
    // Sets the row without calling on_post_selected, so a find that moves the selection triggers
    // no focus handling here. focus() in the fixture does both.
    selected = static_cast<int>(row);
    focused_list |= focus;
  }
  std::optional<std::size_t> selected_post_row() const override {
    // -1 stands for no selection and must not reach the cast, which would turn it into a huge row
    // number.
    if (selected < 0) return std::nullopt;
    return static_cast<std::size_t>(selected);
  }
  std::size_t post_row_count() const override { return posts.size(); }
  std::string row_text(const Json& row) override {
    return text_field(displayed_status(row), "content");
  }

  // ReadingHost
  void play_timeline_sound_event(const std::string& event) override { sounds.push_back(event); }
  double monotonic_seconds() override { return clock; }
  std::function<void(const std::string&)> home_marker_saver() override {
    // Filled when the queued job runs, so a test must call workers_.run_all before it reads
    // `markers`.
    return [this](const std::string& id) { markers.push_back(id); };
  }
  std::function<Json(const std::string&)> status_loader() override {
    return [this](const std::string& id) {
      // Keeps the requested id, which shows that the parent was asked for and not the reply
      // itself.
      loaded.push_back(id);
      return post(id, "the earlier post");
    };
  }
  bool has_image_attachments(const Json& p) override { return bool_field(p, "image"); }
  bool has_audio_attachments(const Json& p) override { return bool_field(p, "audio"); }
  std::vector<std::string> status_columns(const Json& row) override {
    const Json& p = displayed_status(row);
    // The fourth value is empty so that reading a column without a value can be tested.
    return {"amy", text_field(p, "content"), "1 May 2026 10:00", "", "Public"};
  }
  std::string copyable_post_text(const Json& p, const Json*) override {
    return "amy\r\n\r\n" + text_field(p, "content");
  }
  bool put_on_clipboard(const std::string& text) override {
    clipboard = text;
    return true;
  }
  std::optional<std::string> ask_find_text(const std::string& initial,
                                           const FieldCheck& check) override {
    // The proposed text is kept even when the prompt is then cancelled or refused. An empty
    // `answer` means cancel.
    asked_with.push_back(initial);
    return testing::press_ok(check, answer, [this](std::string line) { spoken.push_back(line); });
  }
  // ReadingView
  FocusPlace focus_place() const override { return place; }
  std::string focused_control_name() const override { return control; }
  std::string selected_account_row_text() const override { return ""; }

  Texts statuses, spoken, errors, posts, sounds, markers, loaded, asked_with;
  std::string clipboard, control;
  std::optional<std::string> answer;
  FocusPlace place = FocusPlace::Posts;
  int selected = -1;
  bool focused_list = false;
  double clock = 100;
};

class PostReadingTest : public ::testing::Test {
 protected:
  PostReadingTest() { fixture_.add_account("1", "zoe"); }
  void show(std::vector<Json> items) { engine_.show_statuses("Home", items, false, false); }
  // The user moves to a row: the list selects it and reports the focus.
  void focus(int row) {
    // The row must be set first, as a real list has already moved when it reports the focus.
    window_.selected = row;
    reading_.on_post_selected(row);
  }

  testing::StoreFixture fixture_;
  testing::ManualUiLoop& ui_ = fixture_.ui;
  SettingsStore& store_ = fixture_.store;
  testing::WorkerQueue workers_;
  FakeWindow window_;
  TimelineEngine engine_{window_, window_, window_, store_, ui_};
  PostReading reading_{window_, window_, engine_, store_, ui_};
};

TEST_F(PostReadingTest, RowSoundsFollowTheFirstRuleThatHolds) {
  Json image_mention = post("1", "a");
  image_mention["image"] = true;
  // This post would also match as a mention of zoe; the expected "image" shows that the image rule
  // comes first.
  image_mention["mentions"] = Json::array({Json::object({{"acct", "ZOE@m.example"}})});
  Json boosted_audio = post("2", "b");
  boosted_audio["reblog"] = post("3", "c");
  // The flag is on the boosted post and not on the outer one, so the sound has to be chosen from
  // what the boost contains.
  boosted_audio["reblog"]["audio"] = true;
  Json poll = post("4", "d");
  poll["poll"] = Json::object();
  Json mention = post("5", "e");
  // Matches the account name zoe although the case differs.
  mention["mentions"] = Json::array({Json::object({{"username", "Zoe"}})});
  // Plain posts at both ends keep the four tested rows away from the edges, where a boundary sound
  // would be added.
  show({post("0", "top"), image_mention, boosted_audio, poll, mention, post("6", "end")});
  window_.sounds.clear();
  for (int row = 1; row <= 4; ++row) focus(row);
  EXPECT_EQ(window_.sounds, (Texts{"image", "media", "poll", "focus_over_mention"}));
}

TEST_F(PostReadingTest, TheSameFocusWithinAQuarterSecondIsHandledOnce) {
  show({post("1", "a"), post("2", "b"), post("3", "c")});
  focus(1);
  focus(1);
  EXPECT_EQ(store_.position_save_pending(), true);
  Json image = post("9", "x");
  image["image"] = true;
  // Row 1 now holds a different post. Its first focus is handled although the clock has not moved
  // since the focus on the old post 2.
  show({post("1", "a"), image, post("3", "c")});
  window_.sounds.clear();
  focus(1);
  // The clock reads 100 at the first focus, 100.1 here and 100.4 at the last one. The second falls
  // within the quarter second and is dropped; the third is handled and sounds again.
  window_.clock += 0.1;
  focus(1);
  EXPECT_EQ(window_.sounds, Texts{"image"});
  window_.clock += 0.3;
  focus(1);
  EXPECT_EQ(window_.sounds, (Texts{"image", "image"}));
  // The position is kept as a post id and not as a row number.
  EXPECT_EQ(text_field(store_.timeline_positions(), "Home"), "9");
}

TEST_F(PostReadingTest, BoundarySoundPlaysOnArrivalOnceAndOnEveryPushAgainstTheEdge) {
  show({post("1", "a"), post("2", "b"), post("3", "c")});
  window_.sounds.clear();
  focus(1);
  focus(2);  // arrives on the last row
  // A full second puts the repeat outside the quarter-second limit, so it is handled, and its
  // silence comes from the rule that arrival sounds once.
  window_.clock += 1;
  focus(2);
  EXPECT_EQ(window_.sounds, Texts{"boundary"});
  // True lets the key through to the list. Each push adds a sound even though the selection cannot
  // move.
  EXPECT_TRUE(reading_.on_post_key(PostKey::Down, false));  // the key still reaches the list
  EXPECT_TRUE(reading_.on_post_key(PostKey::End, false));
  EXPECT_EQ(window_.sounds, (Texts{"boundary", "boundary", "boundary"}));
  focus(1);
  focus(2);  // away and back
  EXPECT_EQ(window_.sounds.size(), 4u);
  window_.selected = -1;
  reading_.on_post_key(PostKey::Up, false);  // no row selected counts as the top
  EXPECT_EQ(window_.sounds.size(), 5u);
  reading_.on_post_key(PostKey::Other, false);
  EXPECT_EQ(window_.sounds.size(), 5u);
}

TEST_F(PostReadingTest, HomeMarkerIsSentOncePerIdAndOnlyWhenSwitchedOn) {
  show({post("1", "a"), post("2", "b")});
  focus(0);
  focus(1);
  // Without running the jobs an empty `markers` would prove nothing, as a marker could still be
  // waiting in the queue.
  workers_.run_all();
  EXPECT_TRUE(window_.markers.empty());

  store_.reading_settings()["sync_home_position"] = true;
  focus(0);
  // Moves past the repeat limit, so the second focus is really handled and it is the unchanged id
  // that keeps the marker from being sent twice.
  window_.clock += 1;
  focus(0);
  workers_.run_all();
  EXPECT_EQ(window_.markers, Texts{"1"});
  // Outside Home a focus on post 2 must send nothing, even with the setting on.
  store_.set_current_area("Mentions");
  focus(1);
  workers_.run_all();
  EXPECT_EQ(window_.markers, Texts{"1"});
}

TEST_F(PostReadingTest, ColumnReadingHoldsAtTheEnds) {
  show({post("1", "first post"), post("2", "b")});
  store_.set_post_columns({"Post", "Date"});
  // The column goes Date, Date, Post, Post: a step past either end stays there and reads the same
  // column again, with no wrap.
  reading_.move_spoken_column(1);
  reading_.move_spoken_column(1);
  reading_.move_spoken_column(-1);
  reading_.move_spoken_column(-1);
  store_.set_post_columns({"Post", "Client"});
  // Back to the first column, so that one step to the right lands on Client. Its value is empty,
  // and the heading is then spoken alone, without a colon.
  engine_.set_current_column(0);
  reading_.move_spoken_column(1);
  EXPECT_EQ(window_.spoken, (Texts{"Date: 1 May 2026 10:00", "Date: 1 May 2026 10:00",
                                   "Post: first post", "Post: first post", "Client"}));
  EXPECT_EQ(window_.statuses.back(), "Client");
  // False keeps the key from the list, since Right is used up by column reading even at the last
  // column.
  EXPECT_FALSE(reading_.on_post_key(PostKey::Right, false));
  show({});  // no row to read a column of
  window_.spoken.clear();
  reading_.move_spoken_column(1);
  EXPECT_EQ(window_.spoken, Texts{NO_POST_SELECTED_MESSAGE});
  EXPECT_EQ(window_.statuses.back(), NO_POST_SELECTED_MESSAGE);
}

TEST_F(PostReadingTest, FindWrapsIsCaseInsensitiveAndSaysNotFound) {
  show({post("1", "Apple pie"), post("2", "banana"), post("3", "apple tart")});
  window_.answer = "APPLE";
  // The search starts after the selected row, so from row 2 it comes to row 0 before it would
  // reach row 2 again.
  window_.selected = 2;
  reading_.on_find();
  EXPECT_EQ(window_.selected, 0);  // wrapped from the last row to the first
  EXPECT_TRUE(window_.focused_list);
  EXPECT_EQ(window_.spoken.back(), "Found APPLE");
  reading_.on_find_previous();
  EXPECT_EQ(window_.selected, 2);
  window_.answer = "banana";
  reading_.on_find();
  // The search goes all the way round and includes the starting row last, so a single match is
  // found again and not reported as missing.
  window_.selected = 1;
  reading_.on_find_next();  // only the selected row matches: found again
  EXPECT_EQ(window_.selected, 1);
  window_.answer = "cherry";
  reading_.on_find();
  EXPECT_EQ(window_.spoken.back(), "Not found");
  EXPECT_EQ(window_.statuses.back(), "Not found.");
  // One entry for each on_find so far, proposing the text searched before. Find next and find
  // previous reuse that text and do not ask.
  EXPECT_EQ(window_.asked_with, (Texts{"", "APPLE", "banana"}));
  window_.answer.reset();
  reading_.on_find();  // cancelled: nothing else happens
  // Cancelling keeps the earlier text, though a search that found nothing had replaced it.
  EXPECT_EQ(reading_.find_text(), "cherry");
  // Empty text is in every row: the prompt refuses it and nothing is searched.
  window_.answer = " ";
  window_.selected = 1;
  reading_.on_find();
  EXPECT_EQ(window_.spoken.back(), "refuse " + std::string(NO_FIND_TEXT_MESSAGE));
  EXPECT_EQ(window_.selected, 1);
  EXPECT_EQ(reading_.find_text(), "cherry");
  show({});
  reading_.on_find_next();
  EXPECT_EQ(window_.errors, Texts{"No posts to search."});
}

TEST_F(PostReadingTest, CopyContextAndWhereAmI) {
  Json reply = post("2", "a reply");
  reply["in_reply_to_id"] = "1";
  std::vector<Json> rows;
  for (int i = 0; i < 12; ++i) rows.push_back(post(std::to_string(100 + i), "row"));
  // A reply to post 1, which is not in the list, so its text has to be loaded.
  rows[2] = reply;
  show(rows);
  window_.selected = 2;
  reading_.on_copy_post();
  EXPECT_EQ(window_.clipboard, "amy\r\n\r\na reply");
  EXPECT_EQ(window_.spoken.back(), "Post copied");

  reading_.on_speak_reference_post();
  EXPECT_EQ(window_.statuses.back(), "Loading context.");
  // The order matters: the worker job loads the post and hands the result to the UI loop, which
  // then speaks it. Run the other way round, the loop would have nothing to do yet.
  workers_.run_all();
  ui_.run_pending();
  EXPECT_EQ(window_.loaded, Texts{"1"});
  EXPECT_EQ(window_.spoken.back(), "amy\r\n\r\nthe earlier post");
  EXPECT_EQ(window_.statuses.back(), "Context.");

  window_.selected = 3;
  reading_.on_speak_reference_post();
  EXPECT_EQ(window_.spoken.back(), "This post is not a reply");
  EXPECT_EQ(workers_.size(), 0u);  // no network call

  window_.selected = 2;
  reading_.on_where_am_i();
  // Rows count from 0 and the spoken position from 1, so row 2 is post 3.
  EXPECT_EQ(window_.spoken.back(), "Account name zoe, Home timeline, post 3 of 12");
  window_.place = FocusPlace::Elsewhere;
  window_.control = "&Refresh";
  reading_.on_where_am_i();
  // The control name is spoken as the window gives it, ampersand included.
  EXPECT_EQ(window_.spoken.back(), "Account name zoe, Home timeline, &Refresh");
  window_.place = FocusPlace::Accounts;
  reading_.on_where_am_i();
  // The timeline is left out here, since the accounts list does not belong to one.
  EXPECT_EQ(window_.spoken.back(), "Account name zoe, accounts list");
  show({});
  window_.place = FocusPlace::Posts;
  reading_.on_where_am_i();
  // With no posts there is no position to give, so the list itself is named.
  EXPECT_EQ(window_.statuses.back(), "Account name zoe, Home timeline, posts list");
}

}  // namespace
}  // namespace ferrow
