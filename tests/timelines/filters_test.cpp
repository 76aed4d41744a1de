/*
 * Runs small JSON posts through the local filters and checks which ones they hide. The early tests
 * sort a post into category names, then combine categories with a text search. The own account id
 * reaches the filter check as a callback, left empty in tests that do not depend on it. Later
 * tests cover items without a post, how often the callback runs, and the filter lists stored under
 * each account's key.
 */
#include "timelines/filters.hpp"

#include <gtest/gtest.h>

#include "support/store_fixture.hpp"

namespace ferrow {
namespace {

Json record(const char* text) { return *parse_json(text); }

// Posts as they meet the filters; "me" is account 1.
const char* const ORIGINAL = R"({"id": "p1", "account": {"id": "2", "acct": "ann"},
    "content": "<p>hello</p>"})";
// The booster is account 3 and the inner author is account 1, so "your_posts" can only come from
// the post inside "reblog".
const char* const BOOST_OF_MINE = R"({"id": "b1", "account": {"id": "3", "acct": "bo"},
    "reblog": {"id": "p2", "account": {"id": "1", "acct": "me"}, "content": "<p>mine</p>"}})";
const char* const REPLY_TO_ME = R"({"id": "r1", "account": {"id": "2"}, "in_reply_to_id": "p2",
    "in_reply_to_account_id": "1", "content": "<p>re</p>"})";
// A reply to someone who replied to my post: it names me, but replies to them.
const char* const REPLY_TO_REPLY = R"({"id": "r2", "account": {"id": "3"},
    "in_reply_to_id": "r1", "in_reply_to_account_id": "2",
    "mentions": [{"id": "1", "acct": "me"}], "content": "<p>@me @ann re</p>"})";
// Author and replied-to account are both 2: a reply to oneself counts as a thread, not as a reply
// to others.
const char* const THREAD = R"({"id": "t1", "account": {"id": "2"}, "in_reply_to_id": "p1",
    "in_reply_to_account_id": "2", "content": "<p>2/2</p>"})";
// Written by account 1 to account 2, so it is both one's own reply and a reply to others. The
// image makes it the sole constant here that lands in "posts_with_media".
const char* const MY_REPLY = R"({"id": "r3", "account": {"id": "1"}, "in_reply_to_id": "p1",
    "in_reply_to_account_id": "2", "content": "<p>ok</p>",
    "media_attachments": [{"type": "image", "description": "a cat"}]})";
const char* const QUOTE = R"({"id": "q1", "account": {"id": "2"}, "content": "<p>look</p>",
    "quote": {"state": "accepted", "quoted_status": {"id": "p9", "account": {"id": "4",
    "acct": "zed"}, "content": "<p>quoted words</p>"}}})";

TEST(LocalFilters, ClassifiesEachKindOfPost) {
  struct Case {
    const char* post;
    // The complete set, compared for equality, so a category too many fails just like one missing.
    std::set<std::string> holds;
  } cases[] = {
      {ORIGINAL, {"original_posts", "posts_without_media"}},
      {BOOST_OF_MINE, {"boosts", "your_posts", "posts_without_media"}},
      {REPLY_TO_ME, {"replies_to_me", "posts_without_media"}},
      {REPLY_TO_REPLY, {"replies_to_others", "posts_without_media"}},
      {THREAD, {"threads", "posts_without_media"}},
      {MY_REPLY, {"your_replies", "replies_to_others", "posts_with_media"}},
      {QUOTE, {"original_posts", "quote_posts", "posts_without_media"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_status_for_filters(record(c.post), "1"), c.holds) << c.post;
  // Without my id nothing is mine and no reply is to me.
  EXPECT_EQ(classify_status_for_filters(record(REPLY_TO_ME), ""),
            (std::set<std::string>{"replies_to_others", "posts_without_media"}));
}

// Matching ignores case and surrounding spaces: "RE" finds "re" in REPLY_TO_REPLY, and " Hello "
// finds "hello". REPLY_TO_ME also contains "re" but falls in "replies_to_me", so the category half
// fails and it stays visible.
TEST(LocalFilters, TextAndCategoriesCombine) {
  struct Case {
    const char* filter;
    const char* post;
    bool hidden;
  } cases[] = {
      // Boosts alone, text empty: every boost.
      {R"({"categories": {"boosts": true}})", BOOST_OF_MINE, true},
      {R"({"categories": {"boosts": true}})", ORIGINAL, false},
      // Text and a category: both must hold.
      {R"({"contains_text": "RE", "categories": {"replies_to_others": true}})", REPLY_TO_REPLY,
       true},
      {R"({"contains_text": "re", "categories": {"replies_to_others": true}})", REPLY_TO_ME, false},
      {R"({"contains_text": "nowhere", "categories": {"replies_to_others": true}})", REPLY_TO_REPLY,
       false},
      // Text alone; a category set to false counts as not chosen.
      {R"({"contains_text": " Hello ", "categories": {"boosts": false}})", ORIGINAL, true},
      // Disabled, or neither text nor category: nothing.
      {R"({"enabled": false, "contains_text": "hello"})", ORIGINAL, false},
      {R"({"contains_text": "  ", "categories": {}})", ORIGINAL, false},
      {R"("not a record")", ORIGINAL, false},
  };
  for (const auto& c : cases) {
    Json filters = Json::array({record(c.filter)});
    EXPECT_EQ(is_item_filtered(record(c.post), filters, [] { return std::string("1"); }), c.hidden)
        << c.filter << " on " << c.post;
  }
}

TEST(LocalFilters, SearchTextCoversNamesHandlesImagesAndQuotesButNotWarnings) {
  Json post = record(R"({"account": {"id": "2", "display_name": "Ann Été", "acct": "ann@x"},
      "spoiler_text": "secret warning", "content": "<p>plain</p>",
      "media_attachments": [{"type": "image", "description": "Sunset Beach"}],
      "quote": {"state": "accepted", "quoted_status": {"account": {"acct": "zed"},
      "content": "<p>inner words</p>"}}})");
  // Each word occurs in a different place, in order the display name, the handle, the image
  // description, the quoted author and the quoted text, and each differs in case from the post.
  // "ÉTÉ" against "Été" means that case folding has to reach beyond ASCII letters.
  for (const char* text : {"ÉTÉ", "ANN@X", "sunset beach", "ZED", "Inner Words"}) {
    Json filters = Json::array({Json{{"contains_text", text}}});
    EXPECT_TRUE(is_item_filtered(post, filters, {})) << text;
  }
  Json warning = Json::array({Json{{"contains_text", "secret"}}});
  EXPECT_FALSE(is_item_filtered(post, warning, {}));
  // A boost is searched through its booster and the boosted post.
  Json boost = record(BOOST_OF_MINE);
  // "BO" can match only the booster's handle "bo", and "mine" only the boosted text.
  EXPECT_TRUE(is_item_filtered(boost, Json::array({Json{{"contains_text", "BO"}}}), {}));
  EXPECT_TRUE(is_item_filtered(boost, Json::array({Json{{"contains_text", "mine"}}}), {}));
}

TEST(LocalFilters, NotificationsWithoutPostsAndResultsAreNeverHidden) {
  // A category that the mention's plain post meets, so a visible follow or user result is due to
  // the kind of item, not to a filter that matches nothing.
  Json hide_all = Json::array({record(R"({"categories": {"posts_without_media": true}})")});
  Json follow = record(R"({"notification": {"type": "follow", "account": {"id": "5"}},
      "status": null})");
  Json mention = record(R"({"notification": {"type": "mention", "status": {"id": "p1"}},
      "status": {"id": "p1", "account": {"id": "2"}}})");
  Json user = record(R"({"_result_type": "user", "acct": "ann"})");
  EXPECT_FALSE(is_item_filtered(follow, hide_all, {}));
  EXPECT_TRUE(is_item_filtered(mention, hide_all, {}));
  EXPECT_FALSE(is_item_filtered(user, hide_all, {}));
  EXPECT_FALSE(is_item_filtered(Json("text"), hide_all, {}));
}

