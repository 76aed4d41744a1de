/*
 * Runs the main window's logic without a real window and checks the trace it leaves. A test stores
 * its accounts and settings, builds a RecordingFrame, then runs commands or calls the window's
 * event entries. What the frame does lands in order in log_, and what it shows lands in view_.
 * Time passes only when a test moves loop_, so timers fire at known moments, while prompts_ holds
 * the answers to questions and dialogs. Tests clear log_ just before the step they check, so that
 * start-up lines do not mix in.
 */
#include "app/main_frame.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "app/data_folder.hpp"
#include "model/json_files.hpp"
#include "support/frame_fixture.hpp"
#include "support/test_server.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {

using testing::Log;
using testing::RecordingFrame;
using testing::save_accounts;
using testing::settings_folder;

// Accounts must be written before make_frame, because the frame takes up the stored accounts while
// it is being built.
class MainFrameTest : public testing::FrameFixture {
 protected:
  // Questions are answered with no unless a test says otherwise, so a command that asks first does
  // not go ahead.
  MainFrameTest() { prompts_.yes = false; }

  void write_accounts(int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
      list.push_back(testing::mastodon_record(
          "https://host" + std::to_string(i) + ".example", std::to_string(i),
          i == 0 ? "" : "user" + std::to_string(i), "token" + std::to_string(i)));
    save_accounts(list);
  }

  // The frame reports into the fixture's view_ and log_, which the tests go on reading after it is
  // built. Each test holds the frame in a local variable, so it is gone before the fixture is.
  std::unique_ptr<RecordingFrame> make_frame() {
    MainFrame::Services frame_services = services();
    // Live updates get stand-in workers: nothing here reaches a server.
    frame_services.live_worker_factory = testing::idle_live_worker;
    return std::make_unique<RecordingFrame>(std::move(frame_services), view_, log_);
  }
};

TEST_F(MainFrameTest, StartsWithoutAccounts) {
  auto frame = make_frame();
  EXPECT_TRUE(std::filesystem::is_directory(read_data_folder() / "Cache"));
  EXPECT_EQ(view_.title, "FerrowSocial");
  EXPECT_EQ(view_.status, "No Mastodon account configured.");
  EXPECT_FALSE(view_.accounts_shown);
  EXPECT_EQ(view_.timelines.front(), "Home");
  EXPECT_EQ(view_.timeline_row, 0u);
  // Only the first three lines are compared: the menu comes before the controls, and the
  // accelerators after both.
  EXPECT_EQ((Log{log_.begin(), log_.begin() + 3}), (Log{"menu", "ui", "accelerators"}));
  log_.clear();
  // Two seconds is well past the 1200 ms at which a start with accounts has played its ready
  // sound, so silence here means that nothing was scheduled to speak.
  loop_.advance(std::chrono::milliseconds(2000));
  // No account: nothing is loaded, streamed or sounded.
  EXPECT_EQ(log_, Log{});
}

TEST_F(MainFrameTest, StartsWithAccounts) {
  write_accounts(2);
  auto frame = make_frame();
  // The selected timeline starts loading right after the account is named.
  const auto named =
      std::find(log_.begin(), log_.end(), "status Account loaded: https://host0.example");
  // The next line reads the entry after this one, so the test must stop here if the status was
  // never logged.
  ASSERT_NE(named, log_.end());
  EXPECT_EQ(*(named + 1), "status Loading Home.");
  // The load of Home is waiting as one job; it has not run yet.
  EXPECT_EQ(workers_.size(), 1u);
  // The account list appears with two accounts; the tests with none or one expect it hidden.
  EXPECT_TRUE(view_.accounts_shown);
  EXPECT_EQ(view_.accounts, (std::vector<std::string>{"https://host0.example on host0.example",
                                                      "user1 on host1.example"}));
  EXPECT_EQ(view_.accounts_selected, 0u);
  log_.clear();
  // Live updates do not start inside the constructor but on the first turn of the loop, after the
  // window is set up.
  loop_.run_pending();
  EXPECT_EQ(log_, Log{"start live updates"});
  loop_.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(log_.back(), "preload");
  // The steps add up: 500 ms and then 700 ms make 1200 ms since the start, when the ready sound is
  // due. Preloading must have come before it.
  loop_.advance(std::chrono::milliseconds(700));
  EXPECT_EQ(log_.back(), "sound ready");
}

