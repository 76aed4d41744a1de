/*
 * Runs load_dynamic_timeline_items through a real MastodonClient against a scripted HTTP server,
 * checking which requests a timeline config causes and which rows come back. The fixture scripts
 * the endpoints once and holds the server, client and load context that both tests share. The
 * first test walks a table of configs and compares the recorded requests and the first row of
 * each. The second adds a handler that hands out followers in pages and collects the progress
 * texts.
 */
#include <gtest/gtest.h>

#include "net/mastodon_client.hpp"
#include "support/test_server.hpp"
#include "timelines/dynamic_kinds.hpp"

namespace ferrow {
namespace {

using testing::RecordedRequest;
using testing::ScriptedResponse;
using testing::TestServer;
using Texts = std::vector<std::string>;

ScriptedResponse answer(const char* body) { return ScriptedResponse{200, body}; }

const char* const POST = R"([{"id":"p1","content":"<p>hi</p>"}])";
const char* const ACCOUNTS = R"([{"id":"1","acct":"ann"},{"id":"2","acct":"bob"}])";
const char* const TAGS = R"([{"name":"rust","url":"https://m.example/tags/rust"}])";

// Every kind's requests to a Mastodon server, and the rows they give.
class DynamicKindsServiceTest : public ::testing::Test {
 protected:
  // The instance is given a trailing slash on purpose: the expected request paths start with a
  // single slash, so the client has to join the two without doubling it.
  DynamicKindsServiceTest() {
    Account account;
    account.instance = server_.url() + "/";
    account.access_token = "token";
    account.account_id = "42";
    account.display_name = "me";
    client_ = std::make_unique<MastodonClient>(account);
    context_.account = account;
    context_.account_key = "me@m.example";
    // The same FollowGraphReads object serves every case of the table, yet each follow case
    // expects its full set of requests, so a list read for one case must not be reused by the
    // next.
    context_.graphs = std::make_shared<FollowGraphReads>();

    // Gives one post before and one after post 5. With post 5 itself, read by the second request,
    // that makes the three rows expected of the conversation.
    server_.on("GET", "/api/v1/statuses/5/context",
               answer(R"({"ancestors":[{"id":"4"}],"descendants":[{"id":"6"}]})"));
    server_.on("GET", "/api/v1/statuses/5", answer(R"({"id":"5"})"));
    // Turns the name amy into id 9, which the path of the following statuses request must then
    // contain.
    server_.on("GET", "/api/v1/accounts/lookup", answer(R"({"id":"9","acct":"amy"})"));
    server_.on("GET", "/api/v1/accounts/9/statuses", answer(POST));
    server_.on("GET", "/api/v1/timelines/public", answer(POST));
    server_.on("GET", "/api/v2/search",
               answer(R"({"statuses":[],"accounts":[{"id":"1","acct":"ann"}],"hashtags":[]})"));
    server_.on("GET", "/api/v1/timelines/list/7", answer(POST));
    // The pages of followers carry no total, so followers_count here is where the 200 in the
    // paging test's progress texts comes from.
    server_.on("GET", "/api/v1/accounts/verify_credentials",
               answer(R"({"id":"42","acct":"me","followers_count":200,"following_count":3})"));
    // Includes the own account, id 42. The plain following list keeps it and has 3 rows, while the
    // comparison with the followers drops it.
    server_.on("GET", "/api/v1/accounts/42/following",
               answer(R"([{"id":"1","acct":"ann"},{"id":"2","acct":"bob"},{"id":"42"}])"));
    server_.on("GET", "/api/v1/accounts/42/followers",
               answer(R"([{"id":"x","acct":"ann@x.example"}])"));
    server_.on("GET", "/api/v1/accounts/42/statuses", answer(POST));
    server_.on("GET", "/api/v1/scheduled_statuses", answer(R"([{"id":"s1","params":{}}])"));
    server_.on("GET", "/api/v1/blocks", answer(ACCOUNTS));
    server_.on("GET", "/api/v1/mutes", answer(ACCOUNTS));
    server_.on("GET", "/api/v1/followed_tags", answer(TAGS));
    server_.on("GET", "/api/v1/trends/statuses", answer(POST));
    server_.on("GET", "/api/v1/trends/tags", answer(TAGS));
    server_.on("GET", "/api/v1/trends/links", answer(R"([{"url":"https://news.example/a"}])"));
    server_.on("GET", "/api/v1/timelines/tag/rust", answer(POST));
  }

  // Leaves the query string out, so parameters such as limit need their own check through the
  // server's last request.
  Texts requests() const {
    Texts out;
    for (const RecordedRequest& request : server_.requests())
      out.push_back(request.method + " " + request.path);
    return out;
  }

  // Declared before the client so that it is destroyed after it; members go in reverse order.
  TestServer server_;
  std::unique_ptr<MastodonClient> client_;
  DynamicLoadContext context_;
};

TEST_F(DynamicKindsServiceTest, EachKindAsksForItsListAndWrapsTheRows) {
  const std::string instance = server_.url();
  // An empty parameter name means that no parameter is checked, and a count of 0 ends the case
  // before the fields about the first row are used.
  struct Case {
    Json config;
    Texts requests;
    std::pair<const char*, const char*> param;  // one telling query parameter of the last one
    std::size_t count;
    const char* result_type;  // of the first row
    const char* first_id;     // of the first row, or of its wrapped record
  };
  // The conversation's first row is 6, the reply, because rows come newest first. In
  // following_not_followers, ann is matched by her follower entry and 42 is the own account, which
  // leaves only bob, id 2. Hashtag and link records have no id, hence their empty first_id. The
  // last case shows that an unknown kind sends nothing and gives no rows instead of failing.
  const Case cases[] = {
      {{{"kind", "conversation"}, {"value", "5"}},
       {"GET /api/v1/statuses/5/context", "GET /api/v1/statuses/5"},
       {"", ""},
       3,
       "",
       "6"},
      {{{"kind", "user"}, {"value", "amy"}},
       {"GET /api/v1/accounts/lookup", "GET /api/v1/accounts/9/statuses"},
       {"limit", "40"},
       1,
       "",
       "p1"},
      {{{"kind", "instance"}, {"value", instance}},
       {"GET /api/v1/timelines/public"},
       {"limit", "100"},
       1,
       "",
       "p1"},
      {{{"kind", "local"}, {"value", "Local"}},
       {"GET /api/v1/timelines/public"},
       {"local", "true"},
       1,
       "",
       "p1"},
      {{{"kind", "search"}, {"value", "ann"}, {"search_type", "accounts"}, {"label", "Users"}},
       {"GET /api/v2/search"},
       {"type", "accounts"},
       1,
       "user",
       "1"},
      {{{"kind", "list"}, {"value", "7"}},
       {"GET /api/v1/timelines/list/7"},
       {"limit", "40"},
       1,
       "",
       "p1"},
      {{{"kind", "following"}, {"value", "42"}},
       {"GET /api/v1/accounts/verify_credentials", "GET /api/v1/accounts/42/following"},
       {"limit", "80"},
       3,
       "user",
       "1"},
      // ann follows back under her full address; the own account is left out.
      {{{"kind", "following_not_followers"}, {"value", "42"}},
       {"GET /api/v1/accounts/verify_credentials", "GET /api/v1/accounts/42/following",
        "GET /api/v1/accounts/42/followers"},
       {"limit", "80"},
       1,
       "user",
       "2"},
      {{{"kind", "followers_not_following"}, {"value", "42"}},
       {"GET /api/v1/accounts/verify_credentials", "GET /api/v1/accounts/42/following",
        "GET /api/v1/accounts/42/followers"},
       {"limit", "80"},
       0,
       "",
       ""},
      {{{"kind", "pinned"}, {"value", "42"}},
       {"GET /api/v1/accounts/42/statuses"},
       {"pinned", "true"},
       1,
       "",
       "p1"},
      {{{"kind", "scheduled"}},
       {"GET /api/v1/scheduled_statuses"},
       {"limit", "40"},
       1,
       "scheduled",
       "s1"},
      {{{"kind", "blocked_users"}}, {"GET /api/v1/blocks"}, {"limit", "80"}, 2, "user", "1"},
      {{{"kind", "muted_users"}}, {"GET /api/v1/mutes"}, {"limit", "80"}, 2, "user", "1"},
      {{{"kind", "followed_hashtags"}},
       {"GET /api/v1/followed_tags"},
       {"limit", "80"},
       1,
       "hashtag",
       ""},
      {{{"kind", "trending_posts"}}, {"GET /api/v1/trends/statuses"}, {"limit", "40"}, 1, "", "p1"},
      {{{"kind", "trending_hashtags"}},
       {"GET /api/v1/trends/tags"},
       {"limit", "80"},
       1,
       "hashtag",
       ""},
      {{{"kind", "trending_links"}}, {"GET /api/v1/trends/links"}, {"limit", "80"}, 1, "link", ""},
      {{{"kind", "hashtag_timeline"}, {"value", "rust"}},
       {"GET /api/v1/timelines/tag/rust"},
       {"limit", "40"},
       1,
       "",
       "p1"},
      {{{"kind", "no_such_kind"}}, {}, {"", ""}, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config.dump());
    // Without this the requests of earlier cases would be compared as well.
    server_.clear_requests();
    const std::vector<Json> items = load_dynamic_timeline_items(*client_, c.config, context_);
    EXPECT_EQ(requests(), c.requests);
    // Looks at the last request only, so for user it is the statuses request and not the lookup
    // that must carry the limit. The guard also keeps last() from being asked when a case sends no
    // request.
    if (c.param.first[0] != '\0') {
      EXPECT_EQ(server_.last().param(c.param.first), c.param.second);
    }
    // An assertion that stops the test, because the lines below index the first row.
    ASSERT_EQ(items.size(), c.count);
    if (items.empty()) continue;
    EXPECT_EQ(text_field(items[0], "_result_type"), c.result_type);
    const std::string type = c.result_type;
    // A user row keeps its record under "account", the other wrapped rows under their own type
    // name, and a plain post is itself the record.
    const Json& record =
        type.empty() ? items[0] : member(items[0], type == "user" ? "account" : type);
    EXPECT_TRUE(record.is_object());
    EXPECT_EQ(id_field(record, "id"), c.first_id);
  }
  // A kind that belongs to another network throws, unlike the unknown kind above, which quietly
  // gives no rows.
  EXPECT_THROW(load_dynamic_timeline_items(
                   *client_, Json{{"kind", "bluesky_suggested_follows"}, {"value", ""}}, context_),
               UnsupportedFeatureError);
}

// Large graphs are read page by page with the progress told after each page, against the
// account's own count of followers.
TEST_F(DynamicKindsServiceTest, FollowerPagesTellTheirProgress) {
  const std::string path = "/api/v1/accounts/43/followers";
  // Serves up to 80 accounts from the position in max_id, or from 1 without it. The ids run
  // upwards, so max_id is a mere cursor and the client must take it from the Link header: 1 to 80
  // with a link to 81, 81 to 160 with a link to 161, then 161 to 200.
  server_.on("GET", path, [this, path](const RecordedRequest& request) {
    const int from = request.param("max_id").empty() ? 1 : std::stoi(request.param("max_id"));
    Json accounts = Json::array();
    for (int id = from; id <= 200 && accounts.size() < 80; ++id)
      accounts.push_back({{"id", std::to_string(id)}, {"acct", "user" + std::to_string(id)}});
    ScriptedResponse response{200, accounts.dump()};
    const int after = from + static_cast<int>(accounts.size());
    // After the third page the next position is 201, so no link is sent, and that is what ends the
    // reading.
    if (after <= 200)
      response.headers.push_back({"Link", "<" + server_.url() + path + "?limit=80&max_id=" +
                                              std::to_string(after) + ">; rel=\"next\""});
    return response;
  });
  Texts told;
  context_.progress = [&](const std::string& text) { told.push_back(text); };
  const std::vector<Json> items =
      load_dynamic_timeline_items(*client_, Json{{"kind", "followers"}, {"value", "43"}}, context_);
  EXPECT_EQ(items.size(), 200u);
  // The last page holds only 40 accounts, so the text must tell the number read so far, 200, and
  // not three full pages, 240.
  EXPECT_EQ(told, (Texts{"Loading followers: 80 of 200.", "Loading followers: 160 of 200.",
                         "Loading followers: 200 of 200."}));
}

}  // namespace
}  // namespace ferrow
