#include "render/post_text.hpp"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "base/media_types.hpp"
#include "base/pattern.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "render/html_text.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace ferrow {
namespace {

constexpr unsigned kNoCaseDotAll = PCRE2_CASELESS | PCRE2_DOTALL;

// --- bounds -------------------------------------------------------------------------------

// The length of `text` cut to at most `max_bytes` without splitting a character.
std::size_t boundary_before(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  std::size_t at = max_bytes;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A string member without copying it; empty when missing or not a string.
std::string_view text_view(const Json& value, std::string_view key) {
  const Json& m = member(value, key);
  return m.is_string() ? std::string_view(m.get_ref<const std::string&>()) : std::string_view();
}

// A tag name as the tokenizer reads it: up to white space, "/" or ">", ASCII lower-cased.
std::string lower_tag_name(std::string_view html, std::size_t begin, std::size_t* end) {
  std::size_t i = begin;
  std::string name;
  while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) && html[i] != '/' &&
         html[i] != '>')
    name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++]))));
  *end = i;
  return name;
}

bool is_void_element(std::string_view name) {
  static const std::unordered_set<std::string_view> names = {
      "area", "base",  "br",     "col",   "embed", "hr",       "img",     "input", "link",
      "meta", "param", "source", "track", "wbr",   "basefont", "bgsound", "frame", "keygen"};
  return names.count(name) > 0;
}

// Elements whose end an end tag of an element around them implies.
bool end_is_implied(std::string_view name) {
  static const std::unordered_set<std::string_view> names = {"p",        "li", "dt", "dd", "option",
                                                             "optgroup", "rb", "rp", "rt", "rtc"};
  return names.count(name) > 0;
}

// Elements that an open element of the same name ends, so a run of them never nests.
bool closes_same_name(std::string_view name) {
  return end_is_implied(name) || name == "tr" || name == "td" || name == "th";
}

// The end of a tag whose name ends at `from`: after its `>`, or the end of the text. As in the
// tokenizer, a quote opens an attribute value only after "=" (white space between allowed),
// and a `>` inside the value does not end the tag.
std::size_t tag_end(std::string_view html, std::size_t from) {
  char quote = 0;
  bool value_next = false;
  for (std::size_t i = from; i < html.size(); ++i) {
    char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '>') {
      return i + 1;
    } else if (c == '=') {
      value_next = true;
    } else if (value_next && (c == '"' || c == '\'')) {
      quote = c;
      value_next = false;
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      value_next = false;
    }
  }
  return html.size();
}

// Where the HTML must be cut so the parser sees at most MAX_POST_HTML_DEPTH open elements: the
// start of the tag that would open one more, or npos. It follows the tree builder closely
// enough to err only towards counting more levels than it makes (tags in scripts or text
// areas count too, and so do elements left open that the builder would close), which keeps
// the parser's work bounded whatever the input.
std::size_t too_deep_at(std::string_view html) {
  std::vector<std::string> open;
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    if (html.compare(i, 4, "<!--") == 0) {
      std::size_t close = html.find("-->", i + 4);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close + 3;
      continue;
    }
    const bool end_tag = i + 1 < html.size() && html[i + 1] == '/';
    const std::size_t name_at = i + (end_tag ? 2 : 1);
    if (name_at >= html.size() || !is_ascii_letter(html[name_at])) {
      ++i;
      continue;
    }
    std::size_t name_end = 0;
    std::string name = lower_tag_name(html, name_at, &name_end);
    const std::size_t start = i;
    i = tag_end(html, name_end);
    if (end_tag) {
      // It closes its element only over elements whose end it implies; the tree builder
      // ignores it in most other cases, and where it would close more, counting more is safe.
      auto found = std::find(open.rbegin(), open.rend(), name);
      if (found != open.rend() &&
          std::all_of(open.rbegin(), found, [](const std::string& n) { return end_is_implied(n); }))
        open.erase(std::next(found).base(), open.end());
    } else if (!is_void_element(name)) {
      if (closes_same_name(name) && !open.empty() && open.back() == name) continue;
      if (open.size() == MAX_POST_HTML_DEPTH) return start;
      open.push_back(std::move(name));
    }
  }
  return std::string_view::npos;
}

