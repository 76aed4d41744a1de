#pragma once
// The blocking HTTP JSON transport every client request goes through. Each call is one request
// with no shared state (no connection reuse, cookies, caches or retries), so calls may run on any
// thread at once. Failures are exceptions whose text the caller shows to the user.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"

namespace ferrow {

inline constexpr std::string_view USER_AGENT = "FerrowSocial proof of concept";

// Header list in arrival order; names are compared without regard to case.
class HttpHeaders {
 public:
  HttpHeaders() = default;
  HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> entries)
      : entries_(entries) {}

  void add(std::string name, std::string value);
  // First value of the header, or empty.
  std::string get(std::string_view name) const;
  bool has(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// A form value is one text or a list of texts; a list goes out as one pair per element under the
// same key. The form keeps its keys in the order given.
using FormValue = std::variant<std::string, std::vector<std::string>>;
using FormData = std::vector<std::pair<std::string, FormValue>>;

// Name/value pairs in order: multipart text fields, or multipart file fields (name to path).
using NamedTexts = std::vector<std::pair<std::string, std::string>>;

// A response outside 2xx. what() reads "HTTP Error 404: Not Found".
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, std::string reason, HttpHeaders headers, std::string body);
  int status() const { return status_; }
  const std::string& reason() const { return reason_; }
  const HttpHeaders& headers() const { return headers_; }
  const std::string& body() const { return body_; }

 private:
  int status_;
  std::string reason_;
  HttpHeaders headers_;
  std::string body_;
};

// The server could not be reached or spoken to: name lookup, connection, TLS, time-out.
class NetworkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server answered 2xx, but with a body that is not UTF-8 JSON.
class BadResponseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The standard reason phrase of a status code ("Not Found"), or "Unknown Status".
std::string_view standard_reason_phrase(int status);

// A typed server address as a base URL: trimmed, "https://" added when no http(s) scheme is
// written, trailing "/" removed, a path kept. Throws std::invalid_argument with
// "Enter a Mastodon instance address." or "Enter a valid Mastodon instance address."
std::string normalize_instance_url(std::string_view value);

// application/x-www-form-urlencoded text of a form (UTF-8, percent-encoded, lists repeated).
std::string form_encode(const FormData& data);

// Copy of `data` in which every list-valued key gets "[]" appended.
FormData mastodon_form_data(const FormData& data);

struct JsonResponse {
  Json body;  // null for an empty body
  HttpHeaders headers;
};

// A form or query request. With `data` the body is the encoded form (an empty form sends an empty
// body, still typed as a form); without it there is no body and no content type.
Json http_json(const std::string& url, const std::string& method = "GET",
               const std::string& token = "", const std::optional<FormData>& data = std::nullopt,
               double timeout_seconds = 30);
JsonResponse http_json_with_headers(const std::string& url, const std::string& method = "GET",
                                    const std::string& token = "",
                                    const std::optional<FormData>& data = std::nullopt,
                                    double timeout_seconds = 30);

// URL of the `Link` header entry whose rel is exactly `rel`, or empty.
std::string link_header_url(const HttpHeaders* headers, std::string_view rel);

// A JSON request. The caller's headers are sent as given, plus the program's user agent when
// they carry none.
Json http_json_request(const std::string& url, const std::string& method = "GET",
                       const std::string& token = "",
                       const std::optional<Json>& json_data = std::nullopt,
                       const std::optional<HttpHeaders>& headers = std::nullopt,
                       double timeout_seconds = 60);

// A multipart/form-data POST of text fields and whole files (name to path).
Json http_multipart_json(const std::string& url, const std::string& token, const NamedTexts& fields,
                         const NamedTexts& files, double timeout_seconds = 120);

}  // namespace ferrow
