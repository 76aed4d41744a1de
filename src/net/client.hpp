#pragma once
// The one interface the rest of the program calls for a service account, whichever service it is.
// Every method blocks (callers run it on a worker thread unless they say otherwise), takes plain
// values and returns the shared JSON record shapes. Failures are exceptions whose text is shown.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace ferrow {

// A post to send. Empty texts and lists are left out of the request.
struct StatusDraft {
  std::string text;
  std::string in_reply_to_id;
  std::string visibility;
  std::string quoted_status_id;
  std::string spoiler_text;
  std::vector<std::string> media_ids;
  std::string scheduled_at;
  // Null, or an object with `options` (list of text), `expires_in` (seconds), `multiple` and
  // `hide_totals` (flags).
  Json poll;
};

// A server-side filter to create.
struct FilterDraft {
  std::string title;
  std::vector<std::string> contexts;
  std::string filter_action;
  std::string keyword;
  bool whole_word = false;
  std::optional<std::int64_t> expires_in;  // seconds; absent or zero never expires
};

// A change to the own profile: only what is set is sent, so a field the user left alone keeps
// whatever the server holds (an unset image is not uploaded again).
struct ProfileUpdate {
  std::optional<std::string> display_name;
  std::optional<std::string> note;
  // (name, value) pairs in order; set: the whole list replaces the server's.
  std::optional<std::vector<std::pair<std::string, std::string>>> fields;
  std::string avatar_path;  // empty: unchanged
  std::string header_path;  // empty: unchanged
  bool empty() const {
    return !display_name && !note && !fields && avatar_path.empty() && header_path.empty();
  }
};

// A feature the account's service does not offer; its text is shown like any other failure.
class UnsupportedFeatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Query parameters given as a JSON object: text or number values, flags as "true"/"false", and
// lists repeated under one key.
using QueryParams = Json;

// Told after each page of a long read how many records are in so far.
using PageProgress = std::function<void(int loaded)>;

class SocialClient {
 public:
  virtual ~SocialClient() = default;

  // Items of a standard timeline by its area name ("Home", "Mentions", ...).
  virtual Json timeline(const std::string& area, int limit = 100) = 0;
  // Newest-first pages of `path` read by max_id, at most `limit` objects.
  virtual Json paged_get(const std::string& path, const QueryParams& params, int limit = 100) = 0;

  // Lists and their members.
  virtual Json lists() = 0;
  virtual Json create_list(const std::string& title, const std::string& replies_policy,
                           bool exclusive) = 0;
  virtual Json update_list(const std::string& list_id, const std::string& title,
                           const std::string& replies_policy, bool exclusive) = 0;
  virtual Json delete_list(const std::string& list_id) = 0;
  virtual Json list_timeline(const std::string& list_id, int limit = 100) = 0;
  virtual Json list_accounts(const std::string& list_id) = 0;
  virtual Json add_account_to_list(const std::string& list_id, const std::string& account_id) = 0;
  virtual Json remove_account_from_list(const std::string& list_id,
                                        const std::string& account_id) = 0;

  virtual Json save_home_marker(const std::string& status_id) = 0;

  // Server-side filters.
  virtual Json filters() = 0;
  virtual Json create_filter(const FilterDraft& filter) = 0;
  virtual Json delete_filter(const std::string& filter_id) = 0;

  // Instance limits: these never fail; they fall back to defaults.
  virtual int status_character_limit() = 0;
  // Object with max_options, max_characters_per_option, min_expiration, max_expiration.
  virtual Json poll_limits() = 0;
  virtual bool quote_posts_supported() = 0;

  // Posting and editing.
  virtual Json post_status(const StatusDraft& draft) = 0;
  virtual Json vote_poll(const std::string& poll_id, const std::vector<int>& choices) = 0;
  virtual Json upload_media(const std::string& file_path, const std::string& description = "") = 0;
  virtual Json wait_for_media(const std::string& media_id) = 0;
  virtual Json edit_status(const std::string& status_id, const std::string& text) = 0;
  // The post as its author wrote it: "text" and "spoiler_text". A server without the endpoint
  // answers 404 or 501.
  virtual Json status_source(const std::string& /*status_id*/) {
    throw UnsupportedFeatureError("Reading a post as written is not available for this account.");
  }
  virtual Json status(const std::string& status_id) = 0;
  virtual Json delete_status(const std::string& status_id) = 0;

