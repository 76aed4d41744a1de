#include "timelines/dynamic_timelines.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "base/answers.hpp"
#include "base/strings.hpp"
#include "compose/fake_posting_client.hpp"
#include "render/rows.hpp"
#include "support/checked_field.hpp"
#include "support/store_fixture.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {

using Texts = std::vector<std::string>;

// The content repeats the id, so a shown row can be recognised by its text: post("p1") appears as
// "post p1".
Json post(const std::string& id, const std::string& author = "ann") {
  return Json{{"id", id},
              {"content", "post " + id},
              {"account", {{"id", "u-" + author}, {"acct", author}, {"username", author}}}};
}

// The outer record has its own id and bob as its author; the boosted post sits under "reblog". The
// conversation tests need both ids.
Json boost(const std::string& id, const Json& boosted) {
  Json record = post(id, "bob");
  record["reblog"] = boosted;
  return record;
}

// The username is the part before the at sign. Without one, find gives npos and substr keeps the
// whole name.
Json person(const std::string& id, const std::string& acct) {
  return Json{{"id", id}, {"acct", acct}, {"username", acct.substr(0, acct.find('@'))}};
}

// Starts from an explicit array so that no items give an empty list and not null.
Json list_of(const std::vector<Json>& items) {
  Json list = Json::array();
  for (const Json& item : items) list.push_back(item);
  return list;
}

// Answers each call from `answers` under its call text ("conversation p1"); a call named in
// `failures` throws that text.
class FakeDynamicClient : public testing::FakePostingClient {
 public:
  // The call is recorded before anything can throw, so failed calls are counted too. A failure
  // wins over an answer for the same text, which lets a test make a call fail after it has worked
  // without removing its answer. A call with no script gives an empty list.
  Json answer(const std::string& call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
    if (auto failure = failures.find(call); failure != failures.end())
      throw std::runtime_error(failure->second);
    auto found = answers.find(call);
    return found == answers.end() ? Json::array() : found->second;
  }
  Json timeline(const std::string& area, int most) override {
    return answer("timeline " + area + " " + std::to_string(most));
  }
  Json conversation(const std::string& id) override { return answer("conversation " + id); }
  Json user_timeline(const std::string& acct, int most) override {
    return answer("user_timeline " + acct + " " + std::to_string(most));
  }
  Json search(const std::string& query, const std::string& type, int most) override {
    return answer("search " + query + " [" + type + "] " + std::to_string(most));
  }
  Json hashtag_timeline(const std::string& tag, int most) override {
    return answer("hashtag_timeline " + tag + " " + std::to_string(most));
  }
  Json trending_statuses(int most) override {
    return answer("trending_statuses " + std::to_string(most));
  }
  // Drops the limit from the call text, so the script key is just "pinned_statuses 1".
  Json pinned_statuses(const std::string& id, int) override {
    return answer("pinned_statuses " + id);
  }
  Json list_timeline(const std::string& id, int most) override {
    return answer("list_timeline " + id + " " + std::to_string(most));
  }
  // An empty actor leaves two spaces in a row in the call text, and an expected text must have
  // both.
  Json suggested_follows_for_actor(const std::string& actor, int most) override {
    return answer("suggested_follows_for_actor " + actor + " " + std::to_string(most));
  }
  Json scheduled_statuses(int most) override {
    return answer("scheduled_statuses " + std::to_string(most));
  }
  Json blocked_accounts(int most) override {
    return answer("blocked_accounts " + std::to_string(most));
  }
  Json muted_accounts(int most) override {
    return answer("muted_accounts " + std::to_string(most));
  }
  Json followed_tags(int most) override { return answer("followed_tags " + std::to_string(most)); }
  // Goes through answer() only to be recorded and to be able to fail; the account it returns comes
  // from the separate field.
  Json verify_credentials() override {
    answer("verify_credentials");
    return verified;
  }
  // Pages of 80, each told, as the clients read them.
  Json account_collection_with_progress(const std::string& id, const std::string& collection,
                                        int most, const PageProgress& progress) override {
    // The limit only becomes part of the call text. The scripted list is not cut to it, so any
    // cutting seen in a test is done by the code under test.
    Json all = answer(collection + " " + id + " " + std::to_string(most));
    // Tells 80, 160 and so on, with the last number capped at the list's size: 4 records are told
    // once as 4, and an empty list once as 0. Without a progress callback the loop never runs.
    for (std::size_t read = 80; progress; read += 80) {
      progress(static_cast<int>(std::min(read, all.size())));
      if (read >= all.size()) break;
    }
    return all;
  }

  std::vector<std::string> calls;
  std::map<std::string, Json> answers;
  std::map<std::string, std::string> failures;
  Json verified = Json::object();
};