TEST_F(MainFrameTest, NoReadySoundWhenSwitchedOff) {
  write_accounts(1);
  // Written before the frame is built, so that the setting is already in force when start-up
  // decides about the sound.
  save_json(settings_folder() / "settings.json", Json{{"play_startup_sound", false}});
  auto frame = make_frame();
  EXPECT_FALSE(view_.accounts_shown);
  loop_.advance(std::chrono::milliseconds(3000));
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "sound ready"), 0);
}

// The number keys can ask for more timelines than exist. Such a command must leave both the
// selected row and the current timeline alone.
TEST_F(MainFrameTest, NumberCommandsIgnoreRowsOutOfRange) {
  write_accounts(1);
  auto frame = make_frame();
  // Taken before the cut below, for the last check of the test.
  const std::size_t count = view_.timelines.size();
  // The store's order and the shown list are cut together, because a row number is meaningful only
  // while the two agree.
  frame->store().timeline_order().resize(4);
  view_.timelines.resize(4);
  // Rows count from zero, so 4 is the first row past the end of a list of four.
  frame->run_command(select_timeline_command(4));  // Ctrl+5
  EXPECT_EQ(view_.timeline_row, 0u);
  EXPECT_EQ(frame->store().current_area(), "Home");
  frame->run_command(select_timeline_command(2));  // Ctrl+3
  EXPECT_EQ(view_.timeline_row, 2u);
  // The name is announced first and then replaced by the loading text, so the name is looked for
  // in the log and the loading text in the view.
  EXPECT_NE(std::find(log_.begin(), log_.end(), "status Notifications"), log_.end());
  EXPECT_EQ(view_.status, "Loading Notifications.");
  // The choice is also kept in the account's settings, not just on screen.
  EXPECT_EQ(text_field(frame->store().account_settings(), "selected_timeline"), "Notifications");
  // With four timelines or fewer, the cut would have removed nothing and Ctrl+5 would prove
  // nothing.
  EXPECT_GT(count, 4u);
}

TEST_F(MainFrameTest, EveryCommandReachesItsHandlerWithoutFailing) {
  write_accounts(1);
  auto frame = make_frame();
  std::vector<CommandId> ran;
  // The observer notes each command as it is run, which lets the count below show that none was
  // dropped on the way.
  frame->set_command_observer([&](CommandId id) { ran.push_back(id); });
  for (const CommandInfo& info : command_table()) {
    if (info.id == CommandId::ID_EXIT) continue;
    frame->run_command(info.id);
  }
  // One less than the table, for the Exit command skipped above.
  EXPECT_EQ(ran.size(), command_table().size() - 1);
  // The boxes: a Mastodon account is active, no row names a user, Home cannot be closed, the
  // made-up server of the filters manager is out of reach, nothing to export, and the made-up
  // server cannot be reached for the export of all timelines, nor for the lists.
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                          [](const std::string& line) { return line.rfind("box", 0) == 0; }),
            8);
  EXPECT_NE(
      std::find(log_.begin(), log_.end(), "box FerrowSocial: Built-in timelines cannot be closed."),
      log_.end());
  EXPECT_NE(
      std::find(
          log_.begin(), log_.end(),
          "box FerrowSocial: Bluesky Suggested Follows is only available for Bluesky accounts."),
      log_.end());
  EXPECT_NE(std::find(log_.begin(), log_.end(), "box FerrowSocial: No user is selected."),
            log_.end());
  EXPECT_NE(std::find(log_.begin(), log_.end(),
                      "box FerrowSocial: The current account is not a Bluesky account."),
            log_.end());
}

