/*
 * Runs blocking HTTP requests through libcurl and turns the answers into JSON or exceptions. The
 * JSON functions at the end fill a Request; perform borrows a pooled handle, sets its options and
 * runs the transfer, while collect_header and collect_body fill a Reception under size limits;
 * decode_body then parses the body or throws. Idle handles, the DNS and TLS caches and the
 * transport options are shared between threads behind mutexes. The cancellation check belongs to
 * one thread, so a RequestCancellation must live on the thread that makes the request. The
 * remaining helpers build form bodies, read Link headers and tidy instance addresses.
 */
#include "net/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>

#include "base/media_types.hpp"
#include "base/strings.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"
#include "net/curl_handles.hpp"

namespace ferrow {

// Appends without looking for an earlier entry of the same name, so duplicates are kept in order
// and get answers with the first of them.
void HttpHeaders::add(std::string name, std::string value) {
  entries_.emplace_back(std::move(name), std::move(value));
}

// Names are compared without regard to case. An absent header and one with an empty value both
// give an empty string; has tells the two apart.
std::string HttpHeaders::get(std::string_view name) const {
  for (const auto& [key, value] : entries_)
    if (utf8::iequals(key, name)) return value;
  return {};
}

bool HttpHeaders::has(std::string_view name) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const auto& entry) { return utf8::iequals(entry.first, name); });
}

// The base class is initialised first, so the message copies `reason` before the member below it
// moves the text away.
HttpError::HttpError(int status, std::string reason, HttpHeaders headers, std::string body)
    : std::runtime_error("HTTP Error " + std::to_string(status) + ": " + reason),
      status_(status),
      reason_(std::move(reason)),
      headers_(std::move(headers)),
      body_(std::move(body)) {}

// Works in whole tenths to stay in integer arithmetic. 1536 bytes give 1 * 10 + (512 * 10 + 512) /
// 1024 = 15 tenths, shown as "1.5 KB".
std::string human_size(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr const char* UNITS[] = {"KB", "MB", "GB", "TB"};
  std::size_t unit = 0;
  std::uint64_t size = 1024;
  // Tenths of the unit, rounded half up; a value that rounds to 1024 moves to the next unit.
  auto tenths = [&] { return bytes / size * 10 + ((bytes % size) * 10 + size / 2) / size; };
  // `tenths` captures `size` by reference, so each step re-measures in the new unit. 1048575 bytes
  // round to 10240 tenths of a KB and become "1 MB" instead of "1024 KB". TB is the last unit, so
  // larger values just grow in it.
  while (unit + 1 < std::size(UNITS) && tenths() >= 10240) {
    ++unit;
    size *= 1024;
  }
  std::uint64_t value = tenths();
  std::string text = std::to_string(value / 10);
  // A zero tenth is dropped: 1024 bytes read "1 KB", not "1.0 KB".
  if (value % 10 != 0) text += "." + std::to_string(value % 10);
  return text + " " + UNITS[unit];
}

AnswerTooLargeError::AnswerTooLargeError(std::uint64_t limit_bytes)
    : BadResponseError("The server's answer was too large (" + human_size(limit_bytes) + ")."),
      limit_bytes_(limit_bytes) {}

namespace {
// Guards current_options, which worker threads read while another thread may be replacing it.
std::mutex options_mutex;
TransportOptions current_options;
}  // namespace

void set_transport_options(const TransportOptions& options) {
  std::lock_guard lock(options_mutex);
  current_options = options;
}

// Returns a copy made under the lock, so the caller can use it after the lock is gone and a later
// change does not reach into it.
TransportOptions transport_options() {
  std::lock_guard lock(options_mutex);
  return current_options;
}

// Fills in the reason when the status line carries none, as with HTTP/2. A code missing from the
// table, such as 418, gives "Unknown Status", so the result is never empty.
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

