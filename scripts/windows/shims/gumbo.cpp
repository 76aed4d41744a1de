#include "gumbo.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

extern "C" const GumboOptions kGumboDefaultOptions = {8, 0, -1};

namespace {

struct Entity {
  const char* name;
  char32_t code;
  bool legacy;  // also read without the closing ";"
};

// HTML 4's entities: the Latin-1 ones (U+00A0 to U+00FF, in order; all also read without ";"),
// then the rest that post markup uses.
const char* const latin1[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

const Entity entities[] = {
    {"amp", U'&', true},       {"lt", U'<', true},        {"gt", U'>', true},
    {"quot", U'"', true},      {"apos", U'\'', false},    {"OElig", 0x152, false},
    {"oelig", 0x153, false},   {"Scaron", 0x160, false},  {"scaron", 0x161, false},
    {"Yuml", 0x178, false},    {"fnof", 0x192, false},    {"circ", 0x2C6, false},
    {"tilde", 0x2DC, false},   {"ensp", 0x2002, false},   {"emsp", 0x2003, false},
    {"thinsp", 0x2009, false}, {"zwnj", 0x200C, false},   {"zwj", 0x200D, false},
    {"lrm", 0x200E, false},    {"rlm", 0x200F, false},    {"ndash", 0x2013, false},
    {"mdash", 0x2014, false},  {"lsquo", 0x2018, false},  {"rsquo", 0x2019, false},
    {"sbquo", 0x201A, false},  {"ldquo", 0x201C, false},  {"rdquo", 0x201D, false},
    {"bdquo", 0x201E, false},  {"dagger", 0x2020, false}, {"Dagger", 0x2021, false},
    {"bull", 0x2022, false},   {"hellip", 0x2026, false}, {"permil", 0x2030, false},
    {"prime", 0x2032, false},  {"Prime", 0x2033, false},  {"lsaquo", 0x2039, false},
    {"rsaquo", 0x203A, false}, {"oline", 0x203E, false},  {"frasl", 0x2044, false},
    {"euro", 0x20AC, false},   {"trade", 0x2122, false},  {"larr", 0x2190, false},
    {"uarr", 0x2191, false},   {"rarr", 0x2192, false},   {"darr", 0x2193, false},
    {"harr", 0x2194, false},   {"minus", 0x2212, false},  {"infin", 0x221E, false},
    {"ne", 0x2260, false},     {"le", 0x2264, false},     {"ge", 0x2265, false},
    {"loz", 0x25CA, false},    {"spades", 0x2660, false}, {"clubs", 0x2663, false},
    {"hearts", 0x2665, false}, {"diams", 0x2666, false},
};

// Every known name: the table above, then Latin-1.
template <typename Visit>
bool each_entity(Visit visit) {
  for (const Entity& e : entities)
    if (visit(e)) return true;
  for (std::size_t k = 0; k < 96; ++k)
    if (visit(Entity{latin1[k], static_cast<char32_t>(0xA0 + k), true})) return true;
  return false;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Reads one character reference at s[i] == '&'; returns false when there is none.
bool read_reference(std::string_view s, std::size_t& i, bool in_attribute, std::string& out) {
  std::size_t j = i + 1;
  if (j < s.size() && s[j] == '#') {
    ++j;
    const bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
    if (hex) ++j;
    const std::size_t first = j;
    std::uint64_t value = 0;
    while (j < s.size() &&
           (hex ? std::isxdigit(static_cast<unsigned char>(s[j])) != 0 : is_digit(s[j]))) {
      const char c = lower(s[j]);
      if (value <= 0x10FFFF)
        value = value * (hex ? 16 : 10) +
                static_cast<std::uint64_t>(is_digit(c) ? c - '0' : c - 'a' + 10);
      ++j;
    }
    if (j == first) return false;
    if (j < s.size() && s[j] == ';') ++j;
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    append_utf8(out, static_cast<char32_t>(value));
    i = j;
    return true;
  }
  std::size_t end = j;
  while (end < s.size() && is_alnum(s[end])) ++end;
  const std::string_view name = s.substr(j, end - j);
  const bool semicolon = end < s.size() && s[end] == ';';
  if (semicolon && each_entity([&](const Entity& e) {
        if (name != e.name) return false;
        append_utf8(out, e.code);
        i = end + 1;
        return true;
      }))
    return true;
  // Legacy names also match as a prefix, without the ";" (not in attributes before "=" or
  // a letter or digit, where they were more likely part of a query string). The longest wins.
  Entity best{"", 0, false};
  each_entity([&](const Entity& e) {
    const std::size_t n = std::strlen(e.name);
    if (e.legacy && name.substr(0, n) == e.name && n > std::strlen(best.name)) best = e;
    return false;
  });
  if (!*best.name) return false;
  const std::size_t after = j + std::strlen(best.name);
  if (in_attribute && after < s.size() && (s[after] == '=' || is_alnum(s[after]))) return false;
  append_utf8(out, best.code);
  i = after;
  return true;
}

std::string decode(std::string_view s, bool in_attribute) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '&' && read_reference(s, i, in_attribute, out)) continue;
    out += s[i++];
  }
  return out;
}

