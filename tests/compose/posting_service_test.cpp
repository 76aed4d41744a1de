// Edit Post against the real Mastodon client: the text as the author wrote it comes from the
// server's source endpoint on a worker, and a server that lacks it or fails still lets the user
// edit the text read from the post.
#include <gtest/gtest.h>

#include "compose/posting.hpp"
#include "net/mastodon_client.hpp"
#include "support/manual_ui_loop.hpp"
#include "support/test_server.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {

using testing::ScriptedResponse;
using testing::TestServer;

struct ServerHost : PostingHost {
  explicit ServerHost(const TestServer& server) {
    account.instance = server.url() + "/";
    account.access_token = "secret-token";
    account.account_id = "42";
    mastodon = std::make_shared<MastodonClient>(account, MastodonClientOptions{});
  }
  std::shared_ptr<SocialClient> client() const override { return mastodon; }
  const Account* active_account() override { return &account; }
  void set_status_text(const std::string& text) override { log.push_back("status " + text); }
  void speak(const std::string& text) override { log.push_back("speak " + text); }
  void show_error(const std::string& text) override { log.push_back("error " + text); }
  void play_sound_event(const std::string&) override {}
  bool confirm(const std::string&, const std::string&) override { return true; }
  ComposeResult compose(const ComposeRequest& request) override {
    opened.push_back(request.initial.text);
    return ComposeResult{false, request.initial, {}};
  }
  std::optional<Json> selected_status(bool) override { return post; }
  std::string status_author_name(const Json&) override { return "Me"; }
  bool ctrl_enter_to_send() override { return false; }
  void remember_position() override {}
  void load_current_area() override {}

  Account account;
  std::shared_ptr<MastodonClient> mastodon;
  Json post = Json::parse(
      R"({"id":"e1","content":"<p>read &amp; shown</p>","account":{"id":"42","acct":"me"}})");
  std::vector<std::string> opened;  // the initial text of each dialog
  std::vector<std::string> log;
};

class PostingServiceTest : public ::testing::Test {
 protected:
  void settle() {
    while (workers_.run_one() || ui_.run_pending() > 0) {
    }
  }

  TestServer server_;
  testing::ManualUiLoop ui_;
  testing::WorkerQueue workers_;
  ServerHost host_{server_};
  Posting posting_{host_, ui_};
};

TEST_F(PostingServiceTest, EditOpensWithTheTextAsWrittenAndFallsBackToThePostsText) {
  struct Case {
    const char* name;
    ScriptedResponse source;
    std::string opened;
  };
  const std::vector<Case> cases = {
      {"as written",
       {200, R"({"id":"e1","text":"read & *written*\r\n@ann","spoiler_text":""})"},
       "read & *written*\n@ann"},
      {"no endpoint", {404, R"({"error":"Record not found"})"}, "read & shown"},
      {"not implemented", {501, R"({"error":"Not implemented"})"}, "read & shown"},
      {"server error", {500, "{}"}, "read & shown"},
      {"no text kept", {200, R"({"id":"e1","text":""})"}, "read & shown"},
      {"not a record", {200, R"(["text"])"}, "read & shown"},
  };
  // The answers queue: each case's one request gets the case's answer.
  for (const Case& row : cases) server_.on("GET", "/api/v1/statuses/e1/source", row.source);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    server_.clear_requests();
    host_.opened.clear();
    posting_.on_edit_post();
    // The window never waits for the server: the dialog opens after the worker has read it.
    EXPECT_TRUE(host_.opened.empty());
    EXPECT_EQ(server_.count("GET", "/api/v1/statuses/e1/source"), 0u);
    settle();
    EXPECT_EQ(server_.count("GET", "/api/v1/statuses/e1/source"), 1u);
    EXPECT_EQ(host_.opened, std::vector<std::string>{row.opened});
    EXPECT_EQ(host_.log, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace ferrow
