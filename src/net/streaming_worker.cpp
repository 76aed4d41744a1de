/*
 * Keeps one account's live event stream open from a detached thread and hands what arrives to a
 * queue that another thread empties. The run loop opens the server-sent event stream first and
 * moves to WebSocket for good once the server refuses that; both paths call the same open hook and
 * queue items through the same function. Reopening after a drop first asks for what was missed,
 * starting from the newest ids queued so far. Errors travel as exceptions to the run loop, which
 * reports them and waits longer after each one. The shared stop signal ends waits, transfers and
 * the loop itself.
 */
#include "net/streaming_worker.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "net/curl_handles.hpp"
#include "net/http.hpp"
#include "net/websocket_stream.hpp"

namespace ferrow {

// The hooks run on the pushing thread and outside the lock, so a slow one never holds up the
// reader. prepare_ may change the data in place, so it has to come before make_ or the plain
// wrapping, after which the data is shared and const.
void StreamEventQueue::push(Json event) {
  StreamEvent taken;
  if (event.is_object()) {
    taken.name = text_field(event, "event");
    taken.account_key = text_field(event, "account_key");
    taken.own_id = text_field(event, "own_id");
    if (auto data = event.find("data"); data != event.end()) {
      if (data->is_object() && prepare_) prepare_(*data);
      if (data->is_object() && make_)
        taken.data = make_(std::move(*data));
      else
        taken.data = std::make_shared<const Json>(std::move(*data));
    }
  }
  // An event without data gets a JSON null, so data is never left unset here; take_all
  // dereferences it without a check.
  if (!taken.data) taken.data = std::make_shared<const Json>();
  // ready_ sees the finished event before it is queued, and the flag tells the reader that this
  // work is done.
  if (ready_) {
    ready_(taken);
    taken.ready = true;
  }
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(taken));
}

// Swapping with an empty deque keeps the lock short; the events are moved into the vector after it
// is released, in the order they were pushed.
std::vector<StreamEvent> StreamEventQueue::take_events() {
  std::deque<StreamEvent> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(events_);
  }
  return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

// Rebuilds the plain records from the typed events. The data is copied, because the event holds it
// as shared and const.
std::vector<Json> StreamEventQueue::take_all() {
  std::vector<Json> records;
  for (StreamEvent& event : take_events())
    records.push_back(stream_event(event.name, event.account_key, *event.data, event.own_id));
  return records;
}

std::size_t StreamEventQueue::size() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

// The flag changes under the mutex, so a waiter that has just found it false cannot miss the
// notification before it goes to sleep.
void StopSignal::set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

// True when the signal is set, at once if it already was; false when the delay ran out. The
// predicate absorbs spurious wake-ups.
bool StopSignal::wait_for(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, delay, [this] { return set_.load(); });
}

Json stream_event(const std::string& event, const std::string& account_key, Json data,
                  const std::string& own_id) {
  Json record = Json::object();
  record["event"] = event;
  record["account_key"] = account_key;
  record["data"] = std::move(data);
  if (!own_id.empty()) record["own_id"] = own_id;
  return record;
}

// Compares decimal ids as text, without converting them: the longer one is newer, and equal
// lengths compare digit by digit. So "100" is newer than "99", though plain text order says
// otherwise. This relies on ids having no leading zeros. Any id is newer than an empty one, and
// equal ids are not newer.
bool newer_id(const std::string& candidate, const std::string& than) {
  if (candidate.size() != than.size()) return candidate.size() > than.size();
  return candidate > than;
}

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A line longer than this is not a stream we can follow.
constexpr std::size_t MAX_LINE_BYTES = 8 * 1024 * 1024;
// The longest the event stream loop sleeps when no data comes, and so roughly how late it notices
// a stop or a wake.
constexpr auto POLL_INTERVAL = milliseconds(200);
// Clocks drift apart a little while awake; more than this means the computer slept.
constexpr auto SLEEP_THRESHOLD = milliseconds(5000);
constexpr int GAP_FILL_LIMIT = 40;