// The author, zoe, is not the signed-in user, so commands meant for one's own posts must refuse.
// The post has no web address, links, media or poll either, and several commands are expected to
// say so.
Json post(const std::string& id, const std::string& text) {
  return Json{{"id", id},
              {"content", "<p>" + text + "</p>"},
              {"created_at", "2024-01-01T00:00:00Z"},
              {"account", {{"id", "7"}, {"acct", "zoe"}, {"display_name", "Zoe"}}}};
}

// What a command leaves behind shows which handler ran: a swapped or missing binding shows.
TEST_F(MainFrameTest, EachCommandReachesItsOwnHandler) {
  write_accounts(1);
  auto frame = make_frame();
  // Copied before the loop, because later commands open more timelines and the row numbers must be
  // checked against the order at the start.
  const std::vector<std::string> order = frame->store().timeline_order();
  // The two posts with "apple" lie on either side of "banana". With the middle one selected,
  // searching forwards and backwards gives different rows.
  const std::vector<Json> rows = {post("1", "apple one"), post("2", "banana"),
                                  post("3", "apple two")};
  // The same answer serves every field prompt, so it turns up as search text, as the server in
  // "posts from apple" and as the hashtag "#apple".
  prompts_.field_answer = "apple";
  using C = CommandId;
  // What each command that opens or closes a timeline says first.
  const std::map<CommandId, std::string> timeline_texts = {
      {C::ID_CONVERSATION, "status Loading conversation."},
      {C::ID_CLOSE_TIMELINE, "box FerrowSocial: Built-in timelines cannot be closed."},
      {C::ID_LOCAL_INSTANCE, "status Loading local instance posts."},
      {C::ID_INSTANCE_TIMELINE, "status Loading posts from apple."},
      {C::ID_PINNED_POSTS, "status Loading pinned posts."},
      {C::ID_SCHEDULED_POSTS_TIMELINE, "status Loading Scheduled Posts."},
      {C::ID_BLOCKED_USERS_TIMELINE, "status Loading Blocked Users."},
      {C::ID_MUTED_USERS_TIMELINE, "status Loading Muted Users."},
      {C::ID_FOLLOWED_HASHTAGS_TIMELINE, "status Loading Followed Hashtags."},
      {C::ID_FOLLOWING_TIMELINE, "status Loading People I Follow."},
      {C::ID_FOLLOWERS_TIMELINE, "status Loading People Following Me."},
      {C::ID_FOLLOWING_NOT_FOLLOWERS_TIMELINE,
       "status Loading People I Follow Who Don't Follow Me."},
      {C::ID_FOLLOWERS_NOT_FOLLOWING_TIMELINE,
       "status Loading People Who Follow Me That I Don't Follow."},
      {C::ID_TRENDING_POSTS_TIMELINE, "status Loading Trending Posts."},
      {C::ID_TRENDING_HASHTAGS_TIMELINE, "status Loading Trending Hashtags."},
      {C::ID_TRENDING_LINKS_TIMELINE, "status Loading Trending Links."},
      {C::ID_HASHTAG_TIMELINE, "status Loading Hashtag: #apple."},
      {C::ID_BLUESKY_SUGGESTED_FOLLOWS,
       "box FerrowSocial: Bluesky Suggested Follows is only available for Bluesky accounts."},
  };
  // The first branch that fits a command decides what is expected of it. A command added to the
  // table without a branch here falls to the last one, which accepts only the "not available yet"
  // sentence, so new commands need their own expectation.
  for (const CommandInfo& info : command_table()) {
    SCOPED_TRACE(info.name);
    // Every command starts with the same three rows and the middle post selected, whatever the one
    // before it left behind. The log is cleared last, so that filling the rows leaves no lines in
    // it.
    frame->timelines().show_statuses(frame->store().current_area(), rows, true, false);
    view_.post_row = 1;
    view_.timeline_row = 8;
    log_.clear();
    frame->run_command(info.id);
    // Compares whole lines, so part of a sentence is not enough.
    const auto logged = [&](const std::string& line) {
      return std::find(log_.begin(), log_.end(), line) != log_.end();
    };
    if (auto row = timeline_row_of(info.id)) {
      EXPECT_EQ(view_.timeline_row, static_cast<std::size_t>(*row));
      EXPECT_TRUE(logged("status " + order[static_cast<std::size_t>(*row)]));
    } else if (auto account = account_row_of(info.id)) {
      // One account: Alt+1 selects it again, Alt+2 to Alt+9 say there is no such account.
      if (*account == 0)
        EXPECT_TRUE(logged("status Account selected: https://host0.example on host0.example"));
      else
        EXPECT_TRUE(logged("speak There is no account " + std::to_string(*account + 1) + "."));
    } else if (info.id == C::ID_ADD_ACCOUNT || info.id == C::ID_MANAGE_ACCOUNTS) {
      EXPECT_EQ(log_, Log{});  // the dialog was cancelled
    } else if (info.id == C::ID_REAUTHENTICATE_BLUESKY) {
      EXPECT_TRUE(logged("box FerrowSocial: The current account is not a Bluesky account."));
    } else if (info.id == C::ID_REAUTHENTICATE_MASTODON) {
      // The stored registration is reused: only the server's PKCE support is asked first.
      EXPECT_TRUE(logged("status Signing in to host0.example."));
    } else if (info.id == C::ID_EXIT) {
      // Exit only asks the window to close, as the log shows, so the loop can go on using the same
      // frame.
      EXPECT_EQ(log_, Log{"close"});
    } else if (info.id == C::ID_COMMANDS) {
      EXPECT_EQ(log_, Log{"palette 62"});
    } else if (info.id == C::ID_REFRESH) {
      // Either wording is right: it depends on whether a cached copy of the timeline is there by
      // now.
      EXPECT_TRUE(logged("status Favourites loaded from cache. Refreshing.") ||
                  logged("status Loading Favourites."));
    } else if (info.id == C::ID_FIND) {
      EXPECT_EQ(log_, (Log{"ask Find: Find text", "speak Found apple"}));
      EXPECT_EQ(view_.post_row, 2u);
    } else if (info.id == C::ID_FIND_NEXT || info.id == C::ID_FIND_PREVIOUS) {
      // No question is logged here, so the text must come from the earlier Find.
      EXPECT_EQ(log_, Log{"speak Found apple"});
      // From row 1, the next match is row 2 and the previous one is row 0.
      EXPECT_EQ(view_.post_row, info.id == C::ID_FIND_NEXT ? 2u : 0u);
    } else if (info.id == C::ID_COPY_POST) {
      EXPECT_TRUE(logged("status Post copied."));
      // "banana" is the selected row, which shows that the copy took the selection and not the
      // first post.
      EXPECT_NE(view_.clipboard.find("banana"), std::string::npos);
    } else if (info.id == C::ID_SPEAK_REFERENCE_POST) {
      EXPECT_TRUE(logged("status This post is not a reply."));
    } else if (info.id == C::ID_WHERE_AM_I) {
      ASSERT_FALSE(log_.empty());
      // The spoken position counts from one, so row 1 is "post 2 of 3".
      EXPECT_NE(log_.back().find("timeline, post 2 of 3"), std::string::npos) << log_.back();
    } else if (info.id == C::ID_NEW_POST || info.id == C::ID_REPLY || info.id == C::ID_REPLY_ALL ||
               info.id == C::ID_QUOTE) {
      // The dialog opens once the server's limits, read on a worker, are in; the next
      // command waits for that, else it would hear that the window is still opening.
      EXPECT_EQ(log_, Log{});
      settle();
    } else if (info.id == C::ID_DIRECT_MESSAGE) {
      EXPECT_EQ(log_, Log{});  // the scripted prompts cancel the dialog
      settle();
    } else if (info.id == C::ID_FILTERS_MANAGER) {
      // The made-up server is out of reach; the window then opens with the local filters.
      ASSERT_FALSE(log_.empty());
      // Only the start is compared, because what follows depends on how the connection failed.
      EXPECT_EQ(log_.front().rfind("box FerrowSocial: Could not load server filters. ", 0), 0u)
          << log_.front();
    } else if (info.id == C::ID_NICKNAMES_MANAGER) {
      EXPECT_EQ(log_, Log{});  // closed without changes
    } else if (info.id == C::ID_EDIT_POST) {
      EXPECT_TRUE(logged("box FerrowSocial: You can only edit posts you have sent."));
    } else if (info.id == C::ID_OPEN_LINKS) {
      EXPECT_TRUE(logged("box FerrowSocial: No external links found in this post."));
    } else if (info.id == C::ID_PLAY_MEDIA) {
      EXPECT_TRUE(
          logged("box FerrowSocial: No playable audio or stream links found in this post."));
    } else if (info.id == C::ID_DESCRIBE_IMAGE) {
      EXPECT_TRUE(logged("box FerrowSocial: No image attachments found in this post."));
    } else if (info.id == C::ID_OPEN_POST_WEB) {
      EXPECT_EQ(log_, (Log{"status This post has no web address.",
                           "speak This post has no web address."}));
    } else if (info.id == C::ID_EXPORT_TIMELINE) {
      EXPECT_TRUE(logged("box FerrowSocial: There are no items to export."));
    } else if (info.id == C::ID_EXPORT_ALL_TIMELINES) {
      ASSERT_FALSE(log_.empty());
      EXPECT_EQ(log_.front().rfind("box FerrowSocial: Could not export all timelines. ", 0), 0u);
    } else if (info.id == C::ID_DELETE_POST || info.id == C::ID_PIN_POST ||
               info.id == C::ID_UNPIN_POST) {
      // Zoe's post is not the user's own.
      EXPECT_EQ(log_.size(), 4u);
      EXPECT_NE(log_.front().find("posts you have sent."), std::string::npos) << log_.front();
    } else if (info.id == C::ID_VOTE_POLL) {
      EXPECT_TRUE(logged("box FerrowSocial: This post does not contain a poll."));
    } else if (info.id == C::ID_SPEAK_RELATIONSHIP) {
      EXPECT_EQ(log_, Log{"status Checking relationship."});
    } else if (info.id == C::ID_OPTIONS) {
      // The dialog answered as cancelled: nothing changes and nothing is said.
      EXPECT_EQ(log_, Log{});
    } else if (info.id == C::ID_START_STREAMING) {
      EXPECT_EQ(log_, (Log{"status Streaming 1 account.", "speak Streaming 1 account."}));
    } else if (info.id == C::ID_STOP_STREAMING) {
      // The status line ends in a full stop and the spoken text does not, so the two are compared
      // separately.
      EXPECT_EQ(log_, (Log{"status Streaming stopped.", "speak Streaming stopped"}));
    } else if (info.id == C::ID_BOOST || info.id == C::ID_FAVOURITE ||
               info.id == C::ID_UNFAVOURITE || info.id == C::ID_BOOKMARK ||
               info.id == C::ID_UNBOOKMARK || info.id == C::ID_MUTE_CONVERSATION ||
               info.id == C::ID_REPORT_POST || info.id == C::ID_REPORT_USER ||
               info.id == C::ID_MUTE_USER || info.id == C::ID_UNMUTE_USER ||
               info.id == C::ID_BLOCK_USER || info.id == C::ID_UNBLOCK_USER ||
               info.id == C::ID_FOLLOW_USER || info.id == C::ID_UNFOLLOW_USER ||
               info.id == C::ID_USER_TIMELINE || info.id == C::ID_SEARCH) {
      // Sent on a worker, or its dialog answered as cancelled.
      EXPECT_EQ(log_, Log{});
    } else if (auto said = timeline_texts.find(info.id); said != timeline_texts.end()) {
      EXPECT_TRUE(logged(said->second)) << said->second;
    } else if (info.id == C::ID_VIEW_PROFILE) {
      EXPECT_EQ(log_, Log{});  // the user choice is answered as cancelled
    } else if (info.id == C::ID_LISTS_MANAGER) {
      ASSERT_FALSE(log_.empty());
      EXPECT_EQ(log_.front().rfind("box FerrowSocial: Could not load lists. ", 0), 0u);
    } else {
      // Built from the command's label, so the user hears which command is meant, in the status
      // line and in speech alike.
      const std::string sentence = std::string(info.label) + " is not available yet.";
      EXPECT_EQ(log_, (Log{"status " + sentence, "speak " + sentence}));
    }
  }
}

