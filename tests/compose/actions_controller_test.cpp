/*
 * Drives Actions, and the post view that leans on it, without windows or a server. A test puts
 * rows into the fake host, scripts the dialog answers and the client's failures, calls a handler
 * and then settle, which runs the queued worker jobs and the UI calls they post. What happened is
 * compared as text: requests in the client's calls, and dialogs, sounds and announcements in the
 * host's log. Both keep their order, so the tests can tell what came first. They also grow until a
 * test clears them, so a test with several steps must clear what it will compare in full.
 */
#include "compose/actions.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "base/answers.hpp"
#include "compose/fake_compose_host.hpp"
#include "compose/fake_posting_client.hpp"
#include "compose/posting.hpp"
#include "dialogs/post_details.hpp"
#include "net/http.hpp"
#include "render/rows.hpp"
#include "support/manual_ui_loop.hpp"
#include "support/store_fixture.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {

// Records every action call as "name id"; a scripted failure is thrown for the named call.
class FakeActionsClient : public testing::FakePostingClient {
 public:
  // The call is noted before it fails, so a refused request still shows in calls. Failures match
  // the whole text, id included: with not_found set to "favourite s1", that call gets a 404 while
  // "favourite home-5" goes through.
  Json record(const std::string& call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
    if (call == not_found) throw HttpError(404, "Not Found", {}, "");
    if (call == failing) throw std::runtime_error("Server said no");
    return Json::object();
  }
  Json favourite(const std::string& id) override { return record("favourite " + id); }
  Json unfavourite(const std::string& id) override { return record("unfavourite " + id); }
  Json reblog(const std::string& id) override { return record("reblog " + id); }
  Json bookmark(const std::string& id) override { return record("bookmark " + id); }
  Json unbookmark(const std::string& id) override { return record("unbookmark " + id); }
  Json pin_status(const std::string& id) override { return record("pin_status " + id); }
  Json unpin_status(const std::string& id) override { return record("unpin_status " + id); }
  Json delete_status(const std::string& id) override { return record("delete_status " + id); }
  Json mute_conversation(const std::string& id) override {
    return record("mute_conversation " + id);
  }
  Json follow(const std::string& id) override { return record("follow " + id); }
  Json unfollow(const std::string& id) override { return record("unfollow " + id); }
  Json mute_user(const std::string& id) override { return record("mute_user " + id); }
  Json unmute_user(const std::string& id) override { return record("unmute_user " + id); }
  Json block_user(const std::string& id) override { return record("block_user " + id); }
  Json unblock_user(const std::string& id) override { return record("unblock_user " + id); }
  Json vote_poll(const std::string& id, const std::vector<int>& choices) override {
    std::string text = "vote_poll " + id;
    for (int choice : choices) text += " " + std::to_string(choice);
    return record(text);
  }
  Json report(const std::string& account, const std::vector<std::string>& statuses,
              const std::string& comment, const std::string& category, bool forward) override {
    // Empty parts leave their spaces behind: no post and no comment give "report 7 []  spam" with
    // two spaces, which the expected texts must repeat. Status ids are joined without a separator.
    std::string text = "report " + account + " [";
    for (const std::string& s : statuses) text += s;
    return record(text + "] " + comment + " " + category + (forward ? " forward" : ""));
  }
  Json account_lookup(const std::string& acct) override {
    record("account_lookup " + acct);
    return Json{{"id", "u-" + acct}, {"acct", acct}};
  }
  Json resolve_status(const Json& status) override {
    record("resolve_status " + id_field(status, "id"));
    return resolved;
  }
  Json relationship(const std::string& id) override {
    record("relationship " + id);
    return relation;
  }
  Json account_followers(const std::string& id, int most) override {
    record("account_followers " + id + " " + std::to_string(most));
    return followers;
  }

  std::vector<std::string> calls;
  std::string not_found, failing;
  Json resolved = Json::object();
  Json relation = Json::object();
  Json followers = Json::array();
};

