/*
 * Checks the exact lines that a RowRenderer builds from JSON posts, boosts, notifications and
 * search results for lists, copying and speech. The RowsTest fixture shares one settings store
 * with the renderer, so a test edits the store or uses the renderer's setters, then asks for the
 * line again and compares it. Expected strings are complete lines in most cases, so a change to a
 * separator, the column order or a fallback word shows up here. The two plain suites cover free
 * functions that need no store: visibility labels and the lookups on a selected row.
 */
#include "render/rows.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "render/dates.hpp"
#include "render/post_text.hpp"
#include "support/hostile.hpp"
#include "support/store_fixture.hpp"
#include "timelines/areas.hpp"

namespace ferrow {
namespace {

// Dereferences the parse result without checking it, so the literal must be valid JSON.
Json record(const char* text) { return *parse_json(text); }
Json fixture(const std::string& name) {
  return *parse_json(testing::fixture_text("render/" + name));
}

// Wraps a notification in the row shape that single_row_text accepts; notification_columns instead
// takes the post and the notification as two arguments.
Json pair_for(const Json& notification) { return row_item(notification); }

// Starts with one active account, the state in which speech_account_prefix stays empty; tests that
// need a prefix call use_accounts again with two.
class RowsTest : public ::testing::Test {
 protected:
  RowsTest() { use_accounts({account("1", "Main")}); }

  // The id goes into both the instance address and the account id, so accounts made with different
  // ids differ in both.
  Account account(const std::string& id, const std::string& name) {
    Account a;
    a.instance = "https://m" + id + ".example";
    a.client_id = "c";
    a.client_secret = "s";
    a.access_token = "t";
    a.account_id = id;
    a.display_name = name;
    return a;
  }
  // Replaces the whole account list and makes its first entry active. The vector must not be
  // empty, because front() is read straight away.
  void use_accounts(std::vector<Account> accounts) {
    store_.accounts() = std::move(accounts);
    store_.set_active_account_key(account_key(store_.accounts().front()));
  }
  void set_nicknames(const char* list) { store_.set_nicknames(record(list)); }

