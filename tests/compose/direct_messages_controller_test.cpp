/*
 * Drives the direct message command with scripted dialogs, a scripted client, and worker and GUI
 * queues that move only when told to. The command reads the character limit on a worker, opens the
 * dialog on the GUI thread, and hands the message to Posting, which sends it on a worker. A failed
 * send opens the dialog again, so the tests compare three records: the dialog requests, the drafts
 * the client received and the host's log. The last test checks the text helpers without queues.
 */
#include "compose/direct_messages.hpp"

#include <gtest/gtest.h>

#include "compose/fake_compose_host.hpp"
#include "compose/fake_posting_client.hpp"
#include "compose/posting.hpp"
#include "render/rows.hpp"
#include "support/manual_ui_loop.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {

using testing::FakePostingClient;

struct Host : testing::LoggingHost<FakePostingClient, PostingHost> {
  bool confirm(const std::string&, const std::string&) override { return true; }
  ComposeResult compose(const ComposeRequest&) override { return {}; }
  // The direct message command must ask with the boost in view. The row is handed back whole, so
  // picking the boosted author out of it is left to the code under test.
  std::optional<Json> selected_status(bool boost_context) override {
    EXPECT_TRUE(boost_context);
    return selected;
  }
  std::string status_author_name(const Json&) override { return {}; }
  bool ctrl_enter_to_send() override { return ctrl_enter; }
  void remember_position() override {}
  void load_current_area() override { log.push_back("reload"); }

  std::optional<Json> selected;
  bool ctrl_enter = false;
};

class DirectMessageTest : public ::testing::Test {
 protected:
  void settle() {
    // The GUI queue is only looked at when no worker job ran, so waiting jobs are drained first.
    // The loop ends after a pass in which neither side had anything to do.
    while (workers.run_one() || ui.run_pending() > 0) {
    }
  }
  // Each dialog answers with the next scripted result; the requests are kept.
  DirectMessages::Ask script(std::vector<DirectMessageResult> results) {
    answers = std::move(results);
    // The function keeps a pointer to the fixture and reads `answers` at call time, so a later
    // script() call replaces the answers for it too.
    return [this](const DirectMessageRequest& request) {
      requests.push_back(request);
      // Checked before front(), which must not be called on an empty vector; the test then fails
      // with the number of the dialog nobody expected.
      if (answers.empty()) {
        ADD_FAILURE() << "no answer for dialog " << requests.size();
        return DirectMessageResult{};
      }
      // Copied before the erase, which would leave a reference to the first element pointing at
      // something else.
      DirectMessageResult next = answers.front();
      answers.erase(answers.begin());
      return next;
    };
  }

  testing::ManualUiLoop ui;
  testing::WorkerQueue workers;
  Host host;
  // Built from `host` and `ui`, so it has to be declared after both.
  Posting posting{host, ui};
  std::vector<DirectMessageResult> answers;
  std::vector<DirectMessageRequest> requests;
};

const char* BOOST = R"({"id":"9","account":{"acct":"booster@else.where"},
  "reblog":{"id":"5","account":{"acct":"anna"},"content":"<p>hi</p>"}})";

TEST_F(DirectMessageTest, SendsADirectPostFromTheBoostedAuthorOnMastodon) {
  host.selected = Json::parse(BOOST);
  host.fake->limit = 480;
  host.ctrl_enter = true;
  const std::string message(480, 'x');  // exactly the limit: sent, the server decides
  DirectMessages dm(host, posting, script({{true, "anna", message}}));
  dm.on_direct_message();
  EXPECT_TRUE(requests.empty());  // the limit is read on a worker first
  workers.run_one();
  ui.run_pending();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].username, "anna");
  EXPECT_EQ(requests[0].character_limit, 480);
  EXPECT_TRUE(requests[0].ctrl_enter_to_send);
  EXPECT_TRUE(requests[0].autocomplete);
  EXPECT_TRUE(host.fake->drafts.empty());  // sent on a worker
  settle();
  ASSERT_EQ(host.fake->drafts.size(), 1u);
  // "@anna " adds 6 characters to the 480 typed, so 486 go out: the prefix is not counted against
  // the limit here and nothing is cut off.
  EXPECT_EQ(host.fake->drafts[0].text, "@anna " + message);
  EXPECT_EQ(host.fake->drafts[0].visibility, "direct");
  EXPECT_EQ(host.log, (std::vector<std::string>{"status Direct message sent", "sound send_message",
                                                "speak Direct message sent", "reload"}));
}

