#pragma once
// Local filters: per-account rules that hide timeline items on this computer only. A filter
// matches by a piece of text, by kinds of post, or by both (the text, and any one kind).

#include <array>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace ferrow {

class SettingsStore;

// A key as stored or sent, with the words that name it.
struct KeyedLabel {
  const char* key;
  const char* label;
};
using FilterCategory = KeyedLabel;

// In the order the edit dialog lists them.
inline constexpr std::array<FilterCategory, 10> LOCAL_FILTER_CATEGORIES{{
    {"original_posts", "Original posts"},
    {"replies_to_others", "Replies to others"},
    {"replies_to_me", "Replies to me"},
    {"threads", "Threads"},
    {"boosts", "Boosts or reposts"},
    {"quote_posts", "Quote posts"},
    {"posts_with_media", "Posts with media"},
    {"posts_without_media", "Posts without media"},
    {"your_posts", "Your posts"},
    {"your_replies", "Your replies"},
}};

// The id of the account whose timeline is filtered; asked only when a filter needs it, since
// learning it may take a request.
using OwnAccountId = std::function<std::string()>;

// Unicode text compared without regard to case or compatibility forms (NFKC case folding), so
// "ÉTÉ" and "été" are the same.
std::string fold_for_matching(std::string_view text);

// Names, handles and display texts of the post, its boosted post and the quoted post, joined
// with spaces. Content warnings are not part of it, nor are nicknames.
std::string filter_search_text(const Json& post);

// The category keys that hold for `post`; `own_id` empty when the account's id is unknown.
std::set<std::string> classify_status_for_filters(const Json& post, const std::string& own_id);

// True when `filter` (one stored record) hides `post`.
bool local_filter_matches(const Json& filter, const Json& post, const OwnAccountId& own_id);

// True when any filter of the list hides the row item (a post, a notification pair or a result);
// notifications without a post and results are never hidden.
bool is_item_filtered(const Json& item, const Json& filters, const OwnAccountId& own_id);

// The stored filter list of the account `key` (empty: the active account, "default" without
// one), read without creating the member: a fill or a drain must not move the settings it reads.
const Json& stored_local_filters(const SettingsStore& store, std::string_view key = {});

// is_item_filtered with the stored filters of the account `key`.
bool is_item_filtered_for_account(const Json& item, const SettingsStore& store,
                                  std::string_view key, const OwnAccountId& own_id);

// is_item_filtered_for_account while the account's own id is not known yet: a reply that may be
// a reply to the user does not count as a reply to others, so no filter hides it by mistake.
bool is_item_filtered_before_own_id(const Json& item, const SettingsStore& store,
                                    std::string_view key);

// A new filter record with a fresh id; the texts trimmed, the categories given as keys.
Json make_local_filter(const std::string& name, bool enabled, const std::string& contains_text,
                       const std::set<std::string>& categories);

}  // namespace ferrow