struct FakeHost : testing::LoggingHost<FakeActionsClient, PostingHost, ActionsHost> {
  // With confirmations off it agrees without a log line, and confirm_answer has no say. An "ask"
  // line in the log therefore means that the user was asked.
  bool confirm(const std::string& message, const std::string& title) override {
    if (!confirmations) return true;
    log.push_back("ask " + title + ": " + message);
    return confirm_answer;
  }
  bool should_provide_confirmations() override { return confirmations; }
  ComposeResult compose(const ComposeRequest& request) override {
    log.push_back("compose " + request.title);
    return {};
  }
  std::optional<Json> selected_status(bool boost_context) override {
    // The namespace is needed: inside this method the bare name would find the method itself. The
    // post is copied out, so a later select, which replaces rows, cannot pull it away from the
    // caller.
    const Json* post = ferrow::selected_status(rows, std::nullopt, boost_context);
    return post ? std::optional<Json>(*post) : std::nullopt;
  }
  std::string status_author_name(const Json& status) override {
    return text_field(member(status, "account"), "display_name");
  }
  bool ctrl_enter_to_send() override { return false; }
  void remember_position() override {}
  void load_current_area() override { log.push_back("reload"); }
  std::optional<Json> selected_relationship_account() override {
    const Json* found = selected_account_for_relationship(rows, std::nullopt);
    return found ? std::optional<Json>(*found) : std::nullopt;
  }
  std::string current_area_name() override { return area; }
  std::string own_account_id() override { return "42"; }
  bool owns_status(const Json& status) override {
    return id_field(member(status, "account"), "id") == "42";
  }
  // The first row counts as the selected one. An empty list gives an empty id, as rows[0] would
  // not exist.
  std::string selected_item_id() override { return rows.empty() ? "" : id_field(rows[0], "id"); }
  void keep_item_selected(const std::string& id) override { log.push_back("keep " + id); }
  std::optional<std::string> choose_user(const std::string& title,
                                         const std::vector<std::string>& entries) override {
    std::string line = "choose " + title + ":";
    for (const std::string& entry : entries) line += " [" + entry + "]";
    log.push_back(line);
    // No value plays a cancelled dialog; an empty string plays OK with nothing typed. The two take
    // different paths in the actions.
    return chosen_user;
  }
  std::optional<std::vector<int>> choose_poll_options(const Json&) override {
    log.push_back("poll dialog");
    return poll_choices;
  }
  std::optional<ReportAnswer> ask_report(const ReportForm& form) override {
    log.push_back("report dialog " + form.title + " " + form.reported_name +
                  (form.post_included ? " with post" : ""));
    return report_answer;
  }

  void open_profile(const Json& who, bool own) override {
    log.push_back("profile " + id_field(who, "id") + (own ? " own" : ""));
  }

  std::vector<Json> rows;
  std::string area = "Home";
  bool confirmations = true, confirm_answer = true;
  std::optional<std::string> chosen_user;
  std::optional<std::vector<int>> poll_choices;
  std::optional<ReportAnswer> report_answer;
};

class ActionsTest : public ::testing::Test {
 protected:
  // One worker job runs at a time, and once none is left the pending UI calls run. These may start
  // further work, so the loop goes round until both queues are empty; a single pass could stop
  // between a request and its announcement.
  void settle() {
    while (workers.run_one() || ui.run_pending() > 0) {
    }
  }
  void select(const char* row) { host.rows = {Json::parse(row)}; }

  // The order of these members matters: Posting is given the host and the loop, and Actions those
  // two and Posting, so each is built after what it uses and destroyed before it.
  testing::ManualUiLoop ui;
  testing::WorkerQueue workers;
  FakeHost host;
  Posting posting{host, ui};
  Actions actions{host, posting, ui};
};

using Log = std::vector<std::string>;
using Handler = void (Actions::*)();

const char* const OTHERS_POST =
    R"({"id":"s1","account":{"id":"7","acct":"ann@far.example","display_name":"Ann"}})";
const char* const OWN_POST = R"({"id":"s9","account":{"id":"42","acct":"me","display_name":"Me"}})";

// Plays an open post view: it serves a fixed item and turns close into a flag, so a test can tell
// whether an action shut the view.
struct FakePostView : PostViewWindow {
  explicit FakePostView(const char* item) : item_(Json::parse(item)) {}
  const Json& listed_item() const override { return item_; }
  void close() override { closed = true; }
  Json item_;
  bool closed = false;
};