// The server refused the event stream in a way that says it streams by WebSocket instead.
class EventStreamRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The boot clock counts suspended time and the monotonic clock does not, so their difference is
// the total sleep since boot. With 100.2 s against 90.9 s, this gives 10 * 1000 - 700 = 9300 ms.
// Only the change between two calls says that the computer slept.
milliseconds system_slept_time() {
#ifdef CLOCK_BOOTTIME
  timespec boot{};
  timespec awake{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  clock_gettime(CLOCK_MONOTONIC, &awake);
  const long long diff =
      (boot.tv_sec - awake.tv_sec) * 1000LL + (boot.tv_nsec - awake.tv_nsec) / 1000000LL;
  return milliseconds(diff);
#else
  // Without that clock no sleep is ever seen, unless options.slept_time supplies it.
  return milliseconds(0);
#endif
}

// The ways a connection ends without an error; failures are thrown instead.
enum class StreamEnd { normal, stopped, woke };

}  // namespace

// Held by shared_ptr from both the worker object and its thread, so the thread may outlive the
// object.
struct StreamingWorker::State {
  Account account;
  std::string key;
  std::shared_ptr<StreamEventQueue> queue;
  std::shared_ptr<StopSignal> stop;
  StreamingOptions options;
  std::atomic<bool> running{false};

  // Worker thread only from here on.
  std::string base;
  bool use_websocket = false;
  std::string websocket_base;
  bool opened_before = false;
  bool paused = false;
  // Failures in a row; on_open sets it back to zero.
  int failures = 0;
  std::string event_name;
  milliseconds slept_at_start{0};

  void run();
  StreamEnd run_event_stream();
  StreamEnd run_websocket();
  void on_open();
  void fill_gap();
  void handle_line(std::string_view raw);
  void queue_item(const std::string& event, Json data);
  // Reports each sleep once, by moving the baseline when it answers true. A smaller difference
  // leaves the baseline alone, so small ones add up: two of 3000 ms make 6000 and count as a wake.
  bool woke() {
    const milliseconds slept = options.slept_time ? options.slept_time() : system_slept_time();
    if (slept - slept_at_start <= SLEEP_THRESHOLD) return false;
    slept_at_start = slept;
    return true;
  }
  void find_websocket_base();
  // Doubles per failure in a row up to the maximum. With a delay of 1 s and a maximum of 5 s,
  // failures 1 to 4 wait 1, 2, 4 and 5 s. The loop stops once the maximum is reached, so a long
  // outage cannot overflow the value.
  milliseconds retry_delay() const {
    milliseconds delay = options.retry_delay;
    for (int i = 1; i < failures && delay < options.max_retry_delay; ++i) delay *= 2;
    return std::min(delay, options.max_retry_delay);
  }
};

StreamingWorker::StreamingWorker(Account account, std::shared_ptr<StreamEventQueue> queue,
                                 std::shared_ptr<StopSignal> stop, StreamingOptions options)
    : state_(std::make_shared<State>()) {
  // The key is taken before the account is moved away.
  state_->key = account_key(account);
  state_->account = std::move(account);
  state_->queue = std::move(queue);
  state_->stop = std::move(stop);
  state_->options = std::move(options);
}

// Neither stops nor joins the thread; only the stop signal ends it.
StreamingWorker::~StreamingWorker() = default;

void StreamingWorker::start() {
  // A second start while the thread runs does nothing.
  if (state_->running.exchange(true)) return;
  std::thread([state = state_] {
    try {
      state->run();
    } catch (...) {
      // The loop reports its own failures; nothing may end the program from here.
    }
    state->running = false;
  }).detach();
}

bool StreamingWorker::running() const { return state_->running; }

