#pragma once
// Live updates for every account: one long-lived worker per account fills a shared queue, and
// the GUI thread drains it once a second into the caches, sounds, announcements and rows.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/background_queue.hpp"
#include "base/json.hpp"
#include "model/account.hpp"
#include "model/settings_store.hpp"
#include "net/streaming_worker.hpp"
#include "timelines/areas.hpp"
#include "timelines/list_views.hpp"
#include "timelines/timeline_engine.hpp"

namespace ferrow {

inline constexpr std::size_t LIVE_CACHE_LIMIT = 100;
inline constexpr std::size_t SPOKEN_ANNOUNCEMENT_LIMIT = 5;

class LiveUpdatesHost {
 public:
  virtual ~LiveUpdatesHost() = default;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void show_error(const std::string& text) = 0;
  // Through the switch of `timeline` in the sound choices of the account `key`.
  virtual void play_timeline_sound(const std::string& event, const std::string& timeline,
                                   const std::string& key) = 0;
  // Whether the local filters of the account `key`, whose own id is `own_id` (empty: unknown),
  // hide `row` in `area`.
  virtual bool is_live_item_filtered(const Json& row, const std::string& area,
                                     const std::string& key, const std::string& own_id) = 0;
  // "New {label} from {name}: {text}" and "New notification from {author}: {detail}", with the
  // account's prefix where one is due.
  virtual std::string stream_announcement(const std::string& label, const Json& status,
                                          const std::string& key) = 0;
  virtual std::string notification_announcement(const Json& notification,
                                                const std::string& key) = 0;
  // A worker for the account (not started): a Bluesky poller or a Mastodon stream reader.
  virtual std::unique_ptr<LiveWorker> make_live_worker(const Account& account,
                                                       std::shared_ptr<StreamEventQueue> queue,
                                                       std::shared_ptr<StopSignal> stop) = 0;
};

class LiveUpdates {
 public:
  LiveUpdates(LiveUpdatesHost& host, TimelineEngine& engine, SettingsStore& store,
              std::shared_ptr<StreamEventQueue> queue);
  ~LiveUpdates();
  LiveUpdates(const LiveUpdates&) = delete;
  LiveUpdates& operator=(const LiveUpdates&) = delete;

  // Starts a worker for each account without a running one; the number it started.
  int start_streaming();
  // "Stop Streaming": every worker stops and is forgotten.
  void stop_streaming();
  // When `key` has a worker, every worker stops (start_streaming restarts the others).
  void stop_streaming_for_account(const std::string& key);
  // Every worker stops, without a word (closing the window, deleting an account).
  void stop_workers();
  // Events queued under `old_key` (by workers made before the account learned its id) count
  // for `new_key`.
  void rename_account_key(const std::string& old_key, const std::string& new_key);
  // The 1000 ms timer's handler on the GUI thread.
  void process_stream_events();
  // Puts `item` at the front of the area's cache of the account (empty key: the active one),
  // cut to 100; false for an item already there.
  bool add_item_to_cache(const std::string& area, const Record& item, const std::string& key = {});

  StreamEventQueue& stream_events() { return *queue_; }
  const std::shared_ptr<StreamEventQueue>& stream_queue() const { return queue_; }
  const std::shared_ptr<StopSignal>& stream_stop() const { return stop_; }
  const std::map<std::string, std::unique_ptr<LiveWorker>>& stream_threads() const {
    return threads_;
  }

 private:
  struct Drain;
  struct Arrival;
  void handle_update(Drain& drain, const Arrival& arrival);
  void handle_notification(Drain& drain, const Arrival& arrival);
  void handle_message(Drain& drain, const Arrival& arrival);
  // add_item_to_cache's rule, with the cache's ids looked up in the drain's index of them.
  bool cache_item(Drain& drain, const std::string& area, const Record& item, const std::string& id,
                  const std::string& key);
  bool filtered(Drain& drain, const Arrival& arrival, const Json& row, const std::string& area);
  bool speaks(Drain& drain, const std::string& area, const std::string& key);
  void insert_rows(const std::vector<Record>& rows);
  std::string account_name_for(const std::string& key) const;

  LiveUpdatesHost& host_;
  TimelineEngine& engine_;
  SettingsStore& store_;
  std::shared_ptr<StreamEventQueue> queue_;
  std::shared_ptr<StopSignal> stop_ = std::make_shared<StopSignal>();
  std::map<std::string, std::unique_ptr<LiveWorker>> threads_;
  std::map<std::string, std::string> renamed_keys_;
  // Where a burst's records that nothing holds any more are freed: a thousand posts are a
  // hundred thousand small blocks, too many to free on the GUI thread.
  BackgroundQueue releases_;
};

}  // namespace ferrow
