/*
 * Table and single-case checks of how nickname rules are cleaned, ordered and applied to text. The
 * stored JSON list goes in as parsed text, and what comes out is compared with the expected string
 * or list.
 */
#include "timelines/nicknames.hpp"
#include "model/settings_store.hpp"

#include <gtest/gtest.h>

namespace ferrow {
namespace {

Json list(const char* text) { return *parse_json(text); }

// Rules run one after another on the result so far, longer originals first: "alice" becomes "Al",
// which the shorter rule then turns into "Big Al". Matches also count inside words.
TEST(Nicknames, LongestFirstCaseInsensitiveLiteral) {
  struct Case {
    const char* nicknames;
    const char* text;
    const char* result;
  } cases[] = {
      {R"([{"original": "Al", "substitute": "Big Al"}, {"original": "Alice", "substitute": "Al"}])",
       "alice and ALICE", "Big Al and Big Al"},
      {R"([{"original": "al", "substitute": "AL"}])", "Walter alone", "WALter ALone"},
      {R"([{"original": "a.b*", "substitute": "$1\\"}])", "x A.B* aab", "x $1\\ aab"},
      {R"([{"original": " Bob ", "substitute": " Robert "}, {"original": "x", "substitute": " "}])",
       "bob's x", "Robert's x"},
      {R"([{"original": "\u00c9mile", "substitute": "Em"}])", "\u00e9mile \u00c9MILE", "Em Em"},
      {R"("not a list")", "same", "same"},
      {R"([])", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(apply_nicknames(c.text, list(c.nicknames)), c.result) << c.nicknames;
}

TEST(Nicknames, EqualLengthsKeepStoredOrder) {
  Json nicknames = list(R"([{"original": "ab", "substitute": "cd"},
                           {"original": "cd", "substitute": "ef"}])");
  // The first rule gives "cd" and the second turns that into "ef"; in the other order the result
  // would stay "cd".
  EXPECT_EQ(apply_nicknames("ab", nicknames), "ef");
  auto rules = nickname_rules(nicknames);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].original, "ab");
}

TEST(Nicknames, CleaningDropsBlanksAndOtherFields) {
  Json cleaned = clean_nicknames(list(R"([{"original": " a ", "substitute": " b ", "x": 1},
      {"original": "c", "substitute": "  "}, "text", {"original": "d"}])"));
  EXPECT_EQ(cleaned, list(R"([{"original": "a", "substitute": "b"}])"));
}

}  // namespace
}  // namespace ferrow