TEST_F(ActionsTest, EachActionCallsItsClientAndAnnouncesWithItsSound) {
  struct Case {
    Handler handler;
    const char* row;
    const char* call;
    const char* message;
    const char* sound;  // "" for none
  };
  const Case cases[] = {
      {&Actions::on_favourite, OTHERS_POST, "favourite s1", "Post favourited", "like"},
      {&Actions::on_unfavourite, OTHERS_POST, "unfavourite s1", "Post unfavourited", "unlike"},
      {&Actions::on_boost, OTHERS_POST, "reblog s1", "Boosted Ann", "send_repost"},
      {&Actions::on_bookmark, OTHERS_POST, "bookmark s1", "Post bookmarked", "bookmark"},
      {&Actions::on_unbookmark, OTHERS_POST, "unbookmark s1", "Bookmark removed", "unbookmark"},
      {&Actions::on_pin_post, OWN_POST, "pin_status s9", "Post pinned to profile", "pinned"},
      {&Actions::on_unpin_post, OWN_POST, "unpin_status s9", "Post unpinned from profile",
       "unpinned"},
      {&Actions::on_mute_conversation, OTHERS_POST, "mute_conversation s1", "Conversation muted",
       ""},
      {&Actions::on_follow_user_command, OTHERS_POST, "follow u-ann@far.example", "User followed",
       "follow"},
      {&Actions::on_unfollow_user_command, OTHERS_POST, "unfollow u-ann@far.example",
       "User unfollowed", "unfollow"},
      {&Actions::on_mute_user, OTHERS_POST, "mute_user u-ann@far.example", "User muted", ""},
      {&Actions::on_unmute_user, OTHERS_POST, "unmute_user u-ann@far.example", "User unmuted", ""},
      {&Actions::on_block_user, OTHERS_POST, "block_user u-ann@far.example", "User blocked", ""},
      {&Actions::on_unblock_user, OTHERS_POST, "unblock_user u-ann@far.example", "User unblocked",
       ""},
      {&Actions::on_report_user, OTHERS_POST, "report 7 []  spam", "Report sent", "send_tweet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    host.log.clear();
    host.fake->calls.clear();
    select(c.row);
    host.chosen_user = "ann@far.example";
    host.report_answer = ReportAnswer{"spam", "", false, false};
    (actions.*c.handler)();
    settle();
    ASSERT_FALSE(host.fake->calls.empty());
    EXPECT_EQ(host.fake->calls.back(), c.call);
    Log expected{"status " + std::string(c.message)};
    if (*c.sound) expected.push_back("sound " + std::string(c.sound));
    expected.push_back("speak " + std::string(c.message));
    // The dialogs come first; the acted-on row is kept before the announcement.
    Log tail(host.log.end() - static_cast<long>(expected.size()) - 1, host.log.end());
    // The tail was cut one line longer than expected, to leave room for this one. A favourite
    // expects status, sound and speak, so the tail is the last four lines and the keep line must
    // be the first of them. It has to be added after the cut, or the tail would take in a line too
    // many.
    expected.insert(expected.begin(), "keep " + id_field(host.rows[0], "id"));
    EXPECT_EQ(tail, expected);
  }
}

TEST_F(ActionsTest, ReloadsOnlyWhereTheRowWouldOtherwiseStayStale) {
  struct Case {
    Handler handler;
    const char* row;
    const char* area;
    bool reload;
  };
  // An unbookmarked post no longer belongs in Bookmarks, nor an unpinned one in Pinned Posts, so
  // the same action reloads there and not in the other area tried. A delete reloads in Home as
  // well. Favouriting leaves the row where it is, even in Favourites.
  const Case cases[] = {
      {&Actions::on_unbookmark, OTHERS_POST, "Bookmarks", true},
      {&Actions::on_unbookmark, OTHERS_POST, "Home", false},
      {&Actions::on_unpin_post, OWN_POST, "Pinned Posts", true},
      {&Actions::on_unpin_post, OWN_POST, "Bookmarks", false},
      {&Actions::on_delete_post, OWN_POST, "Home", true},
      {&Actions::on_favourite, OTHERS_POST, "Favourites", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.area) + " " + c.row);
    host.log.clear();
    host.area = c.area;
    select(c.row);
    (actions.*c.handler)();
    settle();
    ASSERT_FALSE(host.log.empty());
    EXPECT_EQ(host.log.back() == "reload", c.reload);
    // The position is stored before the reload, so the reload comes back to the same row.
    if (c.reload) {
      const auto keep =
          std::find(host.log.begin(), host.log.end(), "keep " + id_field(host.rows[0], "id"));
      // The last line is the reload, so the keep line must lie before end() - 1. A missing keep
      // line gives end() and fails too.
      EXPECT_LT(keep, host.log.end() - 1);
    }
  }
}

