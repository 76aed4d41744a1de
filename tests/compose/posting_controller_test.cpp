/*
 * Runs the compose commands from key press to server call without a window or a network. A command
 * reads the server's limits on a worker, the GUI queue then opens the dialog, the scripted answer
 * plays the user, and the send goes back to a worker whose result returns through the GUI queue.
 * step() stops between these stages and settle() runs them to the end, so a test can look at the
 * state while a send is still waiting. DraftTest adds a folder for unsent posts and a clock moved
 * by hand.
 */
#include "compose/posting.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <tuple>

#include "compose/fake_compose_host.hpp"
#include "compose/fake_posting_client.hpp"
#include "model/json_files.hpp"
#include "render/rows.hpp"
#include "support/manual_ui_loop.hpp"
#include "support/temp_dir.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {

using testing::FakePostingClient;
using Answer = std::function<ComposeResult(const ComposeRequest&)>;

// The dialog's OK: the checks run on the fields as a user left them.
ComposeResult accept(const ComposeRequest& request, ComposeFields fields) {
  // Read once, so that the date choices and the check work from the same moment; two readings
  // around midnight could disagree.
  const ClockNow now = system_clock_now();
  const std::vector<ScheduleDate> dates = schedule_date_choices(now.local, DateStyle{});
  Checked<ComposeValues> checked =
      check_compose(fields, request.shape, request.poll_limits, dates, now);
  // A scripted dialog is meant to hold valid fields, so a refusal fails the test and shows its
  // reason. The run goes on with empty values and a result that is not OK.
  EXPECT_TRUE(checked.ok()) << checked.error;
  return {checked.ok(), std::move(fields), checked.value.value_or(ComposeValues{})};
}

// Starts from the fields the dialog was opened with, not from blank ones. An edit that does
// nothing therefore sends again exactly what a reopened dialog restored.
Answer ok_with(std::function<void(ComposeFields&)> edit) {
  return [edit](const ComposeRequest& request) {
    ComposeFields fields = request.initial;
    edit(fields);
    return accept(request, std::move(fields));
  };
}
Answer ok_text(std::string text, bool thread = false) {
  return ok_with([=](ComposeFields& f) {
    f.text += text;
    f.thread_mode = thread;
  });
}
// Hands the opening fields back unchanged, as if the user had typed nothing before cancelling.
Answer cancel() {
  return [](const ComposeRequest& request) { return ComposeResult{false, request.initial, {}}; };
}

struct FakeHost : testing::LoggingHost<FakePostingClient, PostingHost> {
  bool confirm(const std::string& message, const std::string& title) override {
    log.push_back("ask " + title + ": " + message);
    return confirm_answer;
  }
  ComposeResult compose(const ComposeRequest& request) override {
    // Noted before the answer is looked up, so the count in the failure text is the number of the
    // dialog that had none.
    requests.push_back(request);
    if (answers.empty()) {
      ADD_FAILURE() << "no answer scripted for dialog " << requests.size();
      return {};
    }
    // Taken out of the list before it is called. An answer may run the queues itself and so open
    // another dialog, which must find the next answer and not this one.
    Answer answer = std::move(answers.front());
    answers.erase(answers.begin());
    return answer(request);
  }
  std::optional<Json> selected_status(bool boost_context) override {
    // The namespace is needed because the member of the same name hides the free function. The
    // post is copied out, so the result does not depend on `rows` staying as it is.
    const Json* post = ferrow::selected_status(rows, std::nullopt, boost_context);
    return post ? std::optional<Json>(*post) : std::nullopt;
  }
  std::string status_author_name(const Json& status) override {
    return text_field(member(status, "account"), "display_name");
  }
  bool ctrl_enter_to_send() override { return false; }
  void remember_position() override { ++positions; }
  void load_current_area() override { log.push_back("reload"); }

  std::vector<Json> rows;
  std::vector<Answer> answers;
  std::vector<ComposeRequest> requests;
  bool confirm_answer = true;
  int positions = 0;
};

class PostingTest : public ::testing::Test {
 protected:
  // Runs workers and the GUI calls they post until nothing is left.
  void settle() {
    // Worker jobs go first and GUI calls only when no job is left. A GUI call may start a new job,
    // so the loop goes on until both come up empty in the same pass.
    while (workers.run_one() || ui.run_pending() > 0) {
    }
  }
  // Runs the oldest worker and the GUI calls it posted.
  void step() {
    workers.run_one();
    ui.run_pending();
  }
  std::vector<std::string> said() const {
    std::vector<std::string> out;
    // Keeps only the lines that begin with "speak " and drops those 6 characters, which leaves
    // sounds, status texts and errors out of the comparison.
    for (const std::string& line : host.log)
      if (line.rfind("speak ", 0) == 0) out.push_back(line.substr(6));
    return out;
  }

