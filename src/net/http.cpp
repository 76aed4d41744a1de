#include "net/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>

#include "base/crypto.hpp"
#include "base/files.hpp"
#include "base/media_types.hpp"
#include "base/strings.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"

namespace ferrow {

void HttpHeaders::add(std::string name, std::string value) {
  entries_.emplace_back(std::move(name), std::move(value));
}

std::string HttpHeaders::get(std::string_view name) const {
  for (const auto& [key, value] : entries_)
    if (utf8::iequals(key, name)) return value;
  return {};
}

bool HttpHeaders::has(std::string_view name) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const auto& entry) { return utf8::iequals(entry.first, name); });
}

HttpError::HttpError(int status, std::string reason, HttpHeaders headers, std::string body)
    : std::runtime_error("HTTP Error " + std::to_string(status) + ": " + reason),
      status_(status),
      reason_(std::move(reason)),
      headers_(std::move(headers)),
      body_(std::move(body)) {}

std::string_view standard_reason_phrase(int status) {
  static constexpr std::pair<int, std::string_view> PHRASES[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {414, "Request-URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {507, "Insufficient Storage"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, phrase] : PHRASES)
    if (code == status) return phrase;
  return "Unknown Status";
}

std::string normalize_instance_url(std::string_view value) {
  std::string text = trim(value);
  while (!text.empty() && text.back() == '/') text.pop_back();
  if (text.empty()) throw std::invalid_argument("Enter a Mastodon instance address.");
  if (!text.starts_with("http://") && !text.starts_with("https://")) text = "https://" + text;
  // curl reads "https:///path" as a host named after the path's first segment.
  bool only_path = text.starts_with("http:///") || text.starts_with("https:///");
  auto parts = parse_url(text);
  if (only_path || !parts || parts->host.empty())
    throw std::invalid_argument("Enter a valid Mastodon instance address.");
  return text;
}

std::string form_encode(const FormData& data) {
  std::string out;
  auto pair = [&](const std::string& key, const std::string& value) {
    if (!out.empty()) out += '&';
    out += percent_encode(key);
    out += '=';
    out += percent_encode(value);
  };
  for (const auto& [key, value] : data) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      pair(key, *text);
    } else {
      for (const auto& item : std::get<std::vector<std::string>>(value)) pair(key, item);
    }
  }
  return out;
}

FormData mastodon_form_data(const FormData& data) {
  FormData out;
  out.reserve(data.size());
  for (const auto& [key, value] : data) {
    bool is_list = std::holds_alternative<std::vector<std::string>>(value);
    out.emplace_back(is_list ? key + "[]" : key, value);
  }
  return out;
}

std::string link_header_url(const HttpHeaders* headers, std::string_view rel) {
  if (headers == nullptr) return {};
  static const std::regex pattern(R"re(<([^>]+)>;\s*rel="([^"]+)")re");
  for (const auto& piece : split(headers->get("Link"), ',')) {
    std::string entry = trim(piece);
    std::smatch match;
    if (std::regex_search(entry, match, pattern) && match[2].str() == rel) return match[1].str();
  }
  return {};
}

namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void ensure_curl_initialized() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Request {
  std::string url;
  std::string method = "GET";
  HttpHeaders headers;
  std::optional<std::string> body;
  double timeout_seconds = 30;
};

struct RawResponse {
  int status = 0;
  std::string reason;
  HttpHeaders headers;
  std::string body;
};

size_t collect_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

size_t collect_header(char* data, size_t size, size_t count, void* user) {
  auto* response = static_cast<RawResponse*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim (100) or redirect answer came first; keep only the last.
    response->headers = {};
    response->reason.clear();
    auto first = line.find(' ');
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second != std::string_view::npos) response->reason = trim(line.substr(second + 1));
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    response->headers.add(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * count;
}

std::string failure_text(CURLcode code, const std::string& url, double timeout_seconds,
                         const char* detail) {
  std::string host = url_netloc(url);
  if (host.empty()) host = url;
  std::string why = detail != nullptr && *detail != '\0' ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return "The address " + url + " is not a valid web address.";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "The address " + url + " does not begin with http:// or https://.";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "Could not find the server " + host +
             ". Check the address and the internet connection.";
    case CURLE_COULDNT_CONNECT:
      return "Could not connect to the server " + host +
             ". It may be down, or the internet connection may be off.";
    case CURLE_OPERATION_TIMEDOUT: {
      long seconds = std::max(1L, static_cast<long>(std::ceil(timeout_seconds)));
      return "The server " + host + " did not answer within " + std::to_string(seconds) +
             (seconds == 1 ? " second." : " seconds.");
    }
    case CURLE_PEER_FAILED_VERIFICATION:
      return "The secure connection to " + host +
             " was refused because its certificate could not be verified (" + why + ").";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CACERT_BADFILE:
      return "Could not make a secure connection to " + host + " (" + why + ").";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return "The connection to " + host + " broke off before the answer was complete.";
    default:
      return "Could not reach the server " + host + " (" + why + ").";
  }
}

RawResponse perform(const Request& request) {
  ensure_curl_initialized();
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) throw NetworkError("Could not start a network request.");
  CURL* curl = handle.get();

  std::unique_ptr<curl_slist, ListDeleter> header_list;
  auto add_header_line = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
    if (grown == nullptr) throw std::bad_alloc();
    header_list.release();
    header_list.reset(grown);
  };
  for (const auto& [name, value] : request.headers.entries()) add_header_line(name + ": " + value);
  // curl would add its own form type to every body and a 100-continue pause to large ones.
  if (!request.headers.has("Content-Type")) add_header_line("Content-Type:");
  add_header_line("Expect:");

  RawResponse response;
  char error_buffer[CURL_ERROR_SIZE] = {};
  long timeout_ms = std::max(1L, static_cast<long>(request.timeout_seconds * 1000));
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);

  // Methods that normally carry a body send an empty one, so servers see a length.
  bool bodyless_method = request.method == "GET" || request.method == "HEAD" ||
                         request.method == "DELETE" || request.method == "OPTIONS";
  if (request.body || !bodyless_method) {
    static const std::string no_body;
    const std::string& body = request.body ? *request.body : no_body;
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  }
  if (request.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (request.method != "POST" && request.method != "HEAD" &&
      (request.method != "GET" || request.body))
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());

  CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK)
    throw NetworkError(failure_text(code, request.url, request.timeout_seconds, error_buffer));
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  if (response.reason.empty())
    response.reason = std::string(standard_reason_phrase(response.status));
  return response;
}

