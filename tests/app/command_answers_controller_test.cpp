// Every command the user starts is answered: with a word on the status bar or in speech, a sound,
// a message box or a window. A command that returns without any of these leaves a screen reader
// user unable to tell it from a key that did nothing.
#include <algorithm>

#include <gtest/gtest.h>

#include "app/commands.hpp"
#include "app/main_frame.hpp"
#include "base/answers.hpp"
#include "support/frame_fixture.hpp"
#include "support/test_server.hpp"
#include "timelines/areas.hpp"

namespace ferrow {
namespace {

using testing::Log;

// Prompts that write every window they are asked to show as "window NAME" (each cancelled).
struct WindowPrompts : testing::FakePrompts {
  using FakePrompts::FakePrompts;

  std::optional<AddAccountAnswer> ask_add_account(const AddAccountForm&) override {
    note("window add account");
    return std::nullopt;
  }
  ManageAccountsAnswer run_manage_accounts(const std::vector<std::string>& labels) override {
    note("window manage accounts");
    return Prompts::run_manage_accounts(labels);
  }
  std::optional<std::string> ask_authorization_code(const std::function<void()>&,
                                                    CodeArrival&) override {
    note("window authorization code");
    return std::nullopt;
  }
  std::optional<std::string> ask_password(const std::string& title, const std::string&) override {
    note("window " + title);
    return std::nullopt;
  }
  ComposeResult compose(const ComposeRequest& request) override {
    note("window compose " + request.title);
    return FakePrompts::compose(request);
  }
  LinkListAnswer choose_link(const LinkListRequest& request) override {
    note("window " + request.title);
    return {};
  }
  ImageChoiceAnswer choose_image(const std::vector<Json>&) override {
    note("window images");
    return {};
  }
  DirectMessageResult direct_message(const DirectMessageRequest& request) override {
    note("window direct message");
    return Prompts::direct_message(request);
  }
  std::optional<std::string> ask_user_choice(const std::string& title,
                                             const std::vector<std::string>&) override {
    note("window " + title);
    return std::nullopt;
  }
  std::optional<std::vector<int>> ask_poll_vote(const Json&) override {
    note("window poll");
    return std::nullopt;
  }
  std::optional<ReportAnswer> ask_report(const ReportForm& form) override {
    note("window " + form.title);
    return std::nullopt;
  }
  FiltersWindowEnd run_filters_manager(FiltersManagerModel&) override {
    note("window filters");
    return FiltersWindowEnd::close;
  }
  void run_nicknames_manager(NicknamesManagerModel&) override { note("window nicknames"); }
  std::optional<SearchAnswer> ask_search(const FieldCheck&) override {
    note("window search");
    return std::nullopt;
  }
  std::optional<std::string> ask_save_file(const std::string& title, const std::string&,
                                           const std::string&) override {
    note("window " + title);
    return std::nullopt;
  }
  std::optional<OptionsValues> ask_options(const OptionsForm&) override {
    note("window options");
    return std::nullopt;
  }
  ListsManagerAnswer run_lists_manager(const std::vector<std::string>&, int) override {
    note("window lists");
    return {};
  }
  void show_text_view(const std::string& title, const std::string&, const std::string&) override {
    note("window " + title);
  }
  void show_post_details(const PostDetailsRequest&) override { note("window post details"); }
  void show_profile(const ProfileViewRequest&) override { note("window profile"); }
};

// What counts as an answer in the log.
bool is_answer(const std::string& line) {
  for (const char* start :
       {"status ", "speak ", "sound ", "box ", "ask ", "palette ", "window ", "browser ", "close"})
    if (line.rfind(start, 0) == 0) return true;
  return false;
}

enum class Condition { no_account, empty_list };

const char* condition_name(Condition condition) {
  return condition == Condition::no_account ? "no account" : "empty list";
}

class CommandAnswersTest : public testing::FrameFixtureWith<WindowPrompts> {
 protected:
  CommandAnswersTest() { prompts_.yes = false; }

  std::unique_ptr<testing::RecordingFrame> make_frame() {
    MainFrame::Services frame_services = services();
    frame_services.live_worker_factory = testing::idle_live_worker;
    return std::make_unique<testing::RecordingFrame>(std::move(frame_services), view_, log_);
  }

  // The frame with no account, or with one on the loopback server whose Home is empty.
  std::unique_ptr<testing::RecordingFrame> frame_for(Condition condition) {
    if (condition == Condition::empty_list)
      testing::save_accounts(Json::array({testing::mastodon_record(server_.url(), "1", "me")}));
    server_.on("GET", "/api/v1/timelines/home", testing::ScriptedResponse{200, "[]"});
    auto frame = make_frame();
    settle();
    return frame;
  }