// Local filters hide rows when a timeline is filled, and nicknames rename them.
TEST_F(MainFrameTest, LocalFiltersAndNicknamesShapeTheShownRows) {
  write_accounts(1);
  auto frame = make_frame();
  // Filters are set before the rows are shown because they act while a timeline is filled.
  // "BANANA" must hide "banana", so case is ignored. The switched-off filter would hide the other
  // post too if it were applied, leaving no row at all.
  frame->store().set_local_filters(
      Json::array({Json{{"name", "Fruit"}, {"contains_text", "BANANA"}},
                   Json{{"name", "Off"}, {"enabled", false}, {"contains_text", "apple"}}}));
  // The nickname is matched by account name, "zoe", and the row must then start with "Zed" in
  // place of the display name.
  frame->store().set_nicknames(Json::array({Json{{"original", "zoe"}, {"substitute", "Zed"}}}));
  frame->timelines().show_statuses(frame->store().current_area(),
                                   std::vector<Json>{post("1", "apple"), post("2", "banana")}, true,
                                   false);
  // The next line reads the first row, so the test must stop here if the filters left none.
  ASSERT_EQ(view_.posts.size(), 1u);
  EXPECT_EQ(view_.posts[0].rfind("Zed, apple", 0), 0u) << view_.posts[0];
}