  // `ui` and `host` have to exist before `posting` is built from them. Members are destroyed in
  // reverse order, so `posting` also goes first.
  testing::ManualUiLoop ui;
  testing::WorkerQueue workers;
  FakeHost host;
  Posting posting{host, ui};
};

Json status_json(const char* text) { return Json::parse(text); }

TEST_F(PostingTest, NewPostSendsInTheBackgroundWithTheDialogsValues) {
  host.answers = {ok_with([](ComposeFields& f) {
    f.text = " hello ";
    f.visibility = "Unlisted";
    f.content_warning = true;
    f.warning_text = "cw";
  })};
  posting.on_new_post();
  EXPECT_TRUE(host.requests.empty());  // the server's limits are read on a worker first
  step();
  ASSERT_EQ(host.requests.size(), 1u);
  const ComposeRequest& request = host.requests[0];
  EXPECT_EQ(request.title, "New Post");
  EXPECT_EQ(request.label, "Post text");
  EXPECT_TRUE(request.shape.show_visibility);
  EXPECT_TRUE(host.fake->drafts.empty());  // nothing sent on the GUI thread
  // The second stage: step() covered the limits and the dialog, this covers the send and its
  // report.
  settle();
  ASSERT_EQ(host.fake->drafts.size(), 1u);
  const StatusDraft& draft = host.fake->drafts[0];
  // The outer spaces of " hello " are gone, and the label "Unlisted" has become the lower-case
  // value the server takes.
  EXPECT_EQ(draft.text, "hello");
  EXPECT_EQ(draft.visibility, "unlisted");
  EXPECT_EQ(draft.spoiler_text, "cw");
  EXPECT_EQ(host.log,
            (std::vector<std::string>{"status Post sent", "sound send_tweet", "speak Post sent"}));
}

TEST_F(PostingTest, WithoutClientNewPostSaysSo) {
  host.fake.reset();
  posting.on_new_post();
  // No queue is run here: the missing client is reported inside the command itself.
  EXPECT_EQ(host.log, (std::vector<std::string>{"error Add a Mastodon account before posting."}));
}

// A second compose command while the first still waits for the server's limits is answered,
// and only the first window opens.
TEST_F(PostingTest, ASecondPressWhileTheWindowIsOpeningIsAnswered) {
  host.answers = {cancel()};
  posting.on_new_post();
  posting.on_new_post();
  // Compared before a worker has run, so the answer to the second press must come at once.
  EXPECT_EQ(host.log, (std::vector<std::string>{"status " + std::string(COMPOSE_OPENING_MESSAGE),
                                                "speak " + std::string(COMPOSE_OPENING_MESSAGE)}));
  settle();
  EXPECT_EQ(host.requests.size(), 1u);
}

// Auto-complete searches on a worker: the answer (result records unwrapped, or the failure's
// text) comes on the GUI thread, and not at all once the posting is gone.
TEST_F(PostingTest, AccountSearchForAutoCompleteDoesNotWait) {
  struct Searching : testing::FakePostingClient {
    Json search_accounts(const std::string& query) override {
      if (query == "down") throw std::runtime_error("HTTP Error 503");
      // Two shapes of result: amy is wrapped in an "account" record and bob is the account itself.
      // Both have to come out as plain accounts.
      return Json::array({{{"account", {{"acct", "amy"}}}}, {{"acct", "bob"}}});
    }
  };
  host.fake = std::make_shared<Searching>();
  std::vector<AccountMatches> answers;
  const auto keep = [&](AccountMatches matches) { answers.push_back(std::move(matches)); };
  posting.search_accounts_for_compose("am", keep);
  posting.search_accounts_for_compose("down", keep);
  // Both searches are only queued so far; an answer here would mean that the call itself had
  // waited.
  EXPECT_TRUE(answers.empty()) << "the GUI thread waited for the server";
  settle();
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_EQ(answers[0].accounts.size(), 2u);
  EXPECT_EQ(text_field(answers[0].accounts[0], "acct"), "amy");
  EXPECT_EQ(text_field(answers[0].accounts[1], "acct"), "bob");
  EXPECT_EQ(answers[1].error, "HTTP Error 503");

  // The job is queued while this Posting exists and runs after it is destroyed. The count staying
  // at 2 shows that the callback was dropped.
  auto gone = std::make_unique<Posting>(host, ui);
  gone->search_accounts_for_compose("am", keep);
  gone.reset();
  settle();
  EXPECT_EQ(answers.size(), 2u);
}