  testing::StoreFixture fixture_;
  // Bound to the store inside fixture_, so fixture_ has to be declared first; members are
  // initialised in declaration order.
  SettingsStore& store_ = fixture_.store;
  bool focus_inside_ = true;
  // The lambda reads focus_inside_ at call time, so a test can flip the flag after the renderer
  // has been built. Being declared last, the renderer is also destroyed before the store it works
  // on.
  RowRenderer rows_{store_, [this] { return focus_inside_; }};
};

TEST_F(RowsTest, ColumnChoiceOrderAndEmptyValues) {
  Json status = fixture("status.json");
  std::string date = format_status_date("2024-03-05T14:07:09.000Z");
  std::string text =
      "Fish & chips tonight at https://chips.example/menu Who's in? #dinner "
      "Image description: A plate of fish and chips";
  EXPECT_EQ(rows_.single_row_text(status), "Ada Lovelace, " + text + ", " + date + ", Web, Public");

  rows_.set_post_columns({"Post", "Author"});
  EXPECT_EQ(rows_.single_row_text(status), text + ", Ada Lovelace");
  // Indices point into the fixed column order, where Author is 0 and Post is 1, and come back in
  // the chosen order: Post, Author gives 1, 0.
  EXPECT_EQ(rows_.selected_post_column_indices(), (std::vector<std::size_t>{1, 0}));

  // A plain string in place of a list counts as no choice, so the five columns come back in their
  // default order. The list below, which holds no known column name, ends the same way.
  store_.account_settings()["post_columns"] = "Post";
  EXPECT_EQ(rows_.selected_post_column_indices(), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  store_.account_settings()["post_columns"] = record(R"(["Likes", 3])");
  EXPECT_EQ(rows_.selected_post_column_indices().size(), 5u);

  // No application, no date: no doubled separators.
  Json bare = record(R"({"content": "<p>Hi</p>", "account": {"acct": "zed"},
                        "application": null, "visibility": "private"})");
  // The display name is absent, so the acct is used; the columns for date and client are empty and
  // vanish together with their separators.
  EXPECT_EQ(rows_.single_row_text(bare), "zed, Hi, Followers only");
  EXPECT_EQ(rows_.single_row_text(record(R"({"status": "x", "notification": {}})")), "");
}

TEST_F(RowsTest, BoostNamesBothAndShowsTheBoostedPost) {
  Json boost = fixture("boost.json");
  EXPECT_EQ(rows_.single_row_text(boost),
            "Grace Hopper boosted kay@other.example, Audio attached. Compilers are friends., " +
                format_status_date("2024-03-04T09:30:00+01:00") + ", Tusky, Unlisted");
  // For a boost this is the author of the boosted post, not the person who boosted it.
  EXPECT_EQ(rows_.status_author_name(boost), "kay@other.example");
  // A nickname replaces the matching part of a name, not the whole of it: "kay@other" becomes
  // "Kay" and the rest, ".example", stays.
  set_nicknames(R"([{"original": "kay@other", "substitute": "Kay"}])");
  EXPECT_EQ(rows_.status_author_name(boost), "Kay.example");
}

TEST_F(RowsTest, ContentWarningModesAndUnicodeRemoval) {
  // In these raw strings the escape is decoded by the JSON parser, while in the table below the
  // compiler decodes it. The spaces around the warning must not reach the output.
  Json warned = record(R"({"content": "<p>Body</p>", "spoiler_text": " Caf\u00e9 "})");
  Json plain = record(R"({"content": "<p>Body</p>", "spoiler_text": ""})");
  // The two expectations differ only where warning and body meet: ". " on a single line, a full
  // stop and a blank line in the multi-line form. An unknown mode behaves like text_only, and
  // removing Unicode shortens the warning to "Caf".
  struct Case {
    const char* mode;
    bool remove_unicode;
    const char* single;
    const char* multi;
  } cases[] = {
      {"text_only", false, "Body", "Body"},
      {"warning_then_text", false, "Content warning: Caf\u00e9. Body",
       "Content warning: Caf\u00e9.\r\n\r\nBody"},
      {"warning_only", false, "Content warning: Caf\u00e9", "Content warning: Caf\u00e9"},
      {"something_else", false, "Body", "Body"},
      {"warning_then_text", true, "Content warning: Caf. Body",
       "Content warning: Caf.\r\n\r\nBody"},
  };
  for (const auto& c : cases) {
    Json& reading = rows_.reading_settings();
    reading["content_warning_mode"] = c.mode;
    reading["remove_unicode"] = c.remove_unicode;
    EXPECT_EQ(rows_.formatted_post_text(warned), c.single) << c.mode;
    EXPECT_EQ(rows_.formatted_post_text(warned, {}, true), c.multi) << c.mode;
    // An empty warning leaves the body alone in every listed mode; even warning_only must not
    // produce an empty text.
    EXPECT_EQ(rows_.formatted_post_text(plain), "Body") << c.mode;
  }
}

TEST_F(RowsTest, CondensingFollowsTheGlobalSettingUnlessGiven) {
  Json status = record(R"({"content": "<p>@a @b @c hi</p>", "account": {"acct": "x"}})");
  rows_.set_post_columns({"Post"});
  EXPECT_EQ(rows_.single_row_text(status), "@a @b @c hi");
  store_.settings()["condense_mentions"] = true;
  // Three leading mentions keep the first and count the others: 3 - 1 = 2.
  EXPECT_EQ(rows_.single_row_text(status), "@a and 2 more. hi");
  // An explicit false as the second argument wins over the global setting, which is still on here.
  EXPECT_EQ(rows_.formatted_post_text(status, false), "@a @b @c hi");
}

// The row line keeps what it read of the settings between calls; each change made in place,
// through the setters or by another active account shows in the next line.
TEST_F(RowsTest, RowLinesShowEachChangeOfTheSettingsTheyRead) {
  use_accounts({account("1", "Main"), account("2", "Side")});
  const std::string side = account_key(store_.accounts()[1]);
  // Gives the second account its own column choice while the first is active, so that switching
  // accounts later must change the line.
  store_.set_post_columns({"Author"}, side);
  Json status = record(R"({"content": "<p>@b @c hi</p>", "spoiler_text": "Caf\u00e9",
                           "account": {"acct": "ada"}})");
  rows_.set_post_columns({"Post"});
  EXPECT_EQ(rows_.single_row_text(status), "@b @c hi");
  // The steps are cumulative: each one starts from the settings left by those before it, so
  // reordering or removing a row changes the lines expected further down.
  struct Case {
    const char* change;
    std::function<void()> apply;
    const char* line;
  } cases[] = {
      {"warning mode in place",
       [&] { rows_.reading_settings()["content_warning_mode"] = "warning_only"; },
       "Content warning: Caf\u00e9"},
      {"unicode removal in place", [&] { rows_.reading_settings()["remove_unicode"] = true; },
       "Content warning: Caf"},
      {"the same value written again", [&] { rows_.reading_settings()["remove_unicode"] = true; },
       "Content warning: Caf"},
      {"columns replaced",
       [&] { store_.account_settings()["post_columns"] = record(R"(["Author", "Post"])"); },
       "ada, Content warning: Caf"},
      {"nicknames set",
       [&] { set_nicknames(R"([{"original": "ada", "substitute": "Countess"}])"); },
       "Countess, Content warning: Caf"},
      {"a nickname changed in place", [&] { store_.nicknames()[0]["substitute"] = "Ada L"; },
       "Ada L, Content warning: Caf"},
      {"warning mode back, condensing on",
       [&] {
         // With the warning hidden the body returns, and its two mentions condense to "@b and one
         // more", with the count as a word. The next step switches to the second account, which
         // has only the Author column and no nickname, hence plain "ada"; switching back restores
         // both choices.
         rows_.reading_settings()["content_warning_mode"] = "text_only";
         store_.settings()["condense_mentions"] = true;
       },
       "Ada L, @b and one more. hi"},
      {"another account active", [&] { store_.set_active_account_key(side); }, "ada"},
      {"the first one again",
       [&] { store_.set_active_account_key(account_key(store_.accounts()[0])); },
       "Ada L, @b and one more. hi"},
      {"all settings replaced", [&] { store_.settings() = Json::object(); },
       "ada, @b @c hi, Not provided"},
  };
  for (const Case& c : cases) {
    c.apply();
    EXPECT_EQ(rows_.single_row_text(status), c.line) << c.change;
    // The batch call must agree with the single call after each step, or one of them would still
    // be using old settings.
    EXPECT_EQ(rows_.single_row_texts(std::vector<Json>{status}).front(), c.line) << c.change;
  }
}

TEST_F(RowsTest, NotificationRows) {
  // Leaves out the date column, so the expected lines don't depend on how dates are formatted.
  rows_.set_post_columns({"Author", "Post", "Client", "Status"});
  const char* expected[] = {
      "Bob, @ada lunch?, Ivory, Direct message",
      "Carol favourited you, My post, Followers only",
      "carol boosted Ada, Audio attached. Song, Public",
      "Dan, followed you, Not provided",
      "eve, requested to follow you, Not provided",
      "Fay, has a poll update: Tea or coffee?, Public",
      "Fay edited a post Fay, Fixed typo, Unlisted",
      "Gus admin.sign up Gus, Not provided",
      "Mod moderation warning Ada, x, Public",
      // An empty type is not a notification row: the post is shown.
      "Ada, y, Public",
  };
  Json notifications = fixture("notifications.json");
  // Stops the test if the fixture and the table differ in length, since the loop uses one index
  // for both.
  ASSERT_EQ(notifications.size(), std::size(expected));
  for (std::size_t i = 0; i < notifications.size(); ++i)
    EXPECT_EQ(rows_.single_row_text(pair_for(notifications[i])), expected[i]) << i;

  // Asked for directly, the notification columns do describe an empty type, with "notified" as the
  // verb; only the row line above falls back to showing the post.
  ColumnValues empty_type =
      rows_.notification_columns(notifications[9]["status"], notifications[9]);
  EXPECT_EQ(empty_type[0], "Unknown notified Ada");
  // A post that is not a record leaves the author column with just who did what, and the last
  // column reads "Notification" in place of a visibility.
  ColumnValues no_post = rows_.notification_columns("not a record", notifications[1]);
  EXPECT_EQ(no_post[0], "Carol favourited you");
  EXPECT_EQ(no_post[4], "Notification");
  // The poll's date falls back to the post's own.
  ColumnValues poll = rows_.notification_columns(notifications[5]["status"], notifications[5]);
  EXPECT_EQ(poll[2], format_status_date("2024-03-02T08:00:00Z"));

  // For the type "status" the line names the author of the post, "poster", not the notification's
  // own account "n", and adds no wording about an event.
  Json status_type = pair_for(record(R"({"type": "status", "account": {"acct": "n"},
      "status": {"content": "new", "account": {"acct": "poster"}}})"));
  EXPECT_EQ(rows_.single_row_text(status_type), "poster, new, Not provided");
}

TEST_F(RowsTest, ResultRows) {
  // The first nickname must reach both the name and the handle of a user result; the second must
  // leave the hashtag as "#cats".
  set_nicknames(R"([{"original": "ada", "substitute": "Countess"},
                    {"original": "cats", "substitute": "dogs"}])");
  // Counts come from the first history entry alone, so uses of 12 and 3 give 12, not 15. For
  // links, accounts (4) is preferred to uses (9), and a count may be a string or a number. Without
  // history a hashtag shows its address; a link without a title shows its address, or "Link" if it
  // has neither. A scheduled post with empty text uses its status with the tags removed.
  struct Case {
    const char* item;
    const char* row;
  } cases[] = {
      {R"({"_result_type": "user", "account": {"display_name": "", "acct": "ada",
          "note": "<p>Hi &amp; bye</p>"}})",
       "Countess, @Countess. Hi & bye, User, User"},
      {R"({"_result_type": "hashtag", "hashtag": {"name": "cats", "url": "https://t/cats",
          "history": [{"uses": "12"}, {"uses": "3"}]}})",
       "#cats, 12 recent uses, Hashtag, Hashtag"},
      {R"({"_result_type": "hashtag", "hashtag": {"name": "cats", "history": [{}]}})",
       "#cats, recent uses, Hashtag, Hashtag"},
      {R"({"_result_type": "hashtag", "hashtag": {"name": "cats", "url": "https://t/cats"}})",
       "#cats, https://t/cats, Hashtag, Hashtag"},
      {R"({"_result_type": "link", "link": {"title": "", "url": "https://l.example",
          "description": "<p>News &amp; more</p>", "history": [{"accounts": "4", "uses": "9"}]}})",
       "https://l.example, News & more. https://l.example. 4 recent interactions, Trending link, "
       "Link"},
      {R"({"_result_type": "link", "link": {"history": [{"uses": 9}]}})",
       "Link, 9 recent interactions, Trending link, Link"},
      {R"({"_result_type": "scheduled", "scheduled": {"params": {"text": "",
          "status": "<p>Later</p>", "visibility": "unlisted"}, "media_attachments": [{}]}})",
       "Scheduled post, Media attached. Later, Scheduled, unlisted"},
      {R"({"_result_type": "scheduled", "scheduled": {"params": {}}})",
       "Scheduled post, Scheduled, Not provided"},
  };
  for (const auto& c : cases) EXPECT_EQ(rows_.single_row_text(record(c.item)), c.row) << c.item;
}