  // Runs `id` and what it starts, and gives what that left in the log.
  Log run(MainFrame& frame, CommandId id) {
    log_.clear();
    frame.run_command(id);
    settle();
    return log_;
  }

  testing::TestServer server_;
};

// Every command of the table, with no account and with an account whose timeline is empty, is
// answered.
TEST_F(CommandAnswersTest, EveryCommandIsAnsweredWhenItCannotAct) {
  for (Condition condition : {Condition::no_account, Condition::empty_list}) {
    auto frame = frame_for(condition);
    for (const CommandInfo& info : command_table()) {
      if (info.id == CommandId::ID_EXIT) continue;
      SCOPED_TRACE(std::string(condition_name(condition)) + ": " + info.name);
      const Log logged = run(*frame, info.id);
      EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), is_answer))
          << "silent; the log held " << logged.size() << " lines";
    }
  }
}

// The line of an error box.
std::string box(std::string_view text) { return "box FerrowSocial: " + std::string(text); }

// The words: one text per condition, whichever command meets it.
TEST_F(CommandAnswersTest, EachConditionHasItsOwnWords) {
  using C = CommandId;
  const std::string no_account = box(NO_ACCOUNT_MESSAGE);
  const std::string no_post = "speak " + std::string(NO_POST_SELECTED_MESSAGE);
  struct Case {
    Condition condition;
    std::vector<CommandId> commands;
    std::string line;
  };
  // The commands that act on the selected post, and so need an account and a post.
  const std::vector<CommandId> on_posts = {
      C::ID_REPLY,        C::ID_REPLY_ALL,           C::ID_QUOTE,       C::ID_EDIT_POST,
      C::ID_BOOST,        C::ID_FAVOURITE,           C::ID_UNFAVOURITE, C::ID_BOOKMARK,
      C::ID_UNBOOKMARK,   C::ID_VOTE_POLL,           C::ID_DELETE_POST, C::ID_PIN_POST,
      C::ID_UNPIN_POST,   C::ID_MUTE_CONVERSATION,   C::ID_REPORT_POST, C::ID_REPORT_USER,
      C::ID_CONVERSATION, C::ID_SPEAK_REFERENCE_POST};
  const auto with = [&](std::vector<CommandId> more) {
    more.insert(more.begin(), on_posts.begin(), on_posts.end());
    return more;
  };
  const std::vector<Case> cases = {
      {Condition::no_account,
       with({C::ID_DIRECT_MESSAGE,
             C::ID_FOLLOW_USER,
             C::ID_UNFOLLOW_USER,
             C::ID_MUTE_USER,
             C::ID_UNMUTE_USER,
             C::ID_BLOCK_USER,
             C::ID_UNBLOCK_USER,
             C::ID_SPEAK_RELATIONSHIP,
             C::ID_USER_TIMELINE,
             C::ID_VIEW_PROFILE,
             C::ID_SEARCH,
             C::ID_HASHTAG_TIMELINE,
             C::ID_INSTANCE_TIMELINE,
             C::ID_LOCAL_INSTANCE,
             C::ID_PINNED_POSTS,
             C::ID_TRENDING_POSTS_TIMELINE,
             C::ID_FOLLOWERS_TIMELINE,
             C::ID_BLUESKY_SUGGESTED_FOLLOWS,
             C::ID_LISTS_MANAGER,
             C::ID_FILTERS_MANAGER,
             C::ID_EXPORT_ALL_TIMELINES}),
       no_account},
      {Condition::no_account, {C::ID_NEW_POST}, box(NO_ACCOUNT_POSTING_MESSAGE)},
      {Condition::empty_list,
       with({C::ID_OPEN_LINKS, C::ID_PLAY_MEDIA, C::ID_DESCRIBE_IMAGE, C::ID_OPEN_POST_WEB,
             C::ID_COPY_POST}),
       no_post},
      {Condition::empty_list, {C::ID_SPEAK_RELATIONSHIP}, box(NO_USER_SELECTED_MESSAGE)},
      {Condition::empty_list, {select_account_command(2)}, "speak There is no account 3."},
      {Condition::empty_list, {select_timeline_command(8)}, "speak There is no timeline 9."},
  };
  for (Condition condition : {Condition::no_account, Condition::empty_list}) {
    auto frame = frame_for(condition);
    frame->store().timeline_order().resize(8);  // as after a timeline was taken out
    for (const Case& row : cases) {
      if (row.condition != condition) continue;
      for (CommandId id : row.commands) {
        SCOPED_TRACE(std::string(condition_name(condition)) + ": " + command_info(id).name);
        const Log logged = run(*frame, id);
        EXPECT_NE(std::find(logged.begin(), logged.end(), row.line), logged.end())
            << (logged.empty() ? std::string("silent") : "first line: " + logged.front());
      }
    }
  }
}