// Post HTML as the parser may see it; `cut` is set when the limits shortened it.
std::string_view bounded_html(std::string_view html, bool& cut) {
  std::string_view bounded = html.substr(0, boundary_before(html, MAX_POST_HTML_BYTES));
  std::size_t deep = too_deep_at(bounded);
  if (deep != std::string_view::npos) bounded = bounded.substr(0, deep);
  if (bounded.size() < html.size()) cut = true;
  return bounded;
}

std::string with_cut_marker(std::string text, bool cut) {
  if (!cut) return text;
  return text.empty() ? std::string(CUT_MARKER) : text + CUT_MARKER;
}

// --- HTML walking -------------------------------------------------------------------------

// Visits the tree in document order without recursion (server HTML can nest very deeply).
// `enter` sees every node, `leave` every element after its children.
template <typename Enter, typename Leave>
void walk_tree(const GumboNode* root, Enter enter, Leave leave) {
  struct Frame {
    const GumboNode* node;
    unsigned next_child;
  };
  std::vector<Frame> stack;
  stack.push_back({root, 0});
  enter(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const GumboVector* children = nullptr;
    if (top.node->type == GUMBO_NODE_DOCUMENT) children = &top.node->v.document.children;
    if (top.node->type == GUMBO_NODE_ELEMENT || top.node->type == GUMBO_NODE_TEMPLATE)
      children = &top.node->v.element.children;
    if (children && top.next_child < children->length) {
      auto* child = static_cast<const GumboNode*>(children->data[top.next_child++]);
      enter(child);
      stack.push_back({child, 0});
      continue;
    }
    leave(top.node);
    stack.pop_back();
  }
}

// The parser's options: its parse errors are never read, and recording them costs far more
// than the tree for broken markup.
const GumboOptions& parse_options() {
  static const GumboOptions options = [] {
    GumboOptions o = kGumboDefaultOptions;
    o.max_errors = 0;
    return o;
  }();
  return options;
}

// The HTML as the parser may see it. A CDATA section in foreign content that is
// foster-parented out of a table ends the process in the parser (one of its own assertions
// fails), so a CDATA opener, which servers never send, is escaped and read as text. The
// parser's tree points into its input, so the escaped copy lives as long as the tree.
std::string_view parser_input(std::string_view html, std::string& escaped) {
  constexpr std::string_view opener = "<![CDATA[";
  if (html.find(opener) == std::string_view::npos) return html;
  escaped.assign(html);
  for (std::size_t at = 0; (at = escaped.find(opener, at)) != std::string::npos; at += 4)
    escaped.replace(at, 1, "&lt;");
  return escaped;
}

struct ParsedHtml {
  explicit ParsedHtml(std::string_view html) {
    std::string_view input = parser_input(html, escaped);
    output = gumbo_parse_with_options(&parse_options(), input.data(), input.size());
  }
  ~ParsedHtml() { gumbo_destroy_output(&parse_options(), output); }
  ParsedHtml(const ParsedHtml&) = delete;
  ParsedHtml& operator=(const ParsedHtml&) = delete;
  std::string escaped;
  GumboOutput* output = nullptr;
};

bool is_text_node(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
         node->type == GUMBO_NODE_CDATA;
}

bool is_element(const GumboNode* node, GumboTag tag) {
  return (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) &&
         node->v.element.tag == tag;
}

// True for an element that stood in the source as a start tag, not one the tree builder made
// up (implied elements, "</p>" and "</br>" read as elements, reconstructed formatting).
bool from_start_tag(const GumboNode* node) {
  constexpr unsigned made_up =
      GUMBO_INSERTION_BY_PARSER | GUMBO_INSERTION_IMPLIED | GUMBO_INSERTION_CONVERTED_FROM_END_TAG |
      GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED;
  return (node->parse_flags & made_up) == 0;
}

// Text content in document order; p, br and div start tags give one space.
std::string collect_text(std::string_view html) {
  ParsedHtml parsed(html);
  std::string text;
  walk_tree(
      parsed.output->document,
      [&](const GumboNode* node) {
        if (is_text_node(node)) {
          text.append(node->v.text.text);
        } else if ((is_element(node, GUMBO_TAG_P) || is_element(node, GUMBO_TAG_BR) ||
                    is_element(node, GUMBO_TAG_DIV)) &&
                   from_start_tag(node)) {
          text.push_back(' ');
        }
      },
      [](const GumboNode*) {});
  return text;
}

