#pragma once
// The blocking HTTP JSON transport every client request goes through. Each call is one request;
// calls may run on any thread at once. Idle connections are kept for the next call (no cookies,
// caches or retries). Failures are exceptions whose text the caller shows to the user.

#include <cstdint>
#include <functional>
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

// A request given up because the thread's cancellation check said so (see RequestCancellation).
class RequestCancelled : public NetworkError {
 public:
  using NetworkError::NetworkError;
};

// While one lives, requests made on its thread end within a tenth of a second once `cancelled`
// answers true, with RequestCancelled; a worker told to stop need not wait out a request's
// time-out. The check runs on the requesting thread. A nested one replaces the outer until it
// ends.
class RequestCancellation {
 public:
  explicit RequestCancellation(std::function<bool()> cancelled);
  ~RequestCancellation();
  RequestCancellation(const RequestCancellation&) = delete;
  RequestCancellation& operator=(const RequestCancellation&) = delete;

 private:
  std::function<bool()> outer_;
};

// The server answered 2xx, but with a body that is not UTF-8 JSON.
class BadResponseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The answer, or its header block, was longer than the transport reads. what() reads
// "The server's answer was too large (16 MB)." with the limit that was passed.
class AnswerTooLargeError : public BadResponseError {
 public:
  explicit AnswerTooLargeError(std::uint64_t limit_bytes);
  std::uint64_t limit_bytes() const { return limit_bytes_; }

 private:
  std::uint64_t limit_bytes_;
};

struct TransportOptions {
  // Longest answer body read, counted after decompression. Error answers are cut to this length
  // and still reported by their status.
  std::uint64_t max_answer_bytes = 16 * 1024 * 1024;
  // Certificates trusted instead of the system's (a loopback server with a certificate of its
  // own); empty: the system's. Peer and host checks stay on either way.
  std::string ca_file;
};

// Options for every later request, from any thread.
void set_transport_options(const TransportOptions& options);
TransportOptions transport_options();

// The header block of one answer is read up to this many bytes (libcurl's own limit per line).
inline constexpr std::uint64_t MAX_ANSWER_HEADER_BYTES = 100 * 1024;

// Closes the connections kept open for later requests; requests under way keep theirs.
void close_idle_connections();

// A byte count for people: "512 bytes", "1.5 KB", "16 MB" (units of 1024, one decimal at most).
std::string human_size(std::uint64_t bytes);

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
// The same for the text of a `Link` header.
std::string link_header_url(std::string_view link_header, std::string_view rel);

// A JSON request. The caller's headers are sent as given, plus the program's user agent when
// they carry none.
Json http_json_request(const std::string& url, const std::string& method = "GET",
                       const std::string& token = "",
                       const std::optional<Json>& json_data = std::nullopt,
                       const std::optional<HttpHeaders>& headers = std::nullopt,
                       double timeout_seconds = 60);

// A multipart/form-data POST of text fields and files (name to path); files are streamed from
// disk as they are sent. `method` is POST unless the endpoint wants another (PATCH).
Json http_multipart_json(const std::string& url, const std::string& token, const NamedTexts& fields,
                         const NamedTexts& files, double timeout_seconds = 120,
                         const std::string& method = "POST");

// A POST whose body is the given bytes typed as `content_type` (a blob upload).
Json http_bytes_json(const std::string& url, const std::string& token,
                     const std::string& content_type, std::string bytes,
                     double timeout_seconds = 120);

}  // namespace ferrow
