// BlueskyClient against a real local AT Protocol network (PLC, PDS, AppView and the chat
// stand-in, started by start.sh). Every test makes fresh accounts; DIDs change per run.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "base/strings.hpp"
#include "base/url.hpp"
#include "net/bluesky_client.hpp"
#include "peer/peer_network.hpp"

namespace ferrow {
namespace {

using testing::new_peer_user;
using testing::peer_network;
using testing::PeerUser;
using testing::unique_name;
using testing::wait_for_indexing;

std::vector<std::string> ids(const Json& statuses) {
  std::vector<std::string> out;
  for (const auto& status : statuses) out.push_back(text_field(status, "id"));
  return out;
}

bool has(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Publishes and returns the new post's id without waiting for the index; a caller that reads the
// post back must call wait_for_indexing first. Empty reply_to and quote make a plain post. A
// missing id is reported here, but the test goes on.
std::string post(PeerUser& user, const std::string& text, const std::string& reply_to = "",
                 const std::string& quote = "") {
  StatusDraft draft;
  draft.text = text;
  draft.in_reply_to_id = reply_to;
  draft.quoted_status_id = quote;
  std::string id = text_field(user.client->post_status(draft), "id");
  EXPECT_FALSE(id.empty());
  return id;
}

TEST(BlueskyNetwork, SignsInAndReadsItsOwnProfile) {
  auto alice = new_peer_user("si");
  wait_for_indexing();
  // rfind limited to position 0 tests the prefix only.
  EXPECT_EQ(alice->did.rfind("did:plc:", 0), 0u);
  Json me = alice->client->verify_credentials();
  EXPECT_EQ(me["acct"], alice->handle);
  EXPECT_EQ(me["id"], alice->did);
  try {
    BlueskyClient::login(alice->handle, "wrong password", peer_network().pds);
    // Reached only if login did not throw; the expected path is the 401 in the handler.
    FAIL() << "signed in with a wrong password";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status(), 401);
  }
}

TEST(BlueskyNetwork, HomeShowsRepostsAsBoostsAndReplies) {
  auto alice = new_peer_user("ha");
  auto carol = new_peer_user("hc");
  auto bob = new_peer_user("hb");
  // Bob follows both, so Alice's post and Carol's repost and reply can reach his home timeline.
  bob->client->follow(alice->did);
  bob->client->follow(carol->did);
  const std::string original = post(*alice, "An original post");
  // The original has to be indexed before Carol refers to it in a repost and a reply.
  wait_for_indexing();
  carol->client->reblog(original);
  const std::string reply = post(*carol, "A reply to it", original);
  wait_for_indexing();
  Json home = bob->client->timeline("Home", 50);
  bool boost_seen = false;
  bool reply_seen = false;
  for (const auto& status : home) {
    // A repost is a wrapper: its own account is the one who reposted, while "reblog" holds the
    // original post with its author.
    if (member(status, "reblog").is_object()) {
      boost_seen = true;
      EXPECT_EQ(status["reblog"]["id"], original);
      EXPECT_EQ(status["account"]["acct"], carol->handle);
      EXPECT_EQ(status["reblog"]["account"]["acct"], alice->handle);
    } else if (text_field(status, "id") == reply) {
      reply_seen = true;
      EXPECT_EQ(status["in_reply_to_id"], original);
    }
  }
  // The checks inside the loop would pass unnoticed on an empty timeline; these flags make sure
  // both kinds were met.
  EXPECT_TRUE(boost_seen);
  EXPECT_TRUE(reply_seen);
}

TEST(BlueskyNetwork, NotificationsAreSplitIntoMentionsAndTheRest) {
  auto alice = new_peer_user("na");
  auto carol = new_peer_user("nc");
  const std::string mine = post(*alice, "Something to react to");
  wait_for_indexing();
  // Four reactions follow, one of each kind: the mention and the reply must land in Mentions, the
  // like and the follow in Notifications.
  carol->client->favourite(mine);
  carol->client->follow(alice->did);
  post(*carol, "Hello @" + alice->handle + " there");
  post(*carol, "Replying", mine);
  wait_for_indexing();
  // Sorting the types keeps the comparison independent of the order in which the service lists
  // them.
  auto types = [](const Json& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(text_field(item, "type"));
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(types(alice->client->timeline("Mentions", 50)),
            (std::vector<std::string>{"mention", "reply"}));
  Json rest = alice->client->timeline("Notifications", 50);
  EXPECT_EQ(types(rest), (std::vector<std::string>{"follow", "like"}));
  for (const auto& item : rest) EXPECT_EQ(item["account"]["acct"], carol->handle);
}

TEST(BlueskyNetwork, PostsCarryFacetsRepliesKeepTheRootAndQuotesEmbed) {
  auto alice = new_peer_user("fa");
  auto bob = new_peer_user("fb");
  wait_for_indexing();
  // The accented letter makes byte and character offsets differ, and the full stop after the
  // address checks where the link ends.
  const std::string text = "é see https://example.test/page. and @" + bob->handle;
  const std::string first = post(*alice, text);
  wait_for_indexing();
  // The raw record is requested because the facets are checked exactly as they were stored with
  // the post.
  Json thread = alice->client->request("app.bsky.feed.getPostThread", "GET", {{"uri", first}});
  Json facets = member_path(thread, {"thread", "post", "record", "facets"});
  ASSERT_EQ(facets.size(), 2u);
  // The link starts after two bytes for the accented letter and five for " see ", so at 7;
  // counting characters would give 6.
  EXPECT_EQ(facets[0]["index"]["byteStart"], 7);  // "é" is two bytes
  EXPECT_EQ(facets[0]["features"][0]["uri"], "https://example.test/page");
  // The mention stores the DID that the handle resolves to, not the handle itself.
  EXPECT_EQ(facets[1]["features"][0]["did"], bob->did);

  const std::string second = post(*bob, "second", first);
  wait_for_indexing();
  const std::string third = post(*alice, "third", second);
  wait_for_indexing();
  Json got = alice->client->status(third);
  EXPECT_EQ(got["in_reply_to_id"], second);
  // The parent of the third post is the second, but the root stays the first. Taking the parent as
  // root would break the thread at this depth.
  EXPECT_EQ(got["_reply_root"]["uri"], first);

  const std::string quote = post(*bob, "quoting", "", first);
  wait_for_indexing();
  Json quoted = bob->client->status(quote);
  EXPECT_EQ(quoted["quoted_status"]["id"], first);
  // The quoted content equals the text that was posted, including the full stop and the handle.
  EXPECT_EQ(quoted["quoted_status"]["content"], text);

  // The conversation starts at the chosen post and lists its replies depth first.
  const std::string side = post(*bob, "another branch", first);
  wait_for_indexing();
  std::vector<std::string> order = ids(alice->client->conversation(first));
  EXPECT_EQ(order.front(), first);
  EXPECT_EQ(order.size(), 4u);  // first, second, third and the side branch; the quote is no reply
  // Gives a post's position in the list; a missing id gives the list's size.
  auto at = [&](const std::string& id) {
    return std::find(order.begin(), order.end(), id) - order.begin();
  };
  // Depth first means that the third post directly follows its parent, wherever the side branch is
  // placed.
  EXPECT_EQ(at(third), at(second) + 1);
  EXPECT_TRUE(has(order, side));
  // Starting in the middle leaves out the parent and the sibling branch: only the chosen post and
  // what lies below it are returned.
  std::vector<std::string> from_second = ids(alice->client->conversation(second));
  EXPECT_EQ(from_second, (std::vector<std::string>{second, third}));
}

TEST(BlueskyNetwork, LikesRepostsAndBookmarksComeAndGo) {
  auto alice = new_peer_user("la");
  auto bob = new_peer_user("lb");
  const std::string target = post(*alice, "Like me");
  wait_for_indexing();
  bob->client->favourite(target);
  bob->client->reblog(target);
  bob->client->bookmark(target);
  wait_for_indexing();
  // The viewer fields describe the account that asks: they hold a value while Bob's own like or
  // repost exists and are empty otherwise.
  Json viewer = bob->client->status(target)["viewer"];
  EXPECT_FALSE(text_field(viewer, "like").empty());
  EXPECT_FALSE(text_field(viewer, "repost").empty());
  EXPECT_TRUE(has(ids(bob->client->timeline("Favourites", 20)), target));
  EXPECT_TRUE(has(ids(bob->client->timeline("Bookmarks", 20)), target));
  EXPECT_TRUE(has(ids(alice->client->timeline("Sent", 20)), target));

  // The result tells whether there was a like to remove: the first call returns something, the
  // repeated one below returns null without failing.
  EXPECT_FALSE(bob->client->unfavourite(target).is_null());
  bob->client->unbookmark(target);
  // The removal must be indexed before the second unfavourite, which otherwise could still find
  // the like.
  wait_for_indexing();
  EXPECT_TRUE(text_field(bob->client->status(target)["viewer"], "like").empty());
  EXPECT_TRUE(bob->client->unfavourite(target).is_null());  // nothing left to delete
  EXPECT_FALSE(has(ids(bob->client->timeline("Bookmarks", 20)), target));
}

TEST(BlueskyNetwork, FollowBlockAndMuteAreUndone) {
  auto alice = new_peer_user("ga");
  auto bob = new_peer_user("gb");
  bob->client->follow(alice->did);
  wait_for_indexing();
  EXPECT_EQ(bob->client->relationship(alice->did)["following"], true);
  Json followers = alice->client->account_followers(alice->did, 10);
  ASSERT_EQ(followers.size(), 1u);
  EXPECT_EQ(followers[0]["acct"], bob->handle);
  bob->client->unfollow(alice->did);
  // Follows and blocks are records that the index has to pick up, so each change is followed by a
  // wait before it is read back.
  wait_for_indexing();
  EXPECT_EQ(bob->client->relationship(alice->did)["following"], false);

  auto handles = [](const Json& accounts) {
    std::vector<std::string> out;
    for (const auto& account : accounts) out.push_back(text_field(account, "acct"));
    return out;
  };
  bob->client->block_user(alice->did);
  wait_for_indexing();
  EXPECT_EQ(handles(bob->client->blocked_accounts()), std::vector<std::string>{alice->handle});
  bob->client->unblock_user(alice->did);
  wait_for_indexing();
  EXPECT_TRUE(bob->client->blocked_accounts().empty());
  // Muting is not a record in the user's repository; it is read back at once, without a wait.
  bob->client->mute_user(alice->did);
  EXPECT_EQ(handles(bob->client->muted_accounts()), std::vector<std::string>{alice->handle});
  bob->client->unmute_user(alice->did);
  EXPECT_TRUE(bob->client->muted_accounts().empty());
}

// The profile window offers Unmute and Unblock from these fields.
TEST(BlueskyNetwork, TheRelationshipTellsMutingAndBlocking) {
  auto alice = new_peer_user("ra");
  auto bob = new_peer_user("rb");
  alice->client->follow(bob->did);
  wait_for_indexing();
  // Lists the names of the fields that are true, in a fixed order. Comparing the whole string also
  // catches a field that is set when it should not be.
  auto flags = [](const Json& relationship) {
    std::string out;
    for (const char* key : {"following", "followed_by", "muting", "blocking", "blocked_by"})
      if (bool_field(relationship, key)) out += std::string(out.empty() ? "" : " ") + key;
    return out;
  };
  const Json plain = bob->client->relationship(alice->did);
  EXPECT_EQ(plain["id"], alice->did);
  EXPECT_EQ(flags(plain), "followed_by");

  bob->client->mute_user(alice->did);
  EXPECT_EQ(flags(bob->client->relationship(alice->did)), "followed_by muting");
  bob->client->block_user(alice->did);
  wait_for_indexing();
  // The service hides the follows either way while a block stands.
  EXPECT_EQ(flags(bob->client->relationship(alice->did)), "muting blocking");
  // Alice sees the block but not the mute, because her view contains no field for being muted.
  EXPECT_EQ(flags(alice->client->relationship(bob->did)), "blocked_by");

  bob->client->unmute_user(alice->did);
  bob->client->unblock_user(alice->did);
  wait_for_indexing();
  // Alice's follow was only hidden by the block, not deleted, so it shows again without a new
  // follow.
  EXPECT_EQ(flags(bob->client->relationship(alice->did)), "followed_by");
}

// An account that is created but never signed in: its DID only.
std::string bare_account(const std::string& stem) {
  // The unique stem keeps the handle from clashing with accounts made by other calls or threads.
  const std::string handle = unique_name(stem) + ".test";
  Json answer = http_json_request(
      peer_network().pds + "/xrpc/com.atproto.server.createAccount", "POST", "",
      Json{{"handle", handle}, {"email", handle + "@mail.test"}, {"password", "pw-" + handle}});
  return text_field(answer, "did");
}

TEST(BlueskyNetwork, FollowsAndFollowersArePagedByCursor) {
  auto star = new_peer_user("pa");
  constexpr int COUNT = 101;  // one more than a page
  // The vector has its full size from the start, so the threads assign to existing slots and
  // nothing is moved while they run.
  std::vector<std::string> dids(COUNT);
  std::vector<std::thread> makers;
  for (int t = 0; t < 8; ++t)
    makers.emplace_back([&, t] {
      // Thread t takes every eighth index from t on: thread 0 fills 0, 8, up to 96, and thread 4
      // fills 4, 12, up to 100. No slot is shared, so no lock is needed.
      for (int i = t; i < COUNT; i += 8) dids[i] = bare_account("pf");
    });
  // All threads must have finished before the ids are read for the follows.
  for (auto& maker : makers) maker.join();
  for (const auto& did : dids) star->client->follow(did);
  auto fan = new_peer_user("pb");
  fan->client->follow(star->did);
  wait_for_indexing();
  // The limit of 150 is above the 101 follows, so the client has to go on past the first page and
  // stop when the list ends.
  Json following = star->client->account_following(star->did, 150);
  EXPECT_EQ(following.size(), static_cast<std::size_t>(COUNT));
  // The count alone would also be right if some accounts came twice; the set shows that all 101
  // are different.
  std::set<std::string> unique;
  for (const auto& account : following) unique.insert(text_field(account, "id"));
  EXPECT_EQ(unique.size(), static_cast<std::size_t>(COUNT));  // the second page is not the first
  // A limit below the page size must be kept to exactly.
  EXPECT_EQ(star->client->account_following(star->did, 30).size(), 30u);
  Json followers = star->client->account_followers(star->did, 10);
  ASSERT_EQ(followers.size(), 1u);
  EXPECT_EQ(followers[0]["acct"], fan->handle);
}

TEST(BlueskyNetwork, SearchFindsPostsUsersAndTags) {
  auto alice = new_peer_user("sa");
  // A word made for this run keeps posts from other tests out of the results.
  const std::string word = unique_name("zq") + "word";
  const std::string found = post(*alice, "A post with " + word + " and #" + word);
  wait_for_indexing();
  Json results = alice->client->search(word, "", 20);
  std::vector<std::string> kinds;
  bool post_found = false;
  for (const auto& item : results) {
    kinds.push_back(text_field(item, "_result_type"));
    // Results mix posts, users and tags, so the post is found by its id and not by its position.
    if (text_field(item, "id") == found) post_found = true;
  }
  EXPECT_TRUE(post_found);
  // The tag entry closes the list, after the posts and accounts.
  EXPECT_EQ(kinds.back(), "hashtag");
  Json users = alice->client->search_accounts(alice->handle);
  ASSERT_FALSE(users.empty());
  EXPECT_EQ(users[0]["acct"], alice->handle);
  // The tag is passed with its leading "#", which the client has to accept.
  EXPECT_TRUE(has(ids(alice->client->hashtag_timeline("#" + word, 10)), found));
}

TEST(BlueskyNetwork, AnExpiredAccessTokenIsRefreshedTransparently) {
  auto alice = new_peer_user("ea");
  // The control service issues a token for this DID that has already expired, so the test need not
  // wait for a real one to run out.
  Json expired = http_json_request(peer_network().control +
                                   "/expired-token?did=" + percent_encode(alice->did));
  Account account = alice->client->current_account();
  // Only the access token is exchanged; the rest of the account stays valid, so the client can
  // still renew the session.
  account.access_token = text_field(expired, "accessJwt");
  std::vector<Account> saved;
  // The callback stands for saving the account: it receives the renewed copy, and the list shows
  // how often that happened.
  BlueskyClient client(account, [&](const Account& renewed) { saved.push_back(renewed); },
                       {"", peer_network().chat_did, ""});
  // The service answers an expired token with 400 ExpiredToken; the call refreshes and retries.
  try {
    // The direct request proves that the service really refuses this token. Without it, the
    // client's success below could simply mean that the token was still valid.
    http_json_request(peer_network().pds + "/xrpc/app.bsky.feed.getTimeline", "GET",
                      account.access_token);
    // ADD_FAILURE records the failure without leaving the test, so the refresh is still checked.
    ADD_FAILURE() << "the expired token was accepted";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status(), 400);
    EXPECT_NE(error.body().find("ExpiredToken"), std::string::npos);
  }
  EXPECT_NO_THROW(client.timeline("Home", 10));
  // One renewal is expected, so the repeated call must have used the new token. Both access_token
  // and client_secret change, and the saved copy must match what the client now holds.
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_NE(saved[0].access_token, account.access_token);
  EXPECT_NE(saved[0].client_secret, account.client_secret);
  EXPECT_EQ(saved[0].display_name, alice->handle);
  EXPECT_EQ(client.current_account().access_token, saved[0].access_token);
}

TEST(BlueskyNetwork, DirectMessagesGoThroughTheChatProxy) {
  auto alice = new_peer_user("da");
  auto bob = new_peer_user("db");
  wait_for_indexing();
  StatusDraft draft;
  draft.visibility = "direct";
  // The mention at the start names the recipient and is removed from the message: the text that is
  // sent and received is "Hello over chat".
  draft.text = "@" + bob->handle + " Hello over chat";
  Json sent = alice->client->post_status(draft);
  EXPECT_EQ(sent["text"], "Hello over chat");
  // Bob's messages are read without waiting for the index, as they come from the chat service.
  Json messages = bob->client->timeline("Messages", 10);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["content"], "Hello over chat");
  EXPECT_EQ(messages[0]["account"]["acct"], alice->handle);
  EXPECT_EQ(messages[0]["visibility"], "direct");
}

TEST(BlueskyNetwork, SuggestionsFallBackToTheGeneralList) {
  auto alice = new_peer_user("ua");
  auto famous = new_peer_user("uf");
  post(*famous, "I am worth following");
  wait_for_indexing();
  // The control service puts this account on the general suggestion list.
  http_json_request(peer_network().control + "/suggest?did=" + percent_encode(famous->did));
  // Nothing is suggested for a fresh account's follows, so the general list answers.
  Json suggested = alice->client->suggested_follows_for_actor(alice->did, 50);
  bool found = false;
  // Other accounts may be suggested too, so the loop only asks whether this one is among them.
  for (const auto& account : suggested) found = found || text_field(account, "id") == famous->did;
  EXPECT_TRUE(found);
}

TEST(BlueskyNetwork, UnsupportedFeaturesFailWithTheirMessage) {
  auto alice = new_peer_user("xa");
  try {
    alice->client->trending_tags();
    FAIL() << "no error";
  } catch (const UnsupportedFeatureError& error) {
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(error.what(), "Trending hashtags are not available for Bluesky accounts yet.");
  }
}

}  // namespace
}  // namespace ferrow