TEST_F(PostingTest, ReplyToABoostAnswersTheBoostedPost) {
  host.rows = {status_json(R"({"id":"b1","account":{"acct":"booster"},
      "reblog":{"id":"o1","visibility":"unlisted","account":{"acct":"author@far.away"},
                "mentions":[{"acct":"other"}]}})")};
  host.answers = {ok_text("thanks")};
  posting.on_reply();
  step();
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].title, "Reply");
  EXPECT_EQ(host.requests[0].label, "Reply text");
  // Only the boosted post's author is named: a plain reply leaves out the booster and the
  // mentioned "other".
  EXPECT_EQ(host.requests[0].initial.text, "@author@far.away ");
  // The choice is hidden because the reply takes over the visibility of the post it answers,
  // "unlisted" here.
  EXPECT_FALSE(host.requests[0].shape.show_visibility);
  settle();
  ASSERT_EQ(host.fake->drafts.size(), 1u);
  // The reply hangs on the inner post, not on the boost "b1" around it.
  EXPECT_EQ(host.fake->drafts[0].in_reply_to_id, "o1");
  EXPECT_EQ(host.fake->drafts[0].visibility, "unlisted");
  EXPECT_EQ(host.fake->drafts[0].text, "@author@far.away thanks");
  EXPECT_EQ(said(), (std::vector<std::string>{"Reply sent"}));
}

TEST_F(PostingTest, ReplyAllLeavesOutTheUsersOwnNamesAndDirectRepliesStayDirect) {
  host.rows = {status_json(R"({"id":"s1","visibility":"Direct","account":{"acct":"me"},
      "mentions":[{"acct":"ME@home.social"},{"acct":"x@other.net"},{"acct":"me@elsewhere"},
                  {"username":"y"},{"acct":"x@other.net"}]})")};
  host.answers = {cancel()};
  posting.on_reply_all();
  settle();
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].initial.text, "@x@other.net @y ");
  // "Direct" with a capital still counts as a direct post.
  EXPECT_EQ(host.requests[0].title, "Direct Reply to @me");
  // Replying to one's own post gives no prefix at all, also when only the author would be named.
  EXPECT_EQ(reply_prefix(host.rows[0], false, "@me@home.social"), "");
}

TEST_F(PostingTest, ThreeThreadPartsThenCancelChainTheReplies) {
  host.rows = {status_json(R"({"id":"q1","account":{"display_name":"Quinn"}})")};
  // Three parts keep thread mode on, so a fourth dialog opens; cancelling that one ends the thread
  // without losing what was sent.
  host.answers = {ok_text("one", true), ok_text("two", true), ok_text("three", true), cancel()};
  posting.on_quote();
  step();  // the limits, quote support among them, are read once for the whole thread
  EXPECT_EQ(host.log.back(), "status Sending thread part.");
  EXPECT_TRUE(posting.busy());
  posting.on_new_post();  // a second send is refused while the part is on its way
  // Still the first dialog only: the refused command opened none.
  EXPECT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.log.back(), std::string("speak ") + POSTING_BUSY_MESSAGE);
  // Removes the busy message, which said() would otherwise list among the thread's own.
  host.log.clear();
  settle();
  ASSERT_EQ(host.fake->drafts.size(), 3u);
  // Only the first part carries the quote. The client numbers its posts p1, p2, p3, so the second
  // part answers p1 and the third p2.
  EXPECT_EQ(host.fake->drafts[0].quoted_status_id, "q1");
  EXPECT_EQ(host.fake->drafts[0].in_reply_to_id, "");
  EXPECT_EQ(host.fake->drafts[1].quoted_status_id, "");
  EXPECT_EQ(host.fake->drafts[1].in_reply_to_id, "p1");
  EXPECT_EQ(host.fake->drafts[2].in_reply_to_id, "p2");
  ASSERT_EQ(host.requests.size(), 4u);
  for (const ComposeRequest& request : host.requests) EXPECT_EQ(request.title, "Quote Quinn");
  EXPECT_EQ(host.requests[1].initial.text, "");
  // Cancelling after at least one sent part is reported as "Thread sent" and not passed over in
  // silence.
  EXPECT_EQ(said(), (std::vector<std::string>{"Thread part sent", "Thread part sent",
                                              "Thread part sent", "Thread sent"}));
  EXPECT_FALSE(posting.busy());
}

