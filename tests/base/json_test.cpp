/*
 * Pins down the JSON helpers: the bytes written to data files, what the reader accepts and
 * refuses, and the lenient access to record fields. Text goes through parse_json, which gives an
 * empty optional on failure and can fill in an error with a byte position; the field helpers then
 * read the value and fall back when it does not fit. Expected file contents and some hostile
 * inputs come from fixtures, so a change of layout means changing those too.
 */
#include "base/json.hpp"

#include <gtest/gtest.h>

#include "support/hostile.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {

TEST(DataFileFormat, WritesTheExactBytesOfHandWrittenFiles) {
  Json value = Json::object();
  value["name"] = "Zo\u00eb \u2603 \U0001F600";
  value["empty_object"] = Json::object();
  value["empty_list"] = Json::array();
  value["numbers"] = Json::array({1, -2, 2.5});
  Json nested = Json::object();
  nested["z"] = true;
  nested["a"] = nullptr;
  nested["quote"] = "say \"hi\"\\ \n\t";
  value["nested"] = nested;
  EXPECT_EQ(dump_data_file(value), testing::fixture_text("data_files/mixed.json"));
  EXPECT_EQ(dump_data_file(Json::array()), testing::fixture_text("data_files/empty_list.json"));
}

TEST(DataFileFormat, ReadsBackWhatItWritesAndNeverThrowsOnBadBytes) {
  auto parsed = parse_json(testing::fixture_text("data_files/mixed.json"));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(text_field(*parsed, "name"), "Zo\u00eb \u2603 \U0001F600");
  // Members keep their written order.
  EXPECT_EQ(parsed->begin().key(), "name");
  EXPECT_EQ(dump_data_file(*parsed), testing::fixture_text("data_files/mixed.json"));

  Json bad = Json::object();
  // The literal is split because \xffb would be read as one escape. The lone byte 0xff is no
  // UTF-8: the writer puts U+FFFD in its place, while the reader below refuses the whole text.
  bad["text"] = std::string(
      "a\xff"
      "b");
  EXPECT_EQ(dump_data_file(bad), "{\n  \"text\": \"a\\ufffdb\"\n}");
  EXPECT_FALSE(parse_json("{\"a\": \"\xff\"}"));
  EXPECT_FALSE(parse_json("{\"a\": 1"));
  EXPECT_FALSE(parse_json(""));
}

// The reader builds objects its own way; what it gives must be what the library's reader gives,
// member order and the dumped text included, and a repeated key keeps its first place and its
// last value.
TEST(DataFileFormat, ReadsValuesAsTheLibraryDoes) {
  // Two keys repeat in this text: k7 starts as [7] and ends as "again" in its early place, and the
  // empty key ends as {"x": 1}.
  std::string many = "{";
  for (int i = 0; i < 300; ++i)
    many += "\"k" + std::to_string(i) + "\": [" + std::to_string(i) + "],";
  many += R"("k7": "again", "": 0, "": {"x": 1}})";
  const std::string texts[] = {
      R"({"b": 1, "a": {"z": [1, 2, {"y": null}], "c": {}}, "d": [], "e": [[], [{}]]})",
      R"({"a": 1, "b": 2, "a": {"n": true}, "c": [3, {"d": 4, "d": 5}]})",
      R"([{"id": "1", "reblog": null}, {"id": 18446744073709551615, "f": -1.5e300, "i": -9}])",
      R"("plain")",
      "17",
      "null",
      R"({"\u00e9": "caf\u00e9 \ud83d\ude00", "e\u0301": 1})",
      many,
  };
  for (const std::string& text : texts) {
    const std::optional<Json> ours = parse_json(text);
    ASSERT_TRUE(ours) << text;
    const Json theirs = Json::parse(text);
    EXPECT_EQ(*ours, theirs) << text;
    EXPECT_EQ(ours->dump(), theirs.dump()) << text;
  }
  EXPECT_EQ(parse_json(R"({"a": 1, "b": 2, "a": 3})")->dump(), R"({"a":3,"b":2})");
  // In turn: a second value after the first, a trailing comma, a missing colon, a number too big
  // for a double, and a bracket closed by a brace.
  for (const char* bad : {R"({"a": 1} {})", R"([1, 2,])", R"({"a" 1})", "[1e999]", "{\"a\": [}"})
    EXPECT_FALSE(parse_json(bad)) << bad;
}

