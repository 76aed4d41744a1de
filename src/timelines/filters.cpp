/*
 * Decides whether a timeline item is hidden by the account's local filters, and builds and looks
 * up those filters as JSON. An item is reduced to one post, which each filter tests through a
 * shared ItemTest until one matches. Text conditions compare folded strings, while category
 * conditions look up keys in the set computed by classify_status_for_filters. The own account id
 * is asked for only when a category has to be checked, and a separate entry point serves callers
 * that do not know it yet.
 */
#include "timelines/filters.hpp"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "base/crypto.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "model/settings_store.hpp"
#include "render/post_text.hpp"

namespace ferrow {
namespace {

// Returns a reference into the argument, so the post must outlive the result.
const Json& displayed(const Json& post) {
  const Json& boosted = member(post, "reblog");
  return boosted.is_object() ? boosted : post;
}

void add_piece(std::string& text, const std::string& piece) {
  if (piece.empty()) return;
  if (!text.empty()) text += ' ';
  text += piece;
}

void add_post(std::string& text, const Json* post) {
  if (!post || !post->is_object()) return;
  const Json& account = member(*post, "account");
  add_piece(text, text_field(account, "display_name"));
  add_piece(text, text_field(account, "acct"));
  add_piece(text, display_post_text(*post, false, true));
}

}  // namespace

// The copy supplies the terminating NUL that utf8proc expects, which a string_view does not
// guarantee. utf8proc allocates the result with malloc, hence the free deleter.
std::string fold_for_matching(std::string_view text) {
  const std::string owned(text);
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> folded(
      utf8proc_NFKC_Casefold(reinterpret_cast<const utf8proc_uint8_t*>(owned.c_str())), &std::free);
  // Invalid UTF-8 cannot be folded; its ASCII letters still compare without case.
  if (!folded) return utf8::ascii_lower(owned);
  return reinterpret_cast<const char*>(folded.get());
}

// For a boost this covers the booster's names as well as the boosted post, so a filter on a name
// also hides what that person boosts.
std::string filter_search_text(const Json& post) {
  std::string text;
  add_post(text, &post);
  const Json& boosted = member(post, "reblog");
  add_post(text, &boosted);
  add_post(text, quoted_status_from(displayed(post)));
  return text;
}

// Categories overlap, and all but boosts are judged on the displayed post. With own id 7, a post
// by 7 answering 7 is in threads and your_replies but not in replies_to_me; a boost of it adds
// boosts.
std::set<std::string> classify_status_for_filters(const Json& post, const std::string& own_id) {
  const Json& shown = displayed(post);
  const bool boost = member(post, "reblog").is_object();
  const bool reply = !id_field(shown, "in_reply_to_id").empty();
  const std::string author = id_field(member(shown, "account"), "id");
  const std::string replied_to = id_field(shown, "in_reply_to_account_id");
  const bool thread = reply && !author.empty() && !replied_to.empty() && author == replied_to;
  const bool to_me = reply && !own_id.empty() && replied_to == own_id && !thread;
  const bool mine = !own_id.empty() && author == own_id;
  const bool media = !array_field(shown, "media_attachments").empty();

  std::set<std::string> holds;
  auto hold = [&](bool condition, const char* key) {
    if (condition) holds.insert(key);
  };
  hold(!boost && !reply, "original_posts");
  hold(reply && !to_me && !thread, "replies_to_others");
  hold(to_me, "replies_to_me");
  hold(thread, "threads");
  hold(boost, "boosts");
  hold(quoted_status_from(shown) != nullptr, "quote_posts");
  hold(media, "posts_with_media");
  hold(!media, "posts_without_media");
  hold(mine && !reply, "your_posts");
  hold(mine && reply, "your_replies");
  return holds;
}

namespace {

// What one item's test computes at most once, however many filters look at it.
struct ItemTest {
  const Json& post;
  const OwnAccountId& own_id;
  std::optional<std::string> folded_text;
  std::optional<std::set<std::string>> holds;
  bool own_id_unknown = false;