// The host, the two lists and the window's side of the timelines in one.
class FakeHost : public DynamicTimelinesHost,
                 public TimelineHost,
                 public TimelinesList,
                 public PostsList {
 public:
  explicit FakeHost(SettingsStore& settings) : store(settings) {}

  // --- DynamicTimelinesHost
  std::shared_ptr<SocialClient> client() const override { return fake; }
  const Account* active_account() override { return store.active_account(); }
  void set_status_text(const std::string& text) override { statuses.push_back(text); }
  void speak(const std::string& text) override { log.push_back("speak " + text); }
  void show_error(const std::string& text) override { log.push_back("error " + text); }
  bool confirm(const std::string& message, const std::string& title) override {
    log.push_back("ask " + title + ": " + message);
    return confirm_answer;
  }
  void play_sound_event(const std::string& event) override { log.push_back("sound " + event); }
  // The store decides which row the name has. If it gives none, the row becomes -1, which row_of
  // turns back into no selection.
  void apply_timeline_order(const Texts& order, const std::string& select) override {
    const std::optional<std::size_t> row = store.apply_timeline_order(order, select);
    shown = order;
    timelines_row = row ? static_cast<int>(*row) : -1;
  }
  void load_current_area() override { engine->load_current_area(); }
  std::optional<Json> selected_status(bool boost_context) override {
    // The qualified name is needed because this member hides the free function. The row found is
    // returned as a copy, so it does not depend on the engine's list staying as it is.
    const Json* found =
        ferrow::selected_status(engine->current_statuses(),
                                posts_row < 0 ? std::nullopt : row_of(posts_row), boost_context);
    return found ? std::optional<Json>(*found) : std::nullopt;
  }
  std::string own_account_id() override { return own_id; }
  // Returns the scripted choice whether or not it is among the entries, so a test can also give
  // text in another form than the one offered.
  std::optional<std::string> choose_user(const std::string& title, const Texts& entries) override {
    std::string line = "choose " + title + ":";
    for (const std::string& entry : entries) line += " [" + entry + "]";
    log.push_back(line);
    return chosen_user;
  }
  // The scripted text goes through the prompt's check as OK would take it.
  std::optional<std::string> ask_single_field(const std::string& title, const std::string& label,
                                              const FieldCheck& check) override {
    log.push_back("field " + title + ": " + label);
    return testing::press_ok(check, typed, [this](std::string line) { log.push_back(line); });
  }
  // No scripted answer and a refused query both come back as nothing, just like Cancel. An
  // accepted answer is passed on as typed, so trimming " ann " is left to the command.
  std::optional<SearchAnswer> ask_search(const FieldCheck& check) override {
    if (!search_answer || !testing::press_ok(check, search_answer->query,
                                             [this](std::string line) { log.push_back(line); }))
      return std::nullopt;
    return search_answer;
  }

  // --- TimelineHost
  TimelineLoader timeline_loader() override {
    // Built-in timelines load no rows and never reach the fake client. That keeps the list of
    // calls free of Home and Mentions, and it is why tests put rows there with show().
    return [](const std::string&, int) { return std::vector<Json>{}; };
  }
  void update_window_title() override {}
  // User rows read "user " and the account name, other rows the content of the displayed post, so
  // a test can tell from the text which kind of row was shown.
  std::string row_text(const Json& row) override {
    const std::string kind = text_field(row, "_result_type");
    if (kind == "user") return "user " + text_field(member(row, "account"), "acct");
    return text_field(displayed_status(row), "content");
  }
  const Json* dynamic_timeline_config(const std::string& area) override {
    return dynamic->dynamic_timeline_config(area);
  }
  void refresh_dynamic_timeline(const std::string& area, bool announce) override {
    dynamic->refresh_dynamic_timeline(area, announce);
  }
  std::vector<Json> load_dynamic_items_sync(const std::string& area) override {
    return dynamic->load_dynamic_items_sync(area);
  }

  // --- the lists
  void set_timelines(const Texts&, std::optional<std::size_t>) override {}
  void select_timeline_row(std::size_t row) override { timelines_row = static_cast<int>(row); }
  std::optional<std::size_t> selected_timeline_row() const override {
    return row_of(timelines_row);
  }
  // New rows clear the selection, so a test that needs a selected post sets posts_row after the
  // rows are shown.
  void set_posts(const std::string& name, const Texts& rows) override {
    posts_name = name;
    posts = rows;
    posts_row = -1;
  }
  // Single inserted rows are ignored; only lists set as a whole reach the recorded posts.
  void insert_post_row(std::size_t, const std::string&) override {}
  void set_posts_name(const std::string& name) override { posts_name = name; }
  void select_post_row(std::size_t row, bool) override { posts_row = static_cast<int>(row); }
  std::optional<std::size_t> selected_post_row() const override { return row_of(posts_row); }
  std::size_t post_row_count() const override { return posts.size(); }
  // A negative row stands for no selection, since the recorded rows are plain numbers.
  static std::optional<std::size_t> row_of(int row) {
    return row < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row));
  }

  SettingsStore& store;
  // Both pointers are filled in by the fixture, because the engine and the timelines are built
  // from this host. Nothing may call back through them before that.
  TimelineEngine* engine = nullptr;
  DynamicTimelines* dynamic = nullptr;
  std::shared_ptr<FakeDynamicClient> fake = std::make_shared<FakeDynamicClient>();
  // Status bar texts are kept apart from the log. The log holds errors, questions, speech and
  // sounds in the order they came, each with its own prefix, so a test can compare the whole of
  // it.
  Texts statuses, log, shown, posts;
  std::string posts_name, own_id = "1";
  int timelines_row = 0, posts_row = -1;
  bool confirm_answer = true;
  std::optional<std::string> chosen_user, typed;
  std::optional<SearchAnswer> search_answer;
};