TEST_F(RowsTest, PreparedTextsGiveTheSameRows) {
  std::vector<Json> items = {fixture("status.json"), fixture("boost.json"), fixture("quote.json")};
  for (const Json& notification : fixture("notifications.json"))
    items.push_back(pair_for(notification));
  // Condensing and warnings are switched on so that prepared posts have to pass through the same
  // settings-dependent steps as raw ones.
  store_.settings()["condense_mentions"] = true;
  rows_.reading_settings()["content_warning_mode"] = "warning_then_text";
  items[0]["spoiler_text"] = "food";
  // Has to be taken before the next loop, which changes the items in place; otherwise prepared
  // rows would be compared with themselves.
  std::vector<std::string> plain = rows_.single_row_texts(items);
  for (Json& item : items) prepare_post_texts(item);
  EXPECT_EQ(rows_.single_row_texts(items), plain);
  EXPECT_EQ(rows_.row_text(items, 1), plain[1]);
  // An index one past the last row gives an empty text.
  EXPECT_EQ(rows_.row_text(items, items.size()), "");
}

TEST(VisibilityLabels, KnownAndOtherValues) {
  // Known values match whatever their case, and an unlisted value is shown with its words
  // capitalised, as in "Limited Audience".
  struct Case {
    const char* visibility;
    const char* label;
  } cases[] = {{"public", "Public"},
               {"UNLISTED", "Unlisted"},
               {"private", "Followers only"},
               {"direct", "Direct message"},
               {"local", "Local"},
               {"limited audience", "Limited Audience"},
               {"", "Not provided"}};
  for (const auto& c : cases) {
    Json status = Json::object();
    status["visibility"] = c.visibility;
    EXPECT_EQ(status_visibility_label(status), c.label) << c.visibility;
  }
  // A value that is not a string is treated like an absent one.
  EXPECT_EQ(status_visibility_label(record(R"({"visibility": 3})")), "Not provided");
}