Json decode_body(const RawResponse& response, const std::string& url) {
  if (response.status < 200 || response.status > 299)
    throw HttpError(response.status, response.reason, response.headers, response.body);
  if (response.body.empty()) return nullptr;
  // The JSON parser rejects ill-formed UTF-8 itself, so the text is only checked to say why.
  auto parsed = parse_json(response.body);
  if (parsed) return std::move(*parsed);
  std::string host = url_netloc(url);
  if (!utf8::is_valid(response.body))
    throw BadResponseError("The answer from " + host +
                           " could not be read: it is not valid UTF-8 text.");
  throw BadResponseError("The answer from " + host +
                         " could not be read: it is not JSON. Check that the address is right.");
}

void add_common_headers(HttpHeaders& headers, const std::string& token) {
  if (!headers.has("User-Agent")) headers.add("User-Agent", std::string(USER_AGENT));
  if (!token.empty()) headers.add("Authorization", "Bearer " + token);
}

// Quoted names in a part header must not end the quotes or the line: escape as browsers do.
std::string quoted_part_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

}  // namespace

JsonResponse http_json_with_headers(const std::string& url, const std::string& method,
                                    const std::string& token, const std::optional<FormData>& data,
                                    double timeout_seconds) {
  Request request{url, method, {}, std::nullopt, timeout_seconds};
  request.headers.add("User-Agent", std::string(USER_AGENT));
  if (!token.empty()) request.headers.add("Authorization", "Bearer " + token);
  if (data) {
    request.headers.add("Content-Type", "application/x-www-form-urlencoded");
    request.body = form_encode(*data);
  }
  RawResponse response = perform(request);
  Json body = decode_body(response, url);
  return {std::move(body), std::move(response.headers)};
}

Json http_json(const std::string& url, const std::string& method, const std::string& token,
               const std::optional<FormData>& data, double timeout_seconds) {
  return http_json_with_headers(url, method, token, data, timeout_seconds).body;
}

Json http_json_request(const std::string& url, const std::string& method, const std::string& token,
                       const std::optional<Json>& json_data,
                       const std::optional<HttpHeaders>& headers, double timeout_seconds) {
  Request request{url, method, headers.value_or(HttpHeaders{}), std::nullopt, timeout_seconds};
  add_common_headers(request.headers, token);
  if (json_data) {
    if (!request.headers.has("Content-Type"))
      request.headers.add("Content-Type", "application/json");
    request.body = json_data->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return decode_body(perform(request), url);
}

Json http_multipart_json(const std::string& url, const std::string& token, const NamedTexts& fields,
                         const NamedTexts& files, double timeout_seconds) {
  std::string boundary = "----FerrowSocial" + replace_all(uuid_v4(), "-", "");
  std::string body;
  for (const auto& [name, value] : fields) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + quoted_part_name(name) + "\"\r\n\r\n";
    body += value + "\r\n";
  }
  for (const auto& [name, path] : files) {
    auto bytes = read_file(path);
    std::string file_name = std::filesystem::path(path).filename().string();
    if (!bytes) throw std::runtime_error("Could not read the file " + file_name + ".");
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + quoted_part_name(name) + "\"; filename=\"" +
            quoted_part_name(file_name) + "\"\r\n";
    std::string type = media_type_for_path(file_name);
    if (type.empty()) type = "application/octet-stream";
    body += "Content-Type: " + type + "\r\n\r\n";
    body += *bytes + "\r\n";
  }
  body += "--" + boundary + "--\r\n";

  Request request{url, "POST", {}, std::move(body), timeout_seconds};
  request.headers.add("Authorization", "Bearer " + token);
  request.headers.add("Content-Type", "multipart/form-data; boundary=" + boundary);
  request.headers.add("User-Agent", std::string(USER_AGENT));
  return decode_body(perform(request), url);
}

}  // namespace ferrow