TEST_F(PostingTest, APartWithoutThreadModeEndsTheThreadWithTheCallersMessage) {
  host.rows = {status_json(R"({"id":"r0","visibility":"public","account":{"acct":"a"}})")};
  // The last answer leaves thread mode off, so it closes the thread and no further dialog opens.
  host.answers = {ok_text("one", true), ok_text("two", true), ok_text("last")};
  posting.on_reply();
  settle();
  ASSERT_EQ(host.fake->drafts.size(), 3u);
  // The first part answers r0, the post replied to; later parts answer the part before them, and
  // the visibility goes along to the last one.
  EXPECT_EQ(host.fake->drafts[0].in_reply_to_id, "r0");
  EXPECT_EQ(host.fake->drafts[2].in_reply_to_id, "p2");
  EXPECT_EQ(host.fake->drafts[2].visibility, "public");
  // The final part is announced with the reply's own message instead of "Thread part sent".
  EXPECT_EQ(said(),
            (std::vector<std::string>{"Thread part sent", "Thread part sent", "Reply sent"}));
}

TEST_F(PostingTest, AnEmptyDialogSendsNothing) {
  // Spaces alone count as empty, and so does a poll without text. Both dialogs close with OK and
  // pass the checks, yet nothing is sent or logged.
  host.answers = {ok_text("   "), ok_with([](ComposeFields& f) {
                    f.poll = true;
                    f.poll_options = {"a", "b"};
                  })};
  posting.on_new_post();
  settle();
  posting.on_new_post();
  settle();
  EXPECT_EQ(host.requests.size(), 2u);
  EXPECT_TRUE(host.fake->drafts.empty());
  EXPECT_TRUE(host.log.empty());
}

TEST_F(PostingTest, AFailedSendOpensTheSameDialogAgainWithEveryField) {
  ComposeFields written;
  host.answers = {ok_with([&](ComposeFields& f) {
                    f.text = "important words";
                    f.visibility = "Followers only";
                    f.content_warning = true;
                    f.warning_text = "cw";
                    f.poll = true;
                    f.poll_options = {"yes", "no"};
                    f.option_text = "maybe";
                    f.poll_duration = "3 days";
                    f.alt_text = "typed before the poll";
                    // Kept as the user left them, including fields that may not reach the server,
                    // such as the poll option still being typed. The comparison below then covers
                    // the whole dialog and not just the post.
                    written = f;
                  }),
                  ok_with([](ComposeFields&) {}), cancel()};
  // Two failures give two reopened dialogs: the second answer sends the restored fields unchanged,
  // the third cancels.
  host.fake->post_failures = {"server said no", "still no"};
  posting.on_new_post();
  settle();
  ASSERT_EQ(host.requests.size(), 3u);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_TRUE(host.requests[i].restore);
    EXPECT_EQ(host.requests[i].initial, written);
    EXPECT_EQ(host.requests[i].title, "New Post");
  }
  // Two attempts for three dialogs, because the last one was cancelled.
  EXPECT_EQ(host.fake->drafts.size(), 2u);
  EXPECT_EQ(host.fake->drafts[1].text, "important words");
  EXPECT_EQ(host.log, (std::vector<std::string>{"error server said no", "error still no"}));
}

TEST_F(PostingTest, AFailedSendComingBackWhileAnotherDialogIsOpenWaitsForIt) {
  host.fake->post_failures = {"late failure"};
  std::size_t dialogs_while_second_open = 0;
  host.answers = {ok_text("first"),
                  [&](const ComposeRequest& request) {
                    // The event loop runs under the modal dialog: the first send fails now.
                    settle();
                    // Read after the inner settle(), when the first send has already failed. A
                    // count of 2 means the dialog for that failure was held back while this one
                    // was open.
                    dialogs_while_second_open = host.requests.size();
                    return ComposeResult{false, request.initial, {}};
                  },
                  cancel()};
  posting.on_new_post();
  step();  // first dialog; its send waits on a worker
  {
    // The new command's job goes to this queue, so it can run while the first send still waits in
    // `workers`. With a single queue the older send would have come first.
    testing::WorkerQueue second;  // the second dialog's limits arrive first
    posting.on_new_post();
    second.run_one();
    ui.run_pending();
  }
  settle();
  EXPECT_EQ(dialogs_while_second_open, 2u);
  ASSERT_EQ(host.requests.size(), 3u);
  // The third dialog is the postponed one and brings back the first post's text.
  EXPECT_EQ(host.requests[2].initial.text, "first");
  EXPECT_TRUE(host.requests[2].restore);
}

