#include "render/html_text.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "base/limits.hpp"
#include "base/strings.hpp"

namespace ferrow::html_subset {
namespace {

// --- characters ---------------------------------------------------------------------------

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// White space as the tokenizer sees it between attributes (a carriage return reads as a line
// feed there).
bool is_tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Code points the parser replaces, drops or reports instead of keeping as written in text
// (measured against it: C0 controls but tab, line feed, form feed and carriage return; DEL and
// the C1 controls; noncharacters).
bool parser_alters(char32_t cp) {
  if (cp < 0x20) return cp != '\t' && cp != '\n' && cp != '\f' && cp != '\r';
  if (cp >= 0x7F && cp <= 0x9F) return true;
  if (cp >= 0xFDD0 && cp <= 0xFDEF) return true;
  return (cp & 0xFFFE) == 0xFFFE;
}

// Decodes the well-formed UTF-8 sequence at `at` (a non-ASCII lead byte); returns its length,
// or 0 when it is ill-formed.
std::size_t decode_sequence(std::string_view text, std::size_t at, char32_t& cp) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// True when `text` is valid UTF-8 holding no character the parser would alter, and does not
// start with a byte order mark (which the parser skips).
bool plain_characters(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return false;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (parser_alters(c)) return false;
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t length = decode_sequence(text, i, cp);
    if (length == 0 || parser_alters(cp)) return false;
    i += length;
  }
  return true;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// --- character references -----------------------------------------------------------------

struct NamedReference {
  std::string_view name;  // without "&" and ";"
  std::string_view text;
};

// The references servers write; any other name goes to the parser, whose table knows them all
// (and the legacy forms without ";").
constexpr std::array<NamedReference, 16> kNamedReferences = {{
    {"amp", "&"},
    {"lt", "<"},
    {"gt", ">"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", "\xC2\xA0"},
    {"hellip", "\xE2\x80\xA6"},
    {"mdash", "\xE2\x80\x94"},
    {"ndash", "\xE2\x80\x93"},
    {"lsquo", "\xE2\x80\x98"},
    {"rsquo", "\xE2\x80\x99"},
    {"ldquo", "\xE2\x80\x9C"},
    {"rdquo", "\xE2\x80\x9D"},
    {"copy", "\xC2\xA9"},
    {"reg", "\xC2\xAE"},
    {"eacute", "\xC3\xA9"},
}};

// The names the parser also reads without a ";" (in text, a "&" followed by one of these is a
// reference even when more letters follow).
constexpr std::string_view kLegacyNames[] = {
    "AElig",  "AMP",    "Aacute", "Acirc",  "Agrave", "Aring",  "Atilde", "Auml",   "COPY",
    "Ccedil", "ETH",    "Eacute", "Ecirc",  "Egrave", "Euml",   "GT",     "Iacute", "Icirc",
    "Igrave", "Iuml",   "LT",     "Ntilde", "Oacute", "Ocirc",  "Ograve", "Oslash", "Otilde",
    "Ouml",   "QUOT",   "REG",    "THORN",  "Uacute", "Ucirc",  "Ugrave", "Uuml",   "Yacute",
    "aacute", "acirc",  "acute",  "aelig",  "agrave", "amp",    "aring",  "atilde", "auml",
    "brvbar", "ccedil", "cedil",  "cent",   "copy",   "curren", "deg",    "divide", "eacute",
    "ecirc",  "egrave", "eth",    "euml",   "frac12", "frac14", "frac34", "gt",     "iacute",
    "icirc",  "iexcl",  "igrave", "iquest", "iuml",   "laquo",  "lt",     "macr",   "micro",
    "middot", "nbsp",   "not",    "ntilde", "oacute", "ocirc",  "ograve", "ordf",   "ordm",
    "oslash", "otilde", "ouml",   "para",   "plusmn", "pound",  "quot",   "raquo",  "reg",
    "sect",   "shy",    "sup1",   "sup2",   "sup3",   "szlig",  "thorn",  "times",  "uacute",
    "ucirc",  "ugrave", "uml",    "uuml",   "yacute", "yen",    "yuml",
};

bool starts_with_legacy_name(std::string_view name) {
  for (std::string_view legacy : kLegacyNames)
    if (name.substr(0, legacy.size()) == legacy) return true;
  return false;
}

// Reads the reference at `at` (an "&") into `out` and moves `at` past it. A "&" that cannot
// start a reference is itself, and so is one before letters and digits without a ";" that no
// legacy name begins (as in "?a=1&b=2"). False for references outside the subset: names not
// listed, legacy names without ";", numbers without ";", numbers the parser maps to other
// characters (zero, the C1 range, surrogates, beyond U+10FFFF) or to characters a second
// reading would alter.
bool read_reference(std::string_view text, std::size_t& at, std::string& out) {
  const std::size_t start = at + 1;
  if (start >= text.size() || !(is_ascii_alnum(text[start]) || text[start] == '#')) {
    out.push_back('&');
    at = start;
    return true;
  }
  if (text[start] != '#') {
    std::size_t end = start;
    while (end < text.size() && is_ascii_alnum(text[end])) ++end;
    if (end >= text.size() || text[end] != ';') {
      if (starts_with_legacy_name(text.substr(start, end - start))) return false;
      out.push_back('&');
      at = start;
      return true;
    }
    const std::string_view name = text.substr(start, end - start);
    for (const NamedReference& known : kNamedReferences) {
      if (known.name == name) {
        out.append(known.text);
        at = end + 1;
        return true;
      }
    }
    return false;
  }
  std::size_t i = start + 1;
  const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  const std::size_t digits_at = i;
  std::uint32_t value = 0;
  for (; i < text.size() && i - digits_at < 8; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (is_ascii_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && lower(c) >= 'a' && lower(c) <= 'f') {
      digit = static_cast<unsigned>(lower(c) - 'a' + 10);
    } else {
      break;
    }
    value = value * (hex ? 16 : 10) + digit;
  }
  if (i == digits_at || i >= text.size() || text[i] != ';') return false;
  const char32_t cp = value;
  if (cp == 0 || cp == '\r' || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || parser_alters(cp))
    return false;
  append_utf8(out, cp);
  at = i + 1;
  return true;
}

// Appends text from `at` up to the next "<" (when `tags`) or the end, references decoded and
// carriage returns read as line feeds (a CR LF pair as one), as the parser's input stream does.
bool read_text(std::string_view text, std::size_t& at, std::string& out, bool tags) {
  while (at < text.size()) {
    std::size_t run = at;
    while (run < text.size() && text[run] != '&' && text[run] != '\r' &&
           !(tags && text[run] == '<'))
      ++run;
    out.append(text, at, run - at);
    at = run;
    if (at >= text.size() || text[at] == '<') return true;
    if (text[at] == '\r') {
      out.push_back('\n');
      ++at;
      if (at < text.size() && text[at] == '\n') ++at;
    } else if (!read_reference(text, at, out)) {
      return false;
    }
  }
  return true;
}

// --- elements -----------------------------------------------------------------------------

enum class Kind : std::uint8_t {
  kInline,     // phrasing content, may hold only inline elements
  kBlock,      // may hold blocks and inlines, never inside an inline or a paragraph
  kParagraph,  // a block that holds only inline elements (p, headings)
  kVoid,       // no content, anywhere
  kVoidBlock,  // no content, where a block may stand
};

struct Element {
  std::string_view name;
  Kind kind;
  bool gives_space;  // p, br and div start tags stand for a space in the text
};

// Elements whose start and end tags the tree builder turns into exactly this element, nothing
// moved or made up, as long as they nest as the kinds say and every end tag closes the
// innermost open element. Script-like elements, tables, forms, lists of definitions, ruby and
// everything else the parser treats specially are left to it.
constexpr std::array<Element, 44> kElements = {{
    {"a", Kind::kInline, false},       {"abbr", Kind::kInline, false},
    {"acronym", Kind::kInline, false}, {"b", Kind::kInline, false},
    {"bdi", Kind::kInline, false},     {"bdo", Kind::kInline, false},
    {"big", Kind::kInline, false},     {"cite", Kind::kInline, false},
    {"code", Kind::kInline, false},    {"del", Kind::kInline, false},
    {"dfn", Kind::kInline, false},     {"em", Kind::kInline, false},
    {"i", Kind::kInline, false},       {"ins", Kind::kInline, false},
    {"kbd", Kind::kInline, false},     {"mark", Kind::kInline, false},
    {"q", Kind::kInline, false},       {"s", Kind::kInline, false},
    {"samp", Kind::kInline, false},    {"small", Kind::kInline, false},
    {"span", Kind::kInline, false},    {"strike", Kind::kInline, false},
    {"strong", Kind::kInline, false},  {"sub", Kind::kInline, false},
    {"sup", Kind::kInline, false},     {"time", Kind::kInline, false},
    {"tt", Kind::kInline, false},      {"u", Kind::kInline, false},
    {"var", Kind::kInline, false},     {"br", Kind::kVoid, true},
    {"img", Kind::kVoid, false},       {"wbr", Kind::kVoid, false},
    {"hr", Kind::kVoidBlock, false},   {"p", Kind::kParagraph, true},
    {"h1", Kind::kParagraph, false},   {"h2", Kind::kParagraph, false},
    {"h3", Kind::kParagraph, false},   {"h4", Kind::kParagraph, false},
    {"h5", Kind::kParagraph, false},   {"h6", Kind::kParagraph, false},
    {"div", Kind::kBlock, true},       {"blockquote", Kind::kBlock, false},
    {"ul", Kind::kBlock, false},       {"ol", Kind::kBlock, false},
}};
// Kept apart: li may not stand directly in li, and pre drops a line feed right after it.
constexpr Element kListItem = {"li", Kind::kBlock, false};
constexpr Element kPre = {"pre", Kind::kBlock, false};

const Element* find_element(std::string_view name) {
  if (name == kListItem.name) return &kListItem;
  if (name == kPre.name) return &kPre;
  for (const Element& element : kElements)
    if (element.name == name) return &element;
  return nullptr;
}

// A tag name ends at white space, "/" or ">"; the tokenizer takes any other character into it.
// Returns the lower-cased name when it is letters and digits only, else an empty view.
std::string_view read_tag_name(std::string_view html, std::size_t& at,
                               std::array<char, 12>& buffer) {
  std::size_t length = 0;
  while (at < html.size() && is_ascii_alnum(html[at])) {
    if (length == buffer.size()) return {};
    buffer[length++] = lower(html[at++]);
  }
  if (at >= html.size()) return {};
  const char next = html[at];
  if (!is_tag_space(next) && next != '/' && next != '>') return {};
  return std::string_view(buffer.data(), length);
}

void skip_tag_space(std::string_view html, std::size_t& at) {
  while (at < html.size() && is_tag_space(html[at])) ++at;
}

bool is_attribute_name_char(char c) {
  return is_ascii_alnum(c) || c == '-' || c == '_' || c == ':' || c == '.';
}

// Characters of an unquoted attribute value the tokenizer keeps without complaint.
bool is_unquoted_value_char(char c) {
  return !is_tag_space(c) && c != '>' && c != '"' && c != '\'' && c != '<' && c != '=' && c != '`';
}

bool is_href(std::string_view name) {
  return name.size() == 4 && lower(name[0]) == 'h' && lower(name[1]) == 'r' &&
         lower(name[2]) == 'e' && lower(name[3]) == 'f';
}

// Reads the attributes after a start tag's name up to and past its ">", in the plain form the
// tokenizer reads without error: space, a name of [A-Za-z0-9_:.-], optionally "=" and a value
// (quoted, or unquoted without quotes, "<", "=" or "`"). `self_closing` is set for "/>". With
// `href`, the value of the first href attribute (the one the parser keeps) goes there with its
// references decoded; a reference outside the subset makes it false.
bool read_attributes(std::string_view html, std::size_t& at, bool& self_closing,
                     std::string* href = nullptr) {
  self_closing = false;
  bool href_read = false;
  const auto take_value = [&](std::string_view name, std::string_view value) {
    if (!href || href_read || !is_href(name)) return true;
    href_read = true;
    std::size_t from = 0;
    return read_text(value, from, *href, false);
  };
  for (;;) {
    const std::size_t before = at;
    skip_tag_space(html, at);
    if (at >= html.size()) return false;
    if (html[at] == '>') {
      ++at;
      return true;
    }
    if (html[at] == '/') {
      if (at + 1 >= html.size() || html[at + 1] != '>') return false;
      self_closing = true;
      at += 2;
      return true;
    }
    if (at == before || !is_attribute_name_char(html[at])) return false;
    const std::size_t name_at = at;
    while (at < html.size() && is_attribute_name_char(html[at])) ++at;
    std::size_t after_name = at;
    const std::string_view name = html.substr(name_at, after_name - name_at);
    skip_tag_space(html, at);
    if (at >= html.size()) return false;
    if (html[at] != '=') {
      // An attribute without a value; the space read belongs before the next one.
      if (!take_value(name, {})) return false;
      at = after_name;
      continue;
    }
    ++at;
    skip_tag_space(html, at);
    if (at >= html.size()) return false;
    const char quote = html[at];
    if (quote == '"' || quote == '\'') {
      const std::size_t close = html.find(quote, at + 1);
      if (close == std::string_view::npos) return false;
      if (!take_value(name, html.substr(at + 1, close - at - 1))) return false;
      at = close + 1;
      // The tokenizer wants space, "/" or ">" after a quoted value.
      if (at >= html.size() || !(is_tag_space(html[at]) || html[at] == '/' || html[at] == '>'))
        return false;
    } else {
      const std::size_t value_at = at;
      while (at < html.size() && is_unquoted_value_char(html[at])) ++at;
      if (at == value_at || at >= html.size()) return false;
      if (!take_value(name, html.substr(value_at, at - value_at))) return false;
      // An unquoted value takes a "/" into it, so "/>" cannot follow one.
      if (html[at] != '>' && !is_tag_space(html[at])) return false;
    }
  }
}

// The first or last code point of non-empty text, or U+FFFD when it is not well formed.
char32_t end_code_point(std::string_view text, bool last) {
  std::size_t at = 0;
  if (last) {
    at = text.size() - 1;
    while (at > 0 && text.size() - at < 4 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
      --at;
  }
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return lead;
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (at + length > text.size()) return 0xFFFD;
  char32_t cp = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return cp;
}

// collect_text, and with `links` collect_links: then p, br and div give no space, as a link's
// text in the parser's tree has none.
bool read_markup(std::string_view html, std::string& out, std::vector<Link>* links) {
  out.clear();
  if (links) links->clear();
  if (html.size() > MAX_POST_HTML_BYTES || !plain_characters(html)) return false;
  out.reserve(html.size());
  std::array<const Element*, MAX_POST_HTML_DEPTH> open{};
  std::size_t depth = 0;
  std::size_t inline_open = 0;     // inline elements open
  std::size_t paragraph_open = 0;  // p or heading open
  bool link_open = false;
  std::size_t link_text_at = 0;  // where the open link's text starts in `out`
  const auto close_link = [&] {
    link_open = false;
    if (links) links->back().label.assign(out, link_text_at);
  };
  std::array<char, 12> buffer{};
  std::size_t at = 0;
  while (at < html.size()) {
    if (!read_text(html, at, out, true)) return false;
    if (at >= html.size()) break;
    // At a "<".
    const std::size_t next = at + 1;
    if (next >= html.size()) {
      out.push_back('<');
      at = next;
      break;
    }
    if (html[next] == '/') {
      // An end tag: "</name>" with optional space, closing the innermost open element.
      std::size_t i = next + 1;
      if (i >= html.size() || !is_ascii_letter(html[i])) return false;
      const std::string_view name = read_tag_name(html, i, buffer);
      if (name.empty()) return false;
      skip_tag_space(html, i);
      if (i >= html.size() || html[i] != '>') return false;
      if (depth == 0 || open[depth - 1]->name != name) return false;
      const Element* closed = open[--depth];
      if (closed->kind == Kind::kInline) --inline_open;
      if (closed->kind == Kind::kParagraph) --paragraph_open;
      if (closed->name == "a") close_link();
      at = i + 1;
      continue;
    }
    if (!is_ascii_letter(html[next])) {
      // Comments, declarations and processing instructions go to the parser; any other "<"
      // is text.
      if (html[next] == '!' || html[next] == '?') return false;
      out.push_back('<');
      at = next;
      continue;
    }
    std::size_t i = next;
    const std::string_view name = read_tag_name(html, i, buffer);
    if (name.empty()) return false;
    const Element* element = find_element(name);
    if (!element) return false;
    bool self_closing = false;
    std::string href;
    const bool link = element->name == "a";
    if (!read_attributes(html, i, self_closing, link && links ? &href : nullptr)) return false;
    const bool is_void = element->kind == Kind::kVoid || element->kind == Kind::kVoidBlock;
    // "/>" closes nothing but void elements.
    if (self_closing && !is_void) return false;
    const bool block = element->kind != Kind::kInline && element->kind != Kind::kVoid;
    if (block && (inline_open > 0 || paragraph_open > 0)) return false;
    if (element == &kListItem && depth > 0 && open[depth - 1] == &kListItem) return false;
    if (link && link_open) return false;
    if (element->gives_space && !links) out.push_back(' ');
    at = i;
    if (is_void) continue;
    // The parser's input is cut at the same depth; leave such markup to it.
    if (depth == open.size()) return false;
    open[depth++] = element;
    if (element->kind == Kind::kInline) ++inline_open;
    if (element->kind == Kind::kParagraph) ++paragraph_open;
    if (link) {
      link_open = true;
      link_text_at = out.size();
      if (links) links->push_back({std::move(href), {}});
    }
    if (element == &kPre && at < html.size() &&
        (html[at] == '\n' || html[at] == '\r' || html[at] == '&'))
      return false;
  }
  // The parser closes what is open at the end.
  if (link_open) close_link();
  return true;
}

}  // namespace

bool collect_text(std::string_view html, std::string& out) {
  return read_markup(html, out, nullptr);
}

bool collect_links(std::string_view html, std::vector<Link>& links) {
  std::string text;
  return read_markup(html, text, &links);
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t length = decode_sequence(text, i, cp);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool decode_references(std::string_view text, std::string& out) {
  out.clear();
  if (!plain_characters(text)) return false;
  out.reserve(text.size());
  std::size_t at = 0;
  return read_text(text, at, out, false);
}

bool fold_white_space(std::string& text) {
  // White space as \s reads it in the program's patterns (Unicode white space but U+180E too),
  // or 0 for other characters; `length` is the character's length in bytes.
  const auto space_at = [&](std::size_t i, std::size_t& length) -> bool {
    const auto c = static_cast<unsigned char>(text[i]);
    length = 1;
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    char32_t cp = 0;
    length = decode_sequence(text, i, cp);
    if (length == 0) return false;
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || cp == 0x180E ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
  };
  // Checked first so a failure leaves the text as it was.
  if (!is_valid_utf8(text)) return false;
  std::size_t write = 0;
  bool pending_space = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    if (space_at(i, length)) {
      pending_space = write > 0;
      i += length;
      continue;
    }
    if (pending_space) {
      text[write++] = ' ';
      pending_space = false;
    }
    // Copying forwards in place is safe: `write` never passes `i`.
    for (std::size_t k = 0; k < length; ++k) text[write++] = text[i + k];
    i += length;
  }
  text.resize(write);
  return true;
}

// trim(), without decoding the whole text when there is nothing to trim (most texts here are
// already folded or trimmed).
std::string trim(std::string_view text) {
  if (text.empty()) return {};
  if (!is_trimmed_space(end_code_point(text, false)) &&
      !is_trimmed_space(end_code_point(text, true)) && is_valid_utf8(text))
    return std::string(text);
  return ferrow::trim(text);
}

}  // namespace ferrow::html_subset