  // The own account.
  virtual Json verify_credentials() = 0;
  virtual Json update_credentials(const std::string& display_name, const std::string& note) = 0;
  virtual Json account(const std::string& account_id) = 0;
  // Sends only the parts `update` sets; answers with the updated account record.
  virtual Json update_profile(const ProfileUpdate& /*update*/) {
    throw UnsupportedFeatureError("Editing the profile is not available for this account.");
  }

  // Post actions.
  virtual Json favourite(const std::string& status_id) = 0;
  virtual Json unfavourite(const std::string& status_id) = 0;
  virtual Json reblog(const std::string& status_id) = 0;
  virtual Json bookmark(const std::string& status_id) = 0;
  virtual Json unbookmark(const std::string& status_id) = 0;
  virtual Json pin_status(const std::string& status_id) = 0;
  virtual Json unpin_status(const std::string& status_id) = 0;
  virtual Json mute_conversation(const std::string& status_id) = 0;

  // Account actions; each answers with the relationship.
  virtual Json follow(const std::string& account_id) = 0;
  virtual Json unfollow(const std::string& account_id) = 0;
  virtual Json mute_user(const std::string& account_id) = 0;
  virtual Json unmute_user(const std::string& account_id) = 0;
  virtual Json block_user(const std::string& account_id) = 0;
  virtual Json unblock_user(const std::string& account_id) = 0;

  // Statuses around a post, oldest first.
  virtual Json conversation(const std::string& status_id) = 0;
  virtual Json account_lookup(const std::string& acct) = 0;
  // The relationship with an account, or an empty object.
  virtual Json relationship(const std::string& account_id) = 0;
  virtual Json account_statuses(const std::string& account_id, int limit = 100,
                                bool pinned = false) = 0;
  virtual Json account_following(const std::string& account_id, int limit = 80) = 0;
  virtual Json account_followers(const std::string& account_id, int limit = 80) = 0;
  virtual Json account_collection(const std::string& account_id, const std::string& collection,
                                  int limit = 80) = 0;
  // The same, telling `progress` after each page; a client that cannot tells nothing.
  virtual Json account_collection_with_progress(const std::string& account_id,
                                                const std::string& collection, int limit,
                                                const PageProgress& /*progress*/) {
    return account_collection(account_id, collection, limit);
  }
  virtual Json user_timeline(const std::string& acct, int limit = 100) = 0;
  virtual Json pinned_statuses(const std::string& account_id, int limit = 40) = 0;
  virtual Json scheduled_statuses(int limit = 100) = 0;
  virtual Json account_collection_from_endpoint(const std::string& path, int limit = 200) = 0;
  virtual Json blocked_accounts(int limit = 200) = 0;
  virtual Json muted_accounts(int limit = 200) = 0;
  virtual Json followed_tags(int limit = 200) = 0;

  // Trends and discovery.
  virtual Json trending_statuses(int limit = 100) = 0;
  virtual Json trending_tags(int limit = 200) = 0;
  virtual Json trending_links(int limit = 100) = 0;
  virtual Json hashtag_timeline(const std::string& hashtag, int limit = 100) = 0;
  virtual Json suggested_follows_for_actor(const std::string& actor, int limit = 100) = 0;

  virtual Json report(const std::string& account_id, const std::vector<std::string>& status_ids,
                      const std::string& comment, const std::string& category, bool forward) = 0;

  // Another server's local timeline, read without the account's token; every post carries
  // `_source_instance`.
  virtual Json public_instance_timeline(const std::string& instance, int limit = 100) = 0;

  // Search: statuses as they are, accounts and hashtags as result records.
  virtual Json search_accounts(const std::string& query) = 0;
  virtual Json search(const std::string& query, const std::string& search_type = "",
                      int limit = 40) = 0;
  // The own server's copy of a post seen elsewhere, or the post unchanged.
  virtual Json resolve_status(const Json& status) = 0;
};

}  // namespace ferrow
