/*
 * Converts text between UTF-8, code points and UTF-16, and compares it without regard to case.
 * Reading UTF-8 rests on decode_one and writing it on the single-code-point encode, so ill-formed
 * input turns into U+FFFD instead of raising an error. UTF-16 output passes through decode first.
 */
#include "base/utf8.hpp"

#include <utf8proc.h>

#include <cstdlib>

namespace ferrow::utf8 {
namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos`; returns its length, or 0 for an ill-formed sequence.
std::size_t decode_one(std::string_view text, std::size_t pos, char32_t& out) {
  utf8proc_int32_t cp = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                            static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
  // Callers take 0 as "ill-formed" and must choose their own step, since adding it to the position
  // would loop forever.
  if (n <= 0) return 0;
  out = static_cast<char32_t>(cp);
  return static_cast<std::size_t>(n);
}
}  // namespace

bool is_valid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp;
    std::size_t n = decode_one(text, pos, cp);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp;
    std::size_t n = decode_one(text, pos, cp);
    if (n == 0) {
      out.push_back(kReplacement);
      // Only one byte is skipped, so a valid character right after a bad byte survives. A cut-off
      // sequence E2 82 gives two replacements, one for each byte.
      pos += 1;
    } else {
      out.push_back(cp);
      pos += n;
    }
  }
  return out;
}

std::string sanitize(std::string_view text) {
  if (is_valid(text)) return std::string(text);
  return encode(decode(text));
}

std::string encode(char32_t cp) {
  std::string out;
  // Surrogates and values above U+10FFFF have no UTF-8 form; replacing them here keeps the
  // branches below to four bytes at most. U+20AC takes the three-byte branch and gives E2 82 AC.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string encode(const std::vector<char32_t>& code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t cp : code_points) out += encode(cp);
  return out;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t cp : decode(text)) {
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the top ten bits give D83D, the low ten DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string to_utf16le(std::string_view text) {
  std::string out;
  for (char16_t unit : to_utf16(text)) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

std::string from_utf16(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Joins a pair: D83D DE00 gives U+1F600. A surrogate without its partner skips this and
      // becomes U+FFFD in encode.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out += encode(unit);
  }
  return out;
}

std::string fold_case(std::string_view text) {
  // utf8proc_map fails on ill-formed UTF-8, so the text is repaired first.
  std::string valid = sanitize(text);
  utf8proc_uint8_t* folded = nullptr;
  auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                        static_cast<utf8proc_ssize_t>(valid.size()), &folded,
                        static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_STABLE));
  if (n < 0 || folded == nullptr) return ascii_lower(valid);
  std::string out(reinterpret_cast<char*>(folded), static_cast<std::size_t>(n));
  // utf8proc allocates the result with malloc, and the caller owns it.
  std::free(folded);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Folding may change the length, so "Straße" equals "STRASSE".
bool iequals(std::string_view a, std::string_view b) { return fold_case(a) == fold_case(b); }

std::size_t length(std::string_view text) {
  std::size_t count = 0;
  // Counts the bytes that are not continuation bytes, without validating. On ill-formed text the
  // count can differ from decode: a lone 0x80 counts as 0 here but decodes to one U+FFFD.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace ferrow::utf8
