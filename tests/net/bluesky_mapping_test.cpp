/*
 * Checks how BlueskyClient turns Bluesky views into statuses, notifications and message statuses,
 * and how those statuses are then rendered as text. The mapping tests make a client with
 * offline_client, hand it stored or literal JSON and compare fields of the result. The text test
 * carries the mapped status on into prepare_post_texts, display_post_text and
 * extract_external_links, so mapping and rendering are checked as one path. The timestamp test
 * needs no client; it changes the process time zone and has to reload it when done.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <utility>

#include "net/bluesky_client.hpp"
#include "render/post_text.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {

using testing::fixture_text;

// The path is relative to the bluesky fixture folder, so tests pass only the file name.
Json fixture(const std::string& name) { return Json::parse(fixture_text("bluesky/" + name)); }

// Mapping makes no request, so the client points nowhere.
BlueskyClient offline_client() {
  Account account;
  account.instance = "http://127.0.0.1:9";
  account.platform = "bluesky";
  // The third string is the base of the web links. It ends in a slash here and has none in the
  // operations tests, yet both expect exactly one slash before "profile".
  return BlueskyClient(account, {}, {"", "", "https://web.test/"});
}

// Entry 0 is a repost by bob of a post by alice, entry 1 a reply that also quotes, entry 2 a post
// whose quote cannot be shown.
TEST(BlueskyMappingTest, FeedEntriesBecomeStatusesAndRepostsBecomeBoosts) {
  BlueskyClient client = offline_client();
  Json feed = fixture("timeline.json")["feed"];

  Json boost = client.status_from_feed_item(feed[0]);
  // The outer status takes the id of the post inside it, so an action given this id works on
  // alice's post. The account is what tells the two apart: bob outside, alice inside.
  EXPECT_EQ(boost["id"], "at://did:plc:alice/app.bsky.feed.post/3kpost1");
  EXPECT_EQ(boost["reblog"]["id"], boost["id"]);
  EXPECT_EQ(boost["account"]["acct"], "bob.test");
  EXPECT_EQ(boost["account"]["display_name"], "bob.test");  // no displayName: the handle
  EXPECT_EQ(boost["reblog"]["account"]["display_name"], "Alice");
  EXPECT_EQ(boost["reblog"]["account"]["followers_count"], 12);
  // The count is a number for Alice but an empty string for bob, so a reader must not assume an
  // integer here.
  EXPECT_EQ(boost["account"]["followers_count"], "");
  EXPECT_EQ(boost["account"]["url"], "https://web.test/profile/bob.test");
  // The time of the post, not of the repost.
  EXPECT_EQ(boost["created_at"], "2026-12-20T08:00:00.000Z");
  EXPECT_EQ(boost["url"], "https://web.test/profile/alice.test/post/3kpost1");
  EXPECT_EQ(boost["cid"], "bafyreialice1");
  EXPECT_EQ(boost["visibility"], "public");
  EXPECT_EQ(boost["application"]["name"], "Bluesky");
  // The value is the address of the account's own like record rather than a flag; its last segment
  // is the key needed to delete the like.
  EXPECT_EQ(boost["viewer"]["like"], "at://did:plc:me/app.bsky.feed.like/3klike");
  Json media = boost["reblog"]["media_attachments"];
  // A wrong count has to stop the test, because the lines below index both entries.
  ASSERT_EQ(media.size(), 2u);
  EXPECT_EQ(media[0], Json({{"type", "image"},
                            {"url", "https://cdn.test/full/a.jpg"},
                            {"description", "A sunrise"}}));
  // The first image gives its full-size address and this one a thumbnail, so url can hold either
  // kind.
  EXPECT_EQ(media[1]["url"], "https://cdn.test/thumb/b.jpg");
  EXPECT_EQ(media[1]["description"], "");

  Json reply = client.status_from_feed_item(feed[1]);
  EXPECT_FALSE(reply.contains("reblog"));
  EXPECT_EQ(reply["in_reply_to_id"], "at://did:plc:carol/app.bsky.feed.post/3kparent");
  // Root and parent are kept apart: the parent is carol's post, the thread's root is alice's. The
  // root keeps its cid too, since a reply record refers to posts by uri and cid together.
  EXPECT_EQ(reply["_reply_root"],
            Json({{"uri", "at://did:plc:alice/app.bsky.feed.post/3kroot"}, {"cid", "bafyroot"}}));
  // The quoted post is a status of its own, with id, cid, text and account, so the same code can
  // display it.
  Json quoted = reply["quoted_status"];
  EXPECT_EQ(quoted["id"], "at://did:plc:carol/app.bsky.feed.post/3kquoted");
  EXPECT_EQ(quoted["cid"], "bafyquoted");
  EXPECT_EQ(quoted["content"], "The quoted words");
  EXPECT_EQ(quoted["account"]["acct"], "carol.test");
  EXPECT_EQ(quoted["media_attachments"], Json::array());  // a quote carries no images
  EXPECT_FALSE(quoted.contains("quoted_status"));

  // A quote that was not found has no value: no quoted_status. Empty text falls back to value.
  Json missing = client.status_from_feed_item(feed[2]);
  EXPECT_FALSE(missing.contains("quoted_status"));
  EXPECT_EQ(missing["content"], "Text from value");
  EXPECT_EQ(missing["created_at"], "2026-12-20T11:00:00.000Z");
  // A post that is no reply lacks both keys instead of holding empty values, so the presence of
  // in_reply_to_id is enough to recognise a reply.
  EXPECT_FALSE(missing.contains("in_reply_to_id"));
  EXPECT_FALSE(missing.contains("_reply_root"));
}

TEST(BlueskyMappingTest, NotificationsKeepTheirReasonAndAuthor) {
  BlueskyClient client = offline_client();
  Json items = fixture("notifications.json")["notifications"];
  // The index is the position in the fixture's list, so reordering that file breaks this table.
  struct Case {
    std::size_t index;
    const char* type;
    const char* who;
    const char* content;
  } cases[] = {
      {0, "like", "erin.test", ""},
      {1, "mention", "bob.test", "@me.test hello"},
      {2, "reply", "carol.test", "Agreed"},
      {3, "follow", "frank.test", ""},
      {4, "quote", "gina.test", "Quoting you"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Json notification = client.notification_from_item(items[c.index]);
    EXPECT_EQ(notification["type"], c.type);
    EXPECT_EQ(notification["id"], items[c.index]["uri"]);
    EXPECT_EQ(notification["account"]["acct"], c.who);
    // Even a like or a follow gets a status, with the acting account and empty text, so a reader
    // can use the status fields for each of these types.
    EXPECT_EQ(notification["status"]["account"]["acct"], c.who);
    EXPECT_EQ(notification["status"]["content"], c.content);
    EXPECT_EQ(notification["created_at"], items[c.index]["indexedAt"]);
  }
  Json reply = client.notification_from_item(items[2]);
  EXPECT_EQ(reply["status"]["in_reply_to_id"], "at://did:plc:me/app.bsky.feed.post/3kmine");

  // An empty item still maps: the type falls back to a general word and the link stays empty
  // instead of being built from absent parts.
  Json bare = client.notification_from_item(Json::object());
  EXPECT_EQ(bare["type"], "notification");
  EXPECT_EQ(bare["status"]["url"], "");
}

TEST(BlueskyMappingTest, ConversationsGiveTheirLastMessage) {
  BlueskyClient client = offline_client();
  Json statuses = client.statuses_from_conversations(fixture("convos.json")["convos"]);
  ASSERT_EQ(statuses.size(), 3u);  // the conversation without a last message is skipped
  EXPECT_EQ(statuses[0]["id"], "bsky-message:convo1:msg9");
  EXPECT_EQ(statuses[0]["content"], "See you soon");
  EXPECT_EQ(statuses[0]["created_at"], "2026-12-20T13:00:00.000Z");
  EXPECT_EQ(statuses[0]["account"]["display_name"], "Hana");
  // This is the same visibility value that makes post_status send a draft as a direct message.
  EXPECT_EQ(statuses[0]["visibility"], "direct");
  // A sender no longer among the members, and a message without sentAt.
  EXPECT_EQ(statuses[1]["account"], Json({{"id", "did:plc:left"},
                                          {"acct", "did:plc:left"},
                                          {"username", "did:plc:left"},
                                          {"display_name", "did:plc:left"},
                                          {"url", ""}}));
  EXPECT_EQ(statuses[1]["created_at"], "2026-12-20T13:10:00.000Z");
  // The name here is a fixed word, while for the departed sender the DID stands in for each name.
  // The entry is listed even though its text is empty.
  EXPECT_EQ(statuses[2]["account"]["display_name"], "Unknown");
  EXPECT_EQ(statuses[2]["content"], "");
}

// Bluesky text is plain: what looks like markup or a character reference is shown as written,
// its line breaks stay in the multi-line forms, and its links come from the link facets.
TEST(BlueskyMappingTest, PostTextIsShownAsPlainTextWithItsFacetLinks) {
  BlueskyClient client = offline_client();
  // The single-line form folds each run of blanks and line breaks into one space, so "second
  // line\n\nthird" becomes "second line third". The multi-line form keeps the double space and
  // writes each \n as \r\n.
  struct Case {
    const char* text;
    const char* single_line;
    const char* multiline;
  } cases[] = {
      {"<b>bold</b>", "<b>bold</b>", "<b>bold</b>"},
      {"&lt;", "&lt;", "&lt;"},
      {"a < b > c", "a < b > c", "a < b > c"},
      {"first line\nsecond  line\n\nthird", "first line second line third",
       "first line\r\nsecond  line\r\n\r\nthird"},
      {"see example.com/x and <a href=\"https://evil.test\">this</a>",
       "see example.com/x and <a href=\"https://evil.test\">this</a>",
       "see example.com/x and <a href=\"https://evil.test\">this</a>"},
      {"hi \xF0\x9F\x98\x80 &amp; <3", "hi \xF0\x9F\x98\x80 &amp; <3",
       "hi \xF0\x9F\x98\x80 &amp; <3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Json post = {{"uri", "at://did:plc:a/app.bsky.feed.post/1"},
                 {"author", {{"did", "did:plc:a"}, {"handle", "a.test"}}},
                 {"record", {{"text", c.text}}}};
    Json status = client.status_from_post(post);
    // The texts are prepared before display here, while the statuses further down are displayed
    // directly; both ways must show the text as written.
    prepare_post_texts(status);
    EXPECT_EQ(display_post_text(status), c.single_line);
    EXPECT_EQ(display_post_text(status, false, true), c.multiline);
    // These posts have no facets, so no link may be found, not even for the text that holds an
    // address or an anchor tag.
    EXPECT_EQ(extract_external_links(status), LinkList{});
  }

  // A link facet names the link by the text it covers; a facet past the text is named by its
  // address, and mention facets are no links.
  const std::string text = "see example.com/x \xF0\x9F\x98\x80 @b.test";
  Json post = {
      {"uri", "at://did:plc:a/app.bsky.feed.post/2"},
      {"record",
       {{"text", text},
        {"facets",
         Json::array({{{"index", {{"byteStart", 4}, {"byteEnd", 17}}},
                       {"features", Json::array({{{"$type", "app.bsky.richtext.facet#link"},
                                                  {"uri", "https://example.com/x/long"}}})}},
                      {{"index", {{"byteStart", 23}, {"byteEnd", 30}}},
                       {"features", Json::array({{{"$type", "app.bsky.richtext.facet#mention"},
                                                  {"did", "did:b"}}})}},
                      {{"index", {{"byteStart", 20}, {"byteEnd", 99}}},
                       {"features", Json::array({{{"$type", "app.bsky.richtext.facet#link"},
                                                  {"uri", "https://far.test/"}}})}}})}}}};
  Json status = client.status_from_post(post);
  EXPECT_EQ(display_post_text(status), text);
  // The last facet claims bytes 20 to 99 of a 30-byte text, and byte 20 lies inside the emoji, so
  // cutting out its label is not possible.
  EXPECT_EQ(extract_external_links(status),
            (LinkList{{"example.com/x", "https://example.com/x/long"},
                      {"https://far.test/", "https://far.test/"}}));

  // Image descriptions and chat messages are plain text too.
  post["embed"] = {{"images", Json::array({{{"thumb", "t.jpg"}, {"alt", "x < y &amp; z"}}})}};
  // The post is mapped again because the embed was added to it after the first status was made.
  EXPECT_EQ(display_post_text(client.status_from_post(post)),
            text + " Image description: x < y &amp; z");
  Json convos = Json::array({{{"id", "c"},
                              {"members", Json::array()},
                              {"lastMessage", {{"id", "m"}, {"text", "<i>hi</i>"}}}}});
  EXPECT_EQ(display_post_text(client.statuses_from_conversations(convos).at(0)), "<i>hi</i>");
}

TEST(BlueskyMappingTest, RecordTimesCarryTheLocalOffset) {
  // POSIX zone strings count hours west of Greenwich, so the sign flips: NST3:30 is -03:30.
  // Half-hour zones on both sides also catch a wrong sign or lost minutes in the offset.
  for (auto [zone, suffix] : {std::pair{"NST3:30", "-03:30"}, std::pair{"IST-5:30", "+05:30"}}) {
    testing::ScopedEnv env("TZ", zone);
    // The C library keeps the zone it read earlier; tzset makes it read TZ again.
    tzset();
    const std::string stamp = bluesky_local_timestamp();
    // Date and time take 19 characters and the offset 6. The size must hold before substr(19) and
    // stamp[10] are used.
    ASSERT_EQ(stamp.size(), 25u) << stamp;
    EXPECT_EQ(stamp.substr(19), suffix) << zone;
    EXPECT_EQ(stamp[10], 'T') << stamp;
  }
  // The last ScopedEnv has gone out of scope by now, so this drops the loop's zone for the tests
  // that follow.
  tzset();
}

TEST(BlueskyMappingTest, ViewsOfTheWrongShapeMapToEmptyFields) {
  BlueskyClient client = offline_client();
  // Each field has a type the mapping does not expect, such as a number for the address and a
  // string for the author. Looking up a key in a string would throw, so types must be checked
  // first.
  Json post = {{"uri", 7},
               {"author", "nobody"},
               {"record", Json::array()},
               {"embed", {{"images", "none"}, {"record", {{"value", "text"}}}}},
               {"viewer", 3}};
  Json status = client.status_from_post(post);
  EXPECT_EQ(status["id"], "");
  EXPECT_EQ(status["url"], "");
  // Without a handle the account link is still the bare profile prefix, whereas the post link
  // above is empty.
  EXPECT_EQ(status["account"]["url"], "https://web.test/profile/");
  EXPECT_EQ(status["media_attachments"], Json::array());
  EXPECT_EQ(status["viewer"], Json::object());
  EXPECT_FALSE(status.contains("quoted_status"));
}

TEST(BlueskyMappingTest, DeeplyNestedViewerIsNotCopiedWhole) {
  BlueskyClient client = offline_client();
  // A hostile viewer nested 100,000 levels: parsing is iterative, copying it whole would not be.
  std::string text = "{\"uri\":\"at://x/app.bsky.feed.post/1\",\"viewer\":{\"like\":\"l\",\"x\":";
  // The brackets all sit under viewer.x, next to the like, so the mapping can reach the like
  // without entering them.
  for (int i = 0; i < 100000; ++i) text += "[";
  for (int i = 0; i < 100000; ++i) text += "]";
  text += "}}";
  Json post = Json::parse(text);
  Json status = client.status_from_post(post);
  // The like still arrives, so the viewer is reduced to the entries the mapping knows rather than
  // dropped.
  EXPECT_EQ(status["viewer"]["like"], "l");
}

}  // namespace
}  // namespace ferrow