GumboTag tag_of(std::string_view name) {
  if (name == "a") return GUMBO_TAG_A;
  if (name == "br") return GUMBO_TAG_BR;
  if (name == "div") return GUMBO_TAG_DIV;
  if (name == "p") return GUMBO_TAG_P;
  return GUMBO_TAG_UNKNOWN;
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

bool is_void(std::string_view name) {
  return one_of(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                       "param", "source", "track", "wbr", "keygen"});
}

// Elements whose start tag closes an open paragraph.
bool closes_p(std::string_view name) {
  return one_of(
      name, {"address",    "article", "aside",   "blockquote", "details", "div",  "dl",  "fieldset",
             "figcaption", "figure",  "footer",  "form",       "h1",      "h2",   "h3",  "h4",
             "h5",         "h6",      "header",  "hr",         "main",    "menu", "nav", "ol",
             "p",          "pre",     "section", "table",      "ul"});
}

struct Document {
  GumboOutput output{};  // first, so the output's address is the document's
  std::deque<GumboNode> nodes;
  std::deque<std::string> strings;
  std::deque<std::vector<void*>> lists;
  std::deque<GumboAttribute> attributes;
  std::vector<std::pair<GumboVector*, std::vector<void*>*>> to_fill;

  std::vector<void*>* list_for(GumboVector* v) {
    lists.emplace_back();
    to_fill.emplace_back(v, &lists.back());
    return &lists.back();
  }
  const char* keep(std::string s) {
    strings.push_back(std::move(s));
    return strings.back().c_str();
  }
  void finish() {
    for (auto& [vector, list] : to_fill) {
      vector->data = list->data();
      vector->length = static_cast<unsigned>(list->size());
      vector->capacity = static_cast<unsigned>(list->capacity());
    }
  }
};

class Builder {
 public:
  explicit Builder(Document& doc) : doc_(doc) {
    GumboNode& root = doc_.nodes.emplace_back();
    root.type = GUMBO_NODE_DOCUMENT;
    root.v.document.children = {};
    children_[&root] = doc_.list_for(&root.v.document.children);
    doc_.output.document = &root;
    open_.push_back({&root, ""});
  }

  void text(std::string t) { pending_ += t; }

