/*
 * Trims, splits, joins and replaces text. trim and split_words decode to code points and share
 * is_trimmed_space, so they agree on what white space is; the other helpers compare plain bytes.
 */
#include "base/strings.hpp"

#include "base/utf8.hpp"

namespace ferrow {
bool is_trimmed_space(char32_t cp) {
  switch (cp) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\f':
    case '\v':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // This range stops before the zero-width space U+200B, which therefore stays in the text.
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string trim(std::string_view text) {
  auto cps = utf8::decode(text);
  std::size_t begin = 0, end = cps.size();
  while (begin < end && is_trimmed_space(cps[begin])) ++begin;
  while (end > begin && is_trimmed_space(cps[end - 1])) --end;
  // Valid text with nothing to trim is returned as it came; otherwise the kept code points are
  // encoded anew.
  if (begin == 0 && end == cps.size() && utf8::is_valid(text)) return std::string(text);
  return utf8::encode(std::vector<char32_t>(cps.begin() + begin, cps.begin() + end));
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    auto pos = text.find(separator, start);
    // For the last piece `pos` is npos and the length runs past the end, which substr cuts short.
    // "a,,b" gives "a", "" and "b", and empty text gives one empty piece.
    out.emplace_back(text.substr(start, pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return out;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> out;
  std::vector<char32_t> word;
  for (char32_t cp : utf8::decode(text)) {
    if (is_trimmed_space(cp)) {
      if (!word.empty()) out.push_back(utf8::encode(word));
      word.clear();
    } else {
      word.push_back(cp);
    }
  }
  if (!word.empty()) out.push_back(utf8::encode(word));
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at every position and the loop would never end.
  if (from.empty()) return text;
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Stepping over the inserted text keeps it from being searched again, so replacing "a" by "aa"
    // ends.
    pos += to.size();
  }
  return text;
}

bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

}  // namespace ferrow