// A search result or a notification without a post is no post: its id (a notification's, or
// none) would reach the server as a post's. The post actions, and replying, quoting and editing,
// say why and send nothing; Report still reports a user result's user, without a post.
TEST_F(ActionsTest, PostActionsRefuseRowsThatAreNoPost) {
  const char* const hashtag = R"({"_result_type":"hashtag","hashtag":{"name":"rust"}})";
  // The status part here is the notification itself, with the id n1 that must not reach the
  // server. Its account is 42, the user's own, so an ownership check alone would let pin and
  // delete through.
  const char* const follow =
      R"({"status":{"id":"n1","type":"follow","account":{"id":"42"}},
          "notification":{"id":"n1","type":"follow","account":{"id":"42"}}})";
  const Handler handlers[] = {&Actions::on_favourite,   &Actions::on_unfavourite,
                              &Actions::on_boost,       &Actions::on_bookmark,
                              &Actions::on_unbookmark,  &Actions::on_vote_poll,
                              &Actions::on_pin_post,    &Actions::on_unpin_post,
                              &Actions::on_delete_post, &Actions::on_mute_conversation};
  // Actions and Posting handlers have different pointer types, so each is wrapped in a plain
  // function. That gives ten and four, fourteen commands to run on each of the two rows.
  std::vector<std::function<void()>> commands;
  for (Handler handler : handlers) commands.push_back([this, handler] { (actions.*handler)(); });
  for (void (Posting::*writer)() :
       {&Posting::on_reply, &Posting::on_reply_all, &Posting::on_quote, &Posting::on_edit_post})
    commands.push_back([this, writer] { (posting.*writer)(); });
  for (const auto& [row, said] : {std::pair{hashtag, NO_POST_SELECTED_MESSAGE},
                                  std::pair{follow, NO_POST_IN_NOTIFICATION_MESSAGE}}) {
    select(row);
    for (const std::function<void()>& command : commands) {
      host.log.clear();
      command();
      settle();
      EXPECT_EQ(host.log, (Log{"status " + std::string(said), "speak " + std::string(said)}))
          << row;
    }
    FakePostView view(row);  // the view lists the row's post, for a pair its status
    if (member(view.item_, "notification").is_object()) view.item_ = member(view.item_, "status");
    host.log.clear();
    actions.on_detail_favourite(view);
    settle();
    EXPECT_EQ(host.log, Log{"error " + std::string(said)}) << "the view's buttons too";
  }
  // The calls were not cleared above, so this covers both rows, the writers and the view's button.
  EXPECT_TRUE(host.fake->calls.empty());

  select(R"({"_result_type":"user","account":{"id":"7","acct":"ann"}})");
  // The answer asks to include the post, yet the brackets stay empty: a user result has none to
  // send.
  host.report_answer = ReportAnswer{"spam", "", true, false};
  actions.on_report_post();
  settle();
  EXPECT_EQ(host.fake->calls, Log{"report 7 []  spam"});
}

TEST_F(ActionsTest, FailedActionReportsTheServerTextAndChangesNothing) {
  select(OTHERS_POST);
  // In Bookmarks a successful removal would end with a reload. The log holds the error alone, so
  // the failure also skips the keep line, the sound and the reload.
  host.area = "Bookmarks";
  host.fake->failing = "unbookmark s1";
  actions.on_unbookmark();
  settle();
  EXPECT_EQ(host.log, Log{"error Server said no"});
}

TEST_F(ActionsTest, PostFromAnotherServerIsResolvedAndRetriedOnce) {
  select(OTHERS_POST);
  // The 404 is tied to s1, so the retry under the resolved id home-5 succeeds, and the last thing
  // the user hears is the usual announcement.
  host.fake->not_found = "favourite s1";
  host.fake->resolved = Json{{"id", "home-5"}};
  actions.on_favourite();
  settle();
  EXPECT_EQ(host.fake->calls, (Log{"favourite s1", "resolve_status s1", "favourite home-5"}));
  EXPECT_EQ(host.log.back(), "speak Post favourited");

  // Resolution giving nothing new: the first error stands, without a second call.
  for (const Json& resolved : {Json{{"id", "s1"}}, Json::object()}) {
    host.log.clear();
    host.fake->calls.clear();
    // The first value repeats the id that just failed, the second has no id at all. Neither gives
    // anything new to try, so the user gets the text of the 404.
    host.fake->resolved = resolved;
    actions.on_favourite();
    settle();
    EXPECT_EQ(host.fake->calls, (Log{"favourite s1", "resolve_status s1"}));
    EXPECT_EQ(host.log, Log{"error HTTP Error 404: Not Found"});
  }

  // Other failures are not resolved.
  host.fake->calls.clear();
  host.fake->not_found.clear();
  // This failure is a plain error and not a 404, so neither a resolve call nor a second favourite
  // may follow.
  host.fake->failing = "favourite s1";
  actions.on_favourite();
  settle();
  EXPECT_EQ(host.fake->calls, Log{"favourite s1"});
}

