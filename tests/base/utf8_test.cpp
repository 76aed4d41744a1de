/*
 * Checks UTF-8 validation, repair, UTF-16 conversion and case folding, and the small string
 * helpers, on fixed inputs.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include "base/strings.hpp"

namespace ferrow {
namespace {

TEST(Utf8, ValidatesSanitizesAndConvertsToUtf16) {
  EXPECT_TRUE(utf8::is_valid("Zo\u00eb \U0001F600"));
  EXPECT_FALSE(utf8::is_valid("\xc3"));
  EXPECT_FALSE(utf8::is_valid("\xed\xa0\x80"));  // an encoded surrogate
  EXPECT_EQ(utf8::sanitize("a\xffz"), "a\uFFFDz");
  EXPECT_EQ(utf8::to_utf16le("A\u00e9"), std::string("A\0\xe9\0", 4));
  EXPECT_EQ(utf8::to_utf16("\U0001F600"), std::u16string(u"\U0001F600"));
  EXPECT_EQ(utf8::from_utf16(u"x\U0001F600"), "x\U0001F600");
  // Counts code points, not bytes: these four take eight bytes.
  EXPECT_EQ(utf8::length("Zo\u00eb\U0001F600"), 4u);
}

TEST(Utf8, FoldsCaseBeyondAscii) {
  // Folding can change the number of letters, as the sharp s becomes ss.
  EXPECT_EQ(utf8::fold_case("\u00c9COLE Stra\u00dfe"), "\u00e9cole strasse");
  EXPECT_TRUE(utf8::iequals("JFW.EXE", "jfw.exe"));
  EXPECT_EQ(utf8::ascii_lower("\u00c9A"), "\u00c9a");
}

TEST(Strings, TrimSplitAndJoin) {
  EXPECT_EQ(trim(" \t\u00a0text \n"), "text");
  EXPECT_EQ(trim("   "), "");
  // Empty pieces are kept here, while split_words skips runs of spaces.
  EXPECT_EQ(split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(split_words("  compose toot\tstatus "),
            (std::vector<std::string>{"compose", "toot", "status"}));
  EXPECT_EQ(join({"a", "b"}, ", "), "a, b");
  // The inserted dashes are not searched again, or this would never end.
  EXPECT_EQ(replace_all("a-b-c", "-", "--"), "a--b--c");
}

}  // namespace
}  // namespace ferrow