// Decodes character references in plain text: the text goes through the parser with every
// "<" escaped, so only references change.
std::string decode_references(const std::string& text) {
  if (text.find('&') == std::string::npos) return text;
  return collect_text(replace_all(text, "<", "&lt;"));
}

// --- text to edit -------------------------------------------------------------------------

// Each mentioned user's profile address to their handle as written in a post ("bob" on the
// same server, "bob@other.example" elsewhere): a mention link shows only the user name.
std::unordered_map<std::string, std::string> mention_handles(const Json& status) {
  std::unordered_map<std::string, std::string> handles;
  for (const Json& mention : array_field(status, "mentions")) {
    std::string url = text_field(mention, "url");
    std::string acct = text_field(mention, "acct");
    if (!url.empty() && !acct.empty()) handles.emplace(std::move(url), std::move(acct));
  }
  return handles;
}

// Text as a browser lays it out: runs of HTML white space as one space, none at the start or
// end of a line, line breaks and blank lines between paragraphs as written.
class LaidOutText {
 public:
  void text(std::string_view piece) {
    for (char c : piece) {
      if (is_html_space(c)) {
        space_ = true;
      } else {
        flush();
        out_.push_back(c);
      }
    }
  }
  void line_break() {
    ++breaks_;
    space_ = false;
  }
  void paragraph() {
    paragraph_ = true;
    space_ = false;
  }
  std::string take() { return std::move(out_); }

 private:
  static bool is_html_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  }
  // What stood between the last character and this one; nothing at the start.
  void flush() {
    if (!out_.empty()) {
      const int lines = paragraph_ ? std::max(breaks_, 2) : breaks_;
      if (lines > 0)
        out_.append(static_cast<std::size_t>(lines), '\n');
      else if (space_)
        out_.push_back(' ');
    }
    breaks_ = 0;
    paragraph_ = false;
    space_ = false;
  }

  std::string out_;
  int breaks_ = 0;
  bool paragraph_ = false;
  bool space_ = false;
};

// Own posts hold paragraphs, line breaks, links and spans (the tags the Windows stand-in for
// the parser knows too); other elements read as their text.
bool is_paragraph_element(const GumboNode* node) {
  return is_element(node, GUMBO_TAG_P) || is_element(node, GUMBO_TAG_DIV);
}

std::string attribute(const GumboNode* node, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&node->v.element.attributes, name);
  return found ? found->value : "";
}

// Post HTML as the text its author wrote: paragraphs and line breaks kept, character references
// decoded once, a mention link as "@" and the user's full handle.
std::string edit_text(std::string_view html,
                      const std::unordered_map<std::string, std::string>& handles) {
  ParsedHtml parsed(html);
  LaidOutText text;
  const GumboNode* skipped = nullptr;  // a mention link whose text is replaced
  walk_tree(
      parsed.output->document,
      [&](const GumboNode* node) {
        if (skipped) return;
        if (is_text_node(node)) return text.text(node->v.text.text);
        if (is_paragraph_element(node)) text.paragraph();
        if (is_element(node, GUMBO_TAG_BR)) text.line_break();
        if (is_element(node, GUMBO_TAG_A)) {
          auto handle = handles.find(attribute(node, "href"));
          if (handle == handles.end()) return;
          text.text("@" + handle->second);
          skipped = node;
        }
      },
      [&](const GumboNode* node) {
        if (node == skipped) skipped = nullptr;
        if (!skipped && is_paragraph_element(node)) text.paragraph();
      });
  return text.take();
}

std::string fold_white_space_by_pattern(std::string_view text) {
  static const Pattern white_space(R"(\s+)");
  return trim(white_space.replace_all(text, " "));
}

std::string fold_white_space(std::string_view text) {
  std::string folded(text);
  if (html_subset::fold_white_space(folded)) return folded;
  return fold_white_space_by_pattern(text);
}

// html_to_text without the marker; `cut` is set when the limits shortened the HTML. The
// subset reader gives the parser's text for the markup servers send; `parser_only` skips it.
std::string html_text(std::string_view html, bool& cut, bool parser_only = false) {
  if (html.empty()) return {};
  if (parser_only)
    return fold_white_space_by_pattern(decode_references(collect_text(bounded_html(html, cut))));
  std::string text;
  if (!html_subset::collect_text(html, text)) text = collect_text(bounded_html(html, cut));
  if (text.find('&') != std::string::npos) {
    std::string decoded;
    if (html_subset::decode_references(text, decoded))
      text.swap(decoded);
    else
      text = decode_references(text);
  }
  if (!html_subset::fold_white_space(text)) return fold_white_space_by_pattern(text);
  return text;
}