class DynamicTimelinesTest : public ::testing::Test {
 protected:
  // The second account is only there for the test that switches accounts. The host gets its
  // pointers before the first order is applied, and Home starts out selected.
  DynamicTimelinesTest() {
    fixture_.add_account("1", "me@m.example");
    fixture_.add_account("2", "other@m.example");
    host_.engine = &engine_;
    host_.dynamic = &dynamic_;
    host_.apply_timeline_order(store_.timeline_order(), "Home");
  }
  void settle() {
    // The UI loop runs only when no worker job is left, and the loop goes round again after it,
    // since a delivered result may queue another load. It ends when both have nothing to do.
    while (workers_.run_one() || ui_.run_pending() > 0) {
    }
  }
  // The area must be in the order: an unknown name would give a row one past the last.
  void select(const std::string& area) {
    const Texts& order = store_.timeline_order();
    host_.timelines_row =
        static_cast<int>(std::find(order.begin(), order.end(), area) - order.begin());
    engine_.on_area_changed();
    settle();
  }
  // As select, with the load it starts left waiting.
  void select_held(const std::string& area) {
    const Texts& order = store_.timeline_order();
    host_.timelines_row =
        static_cast<int>(std::find(order.begin(), order.end(), area) - order.begin());
    engine_.on_area_changed();
  }
  // `rows` shown in the current area, row `selected` selected.
  void show(const std::vector<Json>& rows, int selected = 0) {
    // The row is selected after the rows are shown, because set_posts clears the selection.
    engine_.show_statuses(store_.current_area(), rows, false, false);
    host_.posts_row = selected;
  }
  bool listed(const std::string& name) const {
    const Texts& order = store_.timeline_order();
    return std::find(order.begin(), order.end(), name) != order.end();
  }
  // Gives null for a name that has no config, which tests use to check that a closed timeline is
  // forgotten.
  const Json& config(const std::string& name) { return member(dynamic_.dynamic_timelines(), name); }
  FakeDynamicClient& client() { return *host_.fake; }

  testing::StoreFixture fixture_;
  testing::ManualUiLoop& ui_ = fixture_.ui;
  SettingsStore& store_ = fixture_.store;
  testing::WorkerQueue workers_;
  // The order of these members matters: the host needs the store, the engine the host, and the
  // timelines both host and engine. They are built from top to bottom and destroyed the other way
  // round.
  FakeHost host_{store_};
  TimelineEngine engine_{host_, host_, host_, store_, ui_};
  DynamicTimelines dynamic_{host_, engine_, store_, ui_};
};

TEST_F(DynamicTimelinesTest, ASecondConversationReplacesTheFirstAndClosingReturnsToItsSource) {
  client().answers["conversation p1"] = list_of({post("p0"), post("p1"), post("p2")});
  // Row 0 is selected by default, so p1 is the post whose conversation opens.
  show({post("p1"), post("x")});
  dynamic_.on_conversation();
  EXPECT_EQ(host_.statuses.back(), "Loading conversation.");
  EXPECT_FALSE(listed("Conversation"));  // nothing is added before the items are in
  settle();
  EXPECT_EQ(store_.timeline_order().back(), "Conversation");
  EXPECT_EQ(store_.current_area(), "Conversation");
  EXPECT_EQ(host_.posts, (Texts{"post p2", "post p1", "post p0"}));  // newest first
  EXPECT_EQ(host_.statuses.back(), "Conversation loaded. 3 items.");
  EXPECT_EQ(text_field(config("Conversation"), "source_area"), "Home");

  // From Mentions, a boost whose post's thread cannot be read: the boost's own id is tried.
  select("Mentions");
  client().failures["conversation p9"] = "Not found";
  client().answers["conversation b9"] = list_of({post("p9"), post("p10")});
  show({boost("b9", post("p9"))});
  dynamic_.on_conversation();
  settle();
  // The second conversation takes the place of the first, so the name is listed once even though
  // it was opened twice.
  EXPECT_EQ(
      std::count(store_.timeline_order().begin(), store_.timeline_order().end(), "Conversation"),
      1);
  EXPECT_EQ(host_.posts, (Texts{"post p10", "post p9"}));
  EXPECT_EQ(engine_.timeline_cache().at("Conversation").size(), 2u);
  // The boosted post's id is kept as the value and the boost's as the fallback, so a later load
  // can try them in the same order. The source is now Mentions and no longer Home.
  EXPECT_EQ(config("Conversation"), (Json{{"kind", "conversation"},
                                          {"value", "p9"},
                                          {"fallback_value", "b9"},
                                          {"source_area", "Mentions"}}));

  // Opened again from the conversation itself, it still goes back to Mentions.
  client().answers["conversation p10"] = list_of({post("p10")});
  // Row 0 is p10, as the thread is shown newest first.
  host_.posts_row = 0;
  dynamic_.on_conversation();
  settle();
  // Were the conversation stored as its own source, closing it would have nowhere to return to.
  EXPECT_EQ(text_field(config("Conversation"), "source_area"), "Mentions");

  dynamic_.on_close_timeline();
  EXPECT_NE(std::find(host_.log.begin(), host_.log.end(),
                      "ask Close Timeline: Close the Conversation timeline?"),
            host_.log.end());
  EXPECT_FALSE(listed("Conversation"));
  EXPECT_EQ(store_.current_area(), "Mentions");
  // The stored selection moves along too, so the settings do not go on naming a timeline that is
  // gone.
  EXPECT_EQ(text_field(store_.account_settings(), "selected_timeline"), "Mentions");
  EXPECT_FALSE(engine_.timeline_cache().count("Conversation"));
  EXPECT_TRUE(member(dynamic_.dynamic_timelines(), "Conversation").is_null());
  EXPECT_NE(std::find(host_.log.begin(), host_.log.end(), "sound close"), host_.log.end());
}

TEST_F(DynamicTimelinesTest, BothThreadsFailingReportsTheSecondFailureAndAddsNothing) {
  client().failures["conversation p9"] = "first failure";
  client().failures["conversation b9"] = "second failure";
  show({boost("b9", post("p9"))});
  dynamic_.on_conversation();
  settle();
  // The comparison covers the whole log: the first failure is not mentioned anywhere and only one
  // box appears.
  EXPECT_EQ(host_.log, Texts{"error Could not load conversation. second failure"});
  EXPECT_FALSE(listed("Conversation"));
  EXPECT_TRUE(dynamic_.dynamic_timelines().empty());
}