TEST_F(PostingTest, AFailedThreadPartAndAFailedEditReopenToo) {
  // The first answer fails and comes back, the second sends it again, and the third cancels the
  // dialog for the next part.
  host.answers = {ok_text("part", true), ok_with([](ComposeFields&) {}), cancel()};
  host.fake->post_failures = {"down"};
  posting.on_new_post();
  settle();
  ASSERT_EQ(host.requests.size(), 3u);
  EXPECT_EQ(host.requests[1].initial.text, "part");
  EXPECT_TRUE(host.requests[1].initial.thread_mode);
  EXPECT_EQ(host.fake->drafts.size(), 2u);
  // Entry 0 is the status line about sending the part. A thread part's failure has "Could not send
  // post." in front of the server's reason, which a plain post's does not.
  EXPECT_EQ(host.log.at(1), "error Could not send post. down");

  host.log.clear();
  host.requests.clear();
  // The author id equals the active account's "42", which is what makes the post editable.
  host.rows = {status_json(R"({"id":"e1","content":"<p>old text</p>","account":{"id":"42"}})")};
  host.fake->edit_error = "gone";
  host.answers = {ok_text(" and more"), cancel()};
  posting.on_edit_post();
  settle();
  ASSERT_EQ(host.requests.size(), 2u);
  EXPECT_EQ(host.requests[0].title, "Edit Post");
  EXPECT_FALSE(host.requests[0].shape.allow_media);
  EXPECT_FALSE(host.requests[0].shape.allow_thread_mode);
  EXPECT_EQ(host.requests[1].initial.text, "old text and more");
  // One attempt only: the dialog that came back was cancelled, so the edit was not tried again.
  EXPECT_EQ(host.fake->edits, (std::vector<std::string>{"e1|old text and more"}));
}

TEST_F(PostingTest, EditIsForOwnPostsAndReloadsOnSuccess) {
  // Id "7" is not the account's "42". The refusal comes straight from the command, without a
  // dialog or a worker.
  host.rows = {status_json(R"({"id":"e1","content":"<p>x</p>","account":{"id":"7"}})")};
  posting.on_edit_post();
  EXPECT_EQ(host.log, (std::vector<std::string>{"error You can only edit posts you have sent."}));
  host.log.clear();
  // The same row now belongs to the user, so the command goes through and the view is reloaded
  // after the update.
  host.rows[0]["account"]["id"] = "42";
  host.answers = {ok_text("y")};
  posting.on_edit_post();
  settle();
  EXPECT_EQ(host.log,
            (std::vector<std::string>{"status Post updated", "speak Post updated", "reload"}));
}

TEST_F(PostingTest, EditOpensWithThePostsLinesAndBlueskySaysItCannotEdit) {
  host.rows = {
      status_json(R"({"id":"e1","content":"<p>a &lt; b</p><p>c<br>d</p>","account":{"id":"42"}})")};
  host.answers = {cancel()};
  posting.on_edit_post();
  settle();
  ASSERT_EQ(host.requests.size(), 1u);
  // The entity is decoded, the step from one paragraph to the next becomes an empty line, and the
  // br tag a single line break. Losing these would flatten the post as soon as an edit is saved.
  EXPECT_EQ(host.requests[0].initial.text, "a < b\n\nc\nd");

  host.requests.clear();
  // The row is the user's own, so the refusal comes from the platform and not from the check on
  // the author.
  host.account.platform = "bluesky";
  host.rows = {status_json(R"({"id":"at://x","content":"text","_plain_content":true,)"
                           R"("account":{"id":"42"}})")};
  posting.on_edit_post();
  settle();
  EXPECT_TRUE(host.requests.empty());
  EXPECT_TRUE(host.fake->edits.empty());
  EXPECT_EQ(host.log.back(), "error Editing posts is not available for Bluesky accounts yet.");
}

