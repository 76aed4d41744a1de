/*
 * Checks the string helpers of the HTTP layer with literal input and exact expected output,
 * without a server. An address typed by a user, a Link header, a byte count, a form or a file name
 * goes into one function, and the test compares the text that comes back, so wording and escaping
 * are part of what is fixed here. The longer tests loop over a table of cases and stream the input
 * into the failure message, which tells the rows apart.
 */
#include "net/http.hpp"

#include <gtest/gtest.h>

#include "base/media_types.hpp"

namespace ferrow {
namespace {

TEST(NormalizeInstanceUrl, TypedAddressesBecomeBaseUrls) {
  struct Case {
    const char* typed;
    const char* expected;
  } cases[] = {
      {"  mastodon.social/ ", "https://mastodon.social"},
      {"http://127.0.0.1:3000///", "http://127.0.0.1:3000"},
      {"https://host.example/sub/path/", "https://host.example/sub/path"},
      {"\u00a0social.example\t", "https://social.example"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_instance_url(c.typed), c.expected) << c.typed;
}

TEST(NormalizeInstanceUrl, BadAddressesNameTheProblem) {
  // Turns the exception into text, so a call that wrongly succeeds shows up as "no error" in the
  // comparison. Any other exception type escapes the lambda and fails the test.
  auto message = [](const char* typed) {
    try {
      normalize_instance_url(typed);
    } catch (const std::invalid_argument& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message(""), "Enter a Mastodon instance address.");
  // A lone slash between blanks counts as nothing typed, whereas a path without a host gets the
  // second message.
  EXPECT_EQ(message("  / "), "Enter a Mastodon instance address.");
  EXPECT_EQ(message("/just/a/path"), "Enter a valid Mastodon instance address.");
}

TEST(LinkHeaderUrl, PicksTheExactRelation) {
  // Both relations share one header value, so the lookup has to split it and pair each rel with
  // its own address.
  HttpHeaders headers{{"link",
                       "<https://h.example/api/v1/blocks?max_id=9>; rel=\"next\", "
                       "<https://h.example/api/v1/blocks?min_id=20>; rel=\"prev\""}};
  EXPECT_EQ(link_header_url(&headers, "next"), "https://h.example/api/v1/blocks?max_id=9");
  EXPECT_EQ(link_header_url(&headers, "prev"), "https://h.example/api/v1/blocks?min_id=20");
  EXPECT_EQ(link_header_url(&headers, "last"), "");
  EXPECT_EQ(link_header_url(nullptr, "next"), "");
  HttpHeaders no_link{{"Content-Type", "application/json"}};
  EXPECT_EQ(link_header_url(&no_link, "next"), "");
  // The relation must match as a whole: "nextpage" begins with "next" but is a different one.
  HttpHeaders prefix_only{{"Link", "<https://h.example/a>; rel=\"nextpage\""}};
  EXPECT_EQ(link_header_url(&prefix_only, "next"), "");
}

// Commas cut the header into pieces, and one entry is read from a piece. That is why "prev"
// followed by "next" without a comma finds no "next". A blank before the semicolon, an unquoted or
// unclosed value, and an empty address or relation all give no match; case counts.
TEST(LinkHeaderUrl, ReadsEntriesAsTheirPatternDoes) {
  struct Case {
    const char* header;
    const char* rel;
    const char* expected;
  } cases[] = {
      {"<https://a/1>;rel=\"next\"", "next", "https://a/1"},
      {"<https://a/1>;\t \r\n rel=\"next\"", "next", "https://a/1"},
      {"<https://a/1>; rel=\"next\"; title=\"Next page\"", "next", "https://a/1"},
      {"  <https://a/1>; rel=\"prev\" ,<https://a/2>; rel=\"next\"  ", "next", "https://a/2"},
      // The first well-formed entry in a piece counts, wherever it starts.
      {"junk <x> <https://a/3>; rel=\"next\"", "next", "https://a/3"},
      {"<a<b>; rel=\"next\"", "next", "a<b"},
      {"<https://a/1>; rel=\"prev\" <https://a/2>; rel=\"next\"", "next", ""},
      {"<https://a/1>; rel=\"next prev\"", "next", ""},
      {"<https://a/1>; rel=\"NEXT\"", "next", ""},
      {"<>; rel=\"next\"", "next", ""},
      {"<https://a/1>; rel=\"\"", "", ""},
      {"<https://a/1>; rel=\"next", "next", ""},
      {"<https://a/1> ; rel=\"next\"", "next", ""},
      {"<https://a/1>; rel=next", "next", ""},
      {"<https://a/1", "next", ""},
      {"", "next", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(link_header_url(std::string_view(c.header), c.rel), c.expected) << c.header;
}

// Units step by 1024 and a zero decimal is dropped: 1536 / 1024 gives "1.5 KB", 1024 gives "1 KB".
// TB is the last unit, so 5 << 50 bytes stay 5 * 1024 = 5120 TB.
TEST(HumanSize, WholeUnitsAndOneDecimal) {
  struct Case {
    std::uint64_t bytes;
    const char* expected;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1 KB"},
      {1536, "1.5 KB"},
      {100 * 1024, "100 KB"},
      {1024 * 1024 - 1, "1 MB"},  // 1023.999 KB rounds up into the next unit
      {16 * 1024 * 1024, "16 MB"},
      {16 * 1024 * 1024 + 1, "16 MB"},
      {512ull * 1024 * 1024, "512 MB"},
      {3ull * 1024 * 1024 * 1024 / 2, "1.5 GB"},
      {5ull << 50, "5120 TB"},
      {~0ull, "16777216 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(human_size(c.bytes), c.expected) << c.bytes;
  EXPECT_STREQ(AnswerTooLargeError(16 * 1024 * 1024).what(),
               "The server's answer was too large (16 MB).");
}

TEST(FormEncode, Utf8ReservedCharactersAndRepeatedLists) {
  // A space becomes %20 and a literal plus %2B, so the two cannot be confused. A list repeats its
  // key once per value, and an empty value still sends its key.
  FormData form{{"status", "Café & more = 100% #tag+ok"},
                {"media_ids[]", std::vector<std::string>{"1", "2"}},
                {"empty", ""}};
  EXPECT_EQ(form_encode(form),
            "status=Caf%C3%A9%20%26%20more%20%3D%20100%25%20%23tag%2Bok&"
            "media_ids%5B%5D=1&media_ids%5B%5D=2&empty=");
  EXPECT_EQ(form_encode({}), "");
}

// The value's type decides, not the key's spelling: poll[options] holds a list and gains [], while
// poll[multiple] holds a string and stays as it is. Entries keep their order.
TEST(MastodonFormData, OnlyListKeysGetBrackets) {
  FormData form{{"status", "hi"},
                {"poll[options]", std::vector<std::string>{"a", "b"}},
                {"poll[multiple]", "false"}};
  FormData out = mastodon_form_data(form);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].first, "status");
  EXPECT_EQ(out[1].first, "poll[options][]");
  EXPECT_EQ(std::get<std::vector<std::string>>(out[1].second),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(out[2].first, "poll[multiple]");
}

TEST(HttpError, TextNamesCodeAndReason) {
  HttpError error(404, "Not Found", {}, "{}");
  EXPECT_STREQ(error.what(), "HTTP Error 404: Not Found");
  EXPECT_EQ(standard_reason_phrase(429), "Too Many Requests");
  // A code without a known phrase gets a fixed text instead of an empty one.
  EXPECT_EQ(standard_reason_phrase(299), "Unknown Status");
}

// The extension is compared without regard to case. An unknown or absent one yields an empty
// string, not a general type.
TEST(MediaTypeForPath, KnownAndUnknownExtensions) {
  EXPECT_EQ(media_type_for_path("/home/u/Pictures/Cat.JPG"), "image/jpeg");
  EXPECT_EQ(media_type_for_path("talk.mp3"), "audio/mpeg");
  EXPECT_EQ(media_type_for_path("notes"), "");
  EXPECT_EQ(media_type_for_path("archive.xyz"), "");
}

}  // namespace
}  // namespace ferrow