TEST_F(ActionsTest, PollIsCheckedBeforeAnyDialog) {
  // In turn: no poll at all, one that has expired, one already voted in, and one with neither an
  // id nor options. The log must hold the error alone, because a "poll dialog" line would mean the
  // user was asked to choose for nothing.
  const std::tuple<const char*, const char*> cases[] = {
      {R"({"id":"s1"})", "error This post does not contain a poll."},
      {R"({"id":"s1","poll":{"id":"p","expired":true}})", "error This poll is closed."},
      {R"({"id":"s1","poll":{"id":"p","voted":true}})",
       "error You have already voted in this poll."},
      {R"({"id":"s1","poll":{"options":[]}})", "error This poll cannot be voted on."},
  };
  for (const auto& [row, error] : cases) {
    host.log.clear();
    select(row);
    actions.on_vote_poll();
    settle();
    EXPECT_EQ(host.log, Log{error});
  }
  EXPECT_TRUE(host.fake->calls.empty());

  // A boost votes in the boosted post's poll.
  host.log.clear();
  select(R"({"id":"b1","reblog":{"id":"s1","poll":{"id":"p7","multiple":true}}})");
  host.poll_choices = std::vector<int>{0, 2};
  actions.on_vote_poll();
  settle();
  EXPECT_EQ(host.fake->calls, Log{"vote_poll p7 0 2"});
  // Two ids are at work: the vote goes to poll p7 of the boosted post, while the row kept is b1,
  // the boost that is selected in the list. The reload comes last, after the announcement.
  EXPECT_EQ(host.log, (Log{"poll dialog", "keep b1", "status Poll vote sent", "sound send_tweet",
                           "speak Poll vote sent", "reload"}));
}

TEST_F(ActionsTest, DeleteAsksUnlessConfirmationsAreOffAndRefusesOthersPosts) {
  select(OWN_POST);
  host.confirm_answer = false;
  actions.on_delete_post();
  settle();
  EXPECT_EQ(host.log, Log{"ask Delete Post: Delete this post?"});
  EXPECT_TRUE(host.fake->calls.empty());

  host.log.clear();
  // The fake now agrees without asking, although confirm_answer is still false, so the delete goes
  // ahead.
  host.confirmations = false;
  actions.on_delete_post();
  settle();
  EXPECT_EQ(host.fake->calls, Log{"delete_status s9"});
  EXPECT_EQ(host.log.back(), "reload");

  const std::tuple<Handler, const char*> refusals[] = {
      {&Actions::on_pin_post, "error You can only pin posts you have sent."},
      {&Actions::on_unpin_post, "error You can only unpin posts you have sent."},
      {&Actions::on_delete_post, "error You can only delete posts you have sent."},
  };
  host.fake->calls.clear();
  // Ownership goes by the account id: this post belongs to 7, the user is 42. Each handler gives
  // its own error and sends nothing, even with confirmations off.
  select(OTHERS_POST);
  for (const auto& [handler, error] : refusals) {
    host.log.clear();
    (actions.*handler)();
    settle();
    EXPECT_EQ(host.log, Log{error});
  }
  EXPECT_TRUE(host.fake->calls.empty());
}

// Cancel ends quietly; OK with no handle says so and sends nothing.
TEST_F(ActionsTest, UserChoiceOffersThePostsUsersAndCancelEndsQuietly) {
  select(R"({"id":"b1","account":{"id":"1","acct":"bob"},
             "reblog":{"id":"s1","account":{"id":"7","acct":"ann@far.example"}}})");
  host.chosen_user.reset();
  actions.on_block_user();
  // The checks below index into the log, so the count is asserted first. One line means that the
  // dialog was shown and nothing was said after it.
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_NE(host.log[0].find("choose Block User:"), std::string::npos);
  EXPECT_NE(host.log[0].find("ann@far.example"), std::string::npos) << host.log[0];
  EXPECT_NE(host.log[0].find("Boosted by"), std::string::npos) << host.log[0];
  host.chosen_user = "";
  actions.on_block_user();
  settle();
  EXPECT_TRUE(host.fake->calls.empty());
  ASSERT_EQ(host.log.size(), 4u);
  EXPECT_EQ(host.log[2], "status " + std::string(NO_USERNAME_TYPED_MESSAGE));
  EXPECT_EQ(host.log[3], "speak " + std::string(NO_USERNAME_TYPED_MESSAGE));
}

