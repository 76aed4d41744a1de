/*
 * Vets an address by its characters first, then by its parsed scheme and host.
 */
#include "platform/browser.hpp"

#include "base/url.hpp"
#include "base/utf8.hpp"

namespace ferrow::platform {

bool is_browser_address(const std::string& url) {
  // Unsigned, so UTF-8 bytes from 0x80 up pass instead of comparing as negative.
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7f) return false;
  const auto parts = parse_url(url);
  if (!parts || parts->host.empty()) return false;
  const std::string scheme = utf8::ascii_lower(parts->scheme);
  return scheme == "http" || scheme == "https";
}

}  // namespace ferrow::platform
