#pragma once
// A strict reader of the markup servers put in post content (paragraphs, line breaks, links,
// spans and the few inline and block elements Mastodon, Akkoma, Pleroma and GoToSocial allow),
// giving the same text the HTML parser's tree gives, far faster. Whatever it cannot prove it
// reads exactly as the parser would (other elements, misnested or unclosed-then-continued
// markup, comments, uncommon character references, control characters, invalid UTF-8) makes
// it return false, and the caller parses the HTML instead.

#include <string>
#include <string_view>
#include <vector>

namespace ferrow::html_subset {

// The text content of `html` in document order, p, br and div start tags as one space each,
// character references decoded, into `out` (replaced). False when the markup is outside the
// subset, longer than MAX_POST_HTML_BYTES or nested deeper than MAX_POST_HTML_DEPTH.
bool collect_text(std::string_view html, std::string& out);

struct Link {
  std::string href;   // the first href attribute, references decoded; empty without one
  std::string label;  // the text inside the link as the parser's text nodes hold it
};
// The a elements of `html` in document order, into `links` (replaced). False whenever
// collect_text is, and for an href value with a reference outside the subset.
bool collect_links(std::string_view html, std::vector<Link>& links);

// Character references of plain text decoded ("<" is text), into `out` (replaced): what the
// parser gives for the text with every "<" escaped. False for a reference or a character the
// parser would read otherwise than as written.
bool decode_references(std::string_view text, std::string& out);

// Runs of white space (as the program's regular expressions see it) as one space, without
// white space at either end, in place. False, leaving `text` unchanged, when `text` is not
// valid UTF-8.
bool fold_white_space(std::string& text);

// What ferrow::trim gives, without decoding the whole text when there is nothing to trim (most
// texts in a post are folded or trimmed already).
std::string trim(std::string_view text);

// True when `text` is well-formed UTF-8 (no surrogates, nothing beyond U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace ferrow::html_subset
