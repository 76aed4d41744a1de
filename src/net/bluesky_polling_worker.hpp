#pragma once
// A Bluesky account's live updates: the service has no stream for them, so the worker asks for
// the newest items of Home, Mentions, Notifications and Messages every 45 seconds and queues the
// ones it has not seen. Items that exist when it starts are learned, never announced.

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "net/client.hpp"
#include "net/streaming_worker.hpp"

namespace ferrow {

inline constexpr std::chrono::milliseconds BLUESKY_POLL_INTERVAL{45000};
inline constexpr std::size_t BLUESKY_SEEN_LIMIT = 300;
inline constexpr int BLUESKY_POLL_LIMIT = 30;

// The item's "id" when non-empty, else the "id" of its "status" member, else empty.
std::string bluesky_item_id(const Json& item);

// The ids one area has seen, the most recently added last; cut to the newest `limit`.
class SeenIds {
 public:
  bool contains(const std::string& id) const { return ids_.count(id) != 0; }
  // Adds `current` (ids already present move to the newest end) and cuts the oldest beyond
  // `limit`; the current ids are always kept.
  void add_all(const std::vector<std::string>& current, std::size_t limit);
  std::size_t size() const { return order_.size(); }

 private:
  std::deque<std::string> order_;
  std::unordered_set<std::string> ids_;
};

class BlueskyPollingWorker final : public LiveWorker {
 public:
  // `client` is the worker's own, made for the account record with the accounts' save callback.
  BlueskyPollingWorker(Account account, std::shared_ptr<SocialClient> client,
                       std::shared_ptr<StreamEventQueue> queue, std::shared_ptr<StopSignal> stop,
                       std::chrono::milliseconds interval = BLUESKY_POLL_INTERVAL);
  ~BlueskyPollingWorker() override;
  void start() override;
  bool running() const override;
  // True once one poll has completed without failure.
  bool ready() const;

  // One poll on the calling thread; throws what the client threw for a required area.
  void poll_once();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ferrow