  void start(const std::string& name, std::vector<std::pair<std::string, std::string>> attrs,
             unsigned flags = GUMBO_INSERTION_NORMAL) {
    flush();
    if (name == "html" || name == "head" || name == "body") return;
    if (closes_p(name)) close("p");
    if (name == "a") close("a");
    GumboNode& node = add(GUMBO_NODE_ELEMENT, flags);
    node.v.element.tag = tag_of(name);
    node.v.element.children = {};
    node.v.element.attributes = {};
    children_[&node] = doc_.list_for(&node.v.element.children);
    std::vector<void*>* list = doc_.list_for(&node.v.element.attributes);
    for (auto& [key, value] : attrs) {
      bool seen = false;
      for (void* a : *list) seen = seen || key == static_cast<GumboAttribute*>(a)->name;
      if (seen) continue;
      GumboAttribute& attribute = doc_.attributes.emplace_back();
      attribute.name = doc_.keep(key);
      attribute.value = doc_.keep(value);
      list->push_back(&attribute);
    }
    if (!doc_.output.root) doc_.output.root = &node;
    if (!is_void(name)) open_.push_back({&node, name});
  }

  void end(const std::string& name) {
    flush();
    if (name == "html" || name == "head" || name == "body") return;
    // "</p>" with no paragraph open, and "</br>", stand for elements the parser makes up.
    if ((name == "p" && !is_open("p")) || name == "br") {
      start(name, {}, GUMBO_INSERTION_CONVERTED_FROM_END_TAG | GUMBO_INSERTION_BY_PARSER);
      if (name == "p") close("p");
      return;
    }
    close(name);
  }

  void finish() {
    flush();
    doc_.finish();
  }

  // Inside SVG or MathML, "title", "style" and "script" hold markup like any other element.
  bool in_foreign_content() const { return is_open("svg") || is_open("math"); }

 private:
  struct Open {
    GumboNode* node;
    std::string name;
  };

  bool is_open(const std::string& name) const {
    for (std::size_t i = open_.size(); i-- > 1;)
      if (open_[i].name == name) return true;
    return false;
  }
  void close(const std::string& name) {
    if (!is_open(name)) return;
    while (open_.back().name != name) open_.pop_back();
    open_.pop_back();
  }

  GumboNode& add(GumboNodeType type, unsigned flags) {
    seen_content_ = true;
    GumboNode* parent = open_.back().node;
    GumboNode& node = doc_.nodes.emplace_back();
    node.type = type;
    node.parent = parent;
    node.parse_flags = static_cast<GumboParseFlags>(flags);
    std::vector<void*>* siblings = children_[parent];
    node.index_within_parent = static_cast<unsigned>(siblings->size());
    siblings->push_back(&node);
    return node;
  }

  void flush() {
    if (pending_.empty()) return;
    std::string t = std::move(pending_);
    pending_.clear();
    bool white = true;
    for (char c : t) white = white && is_space(c);
    // White space before any content is dropped, as the tree builder's first modes do.
    if (white && !seen_content_) return;
    GumboNode& node = add(white ? GUMBO_NODE_WHITESPACE : GUMBO_NODE_TEXT, GUMBO_INSERTION_NORMAL);
    node.v.text.text = doc_.keep(std::move(t));
  }

  Document& doc_;
  std::vector<Open> open_;
  std::unordered_map<GumboNode*, std::vector<void*>*> children_;
  std::string pending_;
  bool seen_content_ = false;
};

std::string read_name(std::string_view s, std::size_t& i) {
  std::string name;
  while (i < s.size() && !is_space(s[i]) && s[i] != '/' && s[i] != '>') name += lower(s[i++]);
  return name;
}