// Joins the pairs in their given order. A list repeats its key, so `ids` with 1 and 2 becomes
// ids=1&ids=2, an empty list adds nothing, and an empty text still sends "key=".
std::string form_encode(const FormData& data) {
  std::string out;
  auto pair = [&](const std::string& key, const std::string& value) {
    // Every pair writes at least its '=', so `out` is empty only before the first one and this
    // test alone places the separators.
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

// Mastodon takes a list from keys ending in "[]", so only keys holding a list are renamed, even a
// list of one; text keys and the order stay as they are. Run this before form_encode, which writes
// keys as it finds them.
FormData mastodon_form_data(const FormData& data) {
  FormData out;
  out.reserve(data.size());
  for (const auto& [key, value] : data) {
    bool is_list = std::holds_alternative<std::vector<std::string>>(value);
    out.emplace_back(is_list ? key + "[]" : key, value);
  }
  return out;
}

// Null headers count as having no Link header and give an empty string.
std::string link_header_url(const HttpHeaders* headers, std::string_view rel) {
  if (headers == nullptr) return {};
  return link_header_url(headers->get("Link"), rel);
}

namespace {

// Spelled out rather than calling std::isspace, whose answer depends on the locale and which is
// undefined for negative char values.
bool is_regex_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The first match in `entry` of <([^>]+)>;\s*rel="([^"]+)", as (url, rel); both empty when none.
// A match can start only at a '<', and from there its URL ends at the next '>', so trying each
// '<' in turn finds the leftmost match.
std::pair<std::string_view, std::string_view> first_link(std::string_view entry) {
  for (std::size_t open = entry.find('<'); open != std::string_view::npos;
       open = entry.find('<', open + 1)) {
    std::size_t close = entry.find('>', open + 1);
    if (close == std::string_view::npos) break;  // no later '<' can close either
    // The pattern wants at least one character between the brackets; an empty pair is passed over
    // and the search goes on from the next '<'.
    if (close == open + 1) continue;
    std::size_t at = close + 1;
    if (at >= entry.size() || entry[at] != ';') continue;
    ++at;
    while (at < entry.size() && is_regex_space(entry[at])) ++at;
    constexpr std::string_view REL = "rel=\"";
    if (entry.substr(at, REL.size()) != REL) continue;
    at += REL.size();
    std::size_t quote = entry.find('"', at);
    // An unclosed or empty rel value is no match, but a later '<' in the same entry may still
    // start one.
    if (quote == std::string_view::npos || quote == at) continue;
    return {entry.substr(open + 1, close - open - 1), entry.substr(at, quote - at)};
  }
  return {};
}

}  // namespace

// Takes each comma-separated entry in turn and returns the URL of the first whose rel equals `rel`
// exactly, case included. Without a match the result is empty, which paging code can read as the
// end.
std::string link_header_url(std::string_view link_header, std::string_view rel) {
  for (const auto& piece : split(link_header, ',')) {
    // Kept in a named variable because first_link returns views into it; they would dangle if it
    // were a temporary.
    std::string entry = trim(piece);
    auto [url, relation] = first_link(entry);
    if (!url.empty() && relation == rel) return std::string(url);
  }
  return {};
}

namespace {

// Empty means that requests on this thread cannot be cancelled, and run_transfer then takes its
// plain path. Being per thread, it needs no lock.
thread_local std::function<bool()> request_cancelled;

}  // namespace

// Puts the thread's current check aside and installs the new one. The destructor restores the old
// one, so scopes may nest as long as they end in reverse order; within an inner scope only the
// inner check is asked.
RequestCancellation::RequestCancellation(std::function<bool()> cancelled)
    : outer_(std::move(request_cancelled)) {
  request_cancelled = std::move(cancelled);
}

RequestCancellation::~RequestCancellation() { request_cancelled = std::move(outer_); }

namespace {

// Must run before the first libcurl handle is made, which is why perform calls it first. call_once
// makes simultaneous first requests wait until the one initialisation is finished.
void ensure_curl_initialized() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Name lookups and TLS sessions are shared by every handle. Connections are not put in the
// share: libcurl does not support one shared connection cache used by concurrent threads, so
// each handle keeps its own and handles are lent to one request at a time instead.
std::mutex share_locks[CURL_LOCK_DATA_LAST];

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void*) { share_locks[data].lock(); }
void unlock_share(CURL*, curl_lock_data data, void*) { share_locks[data].unlock(); }