// Plain post text as shown: white space folded on one line, or its line breaks kept as CR LF.
// It is bounded like post HTML.
std::string plain_text(std::string_view text, bool multiline) {
  const std::size_t keep = boundary_before(text, MAX_POST_HTML_BYTES);
  const bool cut = keep < text.size();
  text = text.substr(0, keep);
  std::string shown;
  if (multiline) {
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' || text[i] == '\n') {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        shown += "\r\n";
      } else {
        shown.push_back(text[i]);
      }
    }
    shown = trim(shown);
  } else {
    shown = fold_white_space(text);
  }
  return with_cut_marker(std::move(shown), cut);
}

// --- inline quotes ------------------------------------------------------------------------

const Pattern& quote_paragraph_pattern() {
  static const Pattern p(R"(<p\b[^>]*\bclass="[^"]*(?<!\w)quote-inline(?!\w)[^"]*"[^>]*>.*?</p>)",
                         kNoCaseDotAll);
  return p;
}

const Pattern& quote_element_pattern() {
  // Group 1: tag name, group 2: inner HTML.
  static const Pattern p(
      R"(<([a-z][\w:-]*)\b[^>]*\bclass\s*=\s*(?:"[^"]*quote-inline[^"]*"|'[^']*quote-inline[^']*')[^>]*>(.*?)</\1\s*>)",
      kNoCaseDotAll);
  return p;
}

const Pattern& re_link_paragraph_pattern() {
  static const Pattern p(R"(<p>\s*RE:\s*<a\b[^>]*>.*?</a>\s*</p>)", kNoCaseDotAll);
  return p;
}

const Pattern& trailing_re_link_pattern() {
  static const Pattern p(R"((?:<br\s*/?>\s*)+RE:\s*<a\b[^>]*>.*?</a>\s*\z)", kNoCaseDotAll);
  return p;
}

// The HTML without an inline copy of a quoted post: the quote's markup and a closing "RE:" link.
std::string strip_quote_markup(std::string_view html) {
  std::string stripped = quote_paragraph_pattern().replace_all(html, " ");
  stripped = quote_element_pattern().replace_all(stripped, " ");
  stripped = re_link_paragraph_pattern().replace_all(stripped, " ");
  return trailing_re_link_pattern().replace_all(stripped, " ");
}

// The text read from that HTML without a closing "RE: address" or "RE: Quoting ..." line.
std::string drop_trailing_quote_text(const std::string& text) {
  static const Pattern trailing_address(R"(\s+RE:\s*https?://\S+\z)", PCRE2_CASELESS);
  static const Pattern trailing_quoting(R"(\s+RE:\s*Quoting.*\z)", kNoCaseDotAll);
  return trim(trailing_quoting.replace_all(trailing_address.replace_all(text, ""), ""));
}

bool is_single_web_address(std::string_view text) {
  static const Pattern p(R"(^https?://\S+\z)", PCRE2_CASELESS);
  return p.matches(text);
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && utf8::iequals(text.substr(0, prefix.size()), prefix);
}

std::string quote_piece_text(std::string_view html) {
  static const Pattern leading_re(R"(^RE:\s*)", PCRE2_CASELESS);
  std::string text = trim(leading_re.replace_all(html_to_text(html), ""));
  if (text.empty() || is_single_web_address(text)) return {};
  if (starts_with_ignoring_case(text, "quoting "))
    return "Quoted post by " + trim(std::string_view(text).substr(8));
  return text;
}

// --- attachments --------------------------------------------------------------------------

std::vector<Json> attachments_of_type(const Json& status, std::string_view type) {
  std::vector<Json> found;
  for (const Json& media : array_field(status, "media_attachments"))
    if (media.is_object() && text_field(media, "type") == type) found.push_back(media);
  return found;
}

std::string account_name(const Json& account, std::string_view fallback) {
  std::string name = text_field(account, "display_name");
  if (name.empty()) name = text_field(account, "acct");
  return name.empty() ? std::string(fallback) : name;
}

