/*
 * Turns a configuration into a timeline's items: its kind picks the client request, and the answer
 * is reduced to JSON objects and, where the items are not posts, wrapped with a mark of what they
 * hold. The follow graphs take a longer path through a helper that reads the own account once,
 * caps each graph and can share the result with other loads. Failures of a request pass to the
 * caller, except where a conversation has a second id to try or the own record cannot be read.
 */
#include "timelines/dynamic_kinds.hpp"

#include <algorithm>
#include <exception>

#include "base/strings.hpp"
#include "net/client.hpp"

namespace ferrow {

// The kind strings go into saved configurations and are compared literally in
// load_dynamic_timeline_items, so a row added here needs a branch there, or its timeline comes
// back empty. A fixed area name is also the key under which a timeline is cached and saved;
// changing one detaches what was stored under the old name.
const std::vector<DynamicTimelineKind> DYNAMIC_TIMELINE_KINDS = {
    {"conversation", "Conversation", "Conversation"},
    {"user", "User Timeline", ""},
    {"instance", "Recent Posts on Another Instance", ""},
    {"local", "Recent Posts on This Instance", "Local Instance"},
    {"search", "Search", ""},
    {"list", "Lists Manager", ""},
    {"following", "People I Follow", "People I Follow"},
    {"followers", "People Following Me", "People Following Me"},
    {"following_not_followers", "People I Follow Who Don't Follow Me",
     "People I Follow Who Don't Follow Me"},
    {"followers_not_following", "People Who Follow Me That I Don't Follow",
     "People Who Follow Me That I Don't Follow"},
    {"pinned", "Pinned Posts", "Pinned Posts"},
    {"scheduled", "Scheduled Posts", "Scheduled Posts"},
    {"blocked_users", "Blocked Users", "Blocked Users"},
    {"muted_users", "Muted Users", "Muted Users"},
    {"followed_hashtags", "Followed Hashtags", "Followed Hashtags"},
    {"trending_posts", "Trending Posts", "Trending Posts"},
    {"trending_hashtags", "Trending Hashtags", "Trending Hashtags"},
    {"trending_links", "Trending Links", "Trending Links"},
    {"hashtag_timeline", "Open Hashtag Timeline", ""},
    {"bluesky_suggested_follows", "Bluesky Suggested Follows", ""},
};

// The pointer leads into the constant table, so callers may keep it and must not free it.
const DynamicTimelineKind* dynamic_timeline_kind(const std::string& kind) {
  for (const DynamicTimelineKind& row : DYNAMIC_TIMELINE_KINDS)
    if (kind == row.kind) return &row;
  return nullptr;
}

// The first label is the fallback of on_search for an answer it does not know, so "All" has to
// stay in front.
const std::vector<std::string> SEARCH_LABELS = {"All", "Posts", "Users", "Hashtags"};

std::string search_type_for_label(const std::string& label) {
  if (label == "Posts") return "statuses";
  if (label == "Users") return "accounts";
  if (label == "Hashtags") return "hashtags";
  return "";
}

// At signs go before number signs, so "@#cats" gives "cats". For text made of one sign alone, such
// as "##", the search finds no other character and the erase takes the whole string. The second
// trim drops blanks that stood behind the signs, as in "# cats".
std::string clean_hashtag(const std::string& typed) {
  std::string tag = trim(typed);
  tag.erase(0, tag.find_first_not_of('@'));
  tag.erase(0, tag.find_first_not_of('#'));
  return trim(tag);
}

namespace {

// An answer that is not an array counts as an empty list, and elements that are not objects are
// dropped, so later code can look up members in each item. The list is taken by value so that its
// elements can be moved out.
std::vector<Json> as_items(Json list) {
  std::vector<Json> items;
  if (!list.is_array()) return items;
  items.reserve(list.size());
  for (Json& item : list)
    if (item.is_object()) items.push_back(std::move(item));
  return items;
}

// Cuts the list whatever the client returned, so the limit passed with the request need not be
// exact.
std::vector<Json> first_of(std::vector<Json> accounts) {
  if (accounts.size() > static_cast<std::size_t>(FOLLOW_GRAPH_COMPARE_LIMIT))
    accounts.resize(static_cast<std::size_t>(FOLLOW_GRAPH_COMPARE_LIMIT));
  return accounts;
}

// wrap_results takes a Json array, so the accounts are moved back into one first.
std::vector<Json> users(std::vector<Json> accounts) {
  Json list = Json::array();
  for (Json& account : accounts) list.push_back(std::move(account));
  return wrap_results(std::move(list), "user", "account");
}

// The graph reads of one load: the own record is asked for once, for the expected sizes and the
// own names.
class GraphLoad {
 public:
  GraphLoad(SocialClient& client, const std::string& own_id, const DynamicLoadContext& context)
      : client_(client), own_id_(own_id), context_(context) {
    try {
      verified_ = client_.verify_credentials();
    } catch (const std::exception&) {
      // The sizes then read as the limit, and the stored names still count as the own ones.
      verified_ = Json::object();
    }
  }

