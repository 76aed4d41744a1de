/*
 * Drives BlueskyClient against a scripted loopback server and checks how its session lives: login,
 * the refresh and single retry after a token error, and one session shared by two clients. The
 * fixture's client starts with access-1 and refresh-1, so a timeline that accepts only access-2
 * forces the path of stale answer, refresh and second attempt. Renewed accounts arrive in saved_
 * through the save callback, which lets a test compare what was handed out for saving with what
 * the client holds. Other tests cover record writing, the chat proxy header and the choice of
 * client class.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/bluesky_client.hpp"
#include "net/bluesky_test_account.hpp"
#include "net/client_factory.hpp"
#include "support/test_server.hpp"

namespace ferrow {
namespace {

using testing::RecordedRequest;
using testing::ScriptedResponse;
using testing::TestServer;

constexpr const char* TIMELINE = "/xrpc/app.bsky.feed.getTimeline";
constexpr const char* REFRESH = "/xrpc/com.atproto.server.refreshSession";

ScriptedResponse json_answer(const Json& body, int status = 200) {
  return ScriptedResponse{status, body.dump()};
}

// The timeline answers only the renewed token; every other token gets `stale`.
TestServer::Handler timeline_for(const std::string& good_token, ScriptedResponse stale) {
  // Captures by value, because the server calls the handler after timeline_for has returned and
  // its parameters are gone.
  return [=](const RecordedRequest& request) {
    if (request.header("Authorization") == "Bearer " + good_token)
      return json_answer({{"feed", Json::array()}});
    return stale;
  };
}

// GoogleTest builds a new fixture for each test, so the server and saved_ start empty. Clients
// from make_client capture `this` and must not outlive the fixture; the tests keep them as locals.
class BlueskySessionTest : public ::testing::Test {
 protected:
  // An empty refresh_token gives an account that cannot renew its session.
  Account make_account(const std::string& refresh_token = "refresh-1") {
    return testing::bluesky_test_account(server_.url() + "/", refresh_token);
  }

  BlueskyClient make_client(const std::string& refresh_token = "refresh-1") {
    return BlueskyClient(make_account(refresh_token),
                         [this](const Account& renewed) { saved_.push_back(renewed); });
  }

  // The default answer renews both tokens and the handle; a test passes a shorter answer to see
  // which old values stay.
  void serve_refresh(const Json& answer = {{"accessJwt", "access-2"},
                                           {"refreshJwt", "refresh-2"},
                                           {"did", "did:plc:me"},
                                           {"handle", "me2.test"}}) {
    server_.on("POST", REFRESH, json_answer(answer));
  }

  TestServer server_;
  std::vector<Account> saved_;
};

TEST_F(BlueskySessionTest, LoginSendsTheTrimmedIdentifierAndBuildsTheAccount) {
  server_.on("POST", "/xrpc/com.atproto.server.createSession",
             json_answer({{"accessJwt", "a"}, {"refreshJwt", "r"}, {"did", "did:plc:x"}}));
  // The password is trimmed like the identifier: " pass-word " must go out as "pass-word".
  Account account = BlueskyClient::login("  me.test \n", " pass-word ", server_.url() + "/");
  RecordedRequest sent = server_.last();
  EXPECT_EQ(Json::parse(sent.body), Json({{"identifier", "me.test"}, {"password", "pass-word"}}));
  // There is no token before login, and header() gives an empty string for a header that was not
  // sent.
  EXPECT_EQ(sent.header("Authorization"), "");
  EXPECT_EQ(account.instance, server_.url());
  EXPECT_EQ(account.client_id, "me.test");  // no handle in the answer: the trimmed text
  EXPECT_EQ(account.display_name, "me.test");
  // The account has no field of its own for the refresh token: it travels in client_secret, the
  // access token in access_token.
  EXPECT_EQ(account.client_secret, "r");
  EXPECT_EQ(account.access_token, "a");
  EXPECT_EQ(account.account_id, "did:plc:x");
  EXPECT_EQ(account.platform, "bluesky");

  server_.on("POST", "/xrpc/com.atproto.server.createSession",
             json_answer({{"error", "AuthenticationRequired"}}, 401));
  EXPECT_THROW(BlueskyClient::login("me.test", "wrong", server_.url()), HttpError);
}

TEST_F(BlueskySessionTest, TokenErrorsRefreshOnceAndRetryOthersPassUp) {
  // The rows fix what counts as a token error. A 400 counts when its body names one of four errors
  // or is text that does not parse; an empty body, another error name or JSON that is no object
  // does not. A 401 counts if there is a refresh token to use, and a 500 does not count even when
  // it names ExpiredToken.
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool has_refresh_token;
    bool refreshes;
  } cases[] = {
      {"expired token", 400, R"({"error":"ExpiredToken","message":"Token has expired"})", true,
       true},
      {"invalid token", 400, R"({"error":"InvalidToken"})", true, true},
      {"auth missing", 400, R"({"error":"AuthMissing"})", true, true},
      {"authentication required", 400, R"({"error":"AuthenticationRequired"})", true, true},
      {"other 400 error", 400, R"({"error":"InvalidRequest"})", true, false},
      {"non-JSON 400 body", 400, "<html>Bad Request</html>", true, true},
      {"bad bytes in a 400 body", 400, "\xff\xfe{", true, true},
      {"empty 400 body", 400, "", true, false},
      {"JSON that is no object", 400, R"(["ExpiredToken"])", true, false},
      {"401", 401, R"({"error":"AuthMissing"})", true, true},
      {"401 without a refresh token", 401, R"({"error":"AuthMissing"})", false, false},
      {"500", 500, R"({"error":"ExpiredToken"})", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One server serves all rows, so requests and saved accounts of the row before must go, or the
    // counts below would add up.
    server_.clear_requests();
    saved_.clear();
    serve_refresh();
    server_.on("GET", TIMELINE, timeline_for("access-2", ScriptedResponse{c.status, c.body}));
    BlueskyClient client = make_client(c.has_refresh_token ? "refresh-1" : "");
    if (c.refreshes) {
      // An empty feed can only come from the second attempt, since the handler gives it to
      // access-2 alone.
      EXPECT_EQ(client.timeline("Home", 5), Json::array());
      ASSERT_EQ(server_.count("POST", REFRESH), 1u);
      // The refresh call is authorised by the refresh token, not by the access token that just
      // failed, and it has no body.
      EXPECT_EQ(server_.requests("POST", REFRESH)[0].header("Authorization"), "Bearer refresh-1");
      EXPECT_EQ(server_.requests("POST", REFRESH)[0].body, "");
      auto tries = server_.requests("GET", TIMELINE);
      ASSERT_EQ(tries.size(), 2u);
      EXPECT_EQ(tries[1].header("Authorization"), "Bearer access-2");
      // The retry must repeat the whole query, or the limit of 5 would be lost after a refresh.
      EXPECT_EQ(tries[1].query, tries[0].query);
      // The new refresh token has to be saved together with the access token, as the answer
      // replaces both.
      ASSERT_EQ(saved_.size(), 1u);
      EXPECT_EQ(saved_[0].access_token, "access-2");
      EXPECT_EQ(saved_[0].client_secret, "refresh-2");
      EXPECT_EQ(saved_[0].display_name, "me2.test");
    } else {
      try {
        client.timeline("Home", 5);
        // ADD_FAILURE lets the loop go on to the next row, where FAIL would return from the test.
        ADD_FAILURE() << "no error";
      } catch (const HttpError& error) {
        // An error that is no token error reaches the caller with the server's status and body
        // unchanged.
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.body(), c.body);
      }
      EXPECT_EQ(server_.count("POST", REFRESH), 0u);
      EXPECT_EQ(server_.count("GET", TIMELINE), 1u);
      EXPECT_TRUE(saved_.empty());
    }
  }
}

TEST_F(BlueskySessionTest, AFailedRefreshGivesTheExpiryMessageWithItsCause) {
  server_.on("GET", TIMELINE, json_answer({{"error", "ExpiredToken"}}, 400));
  server_.on("POST", REFRESH,
             json_answer({{"error", "ExpiredToken"}, {"message", "Token has been revoked"}}, 400));
  BlueskyClient client = make_client();
  try {
    client.timeline("Home", 5);
    FAIL() << "no error";
  } catch (const BlueskySessionExpiredError& error) {
    // The message is a fixed text that tells the user what to do; the server's own answer is found
    // only in the nested cause.
    EXPECT_STREQ(error.what(),
                 "Bluesky session has expired. Use Reauthenticate Bluesky Account from More "
                 "Actions.");
    try {
      // rethrow_if_nested returns quietly when there is no nested exception, so the line after it
      // reports a missing cause.
      std::rethrow_if_nested(error);
      ADD_FAILURE() << "no cause";
    } catch (const HttpError& cause) {
      EXPECT_EQ(cause.status(), 400);
    }
  }
  // With no new token there is nothing to retry with, so the timeline is asked once, the old token
  // stays and nothing is saved.
  EXPECT_EQ(server_.count("GET", TIMELINE), 1u);
  EXPECT_EQ(client.current_account().access_token, "access-1");
  EXPECT_TRUE(saved_.empty());
}

TEST_F(BlueskySessionTest, ASecondTokenErrorInTheRetryPassesUp) {
  serve_refresh();
  // This handler refuses every token, the renewed one too. One refresh and two attempts are the
  // limit; without it the client would loop for as long as the server refuses.
  server_.on("GET", TIMELINE, json_answer({{"error", "ExpiredToken"}}, 400));
  BlueskyClient client = make_client();
  EXPECT_THROW(client.timeline("Home", 5), HttpError);
  EXPECT_EQ(server_.count("POST", REFRESH), 1u);
  EXPECT_EQ(server_.count("GET", TIMELINE), 2u);
}

TEST_F(BlueskySessionTest, ARefreshAnswerKeepsWhatItLacks) {
  // Only the access token comes back. Fields the answer lacks must keep their old values, because
  // a blanked refresh token would end the session at the next expiry.
  serve_refresh({{"accessJwt", "access-2"}});
  BlueskyClient client = make_client();
  client.refresh_session();
  Account account = client.current_account();
  EXPECT_EQ(account.access_token, "access-2");
  EXPECT_EQ(account.client_secret, "refresh-1");
  EXPECT_EQ(account.display_name, "me.test");
  EXPECT_EQ(account.account_id, "did:plc:me");
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0], account);
}

TEST_F(BlueskySessionTest, TwoCallsThatExpireTogetherMakeOneRefresh) {
  ScriptedResponse slow_refresh = json_answer({{"accessJwt", "access-2"}, {"refreshJwt", "r2"}});
  // The delay holds the first refresh open long enough for the other call to receive its stale
  // answer and ask for a refresh as well.
  slow_refresh.delay = std::chrono::milliseconds(300);
  server_.on("POST", REFRESH, slow_refresh);
  std::atomic<int> stale_answers{0};
  server_.on("GET", TIMELINE, [&](const RecordedRequest& request) {
    if (request.header("Authorization") == "Bearer access-2")
      return json_answer({{"feed", Json::array()}});
    ++stale_answers;
    // Both first attempts are answered only once both have arrived.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits inside one request for the other, so the server has to answer requests in parallel.
    // The deadline keeps a call that never comes from hanging the test.
    while (stale_answers < 2 && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return json_answer({{"error", "ExpiredToken"}}, 400);
  });
  BlueskyClient first = make_client();
  // The polling worker's client shares the session.
  BlueskyClient second(first.session(),
                       [this](const Account& renewed) { saved_.push_back(renewed); });
  std::atomic<int> failures{0};
  // An exception that leaves a thread function ends the whole process, so failures are counted
  // here and checked after the joins.
  auto load = [&](BlueskyClient& client) {
    try {
      client.timeline("Home", 5);
    } catch (const std::exception&) {
      ++failures;
    }
  };
  std::thread a(load, std::ref(first));
  std::thread b(load, std::ref(second));
  a.join();
  b.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(server_.count("POST", REFRESH), 1u);
  // Two stale attempts and two retries; the call that did not refresh has to pick up the new token
  // from the shared session.
  EXPECT_EQ(server_.count("GET", TIMELINE), 4u);
  EXPECT_EQ(second.current_account().access_token, "access-2");
  // Only the client that did the refresh calls its save callback, so the account is not saved
  // twice.
  EXPECT_EQ(saved_.size(), 1u);
}

TEST_F(BlueskySessionTest, ChatCallsCarryTheProxyHeaderOnBothAttempts) {
  serve_refresh();
  server_.on("GET", "/xrpc/chat.bsky.convo.listConvos",
             timeline_for("access-2", json_answer({{"error", "ExpiredToken"}}, 400)));
  BlueskyClient client = make_client();
  client.chat_request("chat.bsky.convo.listConvos", "GET", {{"limit", "5"}});
  auto tries = server_.requests("GET", "/xrpc/chat.bsky.convo.listConvos");
  ASSERT_EQ(tries.size(), 2u);
  // The proxy header must be put on the retry too. No options were given, so the default chat
  // service is expected.
  for (const auto& attempt : tries)
    EXPECT_EQ(attempt.header("atproto-proxy"), "did:web:api.bsky.chat#bsky_chat");
  EXPECT_EQ(server_.count("POST", REFRESH), 1u);

  BlueskyClient other(make_account(), {}, {"", "did:web:chat.test#bsky_chat", ""});
  server_.on("GET", "/xrpc/chat.bsky.convo.listConvos", json_answer({{"convos", Json::array()}}));
  // The "Messages" timeline goes to the chat service, so it takes the proxy named in the second
  // option string.
  other.timeline("Messages", 7);
  EXPECT_EQ(server_.last().header("atproto-proxy"), "did:web:chat.test#bsky_chat");
  EXPECT_EQ(server_.last().query, "limit=7");
  server_.on("GET", TIMELINE, json_answer({{"feed", Json::array()}}));
  // The same client made chat calls before; an ordinary request must not inherit their header.
  client.request("app.bsky.feed.getTimeline");
  EXPECT_FALSE(server_.last().headers.count("atproto-proxy"));
}

TEST_F(BlueskySessionTest, RecordsAreWrittenToTheOwnRepository) {
  server_.on("POST", "/xrpc/com.atproto.repo.createRecord",
             json_answer({{"uri", "at://did:plc:me/app.bsky.feed.like/3k"}, {"cid", "c"}}));
  server_.on("POST", "/xrpc/com.atproto.repo.deleteRecord", json_answer(Json::object()));
  BlueskyClient client = make_client();
  // The caller gives only the collection and the record; the client fills in `repo` from its own
  // account_id.
  Json answer = client.create_record("app.bsky.feed.like", {{"subject", "x"}});
  EXPECT_EQ(answer["cid"], "c");
  EXPECT_EQ(Json::parse(server_.last().body), Json({{"repo", "did:plc:me"},
                                                    {"collection", "app.bsky.feed.like"},
                                                    {"record", {{"subject", "x"}}}}));
  EXPECT_EQ(server_.last().header("Authorization"), "Bearer access-1");

  server_.clear_requests();
  // An address that cannot be split into collection and key gives null, and no request goes out.
  EXPECT_TRUE(client.delete_record("").is_null());
  EXPECT_TRUE(client.delete_record("no-slash-here").is_null());
  EXPECT_TRUE(server_.requests().empty());
  // The last two parts of the address become collection "app.bsky.graph.follow" and rkey "3kabc".
  // The repository in it, did:plc:other, is not used: the request names the account's own.
  client.delete_record("at://did:plc:other/app.bsky.graph.follow/3kabc");
  EXPECT_EQ(
      Json::parse(server_.last().body),
      Json({{"repo", "did:plc:me"}, {"collection", "app.bsky.graph.follow"}, {"rkey", "3kabc"}}));
}

TEST_F(BlueskySessionTest, CreateClientPicksTheClassByPlatform) {
  Account bluesky = make_account();
  auto client = create_client(bluesky, [](const Account&) {});
  EXPECT_NE(dynamic_cast<BlueskyClient*>(client.get()), nullptr);
  Account mastodon = bluesky;
  mastodon.platform = "mastodon";
  // The temporary client lives until the end of the full expression, so the raw pointer is still
  // valid when it is compared.
  EXPECT_NE(dynamic_cast<MastodonClient*>(create_client(mastodon).get()), nullptr);
  // An account without a service address speaks to the default service.
  Account bare;
  bare.platform = "bluesky";
  EXPECT_EQ(BlueskyClient(bare).base_url(), "https://bsky.social");
  // The first option string takes the place of the default service, and its trailing slash is
  // dropped.
  EXPECT_EQ(BlueskyClient(bare, {}, {"https://pds.test/", "", ""}).base_url(), "https://pds.test");
}

}  // namespace
}  // namespace ferrow
