#include "timelines/areas.hpp"

#include <gtest/gtest.h>

namespace ferrow {
namespace {

Json json(const char* text) { return *parse_json(text); }

TEST(RowItems, NotificationsBecomePairsAndOtherItemsTheirStatus) {
  Json mention = json(R"({"id": "n1", "type": "mention", "status": {"id": "s1"}})");
  Json follow = json(R"({"id": "n2", "type": "follow", "account": {"id": "a"}})");
  Json conversation = json(R"({"id": "c1", "status": {"id": "s2"}})");
  Json boost = json(R"({"id": "s3", "reblog": {"id": "s4"}})");
  Json user = json(R"({"_result_type": "user", "account": {"id": "a"}})");

  Json pair = row_item(mention);
  EXPECT_TRUE(is_pair_record(pair));
  EXPECT_EQ(pair["status"]["id"], "s1");
  EXPECT_EQ(pair["notification"], mention);
  EXPECT_EQ(row_item(follow)["status"], follow);  // a notification without a post stands for itself
  EXPECT_EQ(row_item(conversation), json(R"({"id": "s2"})"));
  EXPECT_EQ(row_item(boost), boost);
  EXPECT_EQ(row_item(user), user);

  Json bare_note = row_item(json(R"({"type": "follow", "account": {"id": "a"}})"));
  struct Case {
    Json item;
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
  EXPECT_EQ(display_item_id(row_item(json(
                R"({"id": "n", "type": "reblog", "status": {"id": "b", "reblog": {"id": "o"}}})"))),
            "o");
}

TEST(Areas, BaseAndPreloadSets) {
  EXPECT_TRUE(is_base_timeline("Messages"));
  EXPECT_FALSE(is_base_timeline("#tag"));
  EXPECT_EQ(std::count(PRELOAD_TIMELINES.begin(), PRELOAD_TIMELINES.end(), "Federated"), 0);
  EXPECT_EQ(PRELOAD_TIMELINES.size(), TIMELINES.size() - 1);
}

}  // namespace
}  // namespace ferrow
