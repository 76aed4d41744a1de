/*
 * Counts what is new in the first load of Mentions and of Notifications, and gives one joined
 * message when both have been checked. The first check of an area also moves its stored last seen
 * id forward, so the next start counts from there. Until reset is called, further loads of an area
 * change nothing.
 */
#include "timelines/startup_summary.hpp"

#include "base/strings.hpp"

namespace ferrow {

namespace {

const char* const SUMMARY_AREAS[] = {"Mentions", "Notifications"};

// Gives "1 new mention" but "3 new mentions".
std::string counted(int n, const std::string& noun) {
  return std::to_string(n) + " new " + noun + (n == 1 ? "" : "s");
}

}  // namespace

void StartupSummary::check_startup_summary(const std::string& area,
                                           const std::vector<Record>& items) {
  if (area != "Mentions" && area != "Notifications") return;
  if (!startup_summary_checked_.insert(area).second) return;
  Json& last_seen = store_.last_seen_startup_items();
  const NewItemCount found =
      count_new_items(items, text_field(last_seen, area),
                      [&](const Json& row) { return host_.is_item_filtered(row, area); });
  // The count was taken against the old id, so the id may be replaced only now. A load without a
  // usable item keeps the old one.
  if (!found.newest_id.empty()) {
    last_seen[area] = found.newest_id;
    try {
      store_.save_settings();
    } catch (...) {
      // A failed save is said by the store itself.
    }
  }
  startup_summary_counts_[area] = found.count;
  announce_startup_summary_if_ready();
}

void StartupSummary::announce_startup_summary_if_ready() {
  if (startup_summary_announced_) return;
  for (const char* area : SUMMARY_AREAS)
    if (!startup_summary_checked_.count(area)) return;
  // Set before the parts are known, so a summary with nothing to say also counts as given.
  startup_summary_announced_ = true;
  std::vector<std::string> parts;
  const auto part = [&](const std::string& area, const std::string& noun) {
    const auto count = startup_summary_counts_.find(area);
    if (count == startup_summary_counts_.end() || count->second <= 0) return;
    if (store_.should_speak_timeline(area)) parts.push_back(counted(count->second, noun));
  };
  part("Mentions", "mention");
  part("Notifications", "notification");
  if (parts.empty()) return;
  // Two mentions and one notification give "2 new mentions and 1 new notification".
  const std::string message = join(parts, " and ");
  host_.set_status_text(message + ".");
  host_.speak(message);
}

void StartupSummary::reset() {
  startup_summary_counts_.clear();
  startup_summary_checked_.clear();
  startup_summary_announced_ = false;
}

}  // namespace ferrow