TEST_F(DynamicTimelinesTest, ClosingRefusesBuiltInTimelinesAndFallsBackToTheFirstTimeline) {
  const Texts order = store_.timeline_order();
  dynamic_.on_close_timeline();
  EXPECT_EQ(host_.log, Texts{"error Built-in timelines cannot be closed."});
  // The refusal comes without a question and leaves both the order and the selection alone.
  EXPECT_EQ(store_.timeline_order(), order);
  EXPECT_EQ(store_.current_area(), "Home");

  // Trending Posts opened from Mentions, a hashtag from Trending Posts; Trending Posts closes
  // first, so the hashtag has nowhere to go back to but the first timeline.
  select("Mentions");
  // Opened while Mentions is current, which becomes its source and explains the return to Mentions
  // below.
  dynamic_.open_simple_kind("trending_posts");
  settle();
  host_.typed = "rust";
  dynamic_.on_hashtag_timeline();
  settle();
  EXPECT_EQ(text_field(config("Hashtag: #rust"), "source_area"), "Trending Posts");
  select("Trending Posts");
  dynamic_.on_close_timeline();
  EXPECT_EQ(store_.current_area(), "Mentions");
  select("Hashtag: #rust");
  host_.log.clear();
  host_.confirm_answer = false;
  dynamic_.on_close_timeline();  // answered No: nothing changes
  EXPECT_TRUE(listed("Hashtag: #rust"));
  host_.confirm_answer = true;
  dynamic_.on_close_timeline();
  // The stored source, Trending Posts, is no longer listed, so closing goes to the first timeline
  // in the order.
  EXPECT_EQ(store_.current_area(), "Home");
  EXPECT_EQ(store_.timeline_order(), order);
}

// A deleted list's timeline closes without a question; the timeline on view stays selected and
// is not loaded again when it is another one.
TEST_F(DynamicTimelinesTest, ClosingByNameKeepsAnotherTimelineOnView) {
  dynamic_.open_list_timeline("7", "Books");
  settle();
  select("Mentions");
  // Taken after Mentions has settled, so any later call or change of rows must come from the
  // closing.
  const std::size_t calls = client().calls.size();
  const Texts posts = host_.posts;
  host_.log.clear();
  dynamic_.close_timeline("List: Books");
  EXPECT_FALSE(listed("List: Books"));
  EXPECT_EQ(host_.shown, store_.timeline_order());
  EXPECT_EQ(store_.current_area(), "Mentions");
  // Mentions follows Home in the order, so its row is 1, and removing a timeline further down must
  // not move it.
  EXPECT_EQ(host_.timelines_row, 1);
  EXPECT_TRUE(config("List: Books").is_null());
  EXPECT_FALSE(engine_.timeline_cache().count("List: Books"));
  EXPECT_EQ(client().calls.size(), calls) << "Mentions is not loaded again";
  EXPECT_EQ(host_.posts, posts);
  EXPECT_EQ(host_.log, Texts{"sound close"}) << "no question";

  // Built-in and unknown names are left alone.
  const Texts order = store_.timeline_order();
  host_.log.clear();
  // The first name is a built-in timeline and the second was never opened. Neither gives an error
  // or a sound, unlike the close command, which reports a built-in one.
  for (const char* name : {"Home", "List: Gone"}) dynamic_.close_timeline(name);
  EXPECT_EQ(store_.timeline_order(), order);
  EXPECT_EQ(host_.log, Texts{});
}

TEST_F(DynamicTimelinesTest, AHashtagTypedWithANumberOrAtSignOpensWithoutIt) {
  for (const char* typed : {"#rust", "@#rust", " ##rust "}) {
    SCOPED_TRACE(typed);
    host_.typed = typed;
    // The calls are compared as a whole list below, so those of the pass before have to go.
    client().calls.clear();
    client().answers["hashtag_timeline rust 100"] = list_of({post("t1")});
    dynamic_.on_hashtag_timeline();
    // Added before the load: the row is there at once.
    EXPECT_EQ(host_.statuses.back(), "Loading Hashtag: #rust.");
    EXPECT_EQ(store_.current_area(), "Hashtag: #rust");
    settle();
    EXPECT_EQ(client().calls, Texts{"hashtag_timeline rust 100"});
    EXPECT_EQ(host_.statuses.back(), "Hashtag: #rust loaded. 1 items.");
    EXPECT_EQ(config("Hashtag: #rust"),
              (Json{{"kind", "hashtag_timeline"}, {"value", "rust"}, {"source_area", "Home"}}));
    // Going back to Home makes the next pass another opening from there, as the expected
    // source_area needs.
    select("Home");
  }
  // Three spellings of the same tag end in one timeline: the later passes reopen the row of the
  // first.
  EXPECT_EQ(
      std::count(store_.timeline_order().begin(), store_.timeline_order().end(), "Hashtag: #rust"),
      1);
}