bool has_quote_record(const Json& status) {
  const Json& quote = member(status, "quote");
  return quote.is_object() && !quote.empty();
}

// `depth` counts the quoting posts above `status`.
std::string body_text(const Json& status, bool multiline, bool use_stored, std::size_t depth = 0);

std::string quoted_text(const Json& quoted, bool multiline, std::size_t depth) {
  return body_text(quoted, multiline, true, depth + 1);
}

std::string body_text(const Json& status, bool multiline, bool use_stored, std::size_t depth) {
  if (!multiline && use_stored) {
    // A quote resolved after the text was stored makes it stale.
    const Json& stored = member(status, PLAIN_TEXT_KEY);
    bool quoted_then = bool_field(status, PLAIN_TEXT_QUOTED_KEY);
    if (stored.is_string() && quoted_then == (quoted_status_from(status) != nullptr))
      return stored.get<std::string>();
  }
  const std::string_view content = text_view(status, "content");
  const Json* quoted = quoted_status_from(status);
  const bool has_quote = has_quote_record(status);
  // Plain text carries no inline copy of a quote.
  const bool plain = has_plain_content(status);
  std::string fallback = has_quote && !plain ? inline_quote_fallback_text(content) : std::string();
  std::string body = plain                 ? plain_text(content, multiline)
                     : has_quote || quoted ? strip_inline_quote_text(content)
                                           : html_to_text(content);
  body = append_status_extra(body, status_image_text(status, multiline), multiline);
  const char* gap = multiline ? "\r\n\r\n" : " ";
  if (quoted) {
    std::string name = account_name(member(*quoted, "account"), "Unknown");
    // Quotes below the limit are not read. (A quoted post's stored text holds its own quotes,
    // but it was made under the same limit.)
    if (depth >= MAX_QUOTE_DEPTH) return html_subset::trim(body + gap + CUT_MARKER);
    std::string inner = quoted_text(*quoted, multiline, depth);
    if (multiline) return html_subset::trim(body + gap + "Quoted post by " + name + "\r\n" + inner);
    return html_subset::trim(body + " Quoted post by " + name + ": " + inner);
  }
  if (has_quote) {
    std::string detail = fallback;
    if (detail.empty()) {
      std::string state = trim(text_field(member(status, "quote"), "state"));
      detail = state.empty() ? "Quoted post" : "Quoted post " + state;
    }
    return html_subset::trim(body + gap + detail);
  }
  return body;
}

// A link as listed: its text with the white space folded, or its address when it has none.
std::pair<std::string, std::string> link_entry(const std::string& label, std::string href) {
  std::string text = fold_white_space(label);
  if (text.empty()) text = href;
  return {std::move(text), std::move(href)};
}

}  // namespace

bool has_plain_content(const Json& record) { return bool_field(record, PLAIN_CONTENT_KEY); }

std::string cap_text(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  const std::string_view marker = CUT_MARKER;
  if (max_bytes < marker.size()) return {};
  std::string kept(text.substr(0, boundary_before(text, max_bytes - marker.size())));
  while (!kept.empty() && std::isspace(static_cast<unsigned char>(kept.back()))) kept.pop_back();
  return kept.append(marker);
}

std::string html_to_text(std::string_view html) {
  bool cut = false;
  std::string text = html_text(html, cut);
  return with_cut_marker(std::move(text), cut);
}

std::string html_to_text_by_parser(std::string_view html) {
  bool cut = false;
  std::string text = html_text(html, cut, true);
  return with_cut_marker(std::move(text), cut);
}

std::string strip_inline_quote_text(std::string_view input) {
  // The patterns run over what the parser would see, so a huge post costs no more here.
  bool cut = false;
  const std::string stripped = strip_quote_markup(bounded_html(input, cut));
  return with_cut_marker(drop_trailing_quote_text(html_text(stripped, cut)), cut);
}

std::string post_edit_text(const Json& status) {
  const std::string_view content = text_view(status, "content");
  if (has_plain_content(status)) return trim(replace_all(std::string(content), "\r\n", "\n"));
  bool cut = false;
  const std::string stripped = strip_quote_markup(bounded_html(content, cut));
  return with_cut_marker(drop_trailing_quote_text(edit_text(stripped, mention_handles(status))),
                         cut);
}