void StreamingWorker::State::run() {
  base = account.instance;
  while (!base.empty() && base.back() == '/') base.pop_back();
  slept_at_start = options.slept_time ? options.slept_time() : system_slept_time();
  // The gap fill and the instance record are ordinary requests: stopping ends them too.
  const RequestCancellation cancel([signal = stop] { return signal->is_set(); });
  while (!stop->is_set()) {
    try {
      const StreamEnd end = use_websocket ? run_websocket() : run_event_stream();
      if (end == StreamEnd::stopped) return;
      continue;  // a normal end or a wake: open again at once
    } catch (const EventStreamRefused&) {
      // A refusal is not counted as a failure and causes no wait; the next round goes straight to
      // WebSocket.
      find_websocket_base();
      use_websocket = true;
      continue;
    } catch (const std::exception& error) {
      if (stop->is_set()) return;  // a request ended by the stop, not a failure
      queue->push(stream_event("stream_error", key, error.what()));
    } catch (...) {
      queue->push(stream_event("stream_error", key, "Unknown error."));
    }
    // Reached only after a reported error. A normal end, a wake and the change to WebSocket all
    // continue above.
    ++failures;
    // Announces the pause once per outage; the retries go on all the same.
    if (failures == options.pause_after_failures && !paused) {
      paused = true;
      queue->push(stream_event("stream_paused", key, nullptr));
    }
    if (stop->wait_for(retry_delay())) return;
  }
}

void StreamingWorker::State::on_open() {
  // Events that arrive while the gap is read wait in the connection, so they follow it.
  if (opened_before) fill_gap();
  // Set only after the gap has been filled. When that throws, the failure count and the pause stay
  // as they were, since the connection has not proved usable yet.
  opened_before = true;
  failures = 0;
  if (paused) {
    paused = false;
    queue->push(stream_event("stream_resumed", key, nullptr));
  }
}

void StreamingWorker::State::fill_gap() {
  // Read both before queueing either, so a failure queues nothing and the next open tries again.
  Json home = Json::array();
  Json notifications = Json::array();
  // With no id known there is no point to read from, so that timeline is skipped.
  if (!options.last_home_id.empty())
    home = http_json(base + "/api/v1/timelines/home?limit=" + std::to_string(GAP_FILL_LIMIT) +
                         "&since_id=" + options.last_home_id,
                     "GET", account.access_token);
  if (!options.last_notification_id.empty())
    notifications =
        http_json(base + "/api/v1/notifications?limit=" + std::to_string(GAP_FILL_LIMIT) +
                      "&min_id=" + options.last_notification_id,
                  "GET", account.access_token);
  // Both answer newest first; the drain wants them in the order they happened.
  auto queue_oldest_first = [&](Json& items, const char* event) {
    if (!items.is_array()) return;
    std::vector<Json> sorted;
    for (Json& item : items)
      if (item.is_object()) sorted.push_back(std::move(item));
    // The arguments are swapped to sort ascending: 103, 101, 102 are queued as 101, 102, 103.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Json& a, const Json& b) {
      return newer_id(id_field(b, "id"), id_field(a, "id"));
    });
    for (Json& item : sorted) queue_item(event, std::move(item));
  };
  queue_oldest_first(home, "update");
  queue_oldest_first(notifications, "notification");
}

void StreamingWorker::State::queue_item(const std::string& event, Json data) {
  const std::string id = id_field(data, "id");
  // Everything but "update" counts as a notification here, so callers must pass one of these two
  // names.
  std::string& last = event == "update" ? options.last_home_id : options.last_notification_id;
  // The id only moves forward; a late, older item is still queued but does not set back the point
  // the next gap fill starts from.
  if (!id.empty() && newer_id(id, last)) last = id;
  // The own id goes with the item, so the drain's filters need not look it up.
  queue->push(stream_event(event, key, std::move(data), account.account_id));
}