TEST_F(RowsTest, AccountPrefixDependsOnAccountsAndFocus) {
  // Still names the first account after use_accounts below, because that account is built again
  // from the same values.
  const std::string main_key = store_.active_account_key();
  focus_inside_ = false;
  EXPECT_EQ(rows_.speech_account_prefix(), "");  // one account

  // The empty display name makes the prefix fall back to the instance address.
  Account other = account("2", "");
  use_accounts({account("1", "Main"), other});
  const std::string other_key = account_key(other);
  // An empty key stands for the active account. With focus inside, only the other account is
  // announced; with focus outside, the active one is named too. A key that matches no account
  // gives no prefix.
  struct Case {
    bool focus_inside;
    std::string key;
    const char* prefix;
  } cases[] = {
      {true, "", ""},        {true, main_key, ""},        {true, other_key, "https://m2.example. "},
      {false, "", "Main. "}, {false, main_key, "Main. "}, {false, "https://gone.example|9", ""},
  };
  for (const auto& c : cases) {
    focus_inside_ = c.focus_inside;
    EXPECT_EQ(rows_.speech_account_prefix(c.key), c.prefix) << c.key << c.focus_inside;
  }
}

TEST_F(RowsTest, StreamAndNotificationAnnouncements) {
  use_accounts({account("1", "Main"), account("2", "Second")});
  const std::string key = store_.active_account_key();
  focus_inside_ = false;
  // Turned on to show that announcements ignore it: both mentions are still spelled out below.
  store_.settings()["condense_mentions"] = true;
  Json status = record(R"({"content": "<p>@a @b hello</p>",
                          "account": {"display_name": "Ada Lovelace", "acct": "ada"}})");
  EXPECT_EQ(rows_.format_stream_announcement("home post", status, key),
            "Main. New home post from Ada Lovelace: @a @b hello");
  // A boost is announced by the booster's name alone, with no colon and no text after it.
  EXPECT_EQ(rows_.format_stream_announcement("home post", fixture("boost.json"), key),
            "Main. New home post from Grace Hopper");

  // The match ignores case: "ada lovelace" replaces "Ada Lovelace".
  set_nicknames(R"([{"original": "ada lovelace", "substitute": "Countess"}])");
  focus_inside_ = true;
  EXPECT_EQ(rows_.format_stream_announcement("mention", status, key),
            "New mention from Countess: @a @b hello");

  Json notifications = fixture("notifications.json");
  // With a post, the phrase follows the name and the colon introduces the text; a follow has no
  // post, so the colon comes before the phrase itself.
  EXPECT_EQ(rows_.format_notification_announcement(notifications[1], key),
            "New notification from Carol favourited you: My post");
  EXPECT_EQ(rows_.format_notification_announcement(notifications[3], key),
            "New notification from Dan: followed you");
  Json bare = record(R"({"type": "follow"})");
  EXPECT_EQ(rows_.format_notification_announcement(bare, key),
            "New notification from Unknown: followed you");
}