std::string inline_quote_fallback_text(std::string_view input) {
  bool cut = false;
  std::string_view html = bounded_html(input, cut);
  std::vector<std::string> pieces;
  for (std::size_t at = 0;;) {
    auto found = quote_element_pattern().match(html, at);
    if (!found.found) break;
    pieces.emplace_back(found.group(html, 2));
    at = found.groups[0].second;
  }
  if (pieces.empty()) {
    for (std::size_t at = 0;;) {
      auto found = re_link_paragraph_pattern().match(html, at);
      if (!found.found) break;
      pieces.emplace_back(found.group(html, 0));
      at = found.groups[0].second;
    }
  }
  for (const auto& piece : pieces) {
    std::string text = quote_piece_text(piece);
    if (!text.empty()) return text;
  }
  return {};
}

bool is_image_path(std::string_view path) {
  return media_type_for_path(path).rfind("image/", 0) == 0;
}

std::vector<Json> status_image_attachments(const Json& status) {
  return attachments_of_type(status, "image");
}

std::vector<Json> status_audio_attachments(const Json& status) {
  return attachments_of_type(status, "audio");
}

bool has_audio_attachments(const Json& status) {
  for (const Json& media : array_field(status, "media_attachments"))
    if (text_field(media, "type") == "audio") return true;
  return false;
}

std::string status_image_text(const Json& status, bool multiline) {
  // Read in place: the attachments are records of their own, not worth copying for a text.
  std::vector<const Json*> images;
  for (const Json& media : array_field(status, "media_attachments"))
    if (media.is_object() && text_view(media, "type") == "image") images.push_back(&media);
  if (images.empty()) return {};
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < images.size(); ++i) {
    std::string description = html_subset::trim(text_view(*images[i], "description"));
    if (description.empty()) description = html_subset::trim(text_view(*images[i], "alt"));
    if (description.empty()) continue;
    std::string label = images.size() == 1 ? "Image description"
                                           : "Image " + std::to_string(i + 1) + " description";
    parts.push_back(
        label + ": " +
        (has_plain_content(status) ? fold_white_space(description) : html_to_text(description)));
  }
  if (parts.empty()) return "Image attached";
  return join(parts, multiline ? "\r\n" : " ");
}

std::string append_status_extra(std::string_view body, std::string_view extra, bool multiline) {
  std::string extra_text = html_subset::trim(extra);
  if (extra_text.empty()) return html_subset::trim(body);
  std::string whole;
  whole.reserve(body.size() + 4 + extra_text.size());
  whole.append(body);
  whole += multiline ? "\r\n\r\n" : " ";
  whole += extra_text;
  return html_subset::trim(whole);
}

std::string format_status_body(const Json& status, bool multiline) {
  return body_text(status, multiline, false);
}

std::string condense_leading_mentions(std::string_view text) {
  static const Pattern leading(R"(^((?:@\S+\s+){2,})([^\n]*)\z)");
  std::string trimmed = trim(text);
  auto found = leading.match(trimmed);
  if (!found.found) return std::string(text);
  std::vector<std::string> mentions = split_words(found.group(trimmed, 1));
  std::string rest = trim(found.group(trimmed, 2));
  std::size_t more = mentions.size() - 1;
  std::string more_text = more == 1 ? "one more" : std::to_string(more) + " more";
  return trim(mentions.front() + " and " + more_text + ". " + rest);
}

std::string display_post_text(const Json& status, bool condense, bool multiline) {
  std::string text = multiline ? format_status_body(status, true) : single_line_body(status);
  if (!condense) return text;
  if (!multiline) return condense_leading_mentions(text);
  std::size_t gap = text.find("\r\n\r\n");
  if (gap == std::string::npos) return condense_leading_mentions(text);
  return condense_leading_mentions(text.substr(0, gap)) + text.substr(gap);
}

std::string remove_non_ascii_text(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text)
    if (static_cast<unsigned char>(c) < 128) kept.push_back(c);
  return kept;
}

const Json* quoted_status_from(const Json& status) {
  const Json& inner = member(member(status, "quote"), "quoted_status");
  if (inner.is_object() && !inner.empty()) return &inner;
  const Json& older = member(status, "quoted_status");
  return older.is_object() ? &older : nullptr;
}

bool quote_is_pending(const Json& status) {
  return has_quote_record(status) && !quoted_status_from(status) &&
         utf8::iequals(text_field(member(status, "quote"), "state"), "pending");
}

