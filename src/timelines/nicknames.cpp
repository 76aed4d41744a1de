/*
 * Builds replacement rules from a stored nickname list and runs them over a text one after
 * another, so a later rule also sees what an earlier one put in. Letter case is ignored in two
 * ways: an ASCII original is compared byte by byte, while other originals are compared as
 * lower-cased code points whose offsets lead back to the source bytes. Both ways cut the output
 * from the source text, so whatever lies between matches keeps its spelling.
 */
#include "timelines/nicknames.hpp"

#include <utf8proc.h>

#include <algorithm>

#include "base/strings.hpp"
#include "base/utf8.hpp"

namespace ferrow {
namespace {

// Lower-cased code points with the byte offset each one starts at (plus one past the end).
struct FoldedText {
  std::vector<char32_t> points;
  std::vector<std::size_t> offsets;
};

FoldedText fold(std::string_view text) {
  FoldedText folded;
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t point = 0;
    auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                   static_cast<utf8proc_ssize_t>(text.size() - at), &point);
    // An undecodable byte counts as one U+FFFD point, so the loop still advances. The byte itself
    // survives in the output, which is cut from the text by offset.
    if (length <= 0) {
      length = 1;
      point = 0xFFFD;
    }
    folded.points.push_back(static_cast<char32_t>(utf8proc_tolower(point)));
    folded.offsets.push_back(at);
    at += static_cast<std::size_t>(length);
  }
  // The extra offset gives a match at the very end its end position: two points matched at index 3
  // of 5 read offsets[5].
  folded.offsets.push_back(text.size());
  return folded;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 128; });
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The common case, without decoding: rows are filled for every list change.
std::string replace_ascii(std::string_view text, const Nickname& rule) {
  const std::string_view needle = rule.original;
  std::string out;
  std::size_t copied = 0;
  std::size_t i = 0;
  // The original must not be empty, or a match would not advance i; nickname_rules drops such
  // entries. Adding on the left avoids an unsigned underflow when the text is shorter than the
  // original.
  while (i + needle.size() <= text.size()) {
    std::size_t k = 0;
    while (k < needle.size() && lower(text[i + k]) == lower(needle[k])) ++k;
    if (k == needle.size()) {
      out.append(text.substr(copied, i - copied));
      out.append(rule.substitute);
      i += needle.size();
      copied = i;
    } else {
      ++i;
    }
  }
  // A match ends at byte 1 or later, so 0 means that nothing matched.
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

std::string replace_ignoring_case(std::string_view text, const Nickname& rule) {
  // An ASCII original can only match ASCII bytes of UTF-8 text.
  if (is_ascii(rule.original)) return replace_ascii(text, rule);
  FoldedText haystack = fold(text);
  FoldedText needle = fold(rule.original);
  if (needle.points.empty() || needle.points.size() > haystack.points.size())
    return std::string(text);
  std::string out;
  std::size_t copied = 0;
  std::size_t i = 0;
  // The size check above keeps this unsigned subtraction from wrapping.
  const std::size_t last = haystack.points.size() - needle.points.size();
  while (i <= last) {
    if (std::equal(needle.points.begin(), needle.points.end(), haystack.points.begin() + i)) {
      out.append(text.substr(copied, haystack.offsets[i] - copied));
      out.append(rule.substitute);
      i += needle.points.size();
      copied = haystack.offsets[i];
    } else {
      ++i;
    }
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::vector<Nickname> nickname_rules(const Json& nicknames) {
  std::vector<Nickname> rules;
  if (!nicknames.is_array()) return rules;
  for (const Json& entry : nicknames) {
    Nickname rule{trim(text_field(entry, "original")), trim(text_field(entry, "substitute"))};
    if (!rule.original.empty() && !rule.substitute.empty()) rules.push_back(std::move(rule));
  }
  // With "Ann Lee" ahead of "Ann", the shorter rule cannot break up the longer name first.
  std::stable_sort(rules.begin(), rules.end(), [](const Nickname& a, const Nickname& b) {
    return utf8::length(a.original) > utf8::length(b.original);
  });
  return rules;
}

std::string apply_nickname_rules(std::string_view text, const std::vector<Nickname>& rules) {
  std::string result(text);
  for (const Nickname& rule : rules) result = replace_ignoring_case(result, rule);
  return result;
}

std::string apply_nicknames(std::string_view text, const Json& nicknames) {
  return apply_nickname_rules(text, nickname_rules(nicknames));
}

}  // namespace ferrow
