/*
 * Runs MastodonClient against a scripted TestServer and checks both ends: the Json the client
 * returns and the requests the server recorded. A test registers answers by method and path, calls
 * the client, then reads the log; registering a path again changes what later calls get. Two
 * handler builders compute their pages from the limit and max_id they receive, so paging tests
 * follow the client's own requests. The fixture points the client at the server and replaces
 * sleeping with a list of recorded waits, so polling takes no real time.
 */
#include "net/mastodon_client.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

namespace ferrow {
namespace {

using testing::fixture_text;
using testing::RecordedRequest;
using testing::ScriptedResponse;
using testing::TempDir;
using testing::TestServer;

// Lets a test write the answer as Json. Failures pass their own status next to an error object.
ScriptedResponse json_answer(const Json& body, int status = 200) {
  return ScriptedResponse{status, body.dump()};
}

ScriptedResponse fixture_answer(const std::string& name) {
  return ScriptedResponse{200, fixture_text("mastodon/" + name)};
}

// Newest-first posts with ids total..1, served by limit and max_id like a Mastodon timeline.
TestServer::Handler timeline_of(int total, int short_page_at = -1) {
  // Captures by value, because the handler runs long after timeline_of has returned and its
  // parameters are gone.
  return [=](const RecordedRequest& request) {
    int limit = std::stoi(request.param("limit"));
    // Without max_id the newest page is wanted, so one past the highest id stands in. With 500
    // posts, the first page starts at 500, and max_id=461 starts the second at 460.
    int below = request.param("max_id").empty() ? total + 1 : std::stoi(request.param("max_id"));
    // Derives the zero-based page from the ids already passed: with 500 posts and max_id=461, (501
    // - 461) / 40 = 1. This holds as long as the earlier pages were full pages of 40.
    int page = static_cast<int>(request.param("max_id").empty() ? 0 : (total + 1 - below) / 40);
    // Leaves one post out although older ones exist, which makes the page shorter than asked. The
    // default of -1 matches no page.
    if (page == short_page_at) limit -= 1;
    Json posts = Json::array();
    for (int id = below - 1; id >= 1 && static_cast<int>(posts.size()) < limit; --id)
      posts.push_back({{"id", std::to_string(id)}, {"content", "<p>post</p>"}});
    return ScriptedResponse{200, posts.dump()};
  };
}

// The order of the members matters: they are built as declared, and the client's constructor
// arguments read server_.url() and capture this for sleeps_. Moving client_ above server_ would
// read a server that does not exist yet.
class MastodonClientTest : public ::testing::Test {
 protected:
  MastodonClientTest() : client_(make_account(), options()) {}

  Account make_account() {
    Account account;
    // The extra slash must not show up in requests: the tests compare paths and targets exactly,
    // and a doubled slash would miss the scripted answers.
    account.instance = server_.url() + "/";
    account.access_token = "secret-token";
    // A known id lets the Sent area go straight to /accounts/42/statuses. The test that clears it
    // covers the lookup.
    account.account_id = "42";
    return account;
  }

  MastodonClientOptions options() {
    MastodonClientOptions options;
    // Notes the requested wait in milliseconds and returns at once, so tests can check how often
    // and how long the client would have paused.
    options.sleeper = [this](std::chrono::milliseconds wait) { sleeps_.push_back(wait.count()); };
    return options;
  }

  // Lists the limit of the GET requests to a path in the order they arrived, which shows both how
  // many pages were read and how the last one was trimmed.
  std::vector<std::string> limits_asked(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& request : server_.requests("GET", path)) out.push_back(request.param("limit"));
    return out;
  }