  std::vector<Json> read(const std::string& collection) {
    const std::int64_t known = int_field(verified_, collection + "_count", -1);
    // A count below the limit is used as it is; a missing count (-1) or one at or above the limit
    // gives the limit, since no more than that is read.
    const int total = known >= 0 && known < FOLLOW_GRAPH_COMPARE_LIMIT ? static_cast<int>(known)
                                                                       : FOLLOW_GRAPH_COMPARE_LIMIT;
    // Captures locals by reference, so it has to run before read returns.
    auto fetch = [&] {
      PageProgress progress;
      if (context_.progress)
        progress = [&](int loaded) {
          // The graph may have grown since the count was read: with 300 expected and 320 loaded
          // the text says "320 of 320", not "320 of 300".
          context_.progress("Loading " + collection + ": " + std::to_string(loaded) + " of " +
                            std::to_string(std::max(total, loaded)) + ".");
        };
      return first_of(as_items(client_.account_collection_with_progress(
          own_id_, collection, FOLLOW_GRAPH_COMPARE_LIMIT, progress)));
    };
    if (!context_.graphs) return fetch();
    // The key holds account, id and collection, so a "followers" timeline and either difference
    // timeline use the same entry for the same graph.
    return context_.graphs->read(context_.account_key + "\n" + own_id_ + "\n" + collection, fetch);
  }

  // Used for the differences; the plain following and followers lists keep the own account if it
  // is in them.
  std::vector<Json> without_own(std::vector<Json> accounts) const {
    return exclude_own_account_from_follow_graph(
        std::move(accounts), own_follow_graph_keys(own_id_, context_.account, verified_));
  }

 private:
  // These three are references, so the object must not outlive the load that made it.
  SocialClient& client_;
  const std::string& own_id_;
  const DynamicLoadContext& context_;
  Json verified_;
};

std::vector<Json> conversation_items(SocialClient& client, const Json& config) {
  const std::string value = text_field(config, "value");
  const std::string fallback = text_field(config, "fallback_value");
  std::vector<Json> items;
  try {
    items = as_items(client.conversation(value));
  } catch (const std::exception&) {
    // A boost's own id sometimes finds the thread when the boosted post's does not.
    if (fallback.empty() || fallback == value) throw;
    items = as_items(client.conversation(fallback));
  }
  // Timelines are held newest first, so the thread is expected from the client oldest first.
  std::reverse(items.begin(), items.end());
  return items;
}

}  // namespace

std::vector<Json> wrap_results(Json items, const std::string& type, const std::string& member) {
  std::vector<Json> wrapped;
  for (Json& item : as_items(std::move(items))) {
    if (!text_field(item, "_result_type").empty()) {
      wrapped.push_back(std::move(item));
      continue;
    }
    // With type "user" and member "account", {"id": "7"} becomes {"_result_type": "user",
    // "account": {"id": "7"}}. RowList reads the type to tell whether all its rows are of one
    // kind.
    Json result = Json::object();
    result["_result_type"] = type;
    result[member] = std::move(item);
    wrapped.push_back(std::move(result));
  }
  return wrapped;
}

std::vector<Json> load_dynamic_timeline_items(SocialClient& client, const Json& config,
                                              const DynamicLoadContext& context) {
  const std::string kind = text_field(config, "kind");
  const std::string value = text_field(config, "value");
  const int limit = context.limit;
  // Account lists are read up to the graph limit instead of the posts limit of the context.
  const int most = FOLLOW_GRAPH_COMPARE_LIMIT;
  if (kind == "conversation") return conversation_items(client, config);
  if (kind == "user") return as_items(client.user_timeline(value, limit));
  if (kind == "instance") return as_items(client.public_instance_timeline(value, limit));
  if (kind == "local") return as_items(client.timeline("Local", limit));
  if (kind == "search")
    return as_items(client.search(value, text_field(config, "search_type"), limit));
  if (kind == "list") return as_items(client.list_timeline(value, limit));
  if (kind == "following" || kind == "followers") {
    // For the graph kinds the value is the own account's id, stored there by
    // open_follow_graph_timeline.
    GraphLoad graph(client, value, context);
    return users(graph.read(kind));
  }
  if (kind == "following_not_followers" || kind == "followers_not_following") {
    GraphLoad graph(client, value, context);
    std::vector<Json> following = graph.read("following");
    std::vector<Json> followers = graph.read("followers");
    std::vector<Json> difference = kind == "following_not_followers"
                                       ? follow_graph_difference(following, followers)
                                       : follow_graph_difference(followers, following);
    // The own account is taken out after the comparison, so the shared graphs stay whole for other
    // loads.
    return users(graph.without_own(std::move(difference)));
  }
  if (kind == "pinned") return as_items(client.pinned_statuses(value));
  if (kind == "scheduled")
    return wrap_results(client.scheduled_statuses(limit), "scheduled", "scheduled");
  if (kind == "blocked_users")
    return wrap_results(client.blocked_accounts(most), "user", "account");
  if (kind == "muted_users") return wrap_results(client.muted_accounts(most), "user", "account");
  if (kind == "followed_hashtags")
    return wrap_results(client.followed_tags(200), "hashtag", "hashtag");
  if (kind == "trending_posts") return as_items(client.trending_statuses(limit));
  if (kind == "trending_hashtags")
    return wrap_results(client.trending_tags(200), "hashtag", "hashtag");
  if (kind == "trending_links") return wrap_results(client.trending_links(limit), "link", "link");
  if (kind == "hashtag_timeline") return as_items(client.hashtag_timeline(value, limit));
  if (kind == "bluesky_suggested_follows")
    return wrap_results(client.suggested_follows_for_actor(value, most), "user", "account");
  return {};
}

}  // namespace ferrow
