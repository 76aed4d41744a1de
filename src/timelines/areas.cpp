#include "timelines/areas.hpp"

namespace ferrow {

const std::vector<std::string> TIMELINES = {"Home",      "Mentions",  "Notifications",
                                            "Messages",  "Sent",      "Local",
                                            "Federated", "Bookmarks", "Favourites"};
const std::set<std::string> BASE_TIMELINES(TIMELINES.begin(), TIMELINES.end());
const std::vector<std::string> PRELOAD_TIMELINES = {
    "Home", "Mentions", "Notifications", "Messages", "Sent", "Local", "Bookmarks", "Favourites"};

bool is_base_timeline(const std::string& area) { return BASE_TIMELINES.count(area) > 0; }

namespace {

// Whether `key` holds text that is not empty; nothing is copied, as a fill asks it of every row.
bool has_text(const Json& value, std::string_view key) {
  const Json& found = member(value, key);
  return found.is_string() && !found.get_ref<const std::string&>().empty();
}

}  // namespace

Json row_item(const Json& item) {
  if (has_text(item, "type")) {
    const Json& status = member(item, "status");
    Json pair = Json::object();
    pair["status"] = status.is_object() ? status : item;
    pair["notification"] = item;
    return pair;
  }
  const Json& status = member(item, "status");
  return status.is_object() ? status : item;
}

std::vector<Record> make_records(std::vector<Json> items) {
  std::vector<Record> records;
  records.reserve(items.size());
  for (Json& item : items) records.push_back(std::make_shared<const Json>(std::move(item)));
  return records;
}

Record row_record(const Record& item) {
  if (has_text(*item, "type")) return std::make_shared<const Json>(row_item(*item));
  const Json& status = member(*item, "status");
  // The alias keeps the whole delivered record alive and points at its status.
  return status.is_object() ? Record(item, &status) : item;
}

const Json& displayed_status(const Json& row) {
  const Json& status = is_pair_record(row) ? member(row, "status") : row;
  const Json& reblog = member(status, "reblog");
  return reblog.is_object() ? reblog : status;
}

std::string display_item_id(const Json& item) { return id_field(displayed_status(item), "id"); }

std::string duplicate_key(const Json& row) {
  if (!is_pair_record(row)) return display_item_id(row);
  std::string id = id_field(member(row, "notification"), "id");
  return id.empty() ? id : "notification " + id;
}

std::string startup_item_id(const Json& item) {
  std::string own = id_field(item, "id");
  if (!own.empty()) return own;
  return id_field(member(item, "status"), "id");
}

}  // namespace ferrow