// Parses a start tag's attributes up to and past its ">"; false when the input ends first.
bool read_attributes(std::string_view s, std::size_t& i,
                     std::vector<std::pair<std::string, std::string>>& attrs) {
  while (true) {
    while (i < s.size() && (is_space(s[i]) || s[i] == '/')) ++i;
    if (i >= s.size()) return false;
    if (s[i] == '>') {
      ++i;
      return true;
    }
    std::string key;
    key += lower(s[i++]);
    while (i < s.size() && !is_space(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=')
      key += lower(s[i++]);
    while (i < s.size() && is_space(s[i])) ++i;
    std::string value;
    if (i < s.size() && s[i] == '=') {
      ++i;
      while (i < s.size() && is_space(s[i])) ++i;
      if (i >= s.size()) return false;
      if (s[i] == '"' || s[i] == '\'') {
        const char quote = s[i++];
        const std::size_t close = s.find(quote, i);
        if (close == std::string_view::npos) return false;
        value = decode(s.substr(i, close - i), true);
        i = close + 1;
      } else {
        const std::size_t start = i;
        while (i < s.size() && !is_space(s[i]) && s[i] != '>') ++i;
        value = decode(s.substr(start, i - start), true);
      }
    }
    attrs.emplace_back(std::move(key), std::move(value));
  }
}

// The text of a raw-text element, up to its end tag (case-insensitive).
std::string_view raw_text(std::string_view s, std::size_t& i, const std::string& name) {
  const std::size_t start = i;
  for (std::size_t j = i; j + 2 + name.size() <= s.size(); ++j) {
    if (s[j] != '<' || s[j + 1] != '/') continue;
    bool match = true;
    for (std::size_t k = 0; k < name.size() && match; ++k) match = lower(s[j + 2 + k]) == name[k];
    if (!match) continue;
    i = j;
    return s.substr(start, j - start);
  }
  i = s.size();
  return s.substr(start);
}

void parse(std::string_view s, Builder& b) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '<') {
      const std::size_t next = s.find('<', i);
      const std::size_t stop = next == std::string_view::npos ? s.size() : next;
      b.text(decode(s.substr(i, stop - i), false));
      i = stop;
      continue;
    }
    if (s.substr(i, 4) == "<!--") {
      const std::size_t close = s.find("-->", i + 4);
      i = close == std::string_view::npos ? s.size() : close + 3;
    } else if (i + 1 < s.size() && (s[i + 1] == '!' || s[i + 1] == '?')) {
      const std::size_t close = s.find('>', i);
      i = close == std::string_view::npos ? s.size() : close + 1;
    } else if (i + 2 < s.size() && s[i + 1] == '/' && is_alpha(s[i + 2])) {
      i += 2;
      const std::string name = read_name(s, i);
      const std::size_t close = s.find('>', i);
      if (close == std::string_view::npos) return;
      i = close + 1;
      b.end(name);
    } else if (i + 1 < s.size() && is_alpha(s[i + 1])) {
      ++i;
      const std::string name = read_name(s, i);
      std::vector<std::pair<std::string, std::string>> attrs;
      if (!read_attributes(s, i, attrs)) return;
      b.start(name, std::move(attrs));
      if (b.in_foreign_content()) continue;
      if (one_of(name, {"script", "style", "xmp", "iframe", "noembed", "noframes"})) {
        b.text(std::string(raw_text(s, i, name)));
      } else if (one_of(name, {"textarea", "title"})) {
        b.text(decode(raw_text(s, i, name), false));
      }
    } else {
      b.text("<");
      ++i;
    }
  }
}

}  // namespace

extern "C" GumboOutput* gumbo_parse_with_options(const GumboOptions*, const char* buffer,
                                                 size_t buffer_length) {
  auto* doc = new Document;
  Builder builder(*doc);
  parse(std::string_view(buffer, buffer_length), builder);
  builder.finish();
  return &doc->output;
}

extern "C" void gumbo_destroy_output(const GumboOptions*, GumboOutput* output) {
  delete reinterpret_cast<Document*>(output);
}

extern "C" GumboAttribute* gumbo_get_attribute(const GumboVector* attributes, const char* name) {
  for (unsigned i = 0; i < attributes->length; ++i) {
    auto* a = static_cast<GumboAttribute*>(attributes->data[i]);
    const char* x = a->name;
    const char* y = name;
    while (*x && *y && lower(*x) == lower(*y)) ++x, ++y;
    if (!*x && !*y) return a;
  }
  return nullptr;
}