// The hashtag, instance and search prompts keep OK from closing them with nothing their command
// can open, and say so; Cancel ends quietly.
TEST_F(DynamicTimelinesTest, TextPromptsRefuseWhatTheirCommandCannotOpen) {
  // One typed text serves all three prompts; no text at all stands for Cancel. A cancelled prompt
  // and a refused one both leave the status bar empty, but only the second logs a refusal.
  struct Case {
    void (DynamicTimelines::*command)();
    std::optional<std::string> typed;
    const char* refused;   // nullptr: the prompt closes
    const char* progress;  // the status bar afterwards, "" for none
  };
  const Case cases[] = {
      {&DynamicTimelines::on_hashtag_timeline, "#", NO_HASHTAG_TYPED_MESSAGE, ""},
      {&DynamicTimelines::on_hashtag_timeline, " @## ", NO_HASHTAG_TYPED_MESSAGE, ""},
      {&DynamicTimelines::on_hashtag_timeline, std::nullopt, nullptr, ""},
      {&DynamicTimelines::on_instance_timeline, " \t ", NO_INSTANCE_TYPED_MESSAGE, ""},
      {&DynamicTimelines::on_instance_timeline, "m.example", nullptr,
       "Loading posts from m.example."},
      {&DynamicTimelines::on_search, "  ", NO_SEARCH_TEXT_MESSAGE, ""},
      {&DynamicTimelines::on_search, std::nullopt, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.value_or("(cancelled)"));
    host_.typed = c.typed;
    host_.search_answer.reset();
    // Only the search command reads this answer, so it can be set for the other commands as well.
    if (c.typed) host_.search_answer = SearchAnswer{*c.typed, "All"};
    host_.log.clear();
    host_.statuses.clear();
    (dynamic_.*c.command)();
    Texts refusals;
    for (const std::string& line : host_.log)
      if (line.rfind("refuse ", 0) == 0) refusals.push_back(line);
    EXPECT_EQ(refusals, c.refused ? Texts{"refuse " + std::string(c.refused)} : Texts{});
    // Checked before settle(), because a finished load would replace the progress text.
    EXPECT_EQ(host_.statuses.empty() ? "" : host_.statuses.back(), c.progress);
    // Finishes the load of the accepted case here, so that its result does not turn up in the next
    // one.
    settle();
  }
}