  const std::string& text() {
    if (!folded_text) folded_text = fold_for_matching(filter_search_text(post));
    return *folded_text;
  }
  const std::set<std::string>& categories() {
    if (holds) return *holds;
    holds = classify_status_for_filters(post, own_id ? own_id() : std::string());
    // With the own id unknown, a reply to the user would be classed as a reply to others, so that
    // category is withheld.
    if (own_id_unknown) holds->erase("replies_to_others");
    return *holds;
  }
};

// The text must match and, if categories are chosen, at least one must hold. Text "cat" with
// boosts and threads ticked hides a boost containing "cat", but not an original post containing
// it.
bool matches(const Json& filter, ItemTest& test) {
  if (!filter.is_object() || !bool_field(filter, "enabled", true)) return false;
  const std::string condition = fold_for_matching(trim(text_field(filter, "contains_text")));
  if (!condition.empty() && test.text().find(condition) == std::string::npos) return false;
  bool any_chosen = false;
  for (const auto& [key, value] : object_field(filter, "categories").items()) {
    if (!value.is_boolean() || !value.get<bool>()) continue;
    any_chosen = true;
    if (test.categories().count(key)) return true;
  }
  // Reached with no category hit: a filter with text alone matches here, while one with neither
  // text nor categories matches nothing instead of hiding everything.
  return !any_chosen && !condition.empty();
}

}  // namespace

bool local_filter_matches(const Json& filter, const Json& post, const OwnAccountId& own_id) {
  ItemTest test{post, own_id, {}, {}, false};
  return matches(filter, test);
}

namespace {

bool item_filtered(const Json& item, const Json& filters, const OwnAccountId& own_id,
                   bool own_id_unknown) {
  if (!item.is_object() || !filters.is_array() || filters.empty()) return false;
  const Json* post = &item;
  if (item.contains("notification")) {
    const Json& notification = member(item, "notification");
    // A notification without a post, such as a follow, is never hidden.
    if (!notification.is_object() || !member(notification, "status").is_object()) return false;
    post = &member(item, "status");
  }
  if (!post->is_object() || post->contains("_result_type")) return false;
  ItemTest test{*post, own_id, {}, {}, own_id_unknown};
  for (const Json& filter : filters)
    if (matches(filter, test)) return true;
  return false;
}

}  // namespace

bool is_item_filtered(const Json& item, const Json& filters, const OwnAccountId& own_id) {
  return item_filtered(item, filters, own_id, false);
}

const Json& stored_local_filters(const SettingsStore& store, std::string_view key) {
  // An empty key selects the active account, and "default" stands in when that is empty too.
  std::string name(key.empty() ? std::string_view(store.active_account_key()) : key);
  if (name.empty()) name = "default";
  return member_path(store.settings(), {"accounts", name, "local_filters"});
}

bool is_item_filtered_for_account(const Json& item, const SettingsStore& store,
                                  std::string_view key, const OwnAccountId& own_id) {
  return is_item_filtered(item, stored_local_filters(store, key), own_id);
}

Json make_local_filter(const std::string& name, bool enabled, const std::string& contains_text,
                       const std::set<std::string>& categories) {
  Json chosen = Json::object();
  // Every known category is written out as true or false, and names outside
  // LOCAL_FILTER_CATEGORIES are dropped.
  for (const FilterCategory& category : LOCAL_FILTER_CATEGORIES)
    chosen[category.key] = categories.count(category.key) > 0;
  return Json{{"id", uuid_v4()},
              {"name", trim(name)},
              {"enabled", enabled},
              {"contains_text", trim(contains_text)},
              {"categories", std::move(chosen)},
              {"action", "hide"}};
}

// A true result still holds once the id is known, since the categories that depend on it cannot
// match here; a false one may change, so the item needs testing again then.
bool is_item_filtered_before_own_id(const Json& item, const SettingsStore& store,
                                    std::string_view key) {
  return item_filtered(item, stored_local_filters(store, key), {}, true);
}

}  // namespace ferrow