TEST(RecordAccess, MissingNullOrWrongTypedFieldsReadAsEmpty) {
  Json record = *parse_json(R"({"s": "text", "n": 7, "f": 2.0, "g": 2.5, "b": true, "z": null,
                               "o": {"k": "v"}, "l": [1], "id": 12345678901234})");
  EXPECT_EQ(text_field(record, "s"), "text");
  for (const char* key : {"n", "b", "z", "o", "l", "missing"})
    EXPECT_EQ(text_field(record, key), "");
  EXPECT_EQ(id_field(record, "id"), "12345678901234");
  EXPECT_EQ(int_field(record, "n"), 7);
  EXPECT_EQ(int_field(record, "f"), 2);
  // 2.0 is whole and reads as 2, but 2.5 is not cut down to 2: it gives the fallback.
  EXPECT_EQ(int_field(record, "g", -1), -1);
  EXPECT_EQ(int_field(record, "s", -1), -1);
  EXPECT_TRUE(bool_field(record, "b"));
  EXPECT_TRUE(bool_field(record, "n", true));
  EXPECT_EQ(text_field(object_field(record, "o"), "k"), "v");
  EXPECT_TRUE(object_field(record, "l").empty());
  EXPECT_EQ(array_field(record, "l").size(), 1u);
  EXPECT_TRUE(array_field(record, "o").is_array());
  EXPECT_EQ(text_field(member_path(record, {"o", "k"}), "x"), "");
  EXPECT_TRUE(member_path(record, {"s", "deeper", "still"}).is_null());
  // Not an object at all.
  EXPECT_EQ(text_field(Json::array({1}), "s"), "");
  EXPECT_EQ(text_field(Json("plain"), "s"), "");
}

TEST(RecordAccess, EnsureMemberCreatesOrReplacesWrongTypes) {
  Json parent = *parse_json(R"({"list": {"not": "a list"}, "flag": "yes", "count": 3})");
  // The result refers into the parent: the object under list is replaced by an empty array, and
  // the pushed 1 then shows in parent itself.
  ensure_member(parent, "list", Json::array()).push_back(1);
  EXPECT_EQ(parent["list"], Json::array({1}));
  EXPECT_EQ(ensure_member(parent, "flag", false), Json(false));
  // The default sets the type, not the value: 3 is a number like 70, so it stays.
  EXPECT_EQ(ensure_member(parent, "count", 70), Json(3));
  EXPECT_EQ(ensure_member(parent, "new", "x"), Json("x"));
  Json not_object = Json::array();
  ensure_member(not_object, "k", 1);
  EXPECT_TRUE(not_object.is_object());
}

TEST(ParseLimits, NestingBeyondTheLimitIsRefusedWithThePosition) {
  EXPECT_TRUE(parse_json(testing::hostile::nested_arrays(MAX_JSON_DEPTH)));
  // Brackets inside strings, escaped quotes included, are text and do not count.
  std::string in_text = "[\"\\\"" + std::string(1000, '[') + "\"]";
  EXPECT_TRUE(parse_json(in_text));

  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {testing::hostile::nested_arrays(MAX_JSON_DEPTH + 1),
       "it is nested more than 128 levels deep at byte 129"},
      {testing::hostile::status_with_deep_member(100000),
       "it is nested more than 128 levels deep at byte"},
      {testing::fixture_text("hostile/page_with_bad_post.json"), "it is not valid JSON at byte 1"},
      {"", "it is not valid JSON at byte 1"},
      // Beyond the range of a double: the whole answer is refused, with the place.
      {"[1, 1e400]", "it is not valid JSON at byte 9"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_json(c.text, &error));
    // rfind from position 0 tests for a prefix, so a case can leave out the exact byte.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  // The broken post is the second of three; the position points into it, not at the start.
  std::string error;
  const std::string page = testing::fixture_text("hostile/page_with_bad_post.json");
  parse_json(page, &error);
  // find counts from 0 and the message from 1: with 1e} at offset p, the brace that breaks the
  // number is byte p + 3.
  EXPECT_EQ(error, "it is not valid JSON at byte " + std::to_string(page.find("1e}") + 3));
}

TEST(RecordAccess, SetMemberAddsWithoutCopyingDeepValues) {
  Json deep = Json::array();
  // Each level is moved into the next; a copy would call itself once per level, 100000 deep, and
  // could exhaust the stack.
  for (int i = 0; i < 100000; ++i) deep = Json::array({std::move(deep)});
  Json record = Json::object();
  set_member(record, "deep", std::move(deep));
  // Each addition below grows the member list at least once.
  for (const char* key : {"a", "b", "c", "d", "e"}) set_member(record, key, key);
  // The key a exists already, so its value is replaced and the size stays at 6.
  set_member(record, "a", 1);
  EXPECT_EQ(record.size(), 6u);
  EXPECT_EQ(record.begin().key(), "deep");
  EXPECT_EQ(record["a"], Json(1));
  EXPECT_EQ(record["e"], Json("e"));
}

TEST(RecordAccess, NumbersOutsideTheIntegerRangeReadAsTheFallback) {
  Json record = *parse_json(testing::fixture_text("hostile/huge_numbers.json"));
  for (const char* key : {"favourites_count", "reblogs_count", "replies_count", "followers_count"})
    EXPECT_EQ(int_field(record, key, -7), -7) << key;
  // The lowest 64-bit integer is itself in range.
  EXPECT_EQ(int_field(record, "following_count"), INT64_MIN);
  EXPECT_EQ(int_field(record, "statuses_count"), 2);
  EXPECT_EQ(number_field(record, "favourites_count"), 1e300);
}

}  // namespace
}  // namespace ferrow
