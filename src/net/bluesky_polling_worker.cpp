/*
 * Polls the account's areas on a detached thread and turns items with unknown ids into stream
 * events. The first poll that succeeds only fills the per-area sets of seen ids; later ones
 * compare against them, update them and then queue what is new. A failed poll is reported as a
 * "stream_error" event and the loop carries on after the interval. Worker and thread share one
 * State, and the thread runs until the stop signal is set, not until the worker is destroyed.
 */
#include "net/bluesky_polling_worker.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "net/http.hpp"

namespace ferrow {

std::string bluesky_item_id(const Json& item) {
  std::string id = id_field(item, "id");
  if (!id.empty()) return id;
  return id_field(member(item, "status"), "id");
}

void SeenIds::add_all(const std::vector<std::string>& current, std::size_t limit) {
  for (const std::string& id : current) {
    // `order_` and `ids_` must hold exactly the same ids: the erase below relies on std::find
    // succeeding for an id that is already in the set.
    if (ids_.insert(id).second) {
      order_.push_back(id);
      continue;
    }
    order_.erase(std::find(order_.begin(), order_.end(), id));
    order_.push_back(id);
  }
  // With [a, b, c], current [b, d] and limit 3, the order becomes [a, c, b, d] and `a` is dropped.
  // When `current` alone exceeds the limit, its size becomes the cut.
  const std::size_t keep = std::max(limit, current.size());
  while (order_.size() > keep) {
    ids_.erase(order_.front());
    order_.pop_front();
  }
}

namespace {

// A failure in a `required` area abandons the whole poll; one in another area only skips that
// area.
struct Area {
  const char* name;
  const char* event;
  bool required;
};
constexpr std::array<Area, 4> POLLED_AREAS{{{"Home", "update", true},
                                            {"Mentions", "notification", true},
                                            {"Notifications", "notification", true},
                                            {"Messages", "message", false}}};

}  // namespace

struct BlueskyPollingWorker::State {
  Account account;
  std::string key;
  std::shared_ptr<SocialClient> client;
  std::shared_ptr<StreamEventQueue> queue;
  std::shared_ptr<StopSignal> stop;
  std::chrono::milliseconds interval;
  std::atomic<bool> running{false};
  std::atomic<bool> ready{false};
  std::mutex poll_mutex;  // a poll from a test never overlaps the thread's
  std::array<SeenIds, POLLED_AREAS.size()> seen;

  void poll_once();
  void run();
};

void BlueskyPollingWorker::State::poll_once() {
  std::lock_guard lock(poll_mutex);
  // The index into POLLED_AREAS travels with each item, since it selects the event name once all
  // areas are done.
  std::vector<std::pair<std::size_t, Json>> fresh;
  std::array<std::vector<std::string>, POLLED_AREAS.size()> current;
  for (std::size_t i = 0; i < POLLED_AREAS.size(); ++i) {
    const Area& area = POLLED_AREAS[i];
    Json items;
    try {
      items = client->timeline(area.name, BLUESKY_POLL_LIMIT);
    } catch (const std::exception&) {
      if (area.required) throw;
      continue;
    }
    if (!items.is_array()) continue;
    for (const Json& item : items) {
      std::string id = bluesky_item_id(item);
      if (!id.empty()) current[i].push_back(std::move(id));
    }
    if (ready) {
      // Delivered newest first; queued in the order they happened.
      for (auto item = items.rbegin(); item != items.rend(); ++item) {
        const std::string id = bluesky_item_id(*item);
        // Moved, not copied: the ids are read already.
        if (!id.empty() && !seen[i].contains(id)) fresh.emplace_back(i, std::move(*item));
      }
    }
    // The seen sets change only once every required area has answered, so a failed poll
    // leaves nothing learned that was never queued.
  }
  for (std::size_t i = 0; i < POLLED_AREAS.size(); ++i)
    seen[i].add_all(current[i], BLUESKY_SEEN_LIMIT);
  // Set after the seen sets are filled, because a poll that finds it true treats ids absent from
  // them as new.
  ready = true;
  for (auto& [area, item] : fresh)
    queue->push(stream_event(POLLED_AREAS[area].event, key, std::move(item), account.account_id));
}

void BlueskyPollingWorker::State::run() {
  // A poll under way when the worker is told to stop ends with it.
  const RequestCancellation cancel([signal = stop] { return signal->is_set(); });
  while (!stop->is_set()) {
    try {
      poll_once();
    } catch (const std::exception& error) {
      // An error raised while stopping is most likely the cancelled request, so it is not
      // reported.
      if (stop->is_set()) return;
      queue->push(stream_event("stream_error", key, error.what()));
    } catch (...) {
      queue->push(stream_event("stream_error", key, "Unknown error."));
    }
    if (stop->wait_for(interval)) return;
  }
}

BlueskyPollingWorker::BlueskyPollingWorker(Account account, std::shared_ptr<SocialClient> client,
                                           std::shared_ptr<StreamEventQueue> queue,
                                           std::shared_ptr<StopSignal> stop,
                                           std::chrono::milliseconds interval)
    : state_(std::make_shared<State>()) {
  // The key must be computed before `account` is moved from.
  state_->key = account_key(account);
  state_->account = std::move(account);
  state_->client = std::move(client);
  state_->queue = std::move(queue);
  state_->stop = std::move(stop);
  state_->interval = interval;
}

BlueskyPollingWorker::~BlueskyPollingWorker() = default;

void BlueskyPollingWorker::start() {
  // The exchange makes checking and setting one step, so two concurrent calls cannot both start a
  // thread.
  if (state_->running.exchange(true)) return;
  // The thread holds its own reference to the State, which therefore outlives a worker destroyed
  // during a poll.
  std::thread([state = state_] {
    // An exception leaving a thread function would end the program through std::terminate.
    try {
      state->run();
    } catch (...) {
    }
    state->running = false;
  }).detach();
}

bool BlueskyPollingWorker::running() const { return state_->running; }
bool BlueskyPollingWorker::ready() const { return state_->ready; }
void BlueskyPollingWorker::poll_once() { state_->poll_once(); }

}  // namespace ferrow
