#pragma once
// Turns status records into the plain text that rows, speech, copies and filters use. All of
// these are pure and thread-safe: workers may call them to prepare texts before the GUI shows them.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/limits.hpp"

namespace ferrow {

// `text` itself when it has at most `max_bytes` bytes; otherwise its start, cut on a character
// boundary without the white space before the cut, followed by CUT_MARKER, in at most
// `max_bytes` bytes.
std::string cap_text(std::string_view text, std::size_t max_bytes);

// Markup dropped, p/br/div start tags as spaces, character references decoded (and the joined
// text decoded once more), white space folded; never contains a line break. HTML beyond
// MAX_POST_HTML_BYTES or MAX_POST_HTML_DEPTH is cut before it is parsed, and the text then ends
// in CUT_MARKER; the same holds for every function below that reads post HTML.
std::string html_to_text(std::string_view html);
// The same text read by the HTML parser alone, never by the faster subset reader html_to_text
// tries first; the two always agree.
std::string html_to_text_by_parser(std::string_view html);
// The body without an inline copy of a quoted post ("quote-inline" markup, a closing "RE:" link).
std::string strip_inline_quote_text(std::string_view html);
// The text of a post for its author to edit: a plain post's text as written; else the HTML's
// text with its paragraphs and line breaks (as "\n"), character references decoded once, each
// mention as "@" and the full handle from the post's `mentions`, and an inline quote removed.
std::string post_edit_text(const Json& status);
// The inline quote's own text ("Quoted post by ..." for a "Quoting ..." copy), or empty.
std::string inline_quote_fallback_text(std::string_view html);

// True when the file name's extension is a known image type.
bool is_image_path(std::string_view path);

std::vector<Json> status_image_attachments(const Json& status);
std::vector<Json> status_audio_attachments(const Json& status);
bool has_audio_attachments(const Json& status);
// The image descriptions ("Image description: ...", "Image 2 description: ..."), "Image attached"
// when no image has one, empty without images.
std::string status_image_text(const Json& status, bool multiline);
std::string append_status_extra(std::string_view body, std::string_view extra, bool multiline);
// Body, image text and quoted posts (nested MAX_QUOTE_DEPTH deep at most; a quote below that
// reads as CUT_MARKER).
std::string format_status_body(const Json& status, bool multiline);
// "@a @b @c text" -> "@a and 2 more. text"; anything else unchanged.
std::string condense_leading_mentions(std::string_view text);
std::string display_post_text(const Json& status, bool condense = false, bool multiline = false);
std::string remove_non_ascii_text(std::string_view text);

// The quoted status record (quote.quoted_status first, then quoted_status), or nullptr.
const Json* quoted_status_from(const Json& status);
bool quote_is_pending(const Json& status);

using LinkList = std::vector<std::pair<std::string, std::string>>;  // (label, url)
// The links of post HTML in document order: each one's text with its white space folded, or its
// address when it has no text. The subset reader takes the markup servers send; whatever it
// cannot prove goes to the parser.
LinkList html_links(std::string_view html);
// The same links read by the HTML parser alone; the two always agree.
LinkList html_links_by_parser(std::string_view html);
LinkList extract_external_links_from_single_status(const Json& status);
LinkList extract_external_links(const Json& status);

// Set (true) in records whose `content` is plain text rather than HTML (Bluesky posts and
// messages): it is shown as written, its line breaks kept in the multi-line form, and its image
// descriptions are plain too. Such a record's links are listed under PLAIN_LINKS_KEY as
// [label, url] pairs, since its text has no link markup.
inline constexpr const char* PLAIN_CONTENT_KEY = "_plain_content";
inline constexpr const char* PLAIN_LINKS_KEY = "_plain_links";
// True when the record is marked plain (PLAIN_CONTENT_KEY).
bool has_plain_content(const Json& record);
// A text field of a record on one line: a post's `content` or an account's `note` (Bluesky
// accounts are marked plain too) as written, its white space folded, when the record is marked
// plain; else HTML read by strip_inline_quote_text.
std::string record_text_line(const Json& record, const char* key);

// The settings-independent single-line text of a post (format_status_body, single line) is
// stored in the record under this key by prepare_post_texts, so the GUI thread need not parse
// HTML when it fills a list. Records are never sent back to a server with it.
inline constexpr const char* PLAIN_TEXT_KEY = "_plain_text";
// Set beside it when the quoted post was known; a quote resolved later invalidates the text.
inline constexpr const char* PLAIN_TEXT_QUOTED_KEY = "_plain_text_quoted";
// Single-line body text, at most MAX_ROW_TEXT_BYTES: the stored one when present, else computed.
std::string single_line_body(const Json& status);
// Stores the single-line body text in a status, its boost and the status of a pair or
// notification record. Call on the worker that parsed the records, and again after changing a
// record's content; idempotent.
void prepare_post_texts(Json& item);

}  // namespace ferrow
