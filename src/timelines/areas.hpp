#pragma once
// Timeline areas, row items and the ids by which items are known.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "model/records.hpp"

namespace ferrow {

extern const std::vector<std::string> TIMELINES;
extern const std::set<std::string> BASE_TIMELINES;
extern const std::vector<std::string> PRELOAD_TIMELINES;

bool is_base_timeline(const std::string& area);

// What one row of the Posts list stands for: a notification becomes a pair record with "status"
// and "notification"; any other item its "status" member when that is an object, else itself.
Json row_item(const Json& item);

// The status a row displays (a pair's "status", else the row), its boost resolved.
const Json& displayed_status(const Json& row);
// The id of the status a row shows (the boosted post's for a boost), as text.
std::string display_item_id(const Json& item);
// What tells a row from a duplicate: a notification's own id, so two notifications about one post
// both show; for other rows the displayed status's id, so a post and its boost show once. Empty:
// never a duplicate.
std::string duplicate_key(const Json& row);
// The item's own id, else its status's id (a notification's own id, not its post's).
std::string startup_item_id(const Json& item);

// Area name -> items exactly as delivered, newest first.
using TimelineCache = std::map<std::string, std::vector<Json>>;

}  // namespace ferrow