TEST_F(ActionsTest, ReportSendsThePostOnlyWhenIncluded) {
  select(R"({"id":"b1","reblog":{"id":"s1","account":{"id":"7","acct":"ann"}}})");
  // The third value includes the post and the fourth forwards the report. The row is a boost, and
  // the report takes account 7 and post s1 from inside it, not b1.
  host.report_answer = ReportAnswer{"legal", "bad", true, true};
  actions.on_report_post();
  settle();
  EXPECT_EQ(host.log.front(), "report dialog Report Post ann with post");
  EXPECT_EQ(host.fake->calls, Log{"report 7 [s1] bad legal forward"});
  EXPECT_EQ(host.log.back(), "speak Report sent");

  host.log.clear();
  // No answer is a cancelled dialog, so nothing follows the dialog line. Reporting the user offers
  // no post, so that line lacks "with post".
  host.report_answer.reset();
  actions.on_report_user();
  settle();
  EXPECT_EQ(host.log, Log{"report dialog Report User ann"});

  host.log.clear();
  // Without an account id there is nobody to report, so the error comes before the dialog and
  // without a worker, which is why no settle is needed here.
  select(R"({"id":"s1","account":{"acct":"ann"}})");
  actions.on_report_post();
  EXPECT_EQ(host.log, Log{"error Could not identify the account to report."});
}

TEST_F(ActionsTest, RelationshipSentenceInEveryCombination) {
  const std::tuple<bool, bool, const char*> cases[] = {
      {true, true, "I am following Ann. Ann is following me."},
      {true, false, "I am following Ann. Ann is not following me."},
      {false, true, "I am not following Ann. Ann is following me."},
      {false, false, "I am not following Ann. Ann is not following me."},
  };
  select(OTHERS_POST);
  for (const auto& [following, followed_by, sentence] : cases) {
    host.log.clear();
    host.fake->relation = Json{{"following", following}, {"followed_by", followed_by}};
    actions.on_speak_relationship();
    settle();
    EXPECT_EQ(host.log, (Log{"status Checking relationship.", std::string("status ") + sentence,
                             std::string("speak ") + sentence}));
  }
  EXPECT_EQ(host.fake->calls.back(), "relationship 7");
}

TEST_F(ActionsTest, RelationshipWithoutFollowedBySearchesTheOwnFollowers) {
  select(R"({"id":"s1","account":{"id":"did:plc:ANN","acct":"ann.bsky.social"}})");
  // No followed_by in the answer makes the action look through the user's own followers, account
  // 42, asking for up to 2000. The ids differ in case, ANN in the row and ann in the list, and
  // still count as the same account.
  host.fake->relation = Json{{"following", false}};
  host.fake->followers = Json::parse(R"([{"id":"did:plc:bob"},{"id":"did:plc:ann"}])");
  actions.on_speak_relationship();
  settle();
  EXPECT_EQ(host.fake->calls, (Log{"relationship did:plc:ANN", "account_followers 42 2000"}));
  EXPECT_EQ(host.log.back(),
            "speak I am not following ann.bsky.social. ann.bsky.social is "
            "following me.");

  host.fake->followers = Json::parse(R"([{"id":"did:plc:bob"}])");
  actions.on_speak_relationship();
  settle();
  EXPECT_EQ(host.log.back(),
            "speak I am not following ann.bsky.social. ann.bsky.social is not "
            "following me.");
}

// The lookup runs on the worker too; a handle the server does not know is said as such.
TEST_F(ActionsTest, RelationshipLooksUpAUserKnownOnlyByHandle) {
  // A user result with a handle but no id, so the action needs account_lookup first: two requests
  // for one press, the second with the id that the first gave.
  host.rows = {Json{{"_result_type", "user"}, {"account", {{"acct", "ann@far.example"}}}}};
  host.fake->relation = Json{{"following", true}, {"followed_by", false}};
  actions.on_speak_relationship();
  EXPECT_TRUE(host.fake->calls.empty()) << "the GUI thread asked the server itself";
  settle();
  EXPECT_EQ(host.fake->calls,
            (Log{"account_lookup ann@far.example", "relationship u-ann@far.example"}));
  EXPECT_EQ(host.log.back(),
            "speak I am following ann@far.example. ann@far.example is not following me.");

  host.log.clear();
  // The lookup's own error text, "Server said no", is not passed on; the user hears which step
  // failed. In the next test, where the relationship request fails, the server's text is kept.
  host.fake->failing = "account_lookup ann@far.example";
  actions.on_speak_relationship();
  settle();
  EXPECT_EQ(host.log,
            (Log{"status Checking relationship.", "error Could not identify the selected user."}));
}

TEST_F(ActionsTest, RelationshipErrors) {
  actions.on_speak_relationship();
  EXPECT_EQ(host.log, Log{"error No user is selected."});

  host.log.clear();
  select(R"({"id":"s1","account":{"id":"7","display_name":"Ann"}})");
  host.fake->failing = "relationship 7";
  actions.on_speak_relationship();
  settle();
  EXPECT_EQ(host.log, (Log{"status Checking relationship.",
                           "error Could not check relationship. Server said no"}));
}

