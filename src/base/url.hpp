#pragma once
// URL pieces come from curl's URL API, never from hand parsing.

#include <optional>
#include <string>
#include <string_view>

namespace ferrow {

struct UrlParts {
  std::string scheme;
  std::string host;  // IPv6 hosts keep their brackets
  std::string port;  // empty unless written in the URL
  std::string path;
  std::string query;     // without "?"
  std::string fragment;  // without "#"
};

// Parses an absolute URL of any scheme; nullopt when it is not one.
std::optional<UrlParts> parse_url(std::string_view url);

// The network location of an address: host, with ":port" when one is written. Empty when the
// text is not an absolute URL.
std::string url_netloc(std::string_view url);

}  // namespace ferrow

namespace ferrow {

// Percent-encodes every byte except the unreserved characters (letters, digits, "-._~"), so the
// text can stand in a path segment, a query value or a form body.
std::string percent_encode(std::string_view text);

}  // namespace ferrow