  TestServer server_;
  std::vector<long> sleeps_;
  MastodonClient client_;
};

TEST_F(MastodonClientTest, PagedReadsStopWhereTheyShould) {
  // Pages hold at most 40 posts and the last request asks for the remainder, so 100 posts take 40
  // + 40 + 20. short_page_at counts from zero: with 1, the second page brings 39, and the walk
  // stops at 40 + 39 = 79 without a third request.
  struct Case {
    int total;
    int limit;
    int short_page_at;
    std::size_t expected;
    std::vector<std::string> limits;
  } cases[] = {
      {500, 100, -1, 100, {"40", "40", "20"}},
      {500, 100, 1, 79, {"40", "40"}},        // the second page holds 39
      {80, 100, -1, 80, {"40", "40", "20"}},  // exact last page, then an empty answer
      {500, 1, -1, 1, {"1"}},
      {500, 0, -1, 100, {"40", "40", "20"}},  // zero means the default
  };
  for (const auto& c : cases) {
    // The log would otherwise carry over from the row before, and the index checks below would
    // read old requests.
    server_.clear_requests();
    server_.on("GET", "/api/v1/timelines/home", timeline_of(c.total, c.short_page_at));
    Json posts = client_.timeline("Home", c.limit);
    EXPECT_EQ(posts.size(), c.expected) << c.total << "/" << c.limit;
    EXPECT_EQ(limits_asked("/api/v1/timelines/home"), c.limits) << c.total << "/" << c.limit;
    auto requests = server_.requests();
    if (requests.size() > 1) {
      // The next page continues below the last id received. Of 500 posts the first page ends at
      // 461, which is 500 - 39.
      EXPECT_EQ(requests[1].param("max_id"), std::to_string(c.total - 39));
    }
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(id_field(posts.front(), "id"), std::to_string(c.total));
  }
}

TEST_F(MastodonClientTest, PagesDropNonObjectsAndStopWithoutIds) {
  // Two of the four entries are objects, so the number and the string go. The object without an id
  // is kept, but as the last entry it offers no max_id to continue from.
  server_.on("GET", "/api/v1/bookmarks",
             json_answer(Json::parse(R"([{"id":"9"}, 5, "x", {"content":"no id"}])")));
  Json posts = client_.paged_get("/api/v1/bookmarks", {{"tag", "a"}}, 100);
  EXPECT_EQ(posts.size(), 2u);
  EXPECT_EQ(server_.count("GET", "/api/v1/bookmarks"), 1u);
  // The caller's own parameters come first and the limit follows; the exact comparison fixes that
  // order.
  EXPECT_EQ(server_.last().query, "tag=a&limit=40");
  // An object where a list belongs reads as an empty list, not as a failure.
  server_.on("GET", "/api/v1/favourites", ScriptedResponse{200, R"({"error":"odd"})"});
  EXPECT_EQ(client_.timeline("Favourites"), Json::array());
}

TEST_F(MastodonClientTest, EveryAreaReadsItsEndpoint) {
  // Mentions and Notifications share one endpoint and differ in the filter they send, as Local and
  // Federated differ in local=true. A name the client does not know falls back to the home
  // timeline.
  struct Case {
    const char* area;
    const char* path;
    const char* query;
  } cases[] = {
      {"Home", "/api/v1/timelines/home", "limit=5"},
      {"Mentions", "/api/v1/notifications", "types%5B%5D=mention&limit=5"},
      {"Notifications", "/api/v1/notifications", "exclude_types%5B%5D=mention&limit=5"},
      {"Messages", "/api/v1/conversations", "limit=5"},
      {"Sent", "/api/v1/accounts/42/statuses", "limit=5"},
      {"Local", "/api/v1/timelines/public", "local=true&limit=5"},
      {"Federated", "/api/v1/timelines/public", "limit=5"},
      {"Bookmarks", "/api/v1/bookmarks", "limit=5"},
      {"Favourites", "/api/v1/favourites", "limit=5"},
      {"Something else", "/api/v1/timelines/home", "limit=5"},
  };
  // Answers paths without a script of their own. An empty list also ends paging after one request,
  // so last() is the request under test.
  server_.otherwise([](const RecordedRequest&) { return ScriptedResponse{200, "[]"}; });
  for (const auto& c : cases) {
    client_.timeline(c.area, 5);
    EXPECT_EQ(server_.last().path, c.path) << c.area;
    EXPECT_EQ(server_.last().query, c.query) << c.area;
  }
}

// The server here ignores the type filters and sends every notification it has.
TEST_F(MastodonClientTest, NotificationAreasKeepOnlyTheTypesTheyAskFor) {
  server_.on("GET", "/api/v1/notifications", fixture_answer("notifications.json"));
  auto ids = [](const Json& items) {
    std::vector<std::string> out;
    for (const Json& item : items) out.push_back(id_field(item, "id"));
    return out;
  };
  // The same answer is split by the client itself: 901 is the mention, and the other eight go to
  // Notifications in their original order.
  EXPECT_EQ(ids(client_.timeline("Mentions", 20)), std::vector<std::string>{"901"});
  Json items = client_.timeline("Notifications", 20);
  EXPECT_EQ(ids(items),
            (std::vector<std::string>{"900", "899", "898", "897", "896", "895", "894", "893"}));
  EXPECT_TRUE(member(items[2], "status").is_null());  // a follow has no post
  // Leaving out mentions is the sole condition here, so a less common type such as this one still
  // comes through.
  EXPECT_EQ(text_field(items[7], "type"), "admin.sign_up");
}

TEST_F(MastodonClientTest, MessagesAreTheLastStatusesOfConversations) {
  server_.on("GET", "/api/v1/conversations", fixture_answer("conversations.json"));
  Json statuses = client_.timeline("Messages", 40);
  // ASSERT rather than EXPECT, since the lines below index into the array and must not run if it
  // is too short.
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(id_field(statuses[0], "id"), "113500000000000500");
  EXPECT_EQ(id_field(statuses[1], "id"), "113500000000000450");
  EXPECT_EQ(text_field(statuses[0], "visibility"), "direct");
}

TEST_F(MastodonClientTest, AServerWithoutConversationsSaysSoInOneSentence) {
  // A 404 on this endpoint is translated into a missing feature, with a sentence fit for showing
  // to the user.
  server_.on("GET", "/api/v1/conversations", json_answer({{"error", "Not Found"}}, 404));
  try {
    client_.timeline("Messages", 40);
    // Reached when the call returns normally. Without it, a client that swallowed the error would
    // pass the test.
    FAIL() << "no error";
  } catch (const UnsupportedFeatureError& error) {
    EXPECT_STREQ(error.what(), "This server offers no list of conversations.");
  }
  // Other failures stay what they are: the list may be back next time.
  server_.on("GET", "/api/v1/conversations", json_answer({{"error", "oops"}}, 503));
  EXPECT_THROW(client_.timeline("Messages", 40), HttpError);
}

TEST_F(MastodonClientTest, SentLearnsTheOwnIdOnce) {
  Account account = make_account();
  // With no id stored, the client has to ask verify_credentials before it can build the path of
  // the Sent area.
  account.account_id.clear();
  std::vector<std::string> learned;
  MastodonClientOptions options;
  options.account_id_learned = [&](const std::string& id) { learned.push_back(id); };
  MastodonClient client(account, options);
  server_.on("GET", "/api/v1/accounts/verify_credentials",
             json_answer({{"id", 7}, {"acct", "bo"}}));
  server_.on("GET", "/api/v1/accounts/7/statuses", ScriptedResponse{200, "[]"});
  client.timeline("Sent", 10);
  client.timeline("Sent", 10);
  // Two loads, one lookup: the id learned by the first call is kept in the client, and the
  // callback fires that one time.
  EXPECT_EQ(server_.count("GET", "/api/v1/accounts/verify_credentials"), 1u);
  EXPECT_EQ(server_.count("GET", "/api/v1/accounts/7/statuses"), 2u);
  EXPECT_EQ(learned, std::vector<std::string>{"7"});
  EXPECT_EQ(client.current_account().account_id, "7");
}

// Accounts 1..total in pages along Link "next" headers; `next` is the address the header names.
TestServer::Handler collection_of(int total, std::function<std::string(int)> next) {
  return [=](const RecordedRequest& request) {
    int limit = std::stoi(request.param("limit"));
    // Here max_id names the first account to serve, not an upper bound as in timeline_of, and ids
    // rise. With limit 80 the first page is 1 to 80 and the link carries 81.
    int from = request.param("max_id").empty() ? 1 : std::stoi(request.param("max_id"));
    Json accounts = Json::array();
    for (int id = from; id <= total && static_cast<int>(accounts.size()) < limit; ++id)
      accounts.push_back({{"id", std::to_string(id)}, {"acct", "user" + std::to_string(id)}});
    ScriptedResponse response{200, accounts.dump()};
    int after = from + static_cast<int>(accounts.size());
    // The link is left out once the last account has been served: 961 to 1000 gives after = 1001,
    // which exceeds a total of 1000.
    if (after <= total)
      response.headers.push_back(
          {"Link", "<" + next(after) + ">; rel=\"next\", <https://x.example/prev>; rel=\"prev\""});
    return response;
  };
}

TEST_F(MastodonClientTest, LinkedWalksFollowNextUpToTheLimit) {
  std::string path = "/api/v1/accounts/42/followers";
  // The address repeats limit=80, so following it as given asks for full pages throughout.
  auto same_server = [&](int after) {
    return server_.url() + "/api/v1/accounts/42/followers?limit=80&max_id=" + std::to_string(after);
  };
  server_.on("GET", path, collection_of(1000, same_server));
  Json accounts = client_.account_followers("42", 200);
  EXPECT_EQ(accounts.size(), 200u);
  // Three pages bring 240 accounts, which the client cuts to 200. The last request still asks for
  // 80 and not for the remaining 40, because its limit comes from the link.
  EXPECT_EQ(limits_asked(path), (std::vector<std::string>{"80", "80", "80"}));
  EXPECT_EQ(server_.requests()[0].query, "limit=80");
  EXPECT_EQ(id_field(accounts[199], "id"), "200");
}

TEST_F(MastodonClientTest, LinkedWalksEndQuietly) {
  std::string path = "/api/v1/blocks";
  // No Link header at all: one full page, then the walk ends.
  server_.on("GET", path, collection_of(80, [](int) { return std::string(); }));
  EXPECT_EQ(client_.blocked_accounts(200).size(), 80u);
  EXPECT_EQ(server_.count("GET", path), 1u);

  // A next link to another server is not followed: the token stays with its own server.
  server_.on("GET", "/api/v1/mutes", collection_of(300, [](int after) {
               return "https://elsewhere.example/api/v1/mutes?max_id=" + std::to_string(after);
             }));
  EXPECT_EQ(client_.muted_accounts(200).size(), 80u);
  EXPECT_EQ(server_.count("GET", "/api/v1/mutes"), 1u);

  // A short page ends the walk even with a next link.
  server_.on("GET", "/api/v1/followed_tags", json_answer(Json::array({{{"name", "a11y"}}})));
  EXPECT_EQ(client_.followed_tags().size(), 1u);
}

TEST_F(MastodonClientTest, InstanceLimitsAndTheirFallbacks) {
  // Answers are replaced step by step below, and the same getters are asked again, so each group
  // of checks reads the instance data registered just before it.
  server_.on("GET", "/api/v2/instance", fixture_answer("instance_v2.json"));
  EXPECT_EQ(client_.status_character_limit(), 1000);
  EXPECT_EQ(client_.poll_limits(), (Json{{"max_options", 8},
                                         {"max_characters_per_option", 100},
                                         {"min_expiration", 300},
                                         {"max_expiration", 604800}}));
  EXPECT_FALSE(client_.quote_posts_supported());  // 4.4.2

  server_.on("GET", "/api/v2/instance", fixture_answer("instance_v2_bare.json"));
  EXPECT_EQ(client_.status_character_limit(), 500);
  EXPECT_EQ(client_.poll_limits()["max_options"], 4);
  EXPECT_EQ(client_.poll_limits()["max_expiration"], 2629746);
  // The suffix of a pre-release does not count against it: 4.5.0-beta.1 already supports quotes.
  EXPECT_TRUE(client_.quote_posts_supported());  // 4.5.0-beta.1

  // 4.3.0 is older than the refused 4.4.2, so the version text cannot be the reason for the yes;
  // it comes from api_versions.
  server_.on("GET", "/api/v2/instance",
             json_answer({{"version", "4.3.0"}, {"api_versions", {{"mastodon", 7}}}}));
  EXPECT_TRUE(client_.quote_posts_supported());
  // A version that is no number means no quotes, and a limit of the wrong type falls back to 500.
  // Neither throws.
  server_.on("GET", "/api/v2/instance",
             json_answer({{"version", "glitch"},
                          {"configuration", {{"statuses", {{"max_characters", "lots"}}}}}}));
  EXPECT_FALSE(client_.quote_posts_supported());
  EXPECT_EQ(client_.status_character_limit(), 500);

  // A failing server is treated like one that states no limits: the getters return their defaults
  // and do not pass the HttpError on.
  server_.on("GET", "/api/v2/instance", ScriptedResponse{500, "oops", "text/plain"});
  EXPECT_EQ(client_.status_character_limit(), 500);
  EXPECT_EQ(client_.poll_limits()["max_characters_per_option"], 50);
  EXPECT_FALSE(client_.quote_posts_supported());
  // Each getter call makes a request of its own: 3 + 4 + 1 + 2 + 3 = 13 over the five answers.
  EXPECT_EQ(server_.count("GET", "/api/v2/instance"), 13u);  // never cached
}

TEST_F(MastodonClientTest, PostStatusSendsOnlyTheGivenFields) {
  server_.on("POST", "/api/v1/statuses", fixture_answer("status_poll_quote.json"));
  StatusDraft draft;
  draft.text = "Which one? ✓";
  draft.in_reply_to_id = "100";
  draft.visibility = "unlisted";
  draft.quoted_status_id = "99";
  draft.spoiler_text = "Poll";
  draft.media_ids = {"m1", "m2"};
  draft.scheduled_at = "2026-12-24T10:00:00+01:00";
  // Neither expires_in nor hide_totals is given, yet a poll sends both: the body below carries
  // 86400 and false in their place.
  draft.poll = {{"options", {"Orca", "JAWS"}}, {"multiple", true}};
  Json posted = client_.post_status(draft);
  EXPECT_EQ(text_field(member(posted, "poll"), "id"), "5501");
  auto request = server_.last();
  // Compares the whole body, so the order of the fields is fixed as well. Media ids and poll
  // options repeat their key with brackets, once per value.
  EXPECT_EQ(request.body,
            "status=Which%20one%3F%20%E2%9C%93&in_reply_to_id=100&visibility=unlisted&"
            "quoted_status_id=99&spoiler_text=Poll&media_ids%5B%5D=m1&media_ids%5B%5D=m2&"
            "scheduled_at=2026-12-24T10%3A00%3A00%2B01%3A00&"
            "poll%5Boptions%5D%5B%5D=Orca&poll%5Boptions%5D%5B%5D=JAWS&"
            "poll%5Bexpires_in%5D=86400&poll%5Bmultiple%5D=true&poll%5Bhide_totals%5D=false");

  // The status field is sent even when the text is empty, while the other unset fields leave no
  // trace in the body.
  client_.post_status(StatusDraft{.text = ""});
  EXPECT_EQ(server_.last().body, "status=");
  EXPECT_EQ(server_.last().header("Content-Type"), "application/x-www-form-urlencoded");

  draft = StatusDraft{.text = "t"};
  // Values that are given replace the defaults, here 3600 for 86400 and true for false.
  draft.poll = {{"options", {"a"}}, {"expires_in", 3600}, {"hide_totals", true}};
  client_.post_status(draft);
  EXPECT_EQ(server_.last().param("poll[expires_in]"), "3600");
  EXPECT_EQ(server_.last().param("poll[hide_totals]"), "true");
}

TEST_F(MastodonClientTest, UploadWaitsForProcessingWithoutSleepingForReal) {
  TempDir dir;
  std::string file = (dir / "cat.jpg").string();
  write_file_atomically(file, "jpegbytes");

  // The upload's own answer already has an address, so there is nothing to wait for: no poll and
  // no pause.
  server_.on("POST", "/api/v2/media", json_answer({{"id", "m1"}, {"url", "https://f/m1.jpg"}}));
  EXPECT_EQ(client_.upload_media(file, "A cat")["url"], "https://f/m1.jpg");
  EXPECT_EQ(server_.count("GET", "/api/v1/media/m1"), 0u);
  EXPECT_TRUE(sleeps_.empty());

  server_.on("POST", "/api/v2/media", json_answer({{"id", "m 2"}, {"url", nullptr}}));
  // Two answers for one path are handed out in turn, the first still without an address. The path
  // is scripted in decoded form; the raw target checked below shows the space as %20.
  server_.on("GET", "/api/v1/media/m 2", json_answer({{"id", "m 2"}, {"url", nullptr}}));
  server_.on("GET", "/api/v1/media/m 2", json_answer({{"id", "m 2"}, {"url", "https://f/m2"}}));
  EXPECT_EQ(client_.upload_media(file)["url"], "https://f/m2");
  // One pause of two seconds comes before each of the two polls, the successful one included.
  EXPECT_EQ(sleeps_, (std::vector<long>{2000, 2000}));
  EXPECT_EQ(server_.last().target, "/api/v1/media/m%202");

  sleeps_.clear();
  // An answer with no url at all counts as unfinished, just like one with null.
  server_.on("POST", "/api/v2/media", json_answer({{"id", "m3"}}));
  server_.on("GET", "/api/v1/media/m3", json_answer({{"id", "m3"}, {"url", nullptr}, {"n", 1}}));
  Json still = client_.upload_media(file);
  // Giving up is not an error. After 15 polls the client returns the last poll's answer,
  // recognisable by "n", which the upload's answer lacks, so callers can receive media whose url
  // is null.
  EXPECT_EQ(still, (Json{{"id", "m3"}, {"url", nullptr}, {"n", 1}}));
  EXPECT_EQ(server_.count("GET", "/api/v1/media/m3"), 15u);
  EXPECT_EQ(sleeps_.size(), 15u);
}

TEST_F(MastodonClientTest, ActionsUseTheirMethodAndPath) {
  server_.otherwise([](const RecordedRequest&) { return ScriptedResponse{200, "{}"}; });
  // The target is the raw one, before decoding. Ids are escaped as a single path segment: "1/2"
  // becomes 1%2F2 and "a?b" becomes a%3Fb. Unescaped, the slash would name another path and the
  // question mark would start a query. Removing an account from a list sends a body with DELETE.
  struct Case {
    std::function<void()> call;
    const char* method;
    const char* target;
    const char* body;
  } cases[] = {
      {[&] { client_.favourite("1/2"); }, "POST", "/api/v1/statuses/1%2F2/favourite", ""},
      {[&] { client_.unfavourite("1"); }, "POST", "/api/v1/statuses/1/unfavourite", ""},
      {[&] { client_.reblog("1"); }, "POST", "/api/v1/statuses/1/reblog", ""},
      {[&] { client_.bookmark("1"); }, "POST", "/api/v1/statuses/1/bookmark", ""},
      {[&] { client_.unbookmark("1"); }, "POST", "/api/v1/statuses/1/unbookmark", ""},
      {[&] { client_.pin_status("1"); }, "POST", "/api/v1/statuses/1/pin", ""},
      {[&] { client_.unpin_status("1"); }, "POST", "/api/v1/statuses/1/unpin", ""},
      {[&] { client_.mute_conversation("1"); }, "POST", "/api/v1/statuses/1/mute", ""},
      {[&] { client_.follow("a?b"); }, "POST", "/api/v1/accounts/a%3Fb/follow", ""},
      {[&] { client_.unfollow("9"); }, "POST", "/api/v1/accounts/9/unfollow", ""},
      {[&] { client_.mute_user("9"); }, "POST", "/api/v1/accounts/9/mute", ""},
      {[&] { client_.unmute_user("9"); }, "POST", "/api/v1/accounts/9/unmute", ""},
      {[&] { client_.block_user("9"); }, "POST", "/api/v1/accounts/9/block", ""},
      {[&] { client_.unblock_user("9"); }, "POST", "/api/v1/accounts/9/unblock", ""},
      {[&] { client_.edit_status("5", "new text"); }, "PUT", "/api/v1/statuses/5",
       "status=new%20text"},
      {[&] { client_.status("5"); }, "GET", "/api/v1/statuses/5", ""},
      {[&] { client_.delete_status("5"); }, "DELETE", "/api/v1/statuses/5", ""},
      {[&] { client_.verify_credentials(); }, "GET", "/api/v1/accounts/verify_credentials", ""},
      {[&] { client_.update_credentials("Bo B", "Hi & bye"); }, "PATCH",
       "/api/v1/accounts/update_credentials", "display_name=Bo%20B&note=Hi%20%26%20bye"},
      {[&] { client_.account("9"); }, "GET", "/api/v1/accounts/9", ""},
      {[&] {
         // Choices are positions in the poll's option list, sent as a repeated key; 0 is a valid
         // choice and must not be dropped as empty.
         client_.vote_poll("p1", {0, 2});
       },
       "POST", "/api/v1/polls/p1/votes", "choices%5B%5D=0&choices%5B%5D=2"},
      {[&] { client_.lists(); }, "GET", "/api/v1/lists", ""},
      {[&] { client_.create_list("Friends", "list", true); }, "POST", "/api/v1/lists",
       "title=Friends&replies_policy=list&exclusive=true"},
      {[&] { client_.update_list("L1", "Pals", "none", false); }, "PUT", "/api/v1/lists/L1",
       "title=Pals&replies_policy=none&exclusive=false"},
      {[&] { client_.delete_list("L1"); }, "DELETE", "/api/v1/lists/L1", ""},
      {[&] { client_.list_accounts("L1"); }, "GET", "/api/v1/lists/L1/accounts?limit=0", ""},
      {[&] { client_.add_account_to_list("L1", "9"); }, "POST", "/api/v1/lists/L1/accounts",
       "account_ids%5B%5D=9"},
      {[&] { client_.remove_account_from_list("L1", "9"); }, "DELETE", "/api/v1/lists/L1/accounts",
       "account_ids%5B%5D=9"},
      {[&] { client_.save_home_marker("77"); }, "POST", "/api/v1/markers",
       "home%5Blast_read_id%5D=77"},
      {[&] { client_.filters(); }, "GET", "/api/v2/filters", ""},
      {[&] { client_.delete_filter("f1"); }, "DELETE", "/api/v2/filters/f1", ""},
      {[&] { client_.account_lookup("ada@example.social"); }, "GET",
       "/api/v1/accounts/lookup?acct=ada%40example.social", ""},
      {[&] { client_.search_accounts("ada"); }, "GET",
       "/api/v2/search?q=ada&type=accounts&limit=10&resolve=true", ""},
      {[&] { client_.report("9", {}, "spam", "", false); }, "POST", "/api/v1/reports",
       "account_id=9&comment=spam&category=other&forward=false"},
      {[&] {
         // An empty comment is still sent, but status_ids appears just when there are posts to
         // name, as the row above shows.
         client_.report("9", {"s1", "s2"}, "", "violation", true);
       },
       "POST", "/api/v1/reports",
       "account_id=9&comment=&category=violation&forward=true&status_ids%5B%5D=s1&"
       "status_ids%5B%5D=s2"},
  };
  for (const auto& c : cases) {
    c.call();
    // Reads the newest entry of the log, which belongs to this row because the calls run one after
    // another.
    auto request = server_.last();
    EXPECT_EQ(request.method, c.method) << c.target;
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.body, c.body) << c.target;
    EXPECT_EQ(request.header("Authorization"), "Bearer secret-token") << c.target;
    // A request without a body must not announce a content type; an absent header reads as an
    // empty string.
    if (std::string(c.body).empty()) {
      EXPECT_EQ(request.header("Content-Type"), "") << c.target;
    }
  }
}