// The post view's side of the main window: the relationship comes from the real actions, the
// rest is logged in the actions host's log.
struct PostViewHost : PostDetailsHost {
  PostViewHost(FakeHost& host, Actions& actions) : host_(host), actions_(actions) {}
  std::optional<Json> selected_status(bool boost_context) override {
    return host_.selected_status(boost_context);
  }
  std::optional<Json> selected_row_notification() override { return std::nullopt; }
  std::optional<Json> selected_row_item() override { return host_.selected_status(true); }
  std::vector<std::string> status_columns(const Json&) override { return {}; }
  void following_author(const Json& status,
                        std::function<void(std::optional<bool>)> done) override {
    actions_.is_following_author(status, std::move(done));
  }
  PostViewPlace post_view_place() override { return place; }
  bool owns_status(const Json& status) override { return host_.owns_status(status); }
  void play_sound_event(const std::string& event) override { host_.play_sound_event(event); }
  void show_text(const std::string& title, const std::string&, const std::string&) override {
    host_.log.push_back("text " + title);
  }
  void open_profile(const Json& who) override { host_.open_profile(who, false); }
  void set_status_text(const std::string& text) override { host_.set_status_text(text); }
  void speak(const std::string& text) override { host_.speak(text); }
  void show_post_details(const PostDetailsRequest& request) override {
    std::string line = "view " + id_field(request.display_status, "id") + ":";
    // Just the follow and unfollow buttons are written out, since they are what the tests compare:
    // "view s1: &Unfollow" is a view that offers Unfollow and not Follow, whatever other buttons
    // it has.
    for (const PostDetailsButton& button : request.buttons)
      if (button.action == PostDetailsAction::follow ||
          button.action == PostDetailsAction::unfollow)
        line += " " + button.label;
    host_.log.push_back(line);
  }

  // Account, area and selected item. Tests change it while a request waits, to play a user who
  // moved on.
  PostViewPlace place{"me@home.social", "Home", "s1"};
  FakeHost& host_;
  Actions& actions_;
};

class PostViewTest : public ActionsTest {
 protected:
  // Built in this order because the renderer uses the store, and PostDetails uses both the view
  // host and the renderer. The base class has set up host and actions by then. The name rows here
  // is the renderer, not the list in host.rows.
  testing::StoreFixture store_fixture;
  RowRenderer rows{store_fixture.store, [] { return true; }};
  PostViewHost view_host{host, actions};
  PostDetails details{view_host, rows};
};