// Deleting a list closes its open timeline as Close Timeline does: the selection goes back to
// where the list was opened from, and the stored timelines forget it.
TEST_F(MainFrameTest, DeletingAListClosesItsOpenTimeline) {
  write_accounts(1);
  auto frame = make_frame();
  // Opening a timeline this way appends it and selects it, which the two checks below make sure of
  // before it is closed.
  frame->dynamic_timelines().show_dynamic_timeline("List: Books", {},
                                                   Json{{"kind", "list"}, {"value", "7"}});
  ASSERT_EQ(view_.timelines.back(), "List: Books");
  ASSERT_EQ(view_.timeline_row, view_.timelines.size() - 1);
  // Called through the ListsHost base, the interface by which the frame is asked to close a list's
  // timeline.
  static_cast<ListsHost&>(*frame).close_list_timeline("List: Books");
  EXPECT_EQ(std::count(view_.timelines.begin(), view_.timelines.end(), "List: Books"), 0);
  EXPECT_EQ(view_.timeline_row, 0u);
  EXPECT_EQ(frame->store().current_area(), "Home");
  // A null member means the stored entry is gone, so the deleted list has nothing left to be
  // reopened from.
  EXPECT_TRUE(member(frame->dynamic_timelines().dynamic_timelines(), "List: Books").is_null());
}