TEST_F(PostingTest, MediaUploadAsksForAlternativeTextThenUploadsOnAWorker) {
  testing::TempDir dir;
  const std::string image = (dir.path() / "cat.png").string();
  // The file has to exist, or the command stops at "could not be found". Its bytes are no real
  // image, so the question about alternative text goes by the name.
  std::ofstream(image) << "png";
  host.confirm_answer = false;
  host.answers = {ok_with([&](ComposeFields& f) {
                    f.text = "cat";
                    f.media_path = image;
                  }),
                  ok_with([](ComposeFields& f) { f.alt_text = "a cat"; }),
                  ok_with([](ComposeFields& f) { f.media_path = "/no/such/file.png"; }), cancel()};
  posting.on_new_post();
  // One step shows both dialogs: the No to the question opens the second in the same run of the
  // GUI queue, and its OK starts the upload.
  step();
  EXPECT_EQ(host.log.at(0),
            "ask Alternative Text: This image has no alternative text. Send it anyway?");
  EXPECT_EQ(host.requests.size(), 2u);  // No: nothing uploaded, the dialog is back
  EXPECT_TRUE(host.fake->uploads.empty());
  EXPECT_EQ(host.log.back(), "status Uploading media.");
  EXPECT_TRUE(posting.busy());
  settle();
  EXPECT_EQ(host.fake->uploads, (std::vector<std::string>{image + "|a cat"}));
  ASSERT_EQ(host.fake->drafts.size(), 1u);
  EXPECT_EQ(host.fake->drafts[0].media_ids, (std::vector<std::string>{"m1"}));
  // The upload reports first and then the post goes out, carrying the id the client gave for the
  // file.
  EXPECT_EQ(said(), (std::vector<std::string>{"Media uploaded", "Post sent"}));

  host.log.clear();
  host.answers = {ok_with([](ComposeFields& f) {
                    f.text = "x";
                    f.media_path = "/no/such/file.png";
                  }),
                  cancel()};
  posting.on_new_post();
  settle();
  // Only the error: a missing file is found before an upload is announced or tried.
  EXPECT_EQ(host.log, (std::vector<std::string>{"error Media file could not be found."}));
}

TEST_F(PostingTest, UploadFailuresAreReportedAndTheDialogComesBack) {
  testing::TempDir dir;
  const std::string clip = (dir.path() / "song.mp3").string();
  std::ofstream(clip) << "mp3";
  // Two ways to fail: the client throws "refused", or it answers normally with an empty id. The
  // second must not lead to a post without its file.
  for (const auto& [error, id, message] :
       {std::tuple{"refused", "m1", "error Could not upload media. refused"},
        std::tuple{"", "", "error The instance did not return a media identifier."}}) {
    host.log.clear();
    host.requests.clear();
    host.fake->upload_error = error;
    host.fake->media_id = id;
    // The text stays empty, yet the command goes ahead: a chosen file is enough for the dialog not
    // to count as empty.
    host.answers = {ok_with([&](ComposeFields& f) { f.media_path = clip; }), cancel()};
    posting.on_new_post();
    settle();
    EXPECT_EQ(host.log.back(), message);
    EXPECT_EQ(host.requests.size(), 2u);
    EXPECT_EQ(host.requests[1].initial.media_path, clip);
  }
  // Checked after both rounds: without a usable media id no post may go out.
  EXPECT_TRUE(host.fake->drafts.empty());
}

