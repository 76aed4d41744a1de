/*
 * Runs the client's operations against a local test server and checks the requests it sends as
 * closely as the values it returns. A test scripts answers per method and path, calls the client,
 * then reads paths, queries, bodies, headers and counts from the recorded requests. Where a write
 * needs a cid or a record address, the client first reads it from the service, so that read has to
 * be scripted as well. Server and client are new for each test; within a test, clear_requests
 * keeps the counts of one step apart from the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "net/bluesky_client.hpp"
#include "net/bluesky_test_account.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

namespace ferrow {
namespace {

using testing::fixture_text;
using testing::RecordedRequest;
using testing::ScriptedResponse;
using testing::TestServer;

// The body is sent as JSON text with status 200 unless a test passes another, as serve_profiles
// does for its error.
ScriptedResponse json_answer(const Json& body, int status = 200) {
  return ScriptedResponse{status, body.dump()};
}

std::string xrpc(const std::string& nsid) { return "/xrpc/" + nsid; }

// By default the record is empty, so the post has no text and starts its own thread, and the
// viewer is empty, so the account has not liked it.
Json post_view(const std::string& uri, const std::string& cid, const Json& record = Json::object(),
               const Json& viewer = Json::object()) {
  return {{"uri", uri},
          {"cid", cid},
          {"author", {{"did", "did:plc:a"}, {"handle", "a.test"}}},
          {"record", record},
          {"viewer", viewer}};
}

// A null post leaves the key out, which gives a node without a visible post that can still have
// replies below it.
Json thread_node(const Json& post, Json replies = Json::array()) {
  Json node = {{"$type", "app.bsky.feed.defs#threadViewPost"}, {"replies", std::move(replies)}};
  if (!post.is_null()) node["post"] = post;
  return node;
}

// GoogleTest builds a new object of this class for each test, so scripted answers and recorded
// requests do not carry over.
class BlueskyOperationsTest : public ::testing::Test {
 protected:
  // The web address differs from the server's address, so expected links stay the same wherever
  // the test server listens.
  BlueskyOperationsTest() : client_(make_account(), {}, {"", "", "https://web.test"}) {}

  Account make_account() { return testing::bluesky_test_account(server_.url()); }

  // getPostThread answers the post of the asked uri from `posts`.
  void serve_posts(std::map<std::string, Json> posts) {
    // The handler runs after this function has returned, so it holds its own copy of the posts.
    server_.on("GET", xrpc("app.bsky.feed.getPostThread"), [posts](const RecordedRequest& r) {
      auto it = posts.find(r.param("uri"));
      // An unlisted address gets status 200 with a notFound thread, not an HTTP error, so the
      // client has to notice the absent post itself.
      if (it == posts.end()) return json_answer({{"thread", {{"notFound", true}}}});
      return json_answer({{"thread", thread_node(it->second)}});
    });
  }

  // getProfile answers a DID per handle; handles not listed fail.
  void serve_profiles(std::map<std::string, Json> profiles) {
    server_.on("GET", xrpc("app.bsky.actor.getProfile"), [profiles](const RecordedRequest& r) {
      auto it = profiles.find(r.param("actor"));
      // The 400 status reaches the client as an error. Mentions and posting tolerate it, while
      // verify_credentials passes it on.
      if (it == profiles.end())
        return json_answer({{"error", "InvalidRequest"}, {"message", "Profile not found"}}, 400);
      return json_answer(it->second);
    });
  }

  // Gives the whole body of the latest createRecord call, with the record itself under "record",
  // or null when there was none. Other writes are not seen: after a delete it still returns the
  // earlier create.
  Json sent_record() {
    auto writes = server_.requests("POST", xrpc("com.atproto.repo.createRecord"));
    return writes.empty() ? Json() : Json::parse(writes.back().body);
  }

  // Must stay above client_: members are built in the order they are declared, and make_account
  // asks the server for its address while client_ is being built.
  TestServer server_;
  BlueskyClient client_;
};

TEST_F(BlueskyOperationsTest, UnsupportedOperationsFailWithTheirMessageBeforeAnyRequest) {
  // Each draft asks for one unsupported thing, so the message shows which check refused it.
  StatusDraft scheduled;
  scheduled.scheduled_at = "2027-01-01T00:00:00Z";
  StatusDraft with_media;
  with_media.media_ids = {"m1"};
  StatusDraft with_poll;
  with_poll.poll = {{"options", {"a", "b"}}};
  StatusDraft unlisted;
  unlisted.visibility = "unlisted";
  unlisted.text = "hi";
  // The calls are stored as functions because they throw; they have to run inside the try block
  // below, not while the table is being built.
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { client_.scheduled_statuses(); },
       "Scheduled posts are not available for Bluesky accounts yet."},
      {[&] { client_.followed_tags(); },
       "Followed hashtag timelines are not available for Bluesky accounts yet."},
      {[&] { client_.trending_statuses(); },
       "Trending posts are not available for Bluesky accounts yet."},
      {[&] { client_.trending_tags(); },
       "Trending hashtags are not available for Bluesky accounts yet."},
      {[&] { client_.trending_links(); },
       "Trending links are not available for Bluesky accounts yet."},
      {[&] { client_.report("did:plc:x", {}, "", "", false); },
       "Reporting is not available for Bluesky accounts yet."},
      {[&] { client_.upload_media("/tmp/x.mp4", "alt"); },
       "Media upload is not available for Bluesky accounts yet."},
      {[&] { client_.edit_status("at://x", "t"); },
       "Editing posts is not available for Bluesky accounts yet."},
      {[&] { client_.pin_status("at://x"); },
       "Pinning posts is not available for Bluesky accounts yet."},
      {[&] { client_.unpin_status("at://x"); },
       "Pinning posts is not available for Bluesky accounts yet."},
      {[&] { client_.mute_conversation("at://x"); },
       "Muting conversations is not available for Bluesky accounts yet."},
      {[&] { client_.create_list("t", "list", false); },
       "List management is not available for Bluesky accounts yet."},
      {[&] { client_.update_list("1", "t", "list", false); },
       "List management is not available for Bluesky accounts yet."},
      {[&] { client_.delete_list("1"); },
       "List management is not available for Bluesky accounts yet."},
      {[&] { client_.list_timeline("1"); }, "Lists are not available for Bluesky accounts yet."},
      {[&] { client_.list_accounts("1"); },
       "List members are not available for Bluesky accounts yet."},
      {[&] { client_.add_account_to_list("1", "a"); },
       "List members are not available for Bluesky accounts yet."},
      {[&] { client_.remove_account_from_list("1", "a"); },
       "List members are not available for Bluesky accounts yet."},
      {[&] { client_.public_instance_timeline("mastodon.social"); },
       "Instance timelines are not available for Bluesky accounts."},
      {[&] { client_.create_filter({}); }, "Filters are not available for Bluesky accounts yet."},
      {[&] { client_.delete_filter("1"); }, "Filters are not available for Bluesky accounts yet."},
      {[&] { client_.vote_poll("1", {0}); }, "Polls are not available for Bluesky accounts."},
      {[&] { client_.post_status(scheduled); },
       "Scheduling is not available for Bluesky accounts yet."},
      {[&] { client_.post_status(with_media); },
       "Media upload is not available for Bluesky accounts yet."},
      {[&] { client_.post_status(with_poll); }, "Polls are not available for Bluesky accounts."},
      {[&] { client_.post_status(unlisted); },
       "Bluesky posts are public. Choose Public for this account."},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // This records the miss and lets the loop go on, so one operation that wrongly succeeds does
      // not hide the rest.
      ADD_FAILURE() << "no error for: " << c.message;
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // The count runs from the start of the test, so it shows that not one of the calls above reached
  // the network before it was refused.
  EXPECT_TRUE(server_.requests().empty());
  // The empty answers need no request either.
  EXPECT_EQ(client_.lists(), Json::array());
  // Reading lists, filters and pinned posts gives an empty array although changing them throws
  // above, so a view that only reads them needs no special case.
  EXPECT_EQ(client_.filters(), Json::array());
  EXPECT_EQ(client_.pinned_statuses("did:plc:me"), Json::array());
  EXPECT_EQ(client_.account_statuses("did:plc:me", 10, true), Json::array());
  EXPECT_EQ(client_.timeline("Local"), Json::array());
  EXPECT_EQ(client_.timeline("Federated"), Json::array());
  // Nothing is left once blanks and hash signs are removed, so there is nothing to search for and
  // no request is made.
  EXPECT_EQ(client_.hashtag_timeline("  ##  "), Json::array());
  EXPECT_EQ(client_.status_character_limit(), 300);
  // The limits can be asked for even though voting and posting a poll are refused above.
  EXPECT_EQ(client_.poll_limits()["max_expiration"], 2629746);
  EXPECT_TRUE(client_.quote_posts_supported());
  Json status = {{"id", "at://x"}};
  // The status comes back unchanged and without a lookup.
  EXPECT_EQ(client_.resolve_status(status), status);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(BlueskyOperationsTest, EveryAreaReadsItsCall) {
  // Notifications and Mentions share one call and are separated only after the answer. Sent names
  // the account by handle, Favourites by DID with its colons escaped. Messages alone carries the
  // proxy header, which directs the call to the chat service; for the other areas it must read as
  // empty.
  struct Case {
    const char* area;
    std::string path;
    std::string query;
    const char* proxy;
  } cases[] = {
      {"Home", xrpc("app.bsky.feed.getTimeline"), "limit=30", ""},
      {"Notifications", xrpc("app.bsky.notification.listNotifications"), "limit=30", ""},
      {"Mentions", xrpc("app.bsky.notification.listNotifications"), "limit=30", ""},
      {"Sent", xrpc("app.bsky.feed.getAuthorFeed"), "actor=me.test&limit=30", ""},
      {"Messages", xrpc("chat.bsky.convo.listConvos"), "limit=30",
       "did:web:api.bsky.chat#bsky_chat"},
      {"Bookmarks", xrpc("app.bsky.bookmark.getBookmarks"), "limit=30", ""},
      {"Favourites", xrpc("app.bsky.feed.getActorLikes"), "actor=did%3Aplc%3Ame&limit=30", ""},
  };
  // The answer lacks the list each area looks for, so timeline has to return an empty array rather
  // than null or an error.
  server_.otherwise([](const RecordedRequest&) { return json_answer(Json::object()); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    server_.clear_requests();
    EXPECT_EQ(client_.timeline(c.area, 30), Json::array());
    // One request in total also means that no session call goes ahead of the read; the token
    // already held by the account is used.
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.last().method, "GET");
    EXPECT_EQ(server_.last().path, c.path);
    EXPECT_EQ(server_.last().query, c.query);
    EXPECT_EQ(server_.last().header("atproto-proxy"), c.proxy);
    EXPECT_EQ(server_.last().header("Authorization"), "Bearer access-1");
  }
}

TEST_F(BlueskyOperationsTest, OneListingIsSplitIntoMentionsAndNotifications) {
  server_.on("GET", xrpc("app.bsky.notification.listNotifications"),
             ScriptedResponse{200, fixture_text("bluesky/notifications.json")});
  // Reduces a result to its types in order, so a wrong entry, a wrong order and a duplicate all
  // show up in one comparison.
  auto types = [](const Json& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(text_field(item, "type"));
    return out;
  };
  // The fixture holds like, mention, reply, follow and quote. Mentions takes the second and third,
  // Notifications the other three, so no item is lost or shown twice. A quote counts as a
  // notification, not as a mention.
  EXPECT_EQ(types(client_.timeline("Mentions", 50)),
            (std::vector<std::string>{"mention", "reply"}));
  EXPECT_EQ(types(client_.timeline("Notifications", 50)),
            (std::vector<std::string>{"like", "follow", "quote"}));

  server_.on("GET", xrpc("app.bsky.bookmark.getBookmarks"),
             json_answer({{"bookmarks",
                           {{{"item", post_view("at://b/app.bsky.feed.post/1", "c1")}},
                            {{"item", "gone"}},
                            {{"subject", {{"uri", "at://b/app.bsky.feed.post/2"}}}}}}}));
  Json bookmarks = client_.timeline("Bookmarks", 10);
  // Only the first entry has a post view under "item". The one with a string and the one with just
  // a subject address are left out instead of becoming empty statuses.
  ASSERT_EQ(bookmarks.size(), 1u);
  EXPECT_EQ(bookmarks[0]["id"], "at://b/app.bsky.feed.post/1");
}

TEST_F(BlueskyOperationsTest, ConversationStartsAtThePostAndWalksRepliesDepthFirst) {
  // The key also goes into the cid, so the order of the walk can be read from the cids below.
  auto post = [](const std::string& key) {
    return post_view("at://did:plc:a/app.bsky.feed.post/" + key, "c" + key);
  };
  // Opened on the third post of a thread: the parents are in the answer but not listed. A braced
  // list of one Json is a copy to one compiler and an array to another, hence Json::array.
  Json third = thread_node(
      post("3"),
      {thread_node(post("4a"),
                   {thread_node(post("5a")),
                    thread_node(nullptr, Json::array({thread_node(post("6 under blocked"))}))}),
       thread_node(post("4b"))});
  // Posts 2 and 1 hang above the opened post, so a walk that began at the root would list them
  // first and fail the comparison.
  third["parent"] = thread_node(post("2"));
  third["parent"]["parent"] = thread_node(post("1"));
  server_.on("GET", xrpc("app.bsky.feed.getPostThread"), json_answer({{"thread", third}}));
  Json statuses = client_.conversation("at://did:plc:a/app.bsky.feed.post/3");
  std::vector<std::string> keys;
  for (const auto& status : statuses) keys.push_back(text_field(status, "cid"));
  // Each branch is finished before its sibling: 4a, then 5a and 6 below it, then 4b. The node
  // without a post adds no entry of its own, yet the reply under it is still reached.
  EXPECT_EQ(keys, (std::vector<std::string>{"c3", "c4a", "c5a", "c6 under blocked", "c4b"}));
  EXPECT_EQ(server_.last().query,
            "uri=at%3A%2F%2Fdid%3Aplc%3Aa%2Fapp.bsky.feed.post%2F3&depth=20&parentHeight=20");
}

TEST_F(BlueskyOperationsTest, AConversationNestedWithoutEndIsWalkedToABoundedDepth) {
  constexpr int LEVELS = 100000;
  std::string text = R"({"thread":)";
  for (int i = 0; i < LEVELS; ++i)
    text += R"({"post":{"uri":"at://x/app.bsky.feed.post/1"},"replies":[)";
  // Each level opens one object and one array, so 100,000 posts nest about 200,000 levels deep and
  // each level closes with a bracket and a brace.
  for (int i = 0; i < LEVELS; ++i) text += "]}";
  text += "}";
  // The text is joined by hand and sent as it is, because json_answer would have to dump a tree of
  // that depth, which recurses once per level.
  server_.on("GET", xrpc("app.bsky.feed.getPostThread"), ScriptedResponse{200, text});
  // The transport refuses the answer before anything walks it; the walk is bounded as well.
  try {
    client_.conversation("at://x/app.bsky.feed.post/1");
    ADD_FAILURE() << "a thread nested without end was accepted";
  } catch (const std::exception& error) {
    // Only part of the message is compared, so the error may carry other words around it.
    EXPECT_NE(std::string(error.what()).find("nested more than 128 levels deep"), std::string::npos)
        << error.what();
  }
}

TEST_F(BlueskyOperationsTest, APostIsSentEvenWhenTheServiceDoesNotKnowTheOwnProfileYet) {
  // A new account's profile is not indexed at once; the post exists, so posting succeeded.
  serve_profiles({});
  server_.on("POST", xrpc("com.atproto.repo.createRecord"),
             json_answer({{"uri", "at://did:plc:me/app.bsky.feed.post/new"}, {"cid", "cnew"}}));
  StatusDraft draft;
  draft.text = "first post";
  draft.visibility = "public";
  Json status = client_.post_status(draft);
  EXPECT_EQ(status["id"], "at://did:plc:me/app.bsky.feed.post/new");
  // The handle comes from the account's own settings, as the service gave no profile to take it
  // from.
  EXPECT_EQ(status["account"]["acct"], "me.test");
  // The failed lookup must not lead to a second attempt at posting, which would publish the text
  // twice.
  EXPECT_EQ(server_.requests("POST", xrpc("com.atproto.repo.createRecord")).size(), 1u);
}

TEST_F(BlueskyOperationsTest, PostingBuildsTheRecordWithReplyQuoteAndFacets) {
  const std::string parent_uri = "at://did:plc:b/app.bsky.feed.post/parent";
  const std::string quoted_uri = "at://did:plc:c/app.bsky.feed.post/quoted";
  // The parent is itself a reply in a thread started by a third post. The new reply therefore has
  // to take its root from this record and may not use the parent as root.
  Json parent_record = {
      {"text", "a reply itself"},
      {"reply",
       {{"root", {{"uri", "at://did:plc:r/app.bsky.feed.post/root"}, {"cid", "croot"}}},
        {"parent", {{"uri", "at://did:plc:r/app.bsky.feed.post/root"}, {"cid", "croot"}}}}}};
  // Both posts have to be readable, since the record needs their cids and the draft holds only
  // their addresses.
  serve_posts({{parent_uri, post_view(parent_uri, "cparent", parent_record)},
               {quoted_uri, post_view(quoted_uri, "cquoted")}});
  // The first profile fills the author of the returned status, the second turns the mention into a
  // DID.
  serve_profiles({{"did:plc:me", {{"did", "did:plc:me"}, {"handle", "me.test"}}},
                  {"b.test", {{"did", "did:plc:b"}, {"handle", "b.test"}}}});
  server_.on("POST", xrpc("com.atproto.repo.createRecord"),
             json_answer({{"uri", "at://did:plc:me/app.bsky.feed.post/new"}, {"cid", "cnew"}}));
  StatusDraft draft;
  draft.text = "Thanks @b.test";
  draft.visibility = "public";
  // The draft may carry this field, but it has to be dropped without an error and stay out of the
  // record.
  draft.spoiler_text = "not sent";
  draft.in_reply_to_id = parent_uri;
  draft.quoted_status_id = quoted_uri;
  Json status = client_.post_status(draft);

  Json body = sent_record();
  EXPECT_EQ(body["repo"], "did:plc:me");
  EXPECT_EQ(body["collection"], "app.bsky.feed.post");
  Json record = body["record"];
  EXPECT_EQ(record["$type"], "app.bsky.feed.post");
  EXPECT_EQ(record["text"], "Thanks @b.test");
  EXPECT_FALSE(record.contains("spoiler_text"));
  EXPECT_EQ(record["reply"]["root"],
            Json({{"uri", "at://did:plc:r/app.bsky.feed.post/root"}, {"cid", "croot"}}));
  // The address comes from the draft, the cid from the post that was read.
  EXPECT_EQ(record["reply"]["parent"], Json({{"uri", parent_uri}, {"cid", "cparent"}}));
  EXPECT_EQ(record["embed"], Json({{"$type", "app.bsky.embed.record"},
                                   {"record", {{"uri", quoted_uri}, {"cid", "cquoted"}}}}));
  // The size is checked first because the next line indexes the only facet, the mention of b.test,
  // which must carry the DID from the profile lookup rather than the handle.
  ASSERT_EQ(record["facets"].size(), 1u);
  EXPECT_EQ(record["facets"][0]["features"][0]["did"], "did:plc:b");
  // The time must have whole seconds and a numeric offset, such as 2026-01-02T03:04:05+01:00; a
  // trailing Z or a fraction would not match.
  static const std::regex local_time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
  EXPECT_TRUE(std::regex_match(text_field(record, "createdAt"), local_time)) << record["createdAt"];

  // The service returns just the uri and cid of the new post. The test serves no thread for that
  // address, so text, author and parent come from what the client already has.
  EXPECT_EQ(status["id"], "at://did:plc:me/app.bsky.feed.post/new");
  EXPECT_EQ(status["cid"], "cnew");
  EXPECT_EQ(status["account"]["acct"], "me.test");
  EXPECT_EQ(status["content"], "Thanks @b.test");
  EXPECT_EQ(status["in_reply_to_id"], parent_uri);
  EXPECT_EQ(status["url"], "https://web.test/profile/me.test/post/new");

  // A reply to a post that starts its thread takes that post as root; no facets, no key.
  server_.clear_requests();
  // Visibility is left at its default, which is accepted, unlike the "unlisted" draft in the first
  // test.
  StatusDraft plain;
  plain.text = "first";
  // This post was served with an empty record and so names no root of its own.
  plain.in_reply_to_id = quoted_uri;
  client_.post_status(plain);
  record = sent_record()["record"];
  EXPECT_EQ(record["reply"]["root"], record["reply"]["parent"]);
  EXPECT_EQ(record["reply"]["root"]["cid"], "cquoted");
  EXPECT_FALSE(record.contains("facets"));
  EXPECT_FALSE(record.contains("embed"));
}

TEST_F(BlueskyOperationsTest, FacetsCountBytesAndFollowTheLinkAndMentionRules) {
  // The third profile is found but has no DID, which is a different case from a handle whose
  // lookup fails.
  serve_profiles({{"ann.test", {{"did", "did:plc:ann"}}},
                  {"bob.test", {{"did", "did:plc:bob"}}},
                  {"nodid.test", {{"handle", "nodid.test"}}}});
  auto summary = [](const Json& facets) {
    std::vector<std::string> out;
    for (const auto& facet : facets) {
      const Json& feature = facet["features"][0];
      std::string what =
          feature.contains("uri") ? text_field(feature, "uri") : text_field(feature, "did");
      out.push_back(std::to_string(facet["index"]["byteStart"].get<int>()) + "-" +
                    std::to_string(facet["index"]["byteEnd"].get<int>()) + " " + what);
    }
    return out;
  };
  struct Case {
    std::string text;
    std::vector<std::string> facets;
    // Counts the profile lookups, one for each mention: @ann.test written twice is looked up
    // twice, and a handle that fails or has no DID still costs its lookup though it gives no
    // facet.
    std::size_t lookups;
  } cases[] = {
      // "é" is two bytes: the link starts at byte 3, not at position 2.
      {"é https://a.test/x", {"3-19 https://a.test/x"}, 0},
      {"See https://a.test/page.", {"4-23 https://a.test/page"}, 0},
      {"(at https://a.test/b?!).", {"4-20 https://a.test/b"}, 0},
      {"https://social.test/@ann.test/1 ok", {"0-31 https://social.test/@ann.test/1"}, 0},
      {"@ann.test and @ann.test", {"0-9 did:plc:ann", "14-23 did:plc:ann"}, 2},
      {"mail me@bob.test, or @bob.test!", {"21-30 did:plc:bob"}, 1},
      {"@nobody.test @nodid.test @bob.test", {"25-34 did:plc:bob"}, 3},
      {"🙂 @bob.test http://b.test #tag", {"5-14 did:plc:bob", "15-28 http://b.test"}, 1},
      {"no facets #here", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Without this the count would include the lookups of the rows before.
    server_.clear_requests();
    EXPECT_EQ(summary(client_.facets_for_text(c.text)), c.facets);
    EXPECT_EQ(server_.count("GET", xrpc("app.bsky.actor.getProfile")), c.lookups);
  }
  // The whole facet is compared once here, because the summary above leaves out the type: "go " is
  // 3 bytes and the address 14, hence 3 to 17.
  Json link = client_.facets_for_text("go https://a.test")[0];
  EXPECT_EQ(link,
            Json({{"index", {{"byteStart", 3}, {"byteEnd", 17}}},
                  {"features",
                   {{{"$type", "app.bsky.richtext.facet#link"}, {"uri", "https://a.test"}}}}}));
  Json mention = client_.facets_for_text("@bob.test")[0];
  EXPECT_EQ(mention["features"][0]["$type"], "app.bsky.richtext.facet#mention");
}

TEST_F(BlueskyOperationsTest, PostActionsReadThePostThenWriteWithItsStrongReference) {
  const std::string uri = "at://did:plc:a/app.bsky.feed.post/p1";
  // The first post is already liked and carries the address of the like record; the second has an
  // empty viewer.
  serve_posts({{uri, post_view(uri, "cp1", Json::object(),
                               {{"like", "at://did:plc:me/app.bsky.feed.like/l1"}})},
               {"at://did:plc:a/app.bsky.feed.post/unliked",
                post_view("at://did:plc:a/app.bsky.feed.post/unliked", "cu")}});
  // Answers whatever serve_posts does not handle, so the writes need no script of their own.
  server_.otherwise([](const RecordedRequest&) {
    return json_answer({{"uri", "u"}, {"cid", "c"}});
  });
  // A strong reference is the address together with the cid, which pins the exact version of the
  // post. The caller passes only the address, so the cid shows that the post was read first.
  const Json ref = {{"uri", uri}, {"cid", "cp1"}};

  client_.favourite(uri);
  EXPECT_EQ(sent_record()["collection"], "app.bsky.feed.like");
  EXPECT_EQ(sent_record()["record"]["subject"], ref);
  EXPECT_EQ(sent_record()["record"]["$type"], "app.bsky.feed.like");
  EXPECT_TRUE(sent_record()["record"].contains("createdAt"));
  client_.reblog(uri);
  EXPECT_EQ(sent_record()["collection"], "app.bsky.feed.repost");
  EXPECT_EQ(sent_record()["record"]["subject"], ref);

  // A bookmark is not a record in the repository: it has a call of its own and sends the bare
  // reference without repo, collection or time. Removing it takes the address alone.
  client_.bookmark(uri);
  EXPECT_EQ(server_.last().path, xrpc("app.bsky.bookmark.createBookmark"));
  EXPECT_EQ(Json::parse(server_.last().body), ref);
  client_.unbookmark(uri);
  EXPECT_EQ(server_.last().path, xrpc("app.bsky.bookmark.deleteBookmark"));
  EXPECT_EQ(Json::parse(server_.last().body), Json({{"uri", uri}}));

  server_.clear_requests();
  client_.unfavourite(uri);
  // One read and one delete. The read asks for depth 0 and parent height 0, as only the post's own
  // viewer state is needed.
  ASSERT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(server_.requests()[0].query,
            "uri=at%3A%2F%2Fdid%3Aplc%3Aa%2Fapp.bsky.feed.post%2Fp1&depth=0&parentHeight=0");
  // The key l1 is the last segment of the like's address, not of the post's, so this removes the
  // like and leaves the post alone.
  EXPECT_EQ(Json::parse(server_.last().body),
            Json({{"repo", "did:plc:me"}, {"collection", "app.bsky.feed.like"}, {"rkey", "l1"}}));

  // Not liked: one read, no delete.
  server_.clear_requests();
  // Null means there was nothing to undo; a caller must not expect an answer object here.
  EXPECT_TRUE(client_.unfavourite("at://did:plc:a/app.bsky.feed.post/unliked").is_null());
  EXPECT_EQ(server_.requests().size(), 1u);

  // A post the service no longer returns: an empty cid, refused by the service later.
  Json gone = client_.get_post("at://did:plc:a/app.bsky.feed.post/gone");
  EXPECT_EQ(gone, Json({{"id", "at://did:plc:a/app.bsky.feed.post/gone"}, {"cid", ""}}));
  // Here the key comes from the post's own address, p1.
  client_.delete_status(uri);
  EXPECT_EQ(Json::parse(server_.last().body)["rkey"], "p1");
}

TEST_F(BlueskyOperationsTest, AccountActionsUseTheViewerStateOfTheProfile) {
  // Four profiles: f is followed and blocked, n has no ties, m follows the account and is muted
  // and blocks it, and l is muted and blocked through lists.
  serve_profiles({{"did:plc:f",
                   {{"did", "did:plc:f"},
                    {"viewer",
                     {{"following", "at://did:plc:me/app.bsky.graph.follow/f1"},
                      {"blocking", "at://did:plc:me/app.bsky.graph.block/b1"}}}}},
                  {"did:plc:n", {{"did", "did:plc:n"}, {"viewer", Json::object()}}},
                  {"did:plc:m",
                   {{"did", "did:plc:m"},
                    {"viewer",
                     {{"followedBy", "at://did:plc:m/app.bsky.graph.follow/b1"},
                      {"muted", true},
                      {"blockedBy", true}}}}},
                  // Muted and blocked only through lists the account subscribes to.
                  {"did:plc:l",
                   {{"did", "did:plc:l"},
                    {"viewer",
                     {{"muted", true},
                      {"mutedByList", {{"uri", "at://did:plc:o/app.bsky.graph.list/m"}}},
                      {"blocking", "at://did:plc:me/app.bsky.graph.listblock/lb1"},
                      {"blockingByList", {{"uri", "at://did:plc:o/app.bsky.graph.list/b"}}}}}}}});
  server_.on("POST", xrpc("com.atproto.repo.createRecord"), json_answer({{"uri", "u"}}));
  server_.on("POST", xrpc("com.atproto.repo.deleteRecord"), json_answer(Json::object()));
  // The mute calls answer 200 with no body at all, so the client must not insist on JSON there.
  server_.on("POST", xrpc("app.bsky.graph.muteActor"), ScriptedResponse{200, ""});
  server_.on("POST", xrpc("app.bsky.graph.unmuteActor"), ScriptedResponse{200, ""});

  client_.follow("did:plc:f");
  EXPECT_EQ(sent_record()["collection"], "app.bsky.graph.follow");
  // The subject is a plain DID, whereas a like or repost refers to its post by uri and cid.
  EXPECT_EQ(sent_record()["record"]["subject"], "did:plc:f");
  client_.block_user("did:plc:f");
  EXPECT_EQ(sent_record()["collection"], "app.bsky.graph.block");
  EXPECT_EQ(sent_record()["record"]["subject"], "did:plc:f");

  client_.unfollow("did:plc:f");
  // The key f1 comes from the "following" address in the profile, so unfollowing depends on
  // reading the profile first.
  EXPECT_EQ(Json::parse(server_.last().body)["rkey"], "f1");
  client_.unblock_user("did:plc:f");
  EXPECT_EQ(Json::parse(server_.last().body)["collection"], "app.bsky.graph.block");
  // The viewer state read as the Mastodon relationship, so the profile window offers Unmute and
  // Unblock when they apply; record addresses are set-or-not, the flags are taken as they are.
  auto relationship = [](const char* id, bool following, bool followed_by, bool muting,
                         bool blocking, bool blocked_by) {
    // The key "requested" is expected to be false for all four profiles.
    return Json{{"id", id},
                {"following", following},
                {"followed_by", followed_by},
                {"requested", false},
                {"muting", muting},
                {"blocking", blocking},
                {"blocked_by", blocked_by}};
  };
  // Both values are record addresses in the profile, and being set is enough to make them true.
  EXPECT_EQ(client_.relationship("did:plc:f"),
            relationship("did:plc:f", true, false, false, true, false));
  EXPECT_EQ(client_.relationship("did:plc:n"),
            relationship("did:plc:n", false, false, false, false, false));
  // A follow record of the other side counts as followed_by and does not make "following" true.
  EXPECT_EQ(client_.relationship("did:plc:m"),
            relationship("did:plc:m", false, true, true, false, true));
  // Unmute and Unblock cannot undo a list's mute or block, so they are not offered for one.
  EXPECT_EQ(client_.relationship("did:plc:l"),
            relationship("did:plc:l", false, false, false, false, false));
  // From here on only calls that have nothing to delete are counted.
  server_.clear_requests();
  EXPECT_TRUE(client_.unfollow("did:plc:n").is_null());
  EXPECT_TRUE(client_.unblock_user("did:plc:n").is_null());
  // Deleting the list block would drop the whole list's subscription.
  EXPECT_TRUE(client_.unblock_user("did:plc:l").is_null());
  EXPECT_EQ(server_.count("POST", xrpc("com.atproto.repo.deleteRecord")), 0u);

  // Muting sends the DID as "actor" to its own call and writes no record, unlike follow and block.
  client_.mute_user("did:plc:f");
  EXPECT_EQ(Json::parse(server_.last().body), Json({{"actor", "did:plc:f"}}));
  client_.unmute_user("did:plc:f");
  EXPECT_EQ(server_.last().path, xrpc("app.bsky.graph.unmuteActor"));

  // The own profile is not served here: the lookup's error passes up.
  EXPECT_THROW(client_.verify_credentials(), HttpError);
  // The request was made, and it asks for the own profile by DID rather than by handle.
  EXPECT_EQ(server_.last().param("actor"), "did:plc:me");
}

TEST_F(BlueskyOperationsTest, CollectionsPageByCursor) {
  // Followers 1..total; the cursor is the next index.
  auto people = [](const char* field, int total) {
    // Captured by value, because the handler outlives the call that made it.
    return [=](const RecordedRequest& request) {
      int limit = std::stoi(request.param("limit"));
      int from = request.param("cursor").empty() ? 0 : std::stoi(request.param("cursor"));
      Json list = Json::array();
      for (int i = from; i < total && static_cast<int>(list.size()) < limit; ++i)
        list.push_back({{"did", "did:plc:" + std::to_string(i)}, {"handle", "u.test"}});
      Json answer = {{field, list}};
      // The last page carries no cursor, which is the sign for the client to stop.
      if (from + limit < total) answer["cursor"] = std::to_string(from + limit);
      return json_answer(answer);
    };
  };
  auto limits = [this](const std::string& path) {
    std::vector<std::string> out;
    for (const auto& request : server_.requests("GET", path)) out.push_back(request.param("limit"));
    return out;
  };
  const std::string followers = xrpc("app.bsky.graph.getFollowers");
  const std::string blocks = xrpc("app.bsky.graph.getBlocks");
  server_.on("GET", followers, people("followers", 1000));
  server_.on("GET", xrpc("app.bsky.graph.getFollows"), people("follows", 30));
  server_.on("GET", blocks, people("blocks", 1000));
  server_.on("GET", xrpc("app.bsky.graph.getMutes"), people("mutes", 3));

  Json found = client_.account_followers("did:plc:x", 250);
  EXPECT_EQ(found.size(), 250u);
  // Each page asks for the full 100, so 300 people arrive and the list is cut to 250 afterwards.
  EXPECT_EQ(limits(followers), (std::vector<std::string>{"100", "100", "100"}));
  EXPECT_EQ(server_.requests("GET", followers)[2].param("cursor"), "200");
  EXPECT_EQ(server_.requests("GET", followers)[0].param("actor"), "did:plc:x");
  // Index 249 holds person 249, so the pages were joined in order with no gap or overlap.
  EXPECT_EQ(found[249]["id"], "did:plc:249");
  server_.clear_requests();
  // A limit of 0 does not mean nothing: it is replaced by 80, which fits in one page.
  EXPECT_EQ(client_.account_followers("did:plc:x", 0).size(), 80u);
  EXPECT_EQ(limits(followers), (std::vector<std::string>{"80"}));
  EXPECT_EQ(client_.account_following("did:plc:x", 80).size(), 30u);  // no cursor: stop

  Json blocked = client_.blocked_accounts(250);
  EXPECT_EQ(blocked.size(), 250u);
  // Unlike followers, this listing asks only for what is still needed: after two full pages, 250 -
  // 200 leaves 50.
  EXPECT_EQ(limits(blocks), (std::vector<std::string>{"100", "100", "50"}));
  EXPECT_EQ(client_.muted_accounts().size(), 3u);
}

TEST_F(BlueskyOperationsTest, SuggestionsFallBackToTheGeneralList) {
  const std::string by_actor = xrpc("app.bsky.graph.getSuggestedFollowsByActor");
  const std::string general = xrpc("app.bsky.actor.getSuggestions");
  // An empty list is a valid answer, not an error, yet it must still lead to the general
  // suggestions.
  server_.on("GET", by_actor, json_answer({{"suggestions", Json::array()}}));
  server_.on("GET", general,
             json_answer({{"actors", {{{"did", "did:plc:s"}, {"handle", "s.test"}}}}}));
  // The blanks around the DID are removed and the limit of 500 is lowered to 100, both in the
  // first call and in the general one.
  Json found = client_.suggested_follows_for_actor(" did:plc:x ", 500);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["acct"], "s.test");
  EXPECT_EQ(server_.requests("GET", by_actor)[0].query, "actor=did%3Aplc%3Ax&limit=100");
  EXPECT_EQ(server_.last().query, "limit=100");

  server_.clear_requests();
  // The accounts now arrive under "actors" instead of "suggestions"; the client reads either name,
  // and with a result in hand it skips the general list.
  server_.on("GET", by_actor, json_answer({{"actors", {{{"did", "did:plc:t"}}}}}));
  EXPECT_EQ(client_.suggested_follows_for_actor("did:plc:x", 0)[0]["id"], "did:plc:t");
  EXPECT_EQ(server_.count("GET", general), 0u);
  // A limit of 0 is raised to 1 here, not replaced by a larger default as it is for followers.
  EXPECT_EQ(server_.last().param("limit"), "1");
  // With only blanks there is no actor to ask about, so the search ends at the general list.
  client_.suggested_follows_for_actor("  ");
  EXPECT_EQ(server_.last().path, general);
}

TEST_F(BlueskyOperationsTest, SearchJoinsPostsUsersAndAHashtag) {
  server_.on("GET", xrpc("app.bsky.feed.searchPosts"),
             json_answer({{"posts", {post_view("at://a/app.bsky.feed.post/1", "c1")}}}));
  server_.on("GET", xrpc("app.bsky.actor.searchActors"),
             json_answer({{"actors", {{{"did", "did:plc:u"}, {"handle", "u.test"}}}}}));
  Json all = client_.search("#café", "", 25);
  // One post, one user and one hashtag, in that order; the lines below rely on these positions.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["cid"], "c1");
  EXPECT_EQ(all[1]["_result_type"], "user");
  EXPECT_EQ(all[1]["account"]["acct"], "u.test");
  // The name drops the hash sign and keeps its accent, while in the link é becomes its two UTF-8
  // bytes, %C3%A9.
  EXPECT_EQ(all[2],
            Json({{"_result_type", "hashtag"},
                  {"hashtag", {{"name", "café"}, {"url", "https://web.test/hashtag/caf%C3%A9"}}}}));
  EXPECT_EQ(server_.requests("GET", xrpc("app.bsky.feed.searchPosts"))[0].param("limit"), "25");
  // The limit of 25 holds for posts; the account search asks for no more than 10.
  EXPECT_EQ(server_.requests("GET", xrpc("app.bsky.actor.searchActors"))[0].param("limit"), "10");

  server_.clear_requests();
  // The hashtag entry is made from the query alone, with all leading hash signs removed, so no
  // request is needed.
  Json tags = client_.search("##rust", "hashtags");
  EXPECT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0]["hashtag"]["name"], "rust");
  EXPECT_TRUE(server_.requests().empty());
  // With nothing after the hash sign there is no tag to offer, so the result is empty rather than
  // a nameless hashtag.
  EXPECT_EQ(client_.search("#", "hashtags"), Json::array());
  EXPECT_EQ(client_.search("x", "accounts").size(), 1u);

  client_.hashtag_timeline(" #rust ", 7);
  // Blanks and the hash sign are stripped and one hash sign is put back, so "rust" and "#rust"
  // search alike; it is sent escaped as %23.
  EXPECT_EQ(server_.last().query, "q=%23rust&limit=7");
}

// Sending takes three steps, each using the answer of the one before: the handle gives a DID, the
// DID a conversation id, and the id goes out with the message.
TEST_F(BlueskyOperationsTest, DirectMessagesFindTheUserAndTheConversation) {
  serve_profiles({{"hana.test", {{"did", "did:plc:hana"}}}, {"ghost.test", {{"handle", "g"}}}});
  const std::string get_convo = xrpc("chat.bsky.convo.getConvoForMembers");
  const std::string send = xrpc("chat.bsky.convo.sendMessage");
  server_.on("GET", get_convo, json_answer({{"convo", {{"id", "convo-7"}}}}));
  server_.on("POST", send, json_answer({{"id", "msg-1"}, {"text", "See you"}}));
  const char* format = "Enter a Bluesky username followed by the message.";
  // The text has to start with @ and a handle, then a blank and a message that is not empty. The
  // last row has the right form but its profile holds no DID, so it gets the other error.
  struct Case {
    const char* text;
    const char* error;
  } refused[] = {
      {"@hana.test", format},
      {"@hana.test   ", format},
      {"hana.test hello", format},
      {"@ hello", format},
      {"", format},
      {"@ghost.test hi", "Could not find that Bluesky user."},
  };
  for (const Case& c : refused) {
    try {
      client_.send_direct_message_text(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), c.error) << c.text;
    }
  }
  // None of the refused texts may open a conversation, as that happens only once the user is
  // known.
  EXPECT_EQ(server_.count("GET", get_convo), 0u);

  StatusDraft draft;
  draft.text = "  @hana.test   See you  ";
  // This visibility makes post_status take the message path instead of writing a post record, so
  // the draft's text must follow the same format.
  draft.visibility = "direct";
  Json answer = client_.post_status(draft);
  EXPECT_EQ(answer["id"], "msg-1");
  RecordedRequest convo = server_.requests("GET", get_convo)[0];
  EXPECT_EQ(convo.param("members"), "did:plc:hana");
  EXPECT_EQ(convo.header("atproto-proxy"), "did:web:api.bsky.chat#bsky_chat");
  // The handle and the blanks around the message are gone; only "See you" is sent.
  EXPECT_EQ(Json::parse(server_.last().body),
            Json({{"convoId", "convo-7"}, {"message", {{"text", "See you"}}}}));
  // Opening the conversation and sending the message both need the chat proxy header.
  EXPECT_EQ(server_.last().header("atproto-proxy"), "did:web:api.bsky.chat#bsky_chat");

  // The new answer replaces the earlier one. A conversation without an id gives nothing to send
  // to, so the client has to report that.
  server_.on("GET", get_convo, json_answer({{"convo", Json::object()}}));
  try {
    client_.send_direct_message_text("@hana.test hi");
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Could not open a Bluesky direct message conversation.");
  }
}

}  // namespace
}  // namespace ferrow