// View asks the server whether the user follows the author on a worker, and opens the view
// with the answer: the window goes on meanwhile.
TEST_F(PostViewTest, ThePostViewOpensWhenTheRelationshipArrives) {
  select(OTHERS_POST);
  struct Case {
    const char* name;
    Json relation;
    const char* failing;
    const char* view;
  };
  // A known answer leaves the one button that makes sense. An unknown one, whether the field is
  // absent or the request failed, offers both, and the failure itself is not announced.
  const Case cases[] = {
      {"following", Json{{"following", true}}, "", "view s1: &Unfollow"},
      {"not following", Json{{"following", false}}, "", "view s1: &Follow"},
      {"no such field", Json::object(), "", "view s1: &Follow &Unfollow"},
      {"the request fails", Json::object(), "relationship 7", "view s1: &Follow &Unfollow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.log.clear();
    host.fake->calls.clear();
    host.fake->relation = c.relation;
    host.fake->failing = c.failing;
    details.on_view_post();
    EXPECT_TRUE(host.fake->calls.empty()) << "the GUI thread asked the server itself";
    // The request waits in the queue here. The second press must not add another, or the view
    // could open twice.
    EXPECT_EQ(workers.size(), 1u);
    details.on_view_post();  // pressed again while the first waits
    EXPECT_EQ(host.log, (Log{"sound open", "status The post is still opening.",
                             "speak The post is still opening."}));
    host.log.clear();
    settle();
    EXPECT_EQ(host.fake->calls, Log{"relationship 7"});
    EXPECT_EQ(host.log, Log{c.view}) << "one view, with the buttons the answer chose";
  }

  // Without an author id nothing is asked and the view opens at once, offering both.
  host.log.clear();
  host.fake->calls.clear();
  select(R"({"id":"s2","account":{"acct":"nobody"}})");
  details.on_view_post();
  EXPECT_EQ(host.log, (Log{"sound open", "view s2: &Follow &Unfollow"}));
  EXPECT_EQ(workers.size(), 0u);
}

// The user moved on while the answer was on its way: that view is dropped without a word, and a
// press at the new place opens its own view, not the old one.
TEST_F(PostViewTest, AStalePostViewIsDroppedQuietly) {
  select(OTHERS_POST);
  host.fake->relation = Json{{"following", true}};
  // The first place differs in the area, the second in the account; the item s1 is the same in
  // both, so the item alone cannot decide whether a view is stale.
  for (const PostViewPlace& moved : {PostViewPlace{"me@home.social", "Mentions", "s1"},
                                     PostViewPlace{"other@far.example", "Home", "s1"}}) {
    SCOPED_TRACE(moved.account + " " + moved.area);
    view_host.place = {"me@home.social", "Home", "s1"};
    host.log.clear();
    details.on_view_post();
    view_host.place = moved;
    settle();
    EXPECT_EQ(host.log, Log{"sound open"});
  }

  host.log.clear();
  view_host.place = {"me@home.social", "Home", "s1"};
  details.on_view_post();
  view_host.place.item = "s3";
  select(R"({"id":"s3","account":{"id":"8","acct":"cy"}})");
  details.on_view_post();  // another row: not "still opening"
  settle();
  // Both answers arrive in settle. The first was asked for at s1 and the place is now s3, so it is
  // dropped; the second opens with Unfollow because the relation says following is true.
  EXPECT_EQ(host.log, (Log{"sound open", "sound open", "view s3: &Unfollow"}));
}

TEST_F(ActionsTest, PostViewButtonsActOnTheListedItem) {
  FakePostView boost(R"({"id":"b1","account":{"id":"1","acct":"bob","display_name":"Bob"},
                         "reblog":{"id":"s1","account":{"id":"7","acct":"ann"}}})");
  actions.on_detail_follow(boost);
  actions.on_detail_boost(boost);
  actions.on_detail_bookmark(boost);
  settle();
  // Follow is for the boosted post's author; boost and bookmark act on the boost itself.
  EXPECT_EQ(host.fake->calls, (Log{"follow 7", "reblog b1", "bookmark b1"}));
  EXPECT_FALSE(boost.closed);

  actions.on_detail_mention(boost);
  // Mention closes the view at once, before settle runs, while follow, boost and bookmark left it
  // open.
  EXPECT_TRUE(boost.closed);
  settle();

  // An author without id (or, for Mention, without username) cannot be acted on: each of its
  // buttons says so, nothing is sent and the view stays.
  FakePostView nameless(R"({"id":"s2","account":{}})");
  host.fake->calls.clear();
  host.log.clear();
  using Button = void (Actions::*)(PostViewWindow&);
  for (Button button : {&Actions::on_detail_follow, &Actions::on_detail_unfollow,
                        &Actions::on_detail_profile, &Actions::on_detail_mention})
    (actions.*button)(nameless);
  settle();
  EXPECT_TRUE(host.fake->calls.empty());
  EXPECT_FALSE(nameless.closed);
  EXPECT_EQ(host.log, Log(4, "error " + std::string(NO_AUTHOR_MESSAGE)));
}

// Every button of the post view but Close has its action; the profile button opens the author's
// profile (the edit window on the own post) without asking which user.
TEST_F(ActionsTest, ThePostViewTableAnswersEveryButton) {
  Log opened;
  const PostDetailsActions table =
      post_details_actions(actions, [&] { opened.push_back("open web"); });
  // An unknown relationship brings out both Follow and Unfollow, so the table is checked for both.
  for (const PostDetailsButton& button : post_details_buttons(std::nullopt, false))
    EXPECT_EQ(table.count(button.action), button.action == PostDetailsAction::close ? 0u : 1u)
        << button.label;
  FakePostView others(OTHERS_POST), own(OWN_POST);
  table.at(PostDetailsAction::profile)(others);
  table.at(PostDetailsAction::profile)(own);
  table.at(PostDetailsAction::open_web)(others);
  EXPECT_EQ(host.log, (Log{"profile 7", "profile 42 own"}));
  EXPECT_EQ(opened, Log{"open web"});
}

TEST(ActionsText, UserChoiceEntriesGiveTheBareHandle) {
  // The label up to the first colon, the spaces around and the leading @ signs are all removed.
  // "Author: a:b" gives a:b, so a later colon stays part of the handle.
  const std::tuple<const char*, const char*> cases[] = {
      {"  Quoted author: @ann@far.example ", "ann@far.example"},
      {"Boosted by: bob", "bob"},
      {"@@carol", "carol"},
      {"Author: a:b", "a:b"},
      {"   ", ""},
  };
  for (const auto& [entry, handle] : cases) EXPECT_EQ(handle_from_user_choice(entry), handle);
  EXPECT_EQ(report_category("Spam"), "spam");
  EXPECT_EQ(report_category("Legal"), "legal");
  EXPECT_EQ(report_category("Other"), "other");
  EXPECT_EQ(report_category(""), "other");
}

}  // namespace
}  // namespace ferrow
