#pragma once
// UTF-8 text helpers. Core text is UTF-8 std::string throughout.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::utf8 {

bool is_valid(std::string_view text);
// Replaces every ill-formed sequence by U+FFFD, so the result is always valid UTF-8.
std::string sanitize(std::string_view text);

// Code points of valid UTF-8 (ill-formed bytes decode as U+FFFD).
std::vector<char32_t> decode(std::string_view text);
std::string encode(char32_t code_point);
std::string encode(const std::vector<char32_t>& code_points);

// UTF-16 little-endian bytes without a byte-order mark.
std::string to_utf16le(std::string_view text);
std::u16string to_utf16(std::string_view text);
std::string from_utf16(std::u16string_view text);

// Unicode case folding (utf8proc), for case-insensitive comparison and search.
std::string fold_case(std::string_view text);
// Lower-cases ASCII letters only; other bytes are kept.
std::string ascii_lower(std::string_view text);
bool iequals(std::string_view a, std::string_view b);

// Number of code points.
std::size_t length(std::string_view text);

}  // namespace ferrow::utf8