CURLSH* shared_caches() {
  // Never freed: detached workers may still be using it while the program exits.
  static CURLSH* share = [] {
    CURLSH* created = curl_share_init();
    // A failed creation is remembered as null and not tried again; perform then runs its requests
    // without shared caches.
    if (created == nullptr) return created;
    curl_share_setopt(created, CURLSHOPT_LOCKFUNC, lock_share);
    curl_share_setopt(created, CURLSHOPT_UNLOCKFUNC, unlock_share);
    curl_share_setopt(created, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(created, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return created;
  }();
  return share;
}

// Idle easy handles, each with its open connections. Most requests run on short-lived worker
// threads, so handles outlive the threads that use them; the last one given back is lent first,
// which keeps one thread's requests after each other on one connection.
class HandlePool {
 public:
  // Bounds how many unused handles, and so their open connections, are kept. It does not limit
  // simultaneous requests: take makes a new handle when none is idle, and give frees those that
  // come back to a full pool.
  static constexpr std::size_t MAX_IDLE = 8;

  // The caller alone owns the handle until it passes it to give. The result is null when libcurl
  // cannot create one.
  CURL* take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CURL* handle = idle_.back();
        idle_.pop_back();
        return handle;
      }
    }
    return curl_easy_init();
  }

  // The reset needs no lock, since the handle is still the caller's alone; once it is in idle_,
  // another thread may take it at once.
  void give(CURL* handle) {
    // Forget this request's options (and pointers into its buffers); connections stay open.
    curl_easy_reset(handle);
    {
      std::lock_guard lock(mutex_);
      if (idle_.size() < MAX_IDLE) {
        idle_.push_back(handle);
        return;
      }
    }
    curl_easy_cleanup(handle);
  }

  // Empties the list under the lock but closes the handles after releasing it, so other threads do
  // not wait while connections shut down. Handles out on loan are untouched and return to the pool
  // as usual.
  void close_idle() {
    std::vector<CURL*> closing;
    {
      std::lock_guard lock(mutex_);
      closing.swap(idle_);
    }
    for (CURL* handle : closing) curl_easy_cleanup(handle);
  }

 private:
  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

HandlePool& handle_pool() {
  static auto* pool = new HandlePool;  // never freed, as the share above
  return *pool;
}

// Returns the handle on every way out of a request, exceptions included. It cannot be copied,
// because two owners would give the same handle back twice and two requests could then share it.
class LentHandle {
 public:
  LentHandle() : handle_(handle_pool().take()) {}
  ~LentHandle() {
    if (handle_ != nullptr) handle_pool().give(handle_);
  }
  LentHandle(const LentHandle&) = delete;
  LentHandle& operator=(const LentHandle&) = delete;
  CURL* get() const { return handle_; }

 private:
  CURL* handle_;
};

// The functions below fill this by position, so changing the order of the fields means changing
// each of those initialisers.
struct Request {
  std::string url;
  std::string method = "GET";
  HttpHeaders headers;
  // Unset and empty differ: a GET with no value sends no body, while a GET with an empty one is
  // still set up with a body.
  std::optional<std::string> body;
  double timeout_seconds = 30;
  // A multipart POST: text fields, then files streamed from disk (name to path).
  const NamedTexts* form_fields = nullptr;
  const NamedTexts* form_files = nullptr;
};

struct RawResponse {
  int status = 0;
  std::string reason;
  HttpHeaders headers;
  std::string body;
};

// One transfer's answer as it arrives, with the limits it is read under.
struct Reception {
  RawResponse response;
  std::uint64_t body_limit = 0;
  // Header bytes of the current answer, line endings included; a new status line starts the count
  // again.
  std::uint64_t header_bytes = 0;
  // Set at the blank line that ends a final answer's headers. perform uses it to tell a failure
  // within the headers from one in the body.
  bool headers_complete = false;
  // Set by collect_header for an announced length or by collect_body for the bytes that arrive.
  // Either one then stops the transfer, and perform reads this flag before libcurl's error code.
  bool body_too_large = false;
  bool headers_too_large = false;
};

