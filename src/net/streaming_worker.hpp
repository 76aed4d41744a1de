#pragma once
// Live updates from the servers: the queue that carries event records to the GUI thread, the stop
// signal the workers share, and the Mastodon user stream (server-sent events over libcurl, with a
// WebSocket fallback for servers that stream only that way).
//
// An event record is {"event": ..., "account_key": ..., "data": ...} (with "own_id" when the
// worker knows the account's own id), where "event" is "update", "notification", "message",
// "stream_error", "stream_paused" or "stream_resumed".

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "model/account.hpp"
#include "model/records.hpp"

namespace ferrow {

// One queued event as the consumer takes it. `data` is shared as it was pushed, made a record by
// the queue's `make` step when it has one; the rest of what the consumer needs from it is made on
// the producer's thread by the queue's `ready` step, so the GUI thread's drain does not have to.
struct StreamEvent {
  std::string name;  // "update", "notification", "message", "stream_error", ...
  std::string account_key;
  // The account's own id as its worker knows it; empty when the worker does not.
  std::string own_id;
  Record data;  // never null (a null record for an event without data)
  // Filled by the `ready` step:
  bool ready = false;
  std::string id;  // by which the caches know `data`
  Record row;      // what a row of it shows
  // A direct mention's post as a record of its own (sharing `data`), and its id.
  Record message;
  std::string message_id;
};

// Many producers (the workers), one consumer (the GUI thread's drain).
class StreamEventQueue {
 public:
  // `prepare` runs on the producer's thread on each event's data (the texts rows and
  // announcements read), so the drain on the GUI thread does not have to.
  explicit StreamEventQueue(std::function<void(Json&)> prepare = {})
      : prepare_(std::move(prepare)) {}
  // The consumer's own steps, run on the producer's thread after `prepare`: `make` shares an
  // event's data (an object) as the record the consumer holds, with what it learns of it once;
  // `ready` fills in the rest. Set them before any producer starts: events pushed earlier arrive
  // without them, their data a plain record.
  void set_ready(std::function<void(StreamEvent&)> ready, std::function<Record(Json)> make = {}) {
    ready_ = std::move(ready);
    make_ = std::move(make);
  }
  // `event` is a stream_event() record.
  void push(Json event);

  // Everything queued so far, oldest first.
  std::vector<StreamEvent> take_events();
  // The same as stream_event() records (their data copied), for checks.
  std::vector<Json> take_all();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<StreamEvent> events_;
  std::function<void(Json&)> prepare_;
  std::function<void(StreamEvent&)> ready_;
  std::function<Record(Json)> make_;
};

// Set once and never cleared: starting again makes a new signal, so workers of the old one stay
// stopped.
class StopSignal {
 public:
  void set();
  bool is_set() const { return set_.load(); }
  // Waits up to `delay`; true when the signal is set (before or during the wait).
  bool wait_for(std::chrono::milliseconds delay);

 private:
  std::atomic<bool> set_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
};

// {"event", "account_key", "data"}, and "own_id" when `own_id` is not empty.
Json stream_event(const std::string& event, const std::string& account_key, Json data,
                  const std::string& own_id = {});

// One account's long-lived worker as the live-update subsystem holds it. Its thread is detached
// and shares only the queue and the stop signal, so it never keeps the program alive.
class LiveWorker {
 public:
  virtual ~LiveWorker() = default;
  virtual void start() = 0;
  // False once the worker's thread has ended (or before it started).
  virtual bool running() const = 0;
};

// Newer of two Mastodon ids (numbers as text: longer is newer, then by text).
bool newer_id(const std::string& candidate, const std::string& than);

struct StreamingOptions {
  std::chrono::milliseconds read_timeout{60000};
  // Wait after the first failure; it doubles with each further failure, up to the maximum.
  std::chrono::milliseconds retry_delay{10000};
  std::chrono::milliseconds max_retry_delay{300000};
  // Failures in a row after which live updates for the account count as paused.
  int pause_after_failures = 3;
  // The newest Home post and notification already known; after a reconnect everything newer is
  // fetched. Empty: learned from the stream.
  std::string last_home_id;
  std::string last_notification_id;
  // Total time the computer has been asleep; a jump means it woke, and the stream is opened
  // again (and the gap filled). Empty: the system's clocks.
  std::function<std::chrono::milliseconds()> slept_time;
};

class StreamingWorker final : public LiveWorker {
 public:
  StreamingWorker(Account account, std::shared_ptr<StreamEventQueue> queue,
                  std::shared_ptr<StopSignal> stop, StreamingOptions options = {});
  ~StreamingWorker() override;
  void start() override;
  bool running() const override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ferrow
