/*
 * Splits addresses into pieces and escapes text for use inside them, leaving the parsing and
 * escaping rules to libcurl. url_netloc builds on parse_url.
 */
#include "base/url.hpp"

#include <curl/curl.h>

#include <memory>
#include <new>

namespace ferrow {
namespace {
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A piece the URL lacks and a failed query both give an empty string, so callers cannot tell them
// apart.
std::string part(CURLU* url, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(url, which, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string out(value);
  curl_free(value);
  return out;
}
}  // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  // curl_url_set reads up to a terminating null, which a string_view need not have.
  std::string copy(text);
  if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  UrlParts parts;
  parts.scheme = part(url.get(), CURLUPART_SCHEME);
  parts.host = part(url.get(), CURLUPART_HOST);
  parts.port = part(url.get(), CURLUPART_PORT);
  parts.path = part(url.get(), CURLUPART_PATH);
  parts.query = part(url.get(), CURLUPART_QUERY);
  parts.fragment = part(url.get(), CURLUPART_FRAGMENT);
  return parts;
}

std::string url_netloc(std::string_view text) {
  auto parts = parse_url(text);
  if (!parts || parts->host.empty()) return {};
  return parts->port.empty() ? parts->host : parts->host + ":" + parts->port;
}

}  // namespace ferrow

namespace ferrow {

std::string percent_encode(std::string_view text) {
  // curl_easy_escape takes length 0 to mean "call strlen", which could read beyond an empty view.
  if (text.empty()) return {};
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (escaped == nullptr) throw std::bad_alloc();
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

}  // namespace ferrow