// An event takes two lines: "event: update" stores the name, and the "data:" line after it uses
// it. Each data line must hold a whole JSON document. Other lines, such as blanks and comments,
// are ignored.
void StreamingWorker::State::handle_line(std::string_view raw) {
  const std::string line = trim(utf8::sanitize(raw));
  if (line.rfind("event:", 0) == 0) {
    event_name = trim(std::string_view(line).substr(6));
    return;
  }
  if (line.rfind("data:", 0) != 0) return;
  // Tested before parsing, so the data of other events need not be JSON.
  if (event_name != "update" && event_name != "notification") return;
  Json data = Json::parse(trim(std::string_view(line).substr(5)), nullptr, false);
  if (data.is_discarded()) throw BadResponseError("The stream sent data that is not JSON.");
  queue_item(event_name, std::move(data));
}

namespace {

struct LineReception {
  std::string buffer;
  bool too_long = false;
};

// Returning fewer bytes than offered makes curl abort the transfer with a write error; too_long
// lets the loop report the real cause. The limit applies while no newline is buffered, since whole
// lines are still to be taken out by the loop.
size_t receive(char* data, size_t size, size_t count, void* user) {
  auto* reception = static_cast<LineReception*>(user);
  const std::size_t bytes = size * count;
  if (reception->buffer.size() + bytes > MAX_LINE_BYTES &&
      reception->buffer.find('\n') == std::string::npos) {
    reception->too_long = true;
    return 0;
  }
  reception->buffer.append(data, bytes);
  return bytes;
}

}  // namespace

StreamEnd StreamingWorker::State::run_event_stream() {
  const std::string url = base + "/api/v1/streaming/user";
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!curl || !multi) throw NetworkError("Could not start the streaming connection.");
  // curl keeps only a pointer to this list, so it must live as long as the transfer.
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const std::string& header :
       {"Authorization: Bearer " + account.access_token, std::string("Accept: text/event-stream"),
        "User-Agent: " + std::string(USER_AGENT)})
    headers.reset(curl_slist_append(headers.release(), header.c_str()));
  LineReception reception;
  char error_buffer[CURL_ERROR_SIZE] = {0};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals, which are unsuited to a program with several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // Limits connecting only. There is no limit on the whole transfer, as the stream is meant to
  // stay open; silence is timed in the loop below.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(options.read_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reception);
  curl_multi_add_handle(multi.get(), handle);
  // Declared last and so destroyed first: the handle leaves the multi handle before either is
  // freed and while the buffers it points to still exist, on every return or throw.
  struct Detach {
    CURLM* multi;
    CURL* handle;
    ~Detach() { curl_multi_remove_handle(multi, handle); }
  } detach{multi.get(), handle};

  bool opened = false;
  Clock::time_point last_line = Clock::now();
  for (;;) {
    if (stop->is_set()) return StreamEnd::stopped;
    if (woke()) return StreamEnd::woke;
    int still_running = 0;
    curl_multi_perform(multi.get(), &still_running);
    // Stays 0 until a response has arrived, so neither status test below applies before that.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
      const int code = static_cast<int>(status);
      // These codes lead to WebSocket; other error codes, such as 401 or 503, count as failures
      // and are retried.
      if (code == 404 || code == 400 || code == 405)
        throw EventStreamRefused("HTTP Error " + std::to_string(code));
      throw HttpError(code, std::string(standard_reason_phrase(code)), {}, {});
    }
    if (!opened && status >= 200 && status < 300) {
      // Anything else (a JSON page, an HTML error) would end at once and be asked for again
      // at once, for ever.
      const char* type = nullptr;
      curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type);
      if (!type || std::string_view(type).find("text/event-stream") == std::string_view::npos)
        throw BadResponseError("The server did not answer with an event stream.");
      opened = true;
      on_open();
      // The gap fill may have taken long; that time must not count as silence.
      last_line = Clock::now();
    }
    // Handles the complete lines and keeps the rest for the next round. From "event: update\ndata:
    // {" the first line is handled, 14 bytes are erased and "data: {" stays.
    std::size_t start = 0;
    for (std::size_t end; (end = reception.buffer.find('\n', start)) != std::string::npos;
         start = end + 1) {
      if (stop->is_set()) return StreamEnd::stopped;
      handle_line(std::string_view(reception.buffer).substr(start, end - start));
      // Any complete line shows that the stream is alive, including those handle_line ignores.
      last_line = Clock::now();
    }
    reception.buffer.erase(0, start);
    if (!still_running) {
      int left = 0;
      CURLcode result = CURLE_OK;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      // Tested before the curl result, which would only say that writing failed.
      if (reception.too_long) throw BadResponseError("The stream sent a line that is too long.");
      if (result != CURLE_OK)
        throw NetworkError(
            "The streaming connection failed: " +
            std::string(error_buffer[0] ? error_buffer : curl_easy_strerror(result)));
      // The last line may have come without a newline.
      if (!reception.buffer.empty()) handle_line(reception.buffer);
      return StreamEnd::normal;
    }
    if (Clock::now() - last_line > options.read_timeout)
      throw NetworkError("The streaming connection timed out.");
    curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(POLL_INTERVAL.count()), nullptr);
  }
}