// Live updates reach the window through the one-second timer.
TEST_F(MainFrameTest, LiveEventsArriveThroughTheTimer) {
  write_accounts(1);
  auto frame = make_frame();
  frame->run_command(CommandId::ID_START_STREAMING);
  ASSERT_EQ(frame->live_updates().stream_threads().size(), 1u);
  // The event carries the key of the account it belongs to, as one from a stream worker would.
  const std::string key = frame->store().active_account_key();
  // Pushed straight into the queue in place of a stream worker; from here on only the timer can
  // move it.
  frame->live_updates().stream_events().push(stream_event("update", key, post("9", "live words")));
  log_.clear();
  // No loop time has passed so far, so the first tick falls exactly at the interval. One
  // millisecond earlier the event must still be waiting, and the next millisecond takes it out.
  loop_.advance(std::chrono::milliseconds(LIVE_UPDATE_INTERVAL_MS - 1));
  EXPECT_EQ(frame->live_updates().stream_events().size(), 1u);
  loop_.advance(std::chrono::milliseconds(1));
  EXPECT_NE(std::find(log_.begin(), log_.end(), "status 1 new social update."), log_.end());
  // The cache must hold something before its front is read. New posts go to the front, so post 9
  // is expected there.
  ASSERT_FALSE(frame->timelines().timeline_cache()["Home"].empty());
  EXPECT_EQ(text_field(*frame->timelines().timeline_cache()["Home"].front(), "id"), "9");
}

