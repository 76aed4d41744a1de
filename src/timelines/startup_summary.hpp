#pragma once
// After a start (and after each account switch) the user hears how many mentions and
// notifications came in while the program did not see them, counted against the newest item
// seen there before. Runs on the GUI thread.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "model/settings_store.hpp"
#include "timelines/areas.hpp"
#include "timelines/timeline_engine.hpp"

namespace ferrow {

// What one area's first load says: the id of its newest item (empty without one) and how many
// items are newer than `last_seen` (0 without a last seen id or when it is not among them).
struct NewItemCount {
  std::string newest_id;
  int count = 0;
};
template <typename Filtered>
NewItemCount count_new_items(const std::vector<Record>& items, const std::string& last_seen,
                             Filtered&& filtered) {
  NewItemCount result;
  bool found = false;
  for (const Record& item : items) {
    if (!item) continue;
    if (filtered(*row_record(item))) continue;
    // The delivered item's id: a notification is known by its own id, not by its post's.
    const std::string id = startup_item_id(*item);
    if (id.empty()) continue;
    if (result.newest_id.empty()) result.newest_id = id;
    if (last_seen.empty()) break;
    if (id == last_seen) {
      found = true;
      break;
    }
    ++result.count;
  }
  // A gap larger than one load: nothing is claimed.
  if (!found) result.count = 0;
  return result;
}

class StartupSummary {
 public:
  // The host's filters decide which items count; it reports the summary.
  StartupSummary(TimelineHost& host, SettingsStore& store) : host_(host), store_(store) {}

  // An area's freshly loaded items, newest first; only the first load of Mentions and of
  // Notifications counts.
  void check_startup_summary(const std::string& area, const std::vector<Record>& items);
  // Says the summary once both areas were checked; once per run or account switch.
  void announce_startup_summary_if_ready();
  // An account switch: the next account may give its own summary.
  void reset();

  const std::map<std::string, int>& counts() const { return startup_summary_counts_; }
  bool announced() const { return startup_summary_announced_; }

 private:
  TimelineHost& host_;
  SettingsStore& store_;
  std::map<std::string, int> startup_summary_counts_;
  std::set<std::string> startup_summary_checked_;
  bool startup_summary_announced_ = false;
};

}  // namespace ferrow