TEST(LocalFilters, OwnIdIsAskedOnceAndOnlyWhenACategoryNeedsIt) {
  int asked = 0;
  OwnAccountId own = [&] {
    ++asked;
    return std::string("1");
  };
  // Neither text occurs in ORIGINAL, so the check goes through both filters without a match to end
  // it early.
  Json text_only = Json::array({Json{{"contains_text", "zzz"}}, Json{{"contains_text", "yyy"}}});
  EXPECT_FALSE(is_item_filtered(record(ORIGINAL), text_only, own));
  EXPECT_EQ(asked, 0);
  // The post's author is account 2, so "your_posts" fails and the second filter is reached. Both
  // need the own id, yet one call must serve the two.
  Json two = Json::array({record(R"({"categories": {"your_posts": true}})"),
                          record(R"({"categories": {"replies_to_me": true}})")});
  EXPECT_TRUE(is_item_filtered(record(REPLY_TO_ME), two, own));
  EXPECT_EQ(asked, 1);
}

TEST(LocalFilters, StoredFiltersAreEachAccountsOwnAndReadingCreatesNothing) {
  testing::StoreFixture fixture;
  SettingsStore& store = fixture.store;
  const Json first = Json::array({make_local_filter("a", true, "apple", {})});
  const Json second = Json::array({make_local_filter("c", true, "carrot", {})});
  store.settings()["accounts"]["default"]["local_filters"] = first;
  EXPECT_EQ(stored_local_filters(store), first);  // no account: the "default" state
  store.settings() = Json::object();

  const std::string one = account_key(fixture.add_account("1"));
  const std::string two = account_key(fixture.add_account("2"));
  store.set_local_filters(first, one);
  store.set_local_filters(second, two);
  // A snapshot taken before the unknown key is read; an entry created for that key would show up
  // in the comparison below.
  const Json before = store.settings();
  EXPECT_EQ(stored_local_filters(store), first);  // the active account
  EXPECT_EQ(stored_local_filters(store, two), second);
  EXPECT_TRUE(stored_local_filters(store, "https://m.example|9").is_null());
  EXPECT_EQ(store.settings(), before);

  // Only the second account's list holds "carrot", so the two opposite results show that the key,
  // not the active account, picks the list.
  const Json carrot = record(R"({"id": "p1", "content": "<p>Carrot cake</p>"})");
  EXPECT_TRUE(is_item_filtered_for_account(carrot, store, two, {}));
  EXPECT_FALSE(is_item_filtered_for_account(carrot, store, one, {}));
}

TEST(LocalFilters, NewRecordHasIdAllCategoriesAndHideAction) {
  Json a = make_local_filter(" Spoilers ", true, " finale ", {"boosts"});
  Json b = make_local_filter("x", false, "", {});
  EXPECT_EQ(a["name"], "Spoilers");
  EXPECT_EQ(a["contains_text"], "finale");
  EXPECT_EQ(a["action"], "hide");
  // The record lists the categories that were not chosen as well, with the value false, so its
  // size does not depend on the choice.
  EXPECT_EQ(a["categories"].size(), LOCAL_FILTER_CATEGORIES.size());
  EXPECT_EQ(a["categories"]["boosts"], true);
  EXPECT_EQ(a["categories"]["threads"], false);
  EXPECT_EQ(a["id"].get<std::string>().size(), 36u);
  EXPECT_NE(a["id"], b["id"]);
}

}  // namespace
}  // namespace ferrow
