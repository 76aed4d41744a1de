#pragma once
// The kinds of timeline the user opens on demand (a user's posts, a conversation, a search, the
// follow graphs...), and how each is loaded from a stored configuration. Loading blocks: it runs
// on a worker, or on the calling thread for the export of all timelines.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "model/account.hpp"
#include "timelines/follow_graph.hpp"

namespace ferrow {

class SocialClient;

struct DynamicTimelineKind {
  const char* kind;
  const char* command;    // the label of the command that opens it
  const char* area_name;  // the timeline's fixed name; empty when the name carries the value
};

// Every kind, in the order of the commands.
extern const std::vector<DynamicTimelineKind> DYNAMIC_TIMELINE_KINDS;
// The kind's row of the table, or null for an unknown kind.
const DynamicTimelineKind* dynamic_timeline_kind(const std::string& kind);

// The Search dialog's choices and what each asks the service for.
extern const std::vector<std::string> SEARCH_LABELS;  // All, Posts, Users, Hashtags
// "" for All (and any unknown label), "statuses", "accounts" or "hashtags".
std::string search_type_for_label(const std::string& label);

// What the Search dialog answers on OK.
struct SearchAnswer {
  std::string query;  // trimmed
  std::string label;  // one of SEARCH_LABELS
};

// A hashtag as typed: without leading at and number signs, trimmed.
std::string clean_hashtag(const std::string& typed);

// What a load needs besides the client and the configuration.
struct DynamicLoadContext {
  // The limit of posts timelines (platform_timeline_load_limit).
  int limit = 100;
  // The active account as the load started (its own names are left out of the differences).
  Account account;
  // Names the account's graphs among the shared reads.
  std::string account_key;
  // Graph reads shared by every load; null: each load reads on its own.
  std::shared_ptr<FollowGraphReads> graphs;
  // Told on the loading thread, after each page of a follow graph, a text such as
  // "Loading followers: 800 of 2000."; empty: nothing is told.
  std::function<void(const std::string& text)> progress;
};

// The items of a configuration ("kind", "value" and the kind's other members), newest first,
// accounts, hashtags, links and scheduled posts wrapped as result records. A conversation tries
// "value", then "fallback_value", and throws the last failure; an unknown kind has no items.
std::vector<Json> load_dynamic_timeline_items(SocialClient& client, const Json& config,
                                              const DynamicLoadContext& context);

// The items of a service list wrapped as result records of `type` under `member`; items that
// already are result records stay as they are.
std::vector<Json> wrap_results(Json items, const std::string& type, const std::string& member);

}  // namespace ferrow