TEST(Selection, AccessorsOverRows) {
  // One row of each kind the accessors must tell apart; the index in the checks below is the
  // position in this list.
  std::vector<Json> rows = {
      fixture("boost.json"),
      pair_for(fixture("notifications.json")[1]),
      record(R"({"_result_type": "user", "account": {"acct": "u", "url": "https://u/"}})"),
      record(R"({"_result_type": "hashtag", "hashtag": {"name": "h", "url": "https://h/"}})"),
      Json("not a record"),
  };
  // Nothing selected: the first row counts.
  ASSERT_NE(selected_status(rows, std::nullopt), nullptr);
  EXPECT_EQ(id_field(*selected_status(rows, std::nullopt), "id"), "113000000000000001");
  // The same row gives a different id once the third argument is true, so that flag decides which
  // of the boost's two posts is returned.
  EXPECT_EQ(id_field(*selected_status(rows, 0, true), "id"), "113012345678909999");
  EXPECT_EQ(text_field(*selected_account_for_relationship(rows, 0), "acct"), "kay@other.example");
  EXPECT_EQ(selected_notification(rows, 0), nullptr);

  // A notification row answers both lookups, one with the post and one with the notification, but
  // it has no result address.
  EXPECT_EQ(id_field(*selected_status(rows, 1), "id"), "502");
  EXPECT_EQ(text_field(*selected_notification(rows, 1), "type"), "favourite");
  EXPECT_EQ(selected_result_url(rows, 1), std::nullopt);

  EXPECT_EQ(selected_result_url(rows, 2), "https://u/");
  EXPECT_EQ(text_field(*selected_account_for_relationship(rows, 2), "acct"), "u");
  EXPECT_EQ(selected_result_url(rows, 3), "https://h/");
  // A hashtag row has no account, so the lookup gives null instead of an empty record.
  EXPECT_EQ(selected_account_for_relationship(rows, 3), nullptr);

  // Null covers three cases: a row that is not a record, an index one past the end, and an empty
  // list, where the rule that the first row counts has nothing to pick.
  EXPECT_EQ(selected_status(rows, 4), nullptr);
  EXPECT_EQ(selected_status(rows, 5), nullptr);
  EXPECT_EQ(selected_status({}, std::nullopt), nullptr);
}

}  // namespace
}  // namespace ferrow