TEST_F(DirectMessageTest, AFailedBlueskySendReopensWithRecipientAndMessageKept) {
  host.fake->limit = 300;
  // One entry fails one attempt: the first send throws and the second goes through.
  host.fake->post_failures = {"Could not find that Bluesky user."};
  DirectMessages dm(host, posting,
                    script({{true, "nobody.bsky.social", "hello there"},
                            {true, "bob.bsky.social", "hello there"}}));
  dm.on_direct_message();
  workers.run_one();
  ui.run_pending();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].username, "");  // no selected post
  EXPECT_EQ(requests[0].character_limit, 300);
  settle();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].username, "nobody.bsky.social");
  EXPECT_EQ(requests[1].message, "hello there");
  EXPECT_EQ(requests[1].character_limit, 300);
  // The client notes a draft before it throws, so the failed attempt counts as well.
  ASSERT_EQ(host.fake->drafts.size(), 2u);
  EXPECT_EQ(host.fake->drafts[1].text, "@bob.bsky.social hello there");
  // rfind with position 0 tests for a prefix. The server's reason is looked for separately, which
  // leaves the words between the two open.
  EXPECT_EQ(host.log.front().rfind("error ", 0), 0u);
  EXPECT_NE(host.log.front().find("Could not find that Bluesky user."), std::string::npos);
  EXPECT_EQ(host.log.back(), "reload");
}

TEST_F(DirectMessageTest, CancelOrAnEmptyFieldSendsNothingAndSaysNothing) {
  // The fixture is shared by the three rounds, so requests and log add up: three dialogs opened,
  // and not one line was logged.
  for (const DirectMessageResult& result :
       {DirectMessageResult{false, "anna", "hi"}, DirectMessageResult{true, "anna", ""},
        DirectMessageResult{true, "", "hi"}}) {
    DirectMessages dm(host, posting, script({result}));
    dm.on_direct_message();
    settle();
  }
  EXPECT_EQ(requests.size(), 3u);
  EXPECT_TRUE(host.fake->drafts.empty());
  EXPECT_TRUE(host.log.empty());
}

TEST_F(DirectMessageTest, WithoutAnAccountNothingOpens) {
  host.fake.reset();
  // No answers are scripted, so a dialog that opened anyway would also fail inside script().
  DirectMessages dm(host, posting, script({}));
  dm.on_direct_message();
  EXPECT_TRUE(requests.empty());
}

TEST(DirectMessageText, TitleWhereAmIAndText) {
  EXPECT_EQ(direct_message_title("anna", 0, 500), "Direct Message to @anna - 0 of 500 characters");
  EXPECT_EQ(direct_message_title("", 3, 300),
            "Direct Message with no recipient - 3 of 300 characters");
  // In Username the answer gives only the recipient; the 2 and the 500 passed in do not appear.
  EXPECT_EQ(direct_message_where_am_i("Username", "anna", 2, 500),
            "Direct Message dialog, Username, destination to @anna");
  // Remaining is limit minus typed, 300 - 305 = -5, and is spoken as a negative number rather than
  // stopped at 0.
  EXPECT_EQ(
      direct_message_where_am_i("Message", "", 305, 300),
      "Direct Message dialog, Message, with no recipient, 305 characters typed, -5 remaining");
  EXPECT_EQ(direct_message_text("anna", "  hi  "), "@anna hi");
}

}  // namespace
}  // namespace ferrow