TEST_F(DynamicTimelinesTest, TheSearchLabelNamesThePostsList) {
  const Json user = Json{{"_result_type", "user"}, {"account", person("9", "ann")}};
  const Json tag = Json{{"_result_type", "hashtag"}, {"hashtag", {{"name", "rust"}}}};
  struct Case {
    SearchAnswer answer;
    Json results;
    const char* call;
    const char* progress;
    const char* name;
  };
  // The label decides both the type asked for and the name of the posts list: Users asks for
  // accounts, and All sends an empty type and is named "Search results". The Hashtags case mixes a
  // user row into its answer to show that the name follows the label and not the rows.
  const Case cases[] = {
      {{" ann ", "Users"},
       list_of({user}),
       "search ann [accounts] 100",
       "Searching users.",
       "Users"},
      {{"rust", "All"},
       list_of({user, tag, post("p1")}),
       "search rust [] 100",
       "Searching all.",
       "Search results"},
      {{"rust", "Hashtags"},
       list_of({user, tag}),
       "search rust [hashtags] 100",
       "Searching hashtags.",
       "Hashtags"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    host_.search_answer = c.answer;
    client().answers[c.call] = c.results;
    client().calls.clear();
    host_.log.clear();
    dynamic_.on_search();
    // Before the load runs the search sound is the only entry, so the command has neither asked
    // nor reported anything else.
    EXPECT_EQ(host_.log, Texts{"sound search"});
    EXPECT_EQ(host_.statuses.back(), c.progress);
    settle();
    EXPECT_EQ(client().calls, Texts{c.call});
    EXPECT_EQ(host_.posts_name, c.name);
    // The timeline is named after the trimmed query, so " ann " opens "Search: ann".
    const std::string area = "Search: " + trim(c.answer.query);
    EXPECT_EQ(store_.current_area(), area);
    EXPECT_EQ(text_field(config(area), "label"), c.answer.label);
    EXPECT_EQ(text_field(config(area), "search_type"), search_type_for_label(c.answer.label));
  }
}

TEST_F(DynamicTimelinesTest, FollowGraphsReadTheFirst2000AndLeaveTheOwnAccountOut) {
  std::vector<Json> followers;
  // A hundred more than the 2000 read, so that f2000 to f2099 fall outside the comparison.
  for (int i = 0; i < 2100; ++i)
    followers.push_back(person("f" + std::to_string(i), "f" + std::to_string(i) + "@x.example"));
  client().answers["followers 1 2000"] = list_of(followers);
  // f2050 follows back, but past the 2000 compared; f5 follows back by local name only.
  client().answers["following 1 2000"] =
      list_of({person("f2050", "f2050@x.example"), person("a5", "f5"), person("n1", "newbie"),
               person("1", "me@m.example")});
  // The account has 2100 followers, but the progress texts must count towards 2000, the number
  // that will be read.
  client().verified =
      Json{{"id", "1"}, {"acct", "me"}, {"followers_count", 2100}, {"following_count", 4}};

  dynamic_.open_follow_graph_timeline("followers");
  EXPECT_EQ(host_.statuses.back(), "Loading People Following Me.");
  settle();
  EXPECT_EQ(host_.posts.size(), 2000u);
  EXPECT_EQ(host_.posts_name, "Users");
  // 800 is the tenth page of 80, picked as one sample from the middle of the reading.
  EXPECT_NE(
      std::find(host_.statuses.begin(), host_.statuses.end(), "Loading followers: 800 of 2000."),
      host_.statuses.end());
  EXPECT_EQ(host_.statuses.back(), "People Following Me loaded. 2000 items.");

  dynamic_.open_follow_graph_timeline("following_not_followers");
  settle();
  EXPECT_EQ(host_.posts, (Texts{"user f2050@x.example", "user newbie"}));
  // The total counts everyone followed, including the own account that the rows leave out.
  EXPECT_NE(std::find(host_.statuses.begin(), host_.statuses.end(), "Loading following: 4 of 4."),
            host_.statuses.end());
  EXPECT_EQ(config("People I Follow Who Don't Follow Me"),
            (Json{{"kind", "following_not_followers"},
                  {"value", "1"},
                  {"source_area", "People Following Me"}}));

  // The refresh reads the same way.
  client().calls.clear();
  engine_.load_current_area();
  settle();
  // The refresh asks for the account and both lists anew: nothing read for the opening is used
  // again. The calls are compared in order, with the account first and the followed people before
  // the followers.
  EXPECT_EQ(client().calls, (Texts{"verify_credentials", "following 1 2000", "followers 1 2000"}));
  EXPECT_EQ(host_.posts, (Texts{"user f2050@x.example", "user newbie"}));
  EXPECT_EQ(host_.statuses.back(), "People I Follow Who Don't Follow Me refreshed. 2 items.");
}

TEST_F(DynamicTimelinesTest, OwnKindsRefuseWithoutTheOwnAccount) {
  // With no own id there is nobody whose pinned posts or follows could be read.
  host_.own_id = "";
  dynamic_.on_pinned_posts();
  dynamic_.open_follow_graph_timeline("following");
  EXPECT_EQ(host_.log, (Texts{"error Could not identify your account.",
                              "error Could not identify your account."}));
  // The refusal comes before any load is queued, so nothing is left waiting.
  EXPECT_EQ(workers_.size(), 0u);
}

TEST_F(DynamicTimelinesTest, FailuresOfTheTwoPaths) {
  // Load first: a box, and no timeline.
  show({post("p1", "amy")});
  // The choice has a prefix that the offered entry lacks. The call and the status text below use
  // plain amy, so the prefix must be taken off.
  host_.chosen_user = "Author: amy";
  client().failures["user_timeline amy 100"] = "Server said no";
  dynamic_.on_user_timeline();
  EXPECT_EQ(host_.log.front(), "choose User Timeline: [amy]");
  EXPECT_EQ(host_.statuses.back(), "Loading posts for amy.");
  settle();
  EXPECT_EQ(host_.log.back(), "error Could not load user timeline. Server said no");
  EXPECT_FALSE(listed("User: amy"));

  // Add first: the timeline stays, empty, with the failure in the status bar and spoken.
  client().failures["trending_statuses 100"] = "Server said no";
  dynamic_.open_simple_kind("trending_posts");
  settle();
  EXPECT_TRUE(listed("Trending Posts"));
  // The post shown before the opening must be gone as well, although the load brought nothing to
  // replace it.
  EXPECT_TRUE(host_.posts.empty());
  EXPECT_EQ(host_.statuses.back(), "Could not load Trending Posts. Server said no");
  EXPECT_EQ(host_.log.back(), "speak Could not load Trending Posts");
}

TEST_F(DynamicTimelinesTest, AfterAnAccountSwitchLoadFirstResultsAreDroppedAndRefreshesFiled) {
  const std::string first = store_.active_account_key();
  const std::string second = account_key(store_.accounts()[1]);
  client().answers["user_timeline amy 100"] = list_of({post("u1", "amy")});
  client().answers["trending_statuses 100"] = list_of({post("t1")});
  host_.chosen_user = "amy";
  // Both loads are queued under the first account and stay held while the account changes. User
  // timelines load first and are then added; Trending Posts is added at once and then loaded.
  dynamic_.on_user_timeline();
  dynamic_.open_simple_kind("trending_posts");
  store_.set_active_account_key(second);
  // The switch is done by hand here: the active key, then the loading marks, then the other
  // account's order. All three come before the first load runs.
  engine_.loading_timelines().clear();
  host_.apply_timeline_order(store_.load_timeline_order(), "Home");
  settle();
  EXPECT_FALSE(listed("User: amy"));
  EXPECT_FALSE(listed("Trending Posts"));
  EXPECT_TRUE(dynamic_.dynamic_timelines().empty());
  // The load-first result is not filed under the old account either; it is as if the command had
  // not been given.
  EXPECT_FALSE(member(store_.account_settings(first), "dynamic_timelines").contains("User: amy"));
  // Trending Posts was already added to the first account when the switch came, so its row goes
  // into that account's cache and the second account's cache stays without it.
  EXPECT_EQ(engine_.timeline_cache_for_account(first).at("Trending Posts").size(), 1u);
  EXPECT_FALSE(engine_.timeline_cache().count("Trending Posts"));
}

TEST_F(DynamicTimelinesTest, ConfiguredTimelinesJoinTheOrderAndLoadByTheirKind) {
  // The map lives in the settings, which move as they grow: it is looked up each time.
  auto map = [&]() -> Json& { return dynamic_.dynamic_timelines(); };
  map()["List: Friends"] = Json{{"kind", "list"}, {"value", "7"}, {"source_area", "Home"}};
  map()["Pinned Posts"] = Json{{"kind", "pinned"}, {"value", "1"}, {"source_area", "Home"}};
  // Start-up drops what the order lost; later the remaining ones are listed again.
  Texts order = store_.timeline_order();
  order.push_back("List: Friends");
  // Pinned Posts is not in this order, so its config is dropped; List: Friends is, and its config
  // stays.
  dynamic_.drop_unlisted_dynamic_timelines(order);
  EXPECT_FALSE(map().contains("Pinned Posts"));
  map()["Pinned Posts"] = Json{{"kind", "pinned"}, {"value", "1"}, {"source_area", "Home"}};
  // Set before the restore, which has to select this timeline once it has been listed again.
  store_.account_settings()["selected_timeline"] = "Pinned Posts";
  dynamic_.restore_dynamic_timeline_entries();
  EXPECT_EQ((Texts{store_.timeline_order().end() - 2, store_.timeline_order().end()}),
            (Texts{"List: Friends", "Pinned Posts"}));
  EXPECT_EQ(store_.current_area(), "Pinned Posts");

  // Selected, an uncached one loads by its kind; the export loads it on the calling thread.
  client().answers["list_timeline 7 100"] = list_of({post("l1"), post("l2")});
  select("List: Friends");
  EXPECT_EQ(host_.posts, (Texts{"post l1", "post l2"}));
  EXPECT_EQ(host_.statuses.back(), "List: Friends loaded. 2 items.");
  // No settle() here: the rows must be there when the call returns.
  EXPECT_EQ(engine_.load_timeline_items_sync("List: Friends").size(), 2u);

  // This config has no source and its name is not in the order, so the direct load has to work
  // from the config alone.
  map()["Conversation"] = Json{{"kind", "conversation"}, {"value", "p9"}, {"fallback_value", "b9"}};
  client().failures["conversation p9"] = "gone";
  client().answers["conversation b9"] = list_of({post("p8"), post("p9")});
  const std::vector<Json> thread = engine_.load_timeline_items_sync("Conversation");
  ASSERT_EQ(thread.size(), 2u);
  // The scripted thread has p8 before p9, so the direct load turns it newest first just as the
  // shown timeline does.
  EXPECT_EQ(text_field(thread[0], "id"), "p9");
  client().failures["conversation b9"] = "also gone";
  // A direct load hands the second failure to its caller as an exception, where the commands would
  // show a box.
  EXPECT_THROW(engine_.load_timeline_items_sync("Conversation"), std::runtime_error);
}

// Pressed again while its first load runs (the worker is held), a command starts no second
// load: the load-first kinds say the timeline is still loading, the add-first kinds say
// "Loading" again as their first press does, and the one load's result is told once.
TEST_F(DynamicTimelinesTest, ASecondPressWhileTheFirstLoadRunsStartsNoSecondLoad) {
  host_.search_answer = SearchAnswer{"rust", "All"};
  // The name has to be exactly the one the timeline is listed under, since it is used to build the
  // expected texts and to close the timeline after each pass.
  struct Case {
    std::string name;
    std::function<void()> open;
    const char* call;
    // The load-first kinds' box on failure; empty for the add-first kinds.
    std::string failure;
  };
  const Case cases[] = {
      {"Conversation", [&] { dynamic_.on_conversation(); }, "conversation p1",
       "Could not load conversation."},
      {"Local Instance", [&] { dynamic_.on_local_instance_timeline(); }, "timeline Local 100",
       "Could not load local instance posts."},
      {"Pinned Posts", [&] { dynamic_.on_pinned_posts(); }, "pinned_statuses 1",
       "Could not load pinned posts."},
      {"People I Follow", [&] { dynamic_.open_follow_graph_timeline("following"); },
       "following 1 2000", "Could not load People I Follow."},
      {"List: Books", [&] { dynamic_.open_list_timeline("7", "Books"); }, "list_timeline 7 100",
       "Could not load list timeline."},
      {"Search: rust", [&] { dynamic_.on_search(); }, "search rust [] 100", "Could not search."},
      {"Scheduled Posts", [&] { dynamic_.open_simple_kind("scheduled"); }, "scheduled_statuses 100",
       ""},
      {"Blocked Users", [&] { dynamic_.open_simple_kind("blocked_users"); },
       "blocked_accounts 2000", ""},
      {"Muted Users", [&] { dynamic_.open_simple_kind("muted_users"); }, "muted_accounts 2000", ""},
      {"Followed Hashtags", [&] { dynamic_.open_simple_kind("followed_hashtags"); },
       "followed_tags 200", ""},
      {"Trending Posts", [&] { dynamic_.open_simple_kind("trending_posts"); },
       "trending_statuses 100", ""},
  };
  // All kinds run once with success and then once more with failure. The answers of the first
  // round stay scripted, which does no harm because a failure wins over an answer.
  for (const bool fails : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (fails ? " failing" : ""));
      const bool add_first = c.failure.empty();
      // The conversation command needs a selected post, and the pass before may have left other
      // rows or none.
      show({post("p1")});
      client().calls.clear();
      client().failures.clear();
      if (fails)
        client().failures[c.call] = "Server said no";
      else
        client().answers[c.call] = list_of({post("r1"), post("r2")});
      c.open();
      // One load is waiting now and is not run until settle(), so the second press below falls
      // into the time when the first is still loading.
      ASSERT_EQ(workers_.size(), 1u);
      host_.statuses.clear();
      host_.log.clear();

      c.open();
      EXPECT_EQ(workers_.size(), 1u);
      const std::string again =
          add_first ? "Loading " + c.name + "." : c.name + " is still loading.";
      EXPECT_EQ(host_.statuses, Texts{again});
      // Only the load-first kinds speak their notice; the add-first kinds just repeat the status
      // text.
      EXPECT_EQ(host_.log, add_first ? Texts{} : Texts{"speak " + again});

      host_.statuses.clear();
      host_.log.clear();
      settle();
      // Counts this one call and not the whole list, since the follow kind also asks for the
      // account.
      EXPECT_EQ(std::count(client().calls.begin(), client().calls.end(), c.call), 1);
      // The follow kinds tell their pages as they read them.
      host_.statuses.erase(
          std::remove_if(host_.statuses.begin(), host_.statuses.end(),
                         [](const std::string& text) { return text.rfind("Loading ", 0) == 0; }),
          host_.statuses.end());
      // Success reads the same for both paths. On failure an add-first kind uses the status bar
      // and speech, while a load-first kind shows a box and leaves the status bar alone.
      if (!fails) {
        EXPECT_EQ(host_.statuses, Texts{c.name + " loaded. 2 items."});
        EXPECT_EQ(host_.log, Texts{});
      } else if (add_first) {
        EXPECT_EQ(host_.statuses, Texts{"Could not load " + c.name + ". Server said no"});
        EXPECT_EQ(host_.log, Texts{"speak Could not load " + c.name});
      } else {
        EXPECT_EQ(host_.statuses, Texts{});
        EXPECT_EQ(host_.log, Texts{"error " + c.failure + " Server said no"});
      }
      // The mark must go after a failure too, or every later press would answer that the timeline
      // is still loading.
      EXPECT_TRUE(engine_.loading_timelines().empty());
      // Lets the next round open the timeline afresh. After a failed load-first command there is
      // nothing to close, and an unknown name is ignored.
      dynamic_.close_timeline(c.name);
      select("Home");
    }
  }
}

