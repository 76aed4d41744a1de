#pragma once
// Small text helpers on UTF-8 std::string.

#include <string>
#include <string_view>
#include <vector>

namespace ferrow {

// Trims ASCII and Unicode white space at both ends.
std::string trim(std::string_view text);
// The white space trim() removes from either end.
bool is_trimmed_space(char32_t cp);
std::vector<std::string> split(std::string_view text, char separator);
// Splits at runs of white space, dropping empty pieces.
std::vector<std::string> split_words(std::string_view text);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string replace_all(std::string text, std::string_view from, std::string_view to);
bool contains(std::string_view text, std::string_view piece);

}  // namespace ferrow