TEST_F(PostingTest, QuotesWithoutServerSupportAndMastodonsLimits) {
  host.rows = {
      status_json(R"({"id":"q1","url":"https://x.y/@a/1","account":{"display_name":"A"}})")};
  host.fake->quotes = false;
  host.answers = {ok_text("look")};
  posting.on_quote();
  settle();
  // Without quote support the post's address is written into the text, so the draft carries no
  // quoted id. The announcement is the same as for a real quote.
  EXPECT_EQ(host.requests[0].initial.text, "RE: https://x.y/@a/1 ");
  ASSERT_EQ(host.fake->drafts.size(), 1u);
  EXPECT_EQ(host.fake->drafts[0].quoted_status_id, "");
  EXPECT_EQ(said(), (std::vector<std::string>{"Quoted A"}));

  host.log.clear();
  // Support is read anew for each command, so the change takes effect with the next on_quote().
  host.fake->quotes = true;
  host.answers = {ok_with([](ComposeFields& f) {
                    f.text = "poll";
                    f.poll = true;
                    f.poll_options = {"a", "b"};
                  }),
                  cancel()};
  posting.on_quote();
  settle();
  // The poll is refused before anything is sent, since no status or sound line comes with the
  // error.
  EXPECT_EQ(host.log,
            (std::vector<std::string>{"error Mastodon quote posts cannot include a poll."}));
}

TEST_F(PostingTest, ScheduledPostsAreAnnouncedAsScheduled) {
  host.answers = {ok_with([](ComposeFields& f) {
    f.text = "later";
    f.schedule = true;
    const ClockNow now = system_clock_now();
    // The default date and time are taken from the clock, so the post passes the checks whenever
    // the test runs.
    set_default_schedule(f, now.local, schedule_date_choices(now.local, DateStyle{}));
  })};
  posting.on_new_post();
  settle();
  ASSERT_EQ(host.fake->drafts.size(), 1u);
  // The exact time depends on the clock; only its presence can be tested.
  EXPECT_FALSE(host.fake->drafts[0].scheduled_at.empty());
  EXPECT_EQ(host.log, (std::vector<std::string>{"status Post scheduled", "sound send_tweet",
                                                "speak Post scheduled"}));
}

class DraftTest : public PostingTest {
 protected:
  std::optional<Json> draft_on_disk() {
    // Reads the file itself, so the tests see what a restart of the program would find. A missing
    // file gives the null default, which is no object and so counts as no draft.
    const Json value = load_json(store.file(account_key(host.account)), Json());
    return value.is_object() ? std::optional<Json>(value) : std::nullopt;
  }
  // A dialog in which the user types `texts` one after another, each followed by its pause.
  Answer typing(std::vector<std::string> texts, std::vector<int> pauses_ms, bool ok,
                std::vector<bool>* saved_between = nullptr) {
    // The script's values are copied, but `saved_between` is a pointer, so the test's vector has
    // to live until the queues have run. `pauses_ms` needs an entry for each text.
    return [=, this](const ComposeRequest& request) {
      ComposeFields fields = request.initial;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        fields.text = texts[i];
        request.on_change(fields);
        // Moves the loop's own clock while the dialog is open, so a due save runs here without
        // real waiting.
        ui.advance(std::chrono::milliseconds(pauses_ms[i]));
        if (saved_between) saved_between->push_back(draft_on_disk().has_value());
      }
      if (ok) return accept(request, fields);
      return ComposeResult{false, fields, {}};
    };
  }

  // Declared first, so it is destroyed last, after the store and the Posting that use its folder.
  testing::TempDir dir;
  DraftStore store{dir.path() / "Drafts"};
  // The fixture's `posting` was given no draft folder; these tests have to go through `drafting`.
  Posting drafting{host, ui, dir.path() / "Drafts"};
};

TEST_F(DraftTest, SavedASecondAfterTheLastChangeKeptOnNoAndOfferedBack) {
  std::vector<bool> saved;
  host.confirm_answer = false;  // "Discard this draft?" No
  // 2199 ms pass in all, but never 1000 since the latest change, so the timer must not have saved
  // by the time the dialog closes.
  host.answers = {typing({"a", "ab", "abc"}, {600, 600, 999}, false, &saved)};
  drafting.on_new_post();
  settle();
  EXPECT_EQ(saved, (std::vector<bool>{false, false, false}));  // each change restarts the wait
  EXPECT_EQ(host.log, (std::vector<std::string>{"ask FerrowSocial: Discard this draft?"}));
  ASSERT_TRUE(draft_on_disk());  // No: written at once
  EXPECT_EQ(text_field(*draft_on_disk(), "text"), "abc");

  host.log.clear();
  host.confirm_answer = true;
  host.answers = {ok_text(" more")};
  drafting.on_new_post();
  // The question is asked before a worker has run, so a draft is offered ahead of reading the
  // limits.
  ASSERT_EQ(host.log.size(), 1u);
  // Only the beginning is compared, because the rest of the question names the time of saving.
  EXPECT_EQ(host.log[0].rfind("ask FerrowSocial: Restore the unsent post from ", 0), 0u);
  settle();
  ASSERT_EQ(host.requests.size(), 2u);
  EXPECT_TRUE(host.requests[1].restore);
  EXPECT_EQ(host.requests[1].initial.text, "abc");
  ASSERT_EQ(host.fake->drafts.size(), 1u);
  EXPECT_EQ(host.fake->drafts[0].text, "abc more");
  EXPECT_FALSE(draft_on_disk());  // sent: gone
}

TEST_F(DraftTest, WrittenOnceTheTypingPauses) {
  std::vector<bool> saved;
  // 999 ms after "a" is one too few; 1000 ms after "ab" is just enough.
  host.answers = {typing({"a", "ab"}, {999, 1000}, false, &saved)};
  drafting.on_new_post();
  settle();
  EXPECT_EQ(saved, (std::vector<bool>{false, true}));
}

TEST_F(DraftTest, ADraftStaysOnDiskUntilTheServerHasThePost) {
  host.fake->post_failures = {"offline"};
  // A pause of 10 ms is too short for the timer, so the draft found below was written when the
  // dialog closed with OK.
  host.answers = {typing({"words"}, {10}, true)};
  drafting.on_new_post();
  step();  // the dialog closed with OK; the send waits on its worker
  ASSERT_TRUE(draft_on_disk());
  EXPECT_EQ(text_field(*draft_on_disk(), "text"), "words");
  host.answers = {cancel()};  // the dialog shown again after the error; Cancel, then Yes
  settle();
  // The failed send kept the draft. It goes only now, because the reopened dialog was cancelled
  // and the question answered with Yes.
  EXPECT_FALSE(draft_on_disk());
  EXPECT_EQ(host.log.back(), "ask FerrowSocial: Discard this draft?");
}

TEST_F(DraftTest, CancellingAnUntouchedOrEmptyDialogRemovesWithoutAsking) {
  // A stored draft without content must not be offered, which the empty log shows.
  store.save(account_key(host.account), Draft{ComposeFields{}, "then"});  // holds nothing
  // "x" stays for 1500 ms and is saved, then the field is emptied. Cancelling has to remove that
  // file although there is nothing left to ask about.
  host.answers = {typing({"x", ""}, {1500, 0}, false)};
  drafting.on_new_post();
  settle();
  EXPECT_TRUE(host.log.empty());
  EXPECT_FALSE(draft_on_disk());
}

TEST(PostingSounds, TheMessageChoosesTheSound) {
  struct Case {
    const char *message, *event;
  } cases[] = {{"Quoted Ann", "sound send_repost"},
               {"Mention sent", "sound send_tweet"},
               {"Boosted Reply Guy", "sound send_reply"},
               {"Post updated", ""}};
  for (const Case& c : cases) {
    // A new host for each case, so entry 0 of the log belongs to this message.
    testing::ManualUiLoop ui;
    FakeHost host;
    Posting posting(host, ui);
    posting.play_success_sound(c.message);
    EXPECT_EQ(host.log.empty() ? "" : host.log[0], c.event) << c.message;
  }
}

TEST(UserChoices, AuthorBoosterQuoteMentionsAndHandlesInTheText) {
  const Json boost = Json::parse(R"({"account":{"acct":"a"},"reblog":{"account":{"acct":"b"},
      "mentions":[{"acct":"c"}]}})");
  // For a boost the inner author comes first and both people are labelled; mentions follow without
  // a label.
  EXPECT_EQ(user_choices_from_status(boost, "https://home.social"),
            (std::vector<std::string>{"Author: b", "Boosted by: a", "c"}));
  const Json post = Json::parse(R"({"account":{"acct":"b"},"_source_instance":"far.net",
      "quote":{"quoted_status":{"account":{"acct":"q@else.org"}}},
      "mentions":[{"username":"m"},{"acct":"b"}],
      "content":"<p>hi @d, mail e.f@g.example! (@h@i.co) x@y @b not@@z</p>"})");
  EXPECT_EQ(user_choices_from_status(post, "https://home.social"),
            (std::vector<std::string>{"b@far.net", "Quoted author: q@else.org", "m@far.net",
                                      "e.f@g.example", "d@far.net", "h@i.co", "z@far.net"}));
  // Seen from far.net itself the bare name is already complete.
  EXPECT_EQ(user_choices_from_status(post, "https://far.net")[0], "b");
}

TEST(UsernameFromEntry, BareHandles) {
  struct Case {
    // A label is cut off and outer spaces are trimmed, but only one leading @ goes, so "@@c"
    // leaves "@c". With a display name in front the handle after the @ is taken; words without one
    // stay as they are.
    const char *entry, *handle;
  } cases[] = {{"Author: @b@x.org", "b@x.org"},
               {" @@c ", "@c"},
               {"alice", "alice"},
               {"al.ice@x.social", "al.ice@x.social"},
               {"Ann Smith @ann", "ann"},
               {"Ann Smith @ann@x.io  ", "ann@x.io"},
               {"just words", "just words"},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(username_from_entry(c.entry), c.handle) << c.entry;
}

}  // namespace
}  // namespace ferrow