bool is_success(int status) { return status >= 200 && status <= 299; }

// The write callback, called once for each decoded chunk. Returning fewer bytes than were offered
// makes libcurl end the transfer with an error.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
  auto* reception = static_cast<Reception*>(user);
  std::string& body = reception->response.body;
  std::size_t length = size * count;
  // The stored body never exceeds the limit, so the subtraction below cannot wrap. With a limit of
  // 10 and 8 bytes stored, a chunk of 5 adds 2 and stops the transfer.
  if (body.size() + length > reception->body_limit) {
    // An error answer keeps what fits, for whoever reads its body.
    body.append(data, static_cast<std::size_t>(reception->body_limit - body.size()));
    reception->body_too_large = true;
    return 0;
  }
  body.append(data, length);
  return length;
}

// The header callback: libcurl passes one complete line at a time, status lines and the closing
// blank line included. Returning 0 stops the transfer.
size_t collect_header(char* data, size_t size, size_t count, void* user) {
  auto* reception = static_cast<Reception*>(user);
  RawResponse& response = reception->response;
  std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim (100) or redirect answer came first; keep only the last.
    response.headers = {};
    response.reason.clear();
    response.status = 0;
    reception->header_bytes = 0;
    reception->headers_complete = false;
    // "HTTP/1.1 404 Not Found" gives 404 and "Not Found". "HTTP/2 200" has no second space, so the
    // reason stays empty and perform fills it from standard_reason_phrase.
    auto first = line.find(' ');
    if (first != std::string_view::npos) {
      std::string_view rest = line.substr(first + 1);
      int status = 0;
      std::size_t digits = 0;
      for (; digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9';
           ++digits)
        status = status * 10 + (rest[digits] - '0');
      response.status = status;
      auto second = rest.find(' ');
      if (second != std::string_view::npos) response.reason = trim(rest.substr(second + 1));
    }
  }
  reception->header_bytes += length;
  // Checked before the line is stored, so the collected headers cannot grow past the limit however
  // many lines the server sends.
  if (reception->header_bytes > MAX_ANSWER_HEADER_BYTES) {
    reception->headers_too_large = true;
    return 0;
  }
  if (line.empty()) {
    // The blank line after an interim 1xx answer does not count, since the final answer's own
    // status line is still to come.
    if (response.status >= 200) reception->headers_complete = true;
    // A success announced past the limit is refused before its body is read; an encoded body's
    // length says nothing sure about its decoded size, so that one is counted as it comes.
    std::string encoding = response.headers.get("Content-Encoding");
    bool plain = encoding.empty() || utf8::iequals(encoding, "identity");
    std::string announced = response.headers.get("Content-Length");
    std::uint64_t length_value = 0;
    // Only plain digits are accepted, and at most 19 of them: the largest such number still fits
    // in 64 bits, so std::stoull cannot throw inside a libcurl callback. Any other value is
    // ignored and the body is counted as it arrives.
    bool has_length = !announced.empty() &&
                      std::all_of(announced.begin(), announced.end(),
                                  [](char c) { return c >= '0' && c <= '9'; }) &&
                      announced.size() <= 19;
    if (has_length) length_value = std::stoull(announced);
    if (plain && has_length && reception->headers_complete) {
      if (length_value > reception->body_limit) {
        // An error answer that announces too much is still read, so collect_body can keep its
        // beginning for the HttpError.
        if (is_success(response.status)) {
          reception->body_too_large = true;
          return 0;
        }
      } else {
        // Reserves the whole size once to spare repeated growth. The length is already known to be
        // within the limit, so a server cannot force a larger allocation by announcing one.
        response.body.reserve(static_cast<std::size_t>(length_value));
      }
    }
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // Splits at the first colon only, so a value with colons of its own, such as a time, stays
    // whole.
    response.headers.add(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return length;
}

// Turns a libcurl error into a sentence for the user. `detail` is the request's error buffer; when
// it is null or empty, libcurl's general text for the code takes its place.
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
      // Rounded up and at least 1, so a timeout of 0.5 reads "1 second" and 2.5 reads "3 seconds".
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
    case CURLE_READ_ERROR:
      return "Could not read the file to send to " + host + ".";
    default:
      return "Could not reach the server " + host + " (" + why + ").";
  }
}