TEST_F(MastodonClientTest, ReadsThatWalkOrPage) {
  // An empty list ends both kinds of walk at once, so the target compared is that of the first and
  // sole page.
  server_.otherwise([](const RecordedRequest&) { return ScriptedResponse{200, "[]"}; });
  // Reads paged by max_id ask for up to 40 entries, collections that follow links for up to 80,
  // and a smaller limit is passed on as it is. For account_collection, zero asks for a full page
  // of 80. The hashtag loses its blanks and leading hashes before its UTF-8 bytes are escaped.
  struct Case {
    std::function<void()> call;
    const char* target;
  } cases[] = {
      {[&] { client_.list_timeline("L1", 10); }, "/api/v1/timelines/list/L1?limit=10"},
      {[&] { client_.account_statuses("9", 10); },
       "/api/v1/accounts/9/statuses?exclude_replies=false&exclude_reblogs=false&limit=10"},
      {[&] { client_.pinned_statuses("9"); },
       "/api/v1/accounts/9/statuses?exclude_replies=false&exclude_reblogs=false&pinned=true&"
       "limit=40"},
      {[&] { client_.scheduled_statuses(); }, "/api/v1/scheduled_statuses?limit=40"},
      {[&] { client_.trending_statuses(20); }, "/api/v1/trends/statuses?limit=20"},
      {[&] { client_.trending_tags(); }, "/api/v1/trends/tags?limit=80"},
      {[&] { client_.trending_links(10); }, "/api/v1/trends/links?limit=10"},
      {[&] { client_.account_collection("9", "following", 0); },
       "/api/v1/accounts/9/following?limit=80"},
      {[&] { client_.account_collection_from_endpoint("/api/v1/blocks", 5); },
       "/api/v1/blocks?limit=5"},
      {[&] { client_.hashtag_timeline("  ##café ", 3); },
       "/api/v1/timelines/tag/caf%C3%A9?limit=3"},
  };
  for (const auto& c : cases) {
    c.call();
    EXPECT_EQ(server_.last().target, c.target);
  }
}