namespace ferrow {
namespace {

TEST_F(RowsTest, CopyTextNamesWhoDidWhatThenTheWholeText) {
  Json amy = record(R"({"display_name": "", "acct": "amy"})");
  Json bob = record(R"({"display_name": "Bob B", "acct": "bob"})");
  Json post = Json::object({{"id", "1"},
                            {"account", bob},
                            {"content", "<p>First line</p><p>Second &amp; last</p>"},
                            {"spoiler_text", ""}});
  // The boost's own content is empty, so the expected body can only come from the post inside it.
  Json boost = Json::object({{"id", "2"}, {"account", amy}, {"content", ""}, {"reblog", post}});
  auto note = [&](const char* type) {
    return Json::object({{"id", "n"}, {"type", type}, {"account", amy}, {"status", post}});
  };
  // Built without condensing and in the multi-line form, which is the form the copied text must
  // contain.
  const std::string body = rows_.formatted_post_text(post, false, true);
  // Guards the comparisons below: if the last paragraph were lost or the entity left undecoded,
  // both sides could agree on an incomplete body.
  ASSERT_NE(body.find("Second & last"), std::string::npos);
  // A boost and a "reblog" notification about the same post give the same first line. A mention
  // names only its sender. An unknown type is used as the verb with underscores turned into
  // spaces, and an empty type leaves just the two names.
  struct Case {
    Json post;
    Json notification;
    std::string first_line;
  } cases[] = {
      {post, Json(), "Bob B"},
      {boost, Json(), "amy boosted Bob B"},
      {post, note("reblog"), "amy boosted Bob B"},
      {post, note("favourite"), "amy favourited Bob B"},
      {post, note("mention"), "amy"},
      {post, note("admin_sign_up"), "amy admin sign up Bob B"},
      {post, note(""), "amy Bob B"},
  };
  for (const auto& c : cases) {
    // A default-constructed Json is null, not an object, so those rows pass no notification at
    // all.
    const Json* n = c.notification.is_object() ? &c.notification : nullptr;
    EXPECT_EQ(rows_.copyable_post_text(c.post, n), c.first_line + "\r\n\r\n" + body);
  }
  set_nicknames(R"([{"original": "Bob B", "substitute": "Bobby"}])");
  EXPECT_EQ(rows_.copyable_post_text(post).substr(0, 5), "Bobby");
  Json nameless = post;
  nameless["account"] = Json::object();
  EXPECT_EQ(rows_.copyable_post_text(nameless).substr(0, 7), "Unknown");
}

TEST_F(RowsTest, HugePostsGiveCappedRowsAndAnnouncements) {
  // Two accounts with focus outside add the "Main. " prefix, so the cap has to hold for the
  // announcement with its prefix included.
  use_accounts({account("1", "Main"), account("2", "Second")});
  focus_inside_ = false;
  const std::string key = store_.active_account_key();
  // A page as a server sends it, prepared as the loading worker does.
  std::vector<Json> items;
  Json page = *parse_json(testing::hostile::page_of_big_posts(3, 500 * 1024));
  for (Json& status : page) {
    prepare_post_texts(status);
    // Moves the post out of the page, so it must be prepared first; the page is not read again
    // afterwards.
    items.push_back(std::move(status));
  }
  // Tiny body, enormous name: the cap has to apply to the finished line, not only to the post's
  // text.
  Json name_only = record(R"({"content": "<p>Hi</p>"})");
  name_only["account"]["display_name"] = std::string(100000, 'N');
  items.push_back(name_only);
  Json notification = record(R"({"type": "mention", "account": {"acct": "m"}})");
  notification["status"] = items[0];

  std::vector<std::string> texts = rows_.single_row_texts(items);
  texts.push_back(rows_.format_stream_announcement("home post", items[0], key));
  texts.push_back(rows_.format_notification_announcement(notification, key));
  texts.push_back(rows_.format_stream_announcement("home post", name_only, key));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The first four texts are row lines, one per item; the three appended after them are
    // announcements and have their own limit.
    const std::size_t limit = i < items.size() ? MAX_ROW_TEXT_BYTES : MAX_ANNOUNCEMENT_BYTES;
    EXPECT_LE(texts[i].size(), limit) << i;
    // Shows that the text really was cut, and that the three-byte marker fits within the limit and
    // is not added on top of it.
    EXPECT_EQ(texts[i].substr(texts[i].size() - 3), CUT_MARKER) << i;
  }
  // Searching backwards from position 0 can only match at the very start, so this is a prefix test
  // on the first announcement.
  EXPECT_EQ(texts[items.size()].rfind("Main. New home post from big: Words a link", 0), 0u);
}

}  // namespace
}  // namespace ferrow