// curl_easy_perform looks at a progress callback only about once a second while nothing
// arrives, so a cancellable transfer runs in a multi handle of its own with a short wait. Its
// connection is not kept for later requests.
CURLcode run_transfer(CURL* curl) {
  if (!request_cancelled) return curl_easy_perform(curl);
  if (request_cancelled()) return CURLE_ABORTED_BY_CALLBACK;
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    // Nothing is running any more, so the transfer has ended, well or badly. Its result comes only
    // through the message queue and must be read before the handle is removed, which discards the
    // message.
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      break;
    }
    if (request_cancelled()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Wakes on network activity or after 100 ms, so a silent server delays a cancellation by about
    // a tenth of a second at most.
    curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
  }
  // The easy handle goes back to the pool and must be detached before `multi` is cleaned up on
  // return.
  curl_multi_remove_handle(multi.get(), curl);
  return result;
}

// Only the last path component is sent to the server or shown in an error, not the user's folders.
std::string file_name_of(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The parts of a multipart body; files are read by libcurl as it sends them.
std::unique_ptr<curl_mime, MimeDeleter> build_mime(CURL* curl, const Request& request) {
  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(curl));
  if (!mime) throw std::bad_alloc();
  auto add_part = [&] {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    if (part == nullptr) throw std::bad_alloc();
    return part;
  };
  if (request.form_fields != nullptr) {
    for (const auto& [name, value] : *request.form_fields) {
      curl_mimepart* part = add_part();
      curl_mime_name(part, name.c_str());
      // The explicit length lets a value contain zero bytes; libcurl copies the data.
      curl_mime_data(part, value.data(), value.size());
    }
  }
  if (request.form_files != nullptr) {
    for (const auto& [name, path] : *request.form_files) {
      std::string file_name = file_name_of(path);
      curl_mimepart* part = add_part();
      curl_mime_name(part, name.c_str());
      std::error_code error;
      // The error_code overload makes a missing or unreachable file count as not regular instead
      // of throwing a filesystem error, so both cases end in the message below. Folders are
      // refused here too.
      if (!std::filesystem::is_regular_file(path, error) ||
          curl_mime_filedata(part, path.c_str()) != CURLE_OK)
        throw std::runtime_error("Could not read the file " + file_name + ".");
      // Must follow curl_mime_filedata, which sets a file name of its own that this one replaces.
      curl_mime_filename(part, file_name.c_str());
      std::string type = media_type_for_path(file_name);
      curl_mime_type(part, type.empty() ? "application/octet-stream" : type.c_str());
    }
  }
  return mime;
}