TEST_F(MastodonClientTest, CreateFilterFields) {
  server_.on("POST", "/api/v2/filters", json_answer({{"id", "f9"}}));
  // A keyword is sent as entry 0 of a nested list, together with its whole-word flag; the last
  // value is the lifetime in seconds.
  FilterDraft filter{"Spoilers", {"home", "public"}, "warn", "finale", true, 3600};
  EXPECT_EQ(client_.create_filter(filter)["id"], "f9");
  EXPECT_EQ(server_.last().body,
            "title=Spoilers&context%5B%5D=home&context%5B%5D=public&filter_action=warn&"
            "keywords_attributes%5B0%5D%5Bkeyword%5D=finale&"
            "keywords_attributes%5B0%5D%5Bwhole_word%5D=true&expires_in=3600");
  // An empty keyword drops both keyword fields, the flag included, and a lifetime of 0 leaves
  // expires_in out instead of sending a zero.
  client_.create_filter(FilterDraft{"Quiet", {"notifications"}, "hide", "", false, 0});
  EXPECT_EQ(server_.last().body, "title=Quiet&context%5B%5D=notifications&filter_action=hide");
}

// Once blanks and hashes are stripped no tag is left to put in the path, so the answer is an empty
// list and the server is not asked.
TEST_F(MastodonClientTest, HashtagOfOnlyHashesMakesNoRequest) {
  EXPECT_EQ(client_.hashtag_timeline(" ### "), Json::array());
  EXPECT_EQ(client_.hashtag_timeline(""), Json::array());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(MastodonClientTest, ConversationIsAncestorsPostDescendants) {
  // The context answer lacks the post itself, so the client fetches that separately and puts it
  // between the two lists.
  server_.on("GET", "/api/v1/statuses/5/context",
             json_answer({{"ancestors", {{{"id", "3"}}, {{"id", "4"}}}},
                          {"descendants", {{{"id", "6"}}}}}));
  server_.on("GET", "/api/v1/statuses/5", json_answer({{"id", "5"}}));
  Json thread = client_.conversation("5");
  std::vector<std::string> ids;
  for (const auto& post : thread) ids.push_back(id_field(post, "id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "4", "5", "6"}));
  // Missing lists count as empty, which leaves the post alone as the thread.
  server_.on("GET", "/api/v1/statuses/8/context", json_answer(Json::object()));
  server_.on("GET", "/api/v1/statuses/8", json_answer({{"id", "8"}}));
  EXPECT_EQ(client_.conversation("8").size(), 1u);
}

TEST_F(MastodonClientTest, UserTimelineLooksUpFirstAndFailsWhenNotFound) {
  // The lookup turns the handle into the id 109302, which the second request then uses in its
  // path.
  server_.on("GET", "/api/v1/accounts/lookup", json_answer({{"id", "109302"}}));
  server_.on("GET", "/api/v1/accounts/109302/statuses", fixture_answer("status_boost.json"));
  client_.user_timeline("ada@example.social", 5);
  EXPECT_EQ(server_.last().param("limit"), "5");
  EXPECT_EQ(server_.requests()[0].param("acct"), "ada@example.social");

  server_.on("GET", "/api/v1/accounts/lookup", json_answer({{"error", "Record not found"}}, 404));
  // A failed lookup is passed on as it is, so a mistyped name does not look like a user without
  // posts.
  EXPECT_THROW(client_.user_timeline("nobody"), HttpError);
}

TEST_F(MastodonClientTest, RelationshipIsTheFirstOrEmpty) {
  server_.on(
      "GET", "/api/v1/accounts/relationships",
      json_answer(Json::array({{{"id", "9"}, {"following", true}, {"followed_by", false}}})));
  EXPECT_EQ(client_.relationship("9")["following"], true);
  EXPECT_EQ(server_.last().query, "id%5B%5D=9");
  server_.on("GET", "/api/v1/accounts/relationships", ScriptedResponse{200, "[]"});
  EXPECT_EQ(client_.relationship("9"), Json::object());
}

TEST_F(MastodonClientTest, PublicTimelineOfAnotherServerIsMarkedAndAnonymous) {
  // Plays the foreign instance, while client_ stays bound to the fixture's server and holds a
  // token for that one.
  TestServer other;
  // The boost has a post nested under "reblog", which must carry the mark too, since it can be
  // shown in place of the outer one.
  Json boost = Json::parse(fixture_text("mastodon/status_boost.json"));
  other.on("GET", "/api/v1/timelines/public",
           json_answer(Json::array({boost, 17, {{"id", "2"}, {"reblog", nullptr}}})));
  Json posts = client_.public_instance_timeline(" " + other.url() + "/ ", 30);
  // The mark is host and port without the scheme, although the address was typed with blanks and a
  // slash around it.
  std::string source = "127.0.0.1:" + std::to_string(other.port());
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0]["_source_instance"], source);
  EXPECT_EQ(posts[0]["reblog"]["_source_instance"], source);
  EXPECT_EQ(posts[1]["_source_instance"], source);
  // A null reblog stays null; writing the mark into it would turn it into an object and make the
  // post look like a boost.
  EXPECT_TRUE(posts[1]["reblog"].is_null());
  EXPECT_EQ(other.last().query, "local=true&limit=30");
  // The account's token belongs to its own server, so a request to another one must go out without
  // it.
  EXPECT_EQ(other.last().header("Authorization"), "");
  EXPECT_EQ(other.count("GET", "/api/v1/timelines/public"), 1u);

  // An answer of the wrong shape gives an empty list, but a blank address throws, with the same
  // text as the address helper.
  other.on("GET", "/api/v1/timelines/public", json_answer({{"error", "no"}}));
  EXPECT_EQ(client_.public_instance_timeline(other.url()), Json::array());
  try {
    client_.public_instance_timeline("  ");
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Enter a Mastodon instance address.");
  }
}

TEST_F(MastodonClientTest, SearchJoinsResultsAsRecords) {
  // Posts come first and stay as they are. Accounts and hashtags follow, wrapped in a record whose
  // _result_type tells callers how to read them.
  Json answer = {{"statuses", {{{"id", "s1"}}}},
                 {"accounts", {{{"id", "a1"}, {"acct", "ada"}}}},
                 {"hashtags", {{{"name", "a11y"}}}}};
  server_.on("GET", "/api/v2/search", json_answer(answer));
  Json all = client_.search("a11y");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["id"], "s1");
  EXPECT_EQ(all[1], (Json{{"_result_type", "user"}, {"account", {{"id", "a1"}, {"acct", "ada"}}}}));
  EXPECT_EQ(all[2], (Json{{"_result_type", "hashtag"}, {"hashtag", {{"name", "a11y"}}}}));
  EXPECT_EQ(server_.last().query, "q=a11y&limit=40&resolve=true");

  // The server still sends all three kinds, so the single result shows that the client picks the
  // asked kind itself and does not rely on the type parameter.
  Json tags = client_.search("a11y", "hashtags", 5);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0]["_result_type"], "hashtag");
  EXPECT_EQ(server_.last().query, "q=a11y&limit=5&resolve=true&type=hashtags");

  server_.on("GET", "/api/v2/search", ScriptedResponse{200, "[]"});
  EXPECT_EQ(client_.search("x"), Json::array());
}

