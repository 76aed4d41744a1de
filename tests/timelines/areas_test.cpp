/*
 * Checks how delivered JSON items become timeline rows and which ids those rows are known by. The
 * first test fixes the expected row shapes and ids in a table. The second runs the same items
 * through prepared and plain records and demands equal results, so a change to one route must be
 * matched in the other. The last two cover the result kind a row list reports and the sets of
 * timeline names.
 */
#include "timelines/areas.hpp"

#include <gtest/gtest.h>

namespace ferrow {
namespace {

// The parse result is dereferenced unchecked, so each text must be valid JSON.
Json json(const char* text) { return *parse_json(text); }

TEST(RowItems, NotificationsBecomePairsAndOtherItemsTheirStatus) {
  Json mention = json(R"({"id": "n1", "type": "mention", "status": {"id": "s1"}})");
  Json follow = json(R"({"id": "n2", "type": "follow", "account": {"id": "a"}})");
  Json conversation = json(R"({"id": "c1", "status": {"id": "s2"}})");
  Json boost = json(R"({"id": "s3", "reblog": {"id": "s4"}})");
  Json user = json(R"({"_result_type": "user", "account": {"id": "a"}})");

  // A mention becomes a pair that holds both the post and the whole notification. A conversation
  // is reduced to its status, while a boost or a user result stays as delivered.
  Json pair = row_item(mention);
  EXPECT_TRUE(is_pair_record(pair));
  EXPECT_EQ(pair["status"]["id"], "s1");
  EXPECT_EQ(pair["notification"], mention);
  EXPECT_EQ(row_item(follow)["status"], follow);  // a notification without a post stands for itself
  EXPECT_EQ(row_item(conversation), json(R"({"id": "s2"})"));
  EXPECT_EQ(row_item(boost), boost);
  EXPECT_EQ(row_item(user), user);

  // Makes a pair whose notification has no id, for the last row of the table.
  Json bare_note = row_item(json(R"({"type": "follow", "account": {"id": "a"}})"));
  struct Case {
    Json item;
    // The three ids differ on purpose. A boost s3 of post s4 is shown and compared as s4, so two
    // boosts of one post count as duplicates, but its startup id stays s3. An item that has just a
    // status gets a startup id from it and nothing else. The "notification " prefix keeps a pair
    // from matching a post with the same id.
    std::string display, startup, duplicate;
  } cases[] = {
      {pair, "s1", "s1", "notification n1"},
      {mention, "n1", "n1", "n1"},
      {boost, "s4", "s3", "s4"},
      {conversation, "c1", "c1", "c1"},
      {user, "", "", ""},
      {json(R"({"status": {"id": "s9"}})"), "", "s9", ""},
      {json(R"({"id": 42})"), "42", "42", "42"},
      {bare_note, "", "", ""},  // without its own id a notification is never a duplicate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_item_id(c.item), c.display) << c.item.dump();
    EXPECT_EQ(startup_item_id(c.item), c.startup) << c.item.dump();
    EXPECT_EQ(duplicate_key(c.item), c.duplicate) << c.item.dump();
  }
  // The lookup goes two levels down: from the pair to its status b, then to the boosted post o.
  EXPECT_EQ(display_item_id(row_item(json(
                R"({"id": "n", "type": "reblog", "status": {"id": "b", "reblog": {"id": "o"}}})"))),
            "o");
}

// What the worker works out with a record must be what a fill would read from the row itself:
// the same row, the same duplicate key and shown id, the same result kind and pending quote.
TEST(PreparedRecords, AgreeWithTheRowsReadTheSlowWay) {
  // Spliced into two of the items. The word "pending" occurs nowhere else in the texts, so
  // searching the text gives the expected answer for may_have_pending_quote.
  const char* pending = R"("quote": {"state": "pending", "quoted_status": null})";
  const std::string items[] = {
      R"({"id": "s1", "content": "plain"})",
      R"({"id": "b", "reblog": {"id": "o", )" + std::string(pending) + "}}",
      R"({"id": 42, "reblog": {"id": 43}})",
      R"({"id": "n1", "type": "mention", "status": {"id": "s1", )" + std::string(pending) + "}}",
      R"({"id": 7, "type": "reblog", "status": {"id": "b", "reblog": {"id": 8}}})",
      R"({"id": "n2", "type": "follow", "account": {"id": "a"}})",
      R"({"type": "follow"})",
      R"({"id": "c1", "status": {"id": "s2", "reblog": {"id": "s3"}}})",
      R"({"_result_type": "user", "account": {"id": "a"}})",
      R"({"id": "h", "_result_type": "hashtag"})",
      R"([1, 2])",
  };
  for (const std::string& text : items) {
    const Json item = json(text.c_str());
    // The same item twice: make_records attaches prepared facts, a bare shared pointer has none
    // and forces the slow route.
    const Record prepared = make_records({item}).front();
    const Record plain = std::make_shared<const Json>(item);
    ASSERT_NE(prepared.prepared(), nullptr);
    ASSERT_EQ(plain.prepared(), nullptr);
    EXPECT_EQ(may_have_pending_quote(prepared), text.find("pending") != std::string::npos) << text;

    const Record fast = row_record(prepared), slow = row_record(plain);
    ASSERT_NE(fast.prepared(), nullptr) << text;
    EXPECT_EQ(*fast, *slow) << text;
    EXPECT_EQ(*fast, row_item(item)) << text;
    // A row without a record of its own is a member of the delivered one, not a copy.
    if (!is_pair_record(*fast)) {
      EXPECT_TRUE(fast.get() == prepared.get() || fast.get() == &member(*prepared, "status"));
    }
    RowFacts scratch;
    const RowFacts& worked = row_facts(fast, scratch);
    // A different address proves the facts came with the record and were not worked out into
    // scratch. It also leaves scratch free for the slow row, whose facts can't then overwrite the
    // worked ones.
    EXPECT_NE(&worked, &scratch);
    const RowFacts& read = row_facts(slow, scratch);
    // duplicate_key's prefix stands for the notification flag.
    const std::string key = duplicate_key(*fast);
    // The prefix with its blank is 13 characters long, so "notification n1" leaves "n1", the id as
    // the facts hold it.
    const bool prefixed = key.rfind("notification ", 0) == 0;
    EXPECT_EQ(std::string(worked.duplicate_id), prefixed ? key.substr(13) : key) << text;
    EXPECT_EQ(worked.notification, is_pair_record(*fast)) << text;
    EXPECT_EQ(worked.duplicate_hash, std::hash<std::string_view>{}(worked.duplicate_id));
    EXPECT_EQ(std::string(worked.shown_id), display_item_id(*fast)) << text;
    // In a pair the result kind is looked up in the status, not in the pair itself.
    const std::string kind =
        text_field(is_pair_record(*fast) ? member(*fast, "status") : *fast, "_result_type");
    // Both sets of facts must agree, so the fast route is held to what the slow one reads.
    for (const RowFacts* facts : {&worked, &read}) {
      EXPECT_EQ(facts->duplicate_id, worked.duplicate_id) << text;
      EXPECT_EQ(facts->shown_id, worked.shown_id) << text;
      EXPECT_EQ(facts->notification, worked.notification) << text;
      EXPECT_EQ(facts->result_type, kind) << text;
      EXPECT_EQ(facts->pending_quote, worked.pending_quote) << text;
    }
  }
}

// Rows without a kind don't count: posts mixed with users still give "user". Two different kinds,
// or none, give an empty string.
TEST(RowLists, KnowTheSoleResultKindOfTheirRows) {
  auto rows_of = [](std::vector<const char*> texts) {
    RowList rows;
    for (const char* text : texts) rows.push_back(row_record(make_records({json(text)}).front()));
    return rows;
  };
  const char* user = R"({"_result_type": "user"})";
  const char* tag = R"({"_result_type": "hashtag"})";
  const char* post = R"({"id": "1"})";
  EXPECT_EQ(rows_of({post, user, post, user}).sole_result_type(), "user");
  EXPECT_EQ(rows_of({user, tag, user}).sole_result_type(), "");
  EXPECT_EQ(rows_of({post}).sole_result_type(), "");
  RowList rows = rows_of({user, tag});
  // Clearing must forget the earlier user and hashtag kinds; if either count survived, the answer
  // after the insert could be wrong.
  rows.clear();
  rows.insert(0, std::make_shared<const Json>(json(tag)));  // a record without facts
  EXPECT_EQ(rows.sole_result_type(), "hashtag");
  // Taking the rows out must reset the kinds just as clearing does.
  rows.take();
  EXPECT_EQ(rows.sole_result_type(), "");
}

TEST(Areas, BaseAndPreloadSets) {
  EXPECT_TRUE(is_base_timeline("Messages"));
  EXPECT_FALSE(is_base_timeline("#tag"));
  // The preload set lacks "Federated" and is one shorter than the full list, so leaving out a
  // further timeline breaks the size check.
  EXPECT_EQ(std::count(PRELOAD_TIMELINES.begin(), PRELOAD_TIMELINES.end(), "Federated"), 0);
  EXPECT_EQ(PRELOAD_TIMELINES.size(), TIMELINES.size() - 1);
}

}  // namespace
}  // namespace ferrow