LinkList html_links(std::string_view html) {
  std::vector<html_subset::Link> links;
  if (!html_subset::collect_links(html, links)) return html_links_by_parser(html);
  LinkList out;
  out.reserve(links.size());
  for (auto& link : links) out.push_back(link_entry(link.label, std::move(link.href)));
  return out;
}

LinkList html_links_by_parser(std::string_view html) {
  bool cut = false;
  ParsedHtml parsed(bounded_html(html, cut));
  LinkList out;
  bool open = false;
  std::string href;
  std::string label;
  walk_tree(
      parsed.output->document,
      [&](const GumboNode* node) {
        if (is_element(node, GUMBO_TAG_A)) {
          open = true;
          href = attribute(node, "href");
          label.clear();
        } else if (open && is_text_node(node)) {
          label.append(node->v.text.text);
        }
      },
      [&](const GumboNode* node) {
        if (!open || !is_element(node, GUMBO_TAG_A)) return;
        open = false;
        out.push_back(link_entry(label, std::move(href)));
      });
  return out;
}

LinkList extract_external_links_from_single_status(const Json& status) {
  const std::string own_url = text_field(status, "url");
  const std::string own_uri = text_field(status, "uri");
  auto excluded = [&](const std::string& address) {
    return address.empty() || address == own_url || address == own_uri;
  };
  LinkList recorded;
  const std::string content = text_field(status, "content");
  if (has_plain_content(status)) {
    for (const Json& pair : array_field(status, PLAIN_LINKS_KEY)) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        continue;
      recorded.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  } else if (!content.empty()) {
    recorded = html_links(content);
  }
  LinkList links;
  for (auto& pair : recorded)
    if (!excluded(pair.second)) links.push_back(std::move(pair));
  const Json& card = member(status, "card");
  std::string card_url = text_field(card, "url");
  if (card.is_object() && !excluded(card_url)) {
    std::string title = text_field(card, "title");
    links.emplace_back(title.empty() ? card_url : title, card_url);
  }
  LinkList unique;
  std::unordered_set<std::string> seen;
  for (auto& pair : links)
    if (seen.insert(pair.second).second) unique.push_back(std::move(pair));
  return unique;
}

LinkList extract_external_links(const Json& status) {
  LinkList all;
  std::unordered_set<std::string> seen;
  // The same quoted posts as the text shows.
  std::size_t depth = 0;
  for (const Json* post = &status; post && depth <= MAX_QUOTE_DEPTH;
       post = quoted_status_from(*post), ++depth) {
    for (auto& pair : extract_external_links_from_single_status(*post))
      if (seen.insert(pair.second).second) all.push_back(std::move(pair));
  }
  return all;
}

std::string single_line_body(const Json& status) {
  return cap_text(body_text(status, false, true), MAX_ROW_TEXT_BYTES);
}

namespace {

void prepare_item_texts(Json& item, bool inside_pair) {
  if (!item.is_object()) return;
  if (item.contains("_result_type")) return;
  auto prepare = [](Json& status) {
    if (!status.is_object()) return;
    set_member(status, PLAIN_TEXT_KEY,
               cap_text(body_text(status, false, false), MAX_ROW_TEXT_BYTES));
    if (quoted_status_from(status))
      set_member(status, PLAIN_TEXT_QUOTED_KEY, true);
    else
      status.erase(PLAIN_TEXT_QUOTED_KEY);
  };
  Json* post = &item;
  if (item.contains("notification") && item["notification"].is_object()) {
    // A pair holds one notification; a pair inside it is not followed.
    if (inside_pair) return;
    prepare_item_texts(item["notification"], true);
    post = &item["status"];
  } else if (!text_field(item, "type").empty()) {
    if (!member(item, "status").is_object()) return;
    post = &item["status"];
  }
  if (!post->is_object()) return;
  if (member(*post, "reblog").is_object()) prepare((*post)["reblog"]);
  prepare(*post);
}

}  // namespace

void prepare_post_texts(Json& item) { prepare_item_texts(item, false); }

std::string record_text_line(const Json& record, const char* key) {
  const std::string text = text_field(record, key);
  return has_plain_content(record) ? plain_text(text, false) : strip_inline_quote_text(text);
}

}  // namespace ferrow