// Runs one request and returns its answer whatever the status; judging the status is left to
// decode_body. Throws when no complete answer could be had, when it broke a size limit, or when
// the request was cancelled.
RawResponse perform(const Request& request) {
  ensure_curl_initialized();
  // Declared before the header list and the multipart body so that it is destroyed last: the
  // handle is back in the pool only after this request's data has been released.
  LentHandle handle;
  if (handle.get() == nullptr) throw NetworkError("Could not start a network request.");
  CURL* curl = handle.get();
  bool multipart = request.form_fields != nullptr || request.form_files != nullptr;

  std::unique_ptr<curl_slist, ListDeleter> header_list;
  auto add_header_line = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
    if (grown == nullptr) throw std::bad_alloc();
    // libcurl returns the same head once the list has entries, so the old pointer must be released
    // first; a plain reset would free the list just grown. If the append fails, the old list is
    // still owned and is freed by the throw.
    header_list.release();
    header_list.reset(grown);
  };
  for (const auto& [name, value] : request.headers.entries()) add_header_line(name + ": " + value);
  // curl would add its own form type to every body and a 100-continue pause to large ones; a
  // multipart body's type names the boundary curl chose.
  if (!multipart && !request.headers.has("Content-Type")) add_header_line("Content-Type:");
  // A name followed by a colon and no value tells libcurl to leave that header out.
  add_header_line("Expect:");

  Reception reception;
  reception.body_limit = transport_options().max_answer_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {};
  // libcurl takes 0 as "no limit" for the whole transfer, so a tiny or zero timeout is raised to 1
  // ms.
  long timeout_ms = std::max(1L, static_cast<long>(request.timeout_seconds * 1000));
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Any other scheme, such as file or ftp, fails with CURLE_UNSUPPORTED_PROTOCOL, for which
  // failure_text has its own message.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // With 2, the certificate must also name the host being contacted; a valid chain for another
  // host is not enough.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string ca_file = transport_options().ca_file;
  if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  // Keeps libcurl from using signals for timeouts, which would affect the whole process while
  // several threads make requests.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reception);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reception);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // Every encoding this libcurl decodes; the body limit counts decoded bytes.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  if (CURLSH* share = shared_caches()) curl_easy_setopt(curl, CURLOPT_SHARE, share);

  std::unique_ptr<curl_mime, MimeDeleter> mime;
  if (multipart) {
    mime = build_mime(curl, request);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
  } else {
    // Methods that normally carry a body send an empty one, so servers see a length.
    bool bodyless_method = request.method == "GET" || request.method == "HEAD" ||
                           request.method == "DELETE" || request.method == "OPTIONS";
    if (request.body || !bodyless_method) {
      // Static because libcurl keeps only the pointer given as CURLOPT_POSTFIELDS, and the
      // transfer runs after this block has ended. A real body lives in `request`, which outlasts
      // the transfer.
      static const std::string no_body;
      const std::string& body = request.body ? *request.body : no_body;
      // Giving the size keeps libcurl from measuring the body with strlen, so binary data with
      // zero bytes is sent whole.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    }
    if (request.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  }
  // Setting post fields or a multipart body switches libcurl to POST, so other methods must be
  // named explicitly, including a GET that carries a body. A plain GET is already the default, and
  // HEAD is covered by CURLOPT_NOBODY.
  if (request.method != "POST" && request.method != "HEAD" &&
      (request.method != "GET" || request.body))
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());

  CURLcode code = run_transfer(curl);
  if (code == CURLE_ABORTED_BY_CALLBACK) throw RequestCancelled("The request was cancelled.");
  RawResponse& response = reception.response;
  // libcurl refuses a single header line past its own limit as if memory had run out.
  if (reception.headers_too_large || (code == CURLE_OUT_OF_MEMORY && !reception.headers_complete))
    throw AnswerTooLargeError(MAX_ANSWER_HEADER_BYTES);
  // Comes before the check of `code`, because stopping the transfer from a callback also leaves an
  // error there. An oversized error answer passes through with its shortened body, so the caller
  // still learns the status; an oversized success throws, as cut JSON is useless.
  if (reception.body_too_large) {
    if (is_success(response.status) || !reception.headers_complete)
      throw AnswerTooLargeError(reception.body_limit);
  } else if (code != CURLE_OK) {
    throw NetworkError(failure_text(code, request.url, request.timeout_seconds, error_buffer));
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 0) response.status = static_cast<int>(status);
  if (response.reason.empty())
    response.reason = std::string(standard_reason_phrase(response.status));
  // `response` is a reference into `reception`, so without std::move the body and headers would be
  // copied.
  return std::move(response);
}

}  // namespace

// Affects idle handles only; a running request keeps its connection, and the next request opens a
// new one.
void close_idle_connections() { handle_pool().close_idle(); }

