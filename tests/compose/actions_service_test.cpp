// The 404 path against the real Mastodon client: the transport's error must reach the
// resolution as a 404, and the retry must go to the home server's copy.
#include "compose/actions.hpp"

#include <gtest/gtest.h>

#include "net/mastodon_client.hpp"
#include "support/test_server.hpp"

namespace ferrow {
namespace {

using testing::ScriptedResponse;
using testing::TestServer;

class ActionsServiceTest : public ::testing::Test {
 protected:
  // The instance gets a trailing slash on purpose: the expected paths below start with a single
  // slash, so the client must join the two without doubling it.
  static Account make_account(const TestServer& server) {
    Account account;
    account.instance = server.url() + "/";
    account.access_token = "secret-token";
    account.account_id = "42";
    return account;
  }
  // Must stay above client_: members are built in declaration order, and make_account asks this
  // server for its URL.
  TestServer server_;
  MastodonClient client_{make_account(server_), MastodonClientOptions{}};
  const Json remote_ = {{"id", "r1"}, {"uri", "https://far.example/users/x/statuses/1"}};
  const Actions::StatusCall favourite_ = [](SocialClient& c, const std::string& id) {
    return c.favourite(id);
  };
};

TEST_F(ActionsServiceTest, FavouriteOfARemotePostIsSentForTheHomeCopy) {
  server_.on("POST", "/api/v1/statuses/r1/favourite",
             ScriptedResponse{404, R"({"error":"Record not found"})"});
  // The search answers with the same uri as remote_ but the id 77, so the home copy is recognised
  // by uri and its id replaces r1.
  server_.on(
      "GET", "/api/v2/search",
      ScriptedResponse{
          200, R"({"statuses":[{"id":"77","uri":"https://far.example/users/x/statuses/1"}]})"});
  server_.on("POST", "/api/v1/statuses/77/favourite", ScriptedResponse{200, R"({"id":"77"})"});
  EXPECT_EQ(Actions::run_resolved_status_id_sync(client_, remote_, favourite_)["id"], "77");
  EXPECT_EQ(server_.count("POST", "/api/v1/statuses/77/favourite"), 1u);
}

TEST_F(ActionsServiceTest, OtherFailuresAreNotResolved) {
  // A 500 is not a 404, so the exception goes straight to the caller; the zero search count below
  // proves that no lookup was tried.
  server_.on("POST", "/api/v1/statuses/r1/favourite", ScriptedResponse{500, "{}"});
  EXPECT_THROW(Actions::run_resolved_status_id_sync(client_, remote_, favourite_), std::exception);
  EXPECT_EQ(server_.count("GET", "/api/v2/search"), 0u);
}

}  // namespace
}  // namespace ferrow