// The image of a boosted post is described from the boost's row, with the key file under the
// companion data root and the service address from the settings.
TEST_F(MainFrameTest, DescribeImageOfABoostUsesTheDataRootKeyAndTheConfiguredService) {
  write_accounts(1);
  auto frame = make_frame();
  testing::TestServer server;
  server.on("POST", "/v1/responses",
            testing::ScriptedResponse{200, R"({"output_text": "A hat."})"});
  // Points the service at the local test server, so the request can be inspected and nothing
  // leaves the machine.
  frame->store().settings()["openai_api_url"] = server.url();
  std::filesystem::create_directories(root_ / "chat");
  std::ofstream(root_ / "chat" / "Access.ini") << "[APIKey]\nAPIKey = sk-root\n";
  // The boost itself has no text and no attachments. The image exists only in the inner post, so
  // it is found only if the command looks through the boost.
  Json boost = post("2", "");
  boost["reblog"] = post("1", "inner");
  boost["reblog"]["media_attachments"] =
      Json::array({Json{{"type", "image"}, {"url", "https://files.example/hat.png"}}});
  frame->timelines().show_statuses(frame->store().current_area(), {boost}, true, false);
  view_.post_row = 0;
  testing::WorkerQueue describe;
  log_.clear();
  frame->run_command(CommandId::ID_DESCRIBE_IMAGE);
  EXPECT_EQ(log_, (Log{"status Describing image.", "speak Describing image"}));
  // Asking for the description only queues the work. The queue is run first to make the request,
  // then the loop, to bring the result back to the window; the other way round the loop would have
  // nothing to deliver.
  describe.run_all();
  loop_.run_pending();
  // The header must hold the text from the key file written above.
  EXPECT_EQ(server.last().header("Authorization"), "Bearer sk-root");
  EXPECT_EQ(log_.back(), "speak Image description ready");
}

TEST_F(MainFrameTest, PaletteCommandIsPostedAfterThePaletteCloses) {
  auto frame = make_frame();
  log_.clear();
  // The chosen command must be posted rather than run on the spot: the log shows "posted" and none
  // of the streaming messages.
  prompts_.palette_choice = CommandId::ID_START_STREAMING;
  frame->run_command(CommandId::ID_COMMANDS);
  // With no choice, as when the palette is cancelled, the palette opens again and nothing is
  // posted.
  prompts_.palette_choice.reset();
  frame->run_command(CommandId::ID_COMMANDS);
  EXPECT_EQ(log_, (Log{"palette 62", "posted ID_START_STREAMING", "palette 62"}));
}