// A refresh of a timeline and its opening from the menu are one load: neither starts while the
// other runs.
TEST_F(DynamicTimelinesTest, ARefreshAndAnOpeningOfTheSameTimelineShareOneLoad) {
  client().answers["conversation p1"] = list_of({post("p1"), post("p2")});
  // Rows are put in by hand because Home itself loads none, and the command needs a selected post.
  show({post("p1")});
  dynamic_.on_conversation();
  settle();
  select("Home");
  show({post("p1")});

  // Opening while its refresh runs.
  select_held("Conversation");
  ASSERT_EQ(workers_.size(), 1u);
  host_.statuses.clear();
  dynamic_.on_conversation();
  EXPECT_EQ(workers_.size(), 1u);
  EXPECT_EQ(host_.statuses, Texts{"Conversation is still loading."});
  settle();
  // The word "refreshed" shows that the result told is the refresh's and that the opening added
  // none of its own.
  EXPECT_EQ(host_.statuses.back(), "Conversation refreshed. 2 items.");

  // Refreshing while its opening runs: the cached rows show, no second load.
  client().answers["conversation p2"] = list_of({post("p1"), post("p2")});
  // Row 0 is p2, the newest, so this opens a different thread under the same timeline name.
  host_.posts_row = 0;
  dynamic_.on_conversation();
  engine_.load_current_area();
  EXPECT_EQ(workers_.size(), 1u);
  host_.statuses.clear();
  settle();
  // Only the opening reports. Had the refresh been queued as well, a second text would follow
  // here.
  EXPECT_EQ(host_.statuses, Texts{"Conversation loaded. 2 items."});
}