// The rows that are not plain posts: a boost, a notification without a post, and the results
// (a scheduled post, a user, a hashtag, a link). Every command, and View, is answered on each.
TEST_F(CommandAnswersTest, EveryCommandIsAnsweredOnEveryKindOfRow) {
  auto frame = frame_for(Condition::empty_list);
  const Json zoe{{"id", "7"}, {"acct", "zoe"}, {"display_name", "Zoe"}};
  const Json post{{"id", "5"}, {"content", "<p>Hi</p>"}, {"account", zoe}};
  struct Row {
    const char* name;
    Json item;
  };
  const Row rows[] = {
      {"boost", Json{{"id", "9"}, {"account", {{"id", "8"}, {"acct", "amy"}}}, {"reblog", post}}},
      {"notification without a post",
       row_item(Json{{"id", "n1"}, {"type", "follow"}, {"account", zoe}})},
      {"scheduled post",
       Json{{"_result_type", "scheduled"}, {"scheduled", {{"id", "s1"}, {"params", {}}}}}},
      {"user", Json{{"_result_type", "user"}, {"account", zoe}}},
      {"hashtag", Json{{"_result_type", "hashtag"}, {"hashtag", {{"name", "rust"}}}}},
      {"link", Json{{"_result_type", "link"}, {"link", {{"url", "https://l.example/a"}}}}},
  };
  const auto show = [&](const Json& item) {
    frame->timelines().show_statuses(frame->store().current_area(), std::vector<Json>{item}, true,
                                     false);
    view_.post_row = 0;
  };
  for (const Row& row : rows) {
    for (const CommandInfo& info : command_table()) {
      if (info.id == CommandId::ID_EXIT) continue;
      SCOPED_TRACE(std::string(row.name) + ": " + info.name);
      show(row.item);
      const Log logged = run(*frame, info.id);
      EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), is_answer))
          << "silent; the log held " << logged.size() << " lines";
    }
    SCOPED_TRACE(std::string(row.name) + ": View");
    show(row.item);
    log_.clear();
    frame->on_view_post();
    settle();
    EXPECT_TRUE(std::any_of(log_.begin(), log_.end(), is_answer)) << "View is silent";
  }
}

// A command pressed again while the first press still waits for its worker (a load, a post
// action, the writing window's limits, a sign-in, workers already streaming) is answered too:
// two presses give more answers than one, at once or when the work ends.
TEST_F(CommandAnswersTest, EveryCommandPressedAgainWhileTheFirstIsBusyIsAnswered) {
  auto frame = frame_for(Condition::empty_list);
  const Json zoe{{"id", "7"}, {"acct", "zoe"}, {"display_name", "Zoe"}};
  const Json post{{"id", "5"}, {"content", "<p>Hi</p>"}, {"account", zoe}, {"in_reply_to_id", "3"}};
  const auto answers = [](const Log& logged) {
    return std::count_if(logged.begin(), logged.end(), is_answer);
  };
  for (const CommandInfo& info : command_table()) {
    if (info.id == CommandId::ID_EXIT) continue;
    SCOPED_TRACE(info.name);
    const auto show = [&] {
      frame->timelines().show_statuses(frame->store().current_area(), std::vector<Json>{post}, true,
                                       false);
      view_.post_row = 0;
      settle();
    };
    show();
    run(*frame, info.id);  // what a first press does only once (registering an app) is done
    show();
    const auto once = answers(run(*frame, info.id));
    show();
    log_.clear();
    frame->run_command(info.id);  // its workers wait
    frame->run_command(info.id);
    settle();
    EXPECT_GT(answers(log_), once) << "the second press is silent";
  }
}

TEST_F(CommandAnswersTest, StartStreamingSaysHowManyAccountsStream) {
  auto frame = frame_for(Condition::empty_list);
  EXPECT_EQ(run(*frame, CommandId::ID_START_STREAMING),
            (Log{"status Streaming 1 account.", "speak Streaming 1 account."}));
  EXPECT_EQ(run(*frame, CommandId::ID_START_STREAMING),
            (Log{"status Already streaming 1 account.", "speak Already streaming 1 account."}));
}

}  // namespace
}  // namespace ferrow
