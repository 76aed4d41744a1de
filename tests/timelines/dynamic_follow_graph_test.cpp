/*
 * Tests the arithmetic on follow graphs, where accounts are matched by sets of name keys instead
 * of by id alone, and the sharing of graph reads between threads. The key test comes first because
 * the difference and own-account tests rest on the same forms of a name. The concurrent test uses
 * promises to hold one read open while others arrive. A final test covers the cleaning of typed
 * hashtags and the search types behind labels.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "model/account.hpp"
#include "timelines/dynamic_kinds.hpp"
#include "timelines/follow_graph.hpp"

namespace ferrow {
namespace {

using Keys = std::set<std::string>;

// Whole sets are compared, so an extra key fails as surely as a missing one. Keys come out in
// lower case, beyond ASCII too: "Émile" gives "émile". In the first case acct and username both
// yield "ann", which the set holds once.
TEST(FollowGraphTest, AccountKeysCoverIdsHandlesLocalNamesAndProfileAddresses) {
  struct Case {
    const char* account;
    Keys keys;
  };
  const Case cases[] = {
      {R"({"id":"109","acct":"Ann@Far.Example","username":"Ann"})",
       {"109", "ann@far.example", "ann"}},
      // Leading at signs and blanks go; the local name is cut at the first at sign.
      {R"({"acct":"  @@bob@b.example ","username":""})",
       {"@@bob@b.example", "bob@b.example", "bob"}},
      // The profile address gives its last path segment, alone and with the host.
      {R"({"id":"7","url":"https://Social.Example/@Cy/"})", {"7", "cy", "cy@social.example"}},
      // An address without a path, or a record without names, adds nothing.
      {R"({"url":"https://social.example"})", {}},
      {R"({"id":12,"username":"Émile"})", {"12", "émile"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    EXPECT_EQ(follow_graph_account_keys(Json::parse(c.account)), c.keys);
  }
}

TEST(FollowGraphTest, DifferencesMeetAcrossAddressFormsAndServers) {
  auto accounts = [](std::initializer_list<const char*> records) {
    std::vector<Json> list;
    for (const char* record : records) list.push_back(Json::parse(record));
    return list;
  };
  auto ids = [](const std::vector<Json>& list) {
    std::vector<std::string> out;
    // Comparing ids alone keeps the expectations short and still checks the order of what is kept.
    for (const Json& account : list) out.push_back(text_field(account, "id"));
    return out;
  };
  struct Case {
    const char* what;
    std::vector<Json> primary, subtract;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"full address on one side, local name on the other",
       accounts({R"({"id":"1","acct":"ann@far.example"})", R"({"id":"2","acct":"bob"})"}),
       accounts({R"({"id":"x","acct":"ann"})"}),
       {"2"}},
      {"the same local name on two servers counts as one person",
       accounts({R"({"id":"1","acct":"sam@one.example"})"}),
       accounts({R"({"id":"9","acct":"sam@two.example"})"}),
       {}},
      {"found by the profile address",
       accounts({R"({"id":"1","acct":"dee@d.example"})", R"({"id":"3","acct":"eve"})"}),
       accounts({R"({"url":"https://d.example/@dee"})"}),
       {"3"}},
      {"nothing to subtract keeps the order",
       accounts({R"({"id":"3"})", R"({"id":"1"})", R"({"id":"2"})"}),
       {},
       {"3", "1", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ids(follow_graph_difference(c.primary, c.subtract)), c.kept);
  }
}

TEST(FollowGraphTest, TheOwnAccountIsLeftOutByAnyOfItsNames) {
  Account me;
  me.account_id = "42";
  me.display_name = "@Me@home.example";
  const Json verified = Json::parse(R"({"id":"42","acct":"me","username":"Myself"})");
  const Keys own = own_follow_graph_keys("42", me, verified);
  EXPECT_EQ(own, (Keys{"42", "me@home.example", "me", "myself"}));
  const std::vector<Json> graph = {
      Json::parse(R"({"id":"1","acct":"me@home.example"})"),
      Json::parse(R"({"id":"2","acct":"ann"})"),
      Json::parse(R"({"id":"3","acct":"myself@elsewhere.example"})"),
      Json::parse(R"({"id":"42"})"),
  };
  // Records 1, 3 and 42 go for different reasons: the full handle, the local name "myself" despite
  // another server, and the id. Only ann shares no key with the owner.
  const std::vector<Json> kept = exclude_own_account_from_follow_graph(graph, own);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(text_field(kept[0], "id"), "2");
}

TEST(FollowGraphTest, AReadOfAGraphThatIsBeingReadWaitsForItInsteadOfReadingAgain) {
  FollowGraphReads reads;
  // "entered" tells the test that the slow read is running; "released" keeps it running until the
  // test lets go.
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> fetches{0};
  auto slow = [&] {
    ++fetches;
    // A promise can be set once, so slow must not run twice.
    entered.set_value();
    released.wait();
    return std::vector<Json>{Json{{"id", "1"}}};
  };
  // Returns an empty list, unlike slow, so a second reader that fetched for itself would show up
  // in the comparison with the first.
  auto again = [&] {
    ++fetches;
    return std::vector<Json>{};
  };
  // Each thread writes its own list, and the test reads them after the joins.
  std::vector<Json> first, second, other;
  std::thread a([&] { first = reads.read("me followers", slow); });
  // Without this wait the second reader could arrive first and do the fetch itself.
  entered.get_future().wait();
  std::thread b([&] { second = reads.read("me followers", again); });
  std::thread c([&] { other = reads.read("me following", again); });
  // Joined while the slow read is still held, so reads of a different graph must not wait for it;
  // if they did, the test would hang here.
  c.join();
  // Time for the second reader to join the read that runs; only a faulty second fetch could
  // happen meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Must come before joining the first reader, which is blocked until then.
  release.set_value();
  a.join();
  b.join();
  EXPECT_EQ(fetches.load(), 2);  // the slow read and the other graph's
  EXPECT_EQ(second, first);
  EXPECT_EQ(first.size(), 1u);

  // Once finished, the graph is read anew; a failure reaches its reader.
  EXPECT_THROW(
      reads.read("me followers", []() -> std::vector<Json> { throw std::runtime_error("down"); }),
      std::runtime_error);
  // Reads the same graph after the failure, so a failed read must not leave its key marked as
  // running.
  EXPECT_TRUE(reads.read("me followers", again).empty());
}

TEST(DynamicKindsTest, HashtagsAndSearchLabels) {
  const std::pair<const char*, const char*> tags[] = {
      {"#rust", "rust"}, {"@#rust", "rust"}, {" ##Rust ", "Rust"}, {"@", ""}, {"  ", ""}};
  // Blanks and leading signs are removed but case is kept, so " ##Rust " gives "Rust". Input of
  // signs or blanks alone gives an empty tag.
  for (const auto& [typed, tag] : tags) EXPECT_EQ(clean_hashtag(typed), tag) << typed;
  const std::pair<const char*, const char*> types[] = {{"All", ""},
                                                       {"Posts", "statuses"},
                                                       {"Users", "accounts"},
                                                       {"Hashtags", "hashtags"},
                                                       {"", ""}};
  // "All" and an empty label both map to an empty type.
  for (const auto& [label, type] : types) EXPECT_EQ(search_type_for_label(label), type) << label;
}

}  // namespace
}  // namespace ferrow