namespace {

// Any status outside 200 to 299 throws an HttpError that carries the headers and body, so callers
// can read the server's own explanation. A success without a body, such as 204, gives JSON null.
Json decode_body(const RawResponse& response, const std::string& url) {
  if (response.status < 200 || response.status > 299)
    throw HttpError(response.status, response.reason, response.headers, response.body);
  if (response.body.empty()) return nullptr;
  // The JSON parser rejects ill-formed UTF-8 itself, so the text is only checked to say why.
  std::string fault;
  auto parsed = parse_json(response.body, &fault);
  if (parsed) return std::move(*parsed);
  std::string host = url_netloc(url);
  if (!utf8::is_valid(response.body))
    throw BadResponseError("The answer from " + host +
                           " could not be read: it is not valid UTF-8 text.");
  // An answer that starts like JSON came from the right place and is damaged (or hostile): say
  // where. Anything else is most likely a web page from a wrong address.
  auto first = response.body.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && (response.body[first] == '{' || response.body[first] == '['))
    throw BadResponseError("The answer from " + host + " could not be read: " + fault + ".");
  throw BadResponseError("The answer from " + host +
                         " could not be read: it is not JSON. Check that the address is right.");
}

// A User-Agent the caller has set is kept, and an empty token sends no Authorization header.
void add_common_headers(HttpHeaders& headers, const std::string& token) {
  if (!headers.has("User-Agent")) headers.add("User-Agent", std::string(USER_AGENT));
  if (!token.empty()) headers.add("Authorization", "Bearer " + token);
}

}  // namespace

// The variant for callers that also need the answer's headers, such as Link for the next page.
JsonResponse http_json_with_headers(const std::string& url, const std::string& method,
                                    const std::string& token, const std::optional<FormData>& data,
                                    double timeout_seconds) {
  Request request{url, method, {}, std::nullopt, timeout_seconds};
  request.headers.add("User-Agent", std::string(USER_AGENT));
  if (!token.empty()) request.headers.add("Authorization", "Bearer " + token);
  // Present but empty data still sends an empty form with its content type; absent data sends
  // neither.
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

// Header values passed in take precedence for User-Agent and Content-Type; the defaults are added
// only where those are missing.
Json http_json_request(const std::string& url, const std::string& method, const std::string& token,
                       const std::optional<Json>& json_data,
                       const std::optional<HttpHeaders>& headers, double timeout_seconds) {
  Request request{url, method, headers.value_or(HttpHeaders{}), std::nullopt, timeout_seconds};
  add_common_headers(request.headers, token);
  if (json_data) {
    if (!request.headers.has("Content-Type"))
      request.headers.add("Content-Type", "application/json");
    // Compact output. Ill-formed UTF-8 in a text is replaced with U+FFFD; the default handler
    // would throw and the request would not be sent.
    request.body = json_data->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return decode_body(perform(request), url);
}

Json http_multipart_json(const std::string& url, const std::string& token, const NamedTexts& fields,
                         const NamedTexts& files, double timeout_seconds,
                         const std::string& method) {
  // libcurl writes the parts (names and file names escaped as browsers do) under a boundary of
  // its own and streams each file from disk.
  Request request{url, method, {}, std::nullopt, timeout_seconds, &fields, &files};
  request.headers.add("Authorization", "Bearer " + token);
  request.headers.add("User-Agent", std::string(USER_AGENT));
  return decode_body(perform(request), url);
}

// Sends `bytes` unchanged as the whole body of a POST. They are taken by value and moved into the
// request, so a caller that moves its buffer in avoids a copy.
Json http_bytes_json(const std::string& url, const std::string& token,
                     const std::string& content_type, std::string bytes, double timeout_seconds) {
  Request request{url, "POST", {}, std::move(bytes), timeout_seconds};
  if (!token.empty()) request.headers.add("Authorization", "Bearer " + token);
  request.headers.add("Content-Type", content_type);
  request.headers.add("User-Agent", std::string(USER_AGENT));
  return decode_body(perform(request), url);
}

}  // namespace ferrow