// A failure in the core under an event of the window is reported, never left to the toolkit.
TEST_F(MainFrameTest, EntriesFromTheWindowReportFailures) {
  write_accounts(1);
  auto frame = make_frame();
  frame->timelines().show_statuses("Home", {post("1", "one"), post("2", "two")}, true, false);
  // Set only after the rows are in place, because from here on the view fails whenever it is used.
  view_.broken = true;
  // One entry for each way in from the window: selection, key, timeline list and command. All must
  // turn the same failure into the same report.
  const std::vector<std::pair<const char*, std::function<void()>>> entries = {
      {"row selected", [&] { frame->on_post_selected(-1); }},
      {"key", [&] { frame->on_post_key(PostKey::Down, false); }},
      {"timeline chosen", [&] { frame->on_area_changed(); }},
      {"command", [&] { frame->run_command(CommandId::ID_COPY_POST); }},
  };
  for (const auto& [what, entry] : entries) {
    SCOPED_TRACE(what);
    log_.clear();
    EXPECT_NO_THROW(entry());
    EXPECT_EQ(log_,
              (Log{"box FerrowSocial: list gone", "status Error.", "sound error", "speak Error"}));
  }
}

TEST_F(MainFrameTest, ShowErrorReportsAfterTheBox) {
  auto frame = make_frame();
  log_.clear();
  // The box comes first, and the status, sound and speech follow it, so the order of the log
  // matters as much as its lines.
  frame->show_error("Could not load lists. boom");
  EXPECT_EQ(log_, (Log{"box FerrowSocial: Could not load lists. boom", "status Error.",
                       "sound error", "speak Error"}));
}

TEST_F(MainFrameTest, ConfirmationsOffAnswerYesWithoutAsking) {
  auto frame = make_frame();
  log_.clear();
  // The fixture answers no, so the yes further down can come only from the setting.
  EXPECT_FALSE(frame->confirm("Close?", "Close Timeline"));
  EXPECT_EQ(log_, Log{"ask Close Timeline: Close?"});
  frame->store().settings()["provide_confirmations"] = false;
  log_.clear();
  EXPECT_TRUE(frame->confirm("Close?", "Close Timeline"));
  // An empty log shows that the question was not asked at all, not merely answered differently.
  EXPECT_EQ(log_, Log{});
}

TEST_F(MainFrameTest, ClosingRunsItsStepsInOrder) {
  write_accounts(1);
  auto frame = make_frame();
  // The ready sound is due at 1200 ms. Passing it first keeps start-up lines out of the log.
  loop_.advance(std::chrono::milliseconds(1500));  // past the start-up timers
  // Leaves a delayed save waiting, so that the test can see closing deal with it.
  frame->store().save_position_soon();
  // Changed in memory only; finding it in the file afterwards proves that closing writes the
  // settings.
  frame->store().settings()["marker"] = "kept";
  log_.clear();
  frame->run_command(CommandId::ID_EXIT);
  EXPECT_EQ(log_, Log{"close"});  // Exit takes the close button's path
  frame->on_close();
  // Live updates stop first and the window is destroyed last, once nothing else is left to use it.
  EXPECT_EQ(log_, (Log{"close", "stop live updates", "unregister hotkeys", "remove tray icon",
                       "destroy"}));
  EXPECT_FALSE(frame->store().position_save_pending());
  EXPECT_EQ(loop_.pending_timers(), 0u);  // live-update timer stopped too
  const Json saved = load_json(settings_folder() / "settings.json", Json::object());
  EXPECT_EQ(text_field(saved, "marker"), "kept");
  // Were the steps to run again, the log would grow beyond the five lines above.
  frame->on_close();  // a second close event changes nothing
  EXPECT_EQ(log_.size(), 5u);
}

TEST_F(MainFrameTest, AFailingCloseStepIsReportedAndTheRestStillRun) {
  auto frame = make_frame();
  // Makes the first step of closing fail, so that every later step has to run after an error.
  frame->stop_fails = true;
  log_.clear();
  EXPECT_NO_THROW(frame->on_close());
  // The full error report appears between the failed step and the next, and the list still ends in
  // "destroy", so a failure cannot keep the window open. There is no "close" line because on_close
  // is called directly here, not through Exit.
  EXPECT_EQ(log_, (Log{"stop live updates", "box FerrowSocial: workers stuck", "status Error.",
                       "sound error", "speak Error", "unregister hotkeys", "remove tray icon",
                       "destroy"}));
}

}  // namespace
}  // namespace ferrow
