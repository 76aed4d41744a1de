// Feeds arbitrary bytes to the HTML and post-text functions: they must neither crash nor
// return a line break in single-line text, and cutting long HTML must keep UTF-8 valid. The
// subset reader must give the parser's text and links for whatever it takes, and so must every
// step after it (the second decoding, the folding), whichever reader took the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/json.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "render/html_text.hpp"
#include "render/post_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string text = ferrow::html_to_text(input);
  if (text != ferrow::html_to_text_by_parser(input)) std::abort();
  if (ferrow::html_links(input) != ferrow::html_links_by_parser(input)) std::abort();
  if (ferrow::html_subset::trim(input) != ferrow::trim(input)) std::abort();
  if (text.find('\n') != std::string::npos) std::abort();
  if (ferrow::utf8::is_valid(input) && !ferrow::utf8::is_valid(text)) std::abort();
  ferrow::strip_inline_quote_text(input);
  ferrow::inline_quote_fallback_text(input);
  ferrow::condense_leading_mentions(text);

  ferrow::Json status = ferrow::Json::object();
  status["content"] = input;
  status["quote"] = ferrow::Json::object({{"state", "pending"}});
  status["media_attachments"] =
      ferrow::Json::array({ferrow::Json::object({{"type", "image"}, {"description", input}})});
  const std::string single = ferrow::display_post_text(status, true, false);
  if (single.find('\n') != std::string::npos) std::abort();
  ferrow::display_post_text(status, true, true);
  ferrow::extract_external_links(status);
  ferrow::post_edit_text(status);
  return 0;
}