TEST_F(MastodonClientTest, ResolveStatusFindsTheOwnCopy) {
  Json remote = {{"id", "r1"}, {"uri", "https://far.example/users/x/statuses/1"}};
  // Without an address to search for, the status is handed back and no request is made.
  EXPECT_EQ(client_.resolve_status({{"id", "bare"}}), (Json{{"id", "bare"}}));
  EXPECT_TRUE(server_.requests().empty());

  server_.on("GET", "/api/v2/search",
             json_answer({{"statuses",
                           {{{"id", "9"}, {"uri", "https://other"}},
                            {{"id", "10"}, {"uri", "https://far.example/users/x/statuses/1"}}}}}));
  // An equal uri beats the order of the results: 10 is chosen although 9 comes first.
  EXPECT_EQ(client_.resolve_status(remote)["id"], "10");
  auto request = server_.last();
  EXPECT_EQ(request.param("q"), "https://far.example/users/x/statuses/1");
  EXPECT_EQ(request.param("type"), "statuses");
  EXPECT_EQ(request.param("limit"), "5");

  // If no result carries the uri, the first one is taken, here 9.
  server_.on("GET", "/api/v2/search", json_answer({{"statuses", {{{"id", "9"}}}}}));
  EXPECT_EQ(client_.resolve_status(remote)["id"], "9");
  server_.on("GET", "/api/v2/search", json_answer({{"statuses", Json::array()}}));
  // With no results the remote status itself comes back, so callers cannot take the returned id as
  // proof that their server has a copy.
  EXPECT_EQ(client_.resolve_status(remote), remote);
}

TEST_F(MastodonClientTest, SuggestedFollowsAreBlueskyOnly) {
  // The refusal comes before any traffic, as the empty log confirms.
  EXPECT_THROW(client_.suggested_follows_for_actor("ada"), UnsupportedFeatureError);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(MastodonClientTest, ServerErrorsPassUpUnchanged) {
  server_.on("POST", "/api/v1/statuses/1/favourite",
             json_answer({{"error", "Record not found"}}, 404));
  try {
    client_.favourite("1");
    FAIL() << "no error";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status(), 404);
    // The message is built from the status code and its standard phrase; the server's own "Record
    // not found" does not appear in it.
    EXPECT_STREQ(error.what(), "HTTP Error 404: Not Found");
  }
}

}  // namespace
}  // namespace ferrow