// Any error while asking is swallowed, because the address can still be derived from the instance:
// http becomes ws, https becomes wss, and a base without a scheme gets wss.
void StreamingWorker::State::find_websocket_base() {
  // The instance record may name a streaming host of its own; else the instance itself.
  try {
    const Json instance = http_json(base + "/api/v1/instance", "GET", account.access_token);
    std::string named = trim(text_field(member(instance, "urls"), "streaming_api"));
    while (!named.empty() && named.back() == '/') named.pop_back();
    if (named.rfind("ws://", 0) == 0 || named.rfind("wss://", 0) == 0) {
      websocket_base = named;
      return;
    }
  } catch (const std::exception&) {
  }
  if (base.rfind("http://", 0) == 0)
    websocket_base = "ws://" + base.substr(7);
  else if (base.rfind("https://", 0) == 0)
    websocket_base = "wss://" + base.substr(8);
  else
    websocket_base = "wss://" + base;
}

StreamEnd StreamingWorker::State::run_websocket() {
  // These record why should_stop answered true, so that the end can be told from one the server
  // caused.
  bool stopped = false;
  bool woken = false;
  Clock::time_point last_message = Clock::now();
  WebSocketCallbacks callbacks;
  callbacks.should_stop = [&] {
    if (stop->is_set()) return stopped = true;
    if (woke()) return woken = true;
    return false;
  };
  callbacks.on_open = [&] { on_open(); };
  callbacks.on_message = [&](const std::string& text) {
    last_message = Clock::now();
    Json message = Json::parse(utf8::sanitize(text), nullptr, false);
    if (message.is_discarded() || !message.is_object())
      throw BadResponseError("The stream sent data that is not JSON.");
    const std::string event = text_field(message, "event");
    // Other events are dropped before their payload is decoded.
    if (event != "update" && event != "notification") return;
    Json payload = std::move(message["payload"]);
    // The payload may be a string that itself contains JSON, which needs a second parse, or
    // already be a JSON value, which is used as it is.
    Json data =
        payload.is_string()
            ? Json::parse(utf8::sanitize(payload.get_ref<const std::string&>()), nullptr, false)
            : std::move(payload);
    if (data.is_discarded()) throw BadResponseError("The stream sent data that is not JSON.");
    queue_item(event, std::move(data));
  };
  // Servers take the token in the protocol header, which keeps it out of addresses and logs.
  run_websocket_stream(websocket_base + "/api/v1/streaming?stream=user",
                       {{"User-Agent", std::string(USER_AGENT)},
                        {"Authorization", "Bearer " + account.access_token},
                        {"Sec-WebSocket-Protocol", account.access_token}},
                       options.read_timeout, callbacks);
  if (stopped) return StreamEnd::stopped;
  if (woken) return StreamEnd::woke;
  return StreamEnd::normal;
}

}  // namespace ferrow