// Opened again from another timeline, an add-first timeline that fails shows its own cached
// rows, not the rows of the timeline it was opened from.
TEST_F(DynamicTimelinesTest, AFailedReopeningShowsItsOwnRows) {
  client().answers["trending_statuses 100"] = list_of({post("t1")});
  dynamic_.open_simple_kind("trending_posts");
  settle();
  select("Home");
  show({post("h1"), post("h2")});
  // The earlier answer is still scripted, but the failure takes precedence, so t1 can only come
  // from the cache.
  client().failures["trending_statuses 100"] = "Server said no";
  dynamic_.open_simple_kind("trending_posts");
  settle();
  EXPECT_EQ(store_.current_area(), "Trending Posts");
  EXPECT_EQ(host_.posts, Texts{"post t1"});
  EXPECT_EQ(host_.statuses.back(), "Could not load Trending Posts. Server said no");
}

TEST_F(DynamicTimelinesTest, SuggestedFollowsAreForBlueskyAccountsAndOfferGeneralSuggestions) {
  // The active account is still the Mastodon one from the fixture, so the command refuses before
  // it offers a choice.
  dynamic_.on_bluesky_suggested_follows();
  EXPECT_EQ(host_.log,
            Texts{"error Bluesky Suggested Follows is only available for Bluesky accounts."});

  fixture_.add_account("did:plc:me", "me.bsky.social", "bluesky");
  // The account just added is the last one. Its own order is then applied, so the command runs
  // with a matching list of timelines.
  store_.set_active_account_key(account_key(store_.accounts().back()));
  host_.apply_timeline_order(store_.load_timeline_order(), "Home");
  show({post("p1", "amy.bsky.social")});
  host_.log.clear();
  // The odd capitals show that the choice is matched to its entry regardless of letter case.
  host_.chosen_user = "general SUGGESTIONS";
  dynamic_.on_bluesky_suggested_follows();
  EXPECT_EQ(host_.log, Texts{"choose Bluesky Suggested Follows: [General suggestions] "
                             "[me.bsky.social] [amy.bsky.social]"});
  settle();
  EXPECT_EQ(store_.current_area(), "Suggested Follows");
  // General suggestions are asked for with an empty actor, which leaves the two spaces, and their
  // timeline carries no handle in its name.
  EXPECT_EQ(client().calls.back(), "suggested_follows_for_actor  2000");

  // Here the post's author is the own account, so the handle would be offered twice if duplicates
  // were not left out.
  show({post("p2", "me.bsky.social")});
  host_.log.clear();
  host_.chosen_user = "me.bsky.social";
  dynamic_.on_bluesky_suggested_follows();
  EXPECT_EQ(host_.log,
            Texts{"choose Bluesky Suggested Follows: [General suggestions] [me.bsky.social]"});
  settle();
  // Suggestions for one person get a timeline of their own, named with the handle, next to the
  // general one.
  EXPECT_EQ(store_.current_area(), "Suggested Follows: me.bsky.social");
  EXPECT_EQ(client().calls.back(), "suggested_follows_for_actor me.bsky.social 2000");
}

}  // namespace
}  // namespace ferrow
