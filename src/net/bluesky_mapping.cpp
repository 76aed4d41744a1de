// Bluesky views turned into the Mastodon-shaped records the rest of the program reads, and the
// facets of an outgoing post. Views are read field by field and never copied whole, so a view
// nested without end costs no stack.

#include <algorithm>
#include <exception>

#include "base/pattern.hpp"
#include "base/strings.hpp"
#include "net/bluesky_client.hpp"

namespace ferrow {
namespace {

// The viewer state holds a few flat fields; deeper levels are not kept.
constexpr int MAX_VIEWER_DEPTH = 4;
// Facets: list, facet, features, feature, uri.
constexpr int MAX_FACETS_DEPTH = 5;

// Copies at most `depth` levels of nesting, which bounds the recursion however deep the answer is.
// A container reached at depth 0 becomes an empty one of the same kind, so readers still find an
// object or an array there; a scalar is kept at whatever level it is met. With MAX_FACETS_DEPTH
// the list enters at 5, a facet at 4, `features` at 3, a feature at 2 and its `uri` at 1.
Json bounded_copy(const Json& value, int depth) {
  if (value.is_object()) {
    Json out = Json::object();
    if (depth > 0)
      for (const auto& [key, item] : value.items()) out[key] = bounded_copy(item, depth - 1);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    if (depth > 0)
      for (const auto& item : value) out.push_back(bounded_copy(item, depth - 1));
    return out;
  }
  return value;
}

// The fields of a profile view the mapping reads, for views the mapping makes up itself.
Json profile_view_fields(const Json& profile) {
  Json out = Json::object();
  // A field of another type is left out rather than converted, so profile_to_account later treats
  // it as missing.
  for (const char* key : {"did", "handle", "displayName", "description"})
    if (member(profile, key).is_string()) out[key] = member(profile, key);
  for (const char* key : {"followersCount", "followsCount", "postsCount"})
    if (member(profile, key).is_number()) out[key] = member(profile, key);
  return out;
}

// Gives an empty string, not 0, for a count that is missing or not an integer, so an unknown count
// stays distinct from a real zero. Code reading the record must accept either type under the same
// key.
Json count_value(const Json& profile, const char* key) {
  const Json& value = member(profile, key);
  if (value.is_number_integer() || value.is_number_unsigned()) return value;
  return "";
}

std::string record_key(const std::string& uri) {
  std::size_t slash = uri.rfind('/');
  return slash == std::string::npos ? uri : uri.substr(slash + 1);
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// `start` is inclusive and `end` exclusive, both counted in bytes of the UTF-8 text.
Json facet(std::size_t start, std::size_t end, Json feature) {
  return {{"index", {{"byteStart", start}, {"byteEnd", end}}},
          {"features", Json::array({std::move(feature)})}};
}

// Keys read by the post text code (render/post_text.hpp): the content (or an account's note) is
// plain text, not HTML, and the post's links as (label, url) pairs, since plain text carries no
// link markup.
constexpr const char* PLAIN_CONTENT = "_plain_content";
constexpr const char* PLAIN_LINKS = "_plain_links";

// The link facets of a post record; each named by the text it covers, or by its address when
// the range does not fit the text.
Json facet_links(const Json& record, const std::string& text) {
  Json links = Json::array();
  for (const Json& facet : array_field(record, "facets")) {
    if (!facet.is_object()) continue;
    const Json& index = object_field(facet, "index");
    const Json& start = member(index, "byteStart");
    const Json& end = member(index, "byteEnd");
    for (const Json& feature : array_field(facet, "features")) {
      if (!ends_with(text_field(feature, "$type"), "#link")) continue;
      const std::string uri = text_field(feature, "uri");
      if (uri.empty()) continue;
      std::string label;
      // The sign of `start` is checked before the conversion to unsigned. A negative `end` needs
      // no check of its own: it converts to a huge value, which the comparison with the text size
      // then rejects.
      if (start.is_number_integer() && end.is_number_integer() && start.get<long long>() >= 0) {
        const auto from = start.get<unsigned long long>(), to = end.get<unsigned long long>();
        // A UTF-8 continuation byte has the bits 10xxxxxx, and a range may not begin or end on
        // one. In "é" (C3 A9) offset 1 is refused, since cutting there would leave a label that is
        // not valid UTF-8.
        auto on_boundary = [&](std::size_t at) {
          return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        };
        // The range comparisons must stay ahead of on_boundary, which reads text[at] and relies on
        // both offsets being at most the text size.
        if (from < to && to <= text.size() && on_boundary(from) && on_boundary(to))
          label = trim(text.substr(from, to - from));
      }
      // The label is still empty if the range was refused or covered only blanks; the address then
      // stands in for it.
      links.push_back(Json::array({label.empty() ? uri : label, uri}));
    }
  }
  return links;
}

}  // namespace

std::string bluesky_post_text(const Json& view) {
  return text_field(object_field(view, "value"), "text");
}

std::string BlueskyClient::profile_url(const std::string& handle, const std::string& did) const {
  return web_app_url_ + "/profile/" + (handle.empty() ? did : handle);
}

// Builds the account record from whichever profile fields are present; the DID becomes the `id`,
// so calls that take an account id from such a record are given a DID. An empty display name falls
// back to the handle, and an unknown count is an empty string.
Json BlueskyClient::profile_to_account(const Json& profile) const {
  const std::string did = text_field(profile, "did");
  const std::string handle = text_field(profile, "handle");
  std::string display_name = text_field(profile, "displayName");
  if (display_name.empty()) display_name = handle;
  return {{"id", did},
          {"acct", handle},
          {"username", handle},
          {"display_name", display_name},
          {"followers_count", count_value(profile, "followersCount")},
          {"following_count", count_value(profile, "followsCount")},
          {"statuses_count", count_value(profile, "postsCount")},
          {"url", profile_url(handle, did)},
          {"note", text_field(profile, "description")},
          {PLAIN_CONTENT, true},
          {"last_status_at", ""}};
}

// Reads only images directly under `embed`; a post with another kind of embed gives an empty
// array. The full-size address is preferred over the thumbnail, and an image with neither is still
// listed, with an empty `url`.
Json BlueskyClient::attachments_from_post(const Json& post) const {
  Json out = Json::array();
  for (const auto& image : array_field(object_field(post, "embed"), "images")) {
    if (!image.is_object()) continue;
    std::string url = text_field(image, "fullsize");
    if (url.empty()) url = text_field(image, "thumb");
    out.push_back({{"type", "image"}, {"url", url}, {"description", text_field(image, "alt")}});
  }
  return out;
}

// Maps one post view, and is also the common end point for feed items, notifications and quoted
// posts, which are first brought into this view shape. The AT URI serves as both `id` and `uri`,
// while `url` is the web address built from the handle (or the DID) and the record key.
Json BlueskyClient::status_from_post(const Json& post) const {
  const Json& record = object_field(post, "record");
  const Json& author = object_field(post, "author");
  const std::string uri = text_field(post, "uri");
  const std::string handle = text_field(author, "handle");
  std::string url;
  if (!uri.empty())
    url = web_app_url_ + "/profile/" + (handle.empty() ? text_field(author, "did") : handle) +
          "/post/" + record_key(uri);
  std::string content = text_field(record, "text");
  if (content.empty()) content = bluesky_post_text(post);
  std::string created_at = text_field(record, "createdAt");
  // `createdAt` comes from the post's record; the time the service indexed the post is used only
  // when that is empty.
  if (created_at.empty()) created_at = text_field(post, "indexedAt");
  Json status = {{"id", uri},
                 {"uri", uri},
                 {"url", url},
                 {"cid", text_field(post, "cid")},
                 {"content", content},
                 {PLAIN_CONTENT, true},
                 {"created_at", created_at},
                 {"account", profile_to_account(author)},
                 {"mentions", Json::array()},
                 {"media_attachments", attachments_from_post(post)},
                 {"visibility", "public"},
                 {"application", {{"name", "Bluesky"}}},
                 {"viewer", bounded_copy(object_field(post, "viewer"), MAX_VIEWER_DEPTH)}};
  // Facet offsets are checked against `content`, so it has to be settled before this call. The key
  // is set only when there are links, so its absence means none.
  Json links = facet_links(record, content);
  if (!links.empty()) status[PLAIN_LINKS] = std::move(links);
  const Json& reply = object_field(record, "reply");
  const std::string parent_uri = text_field(object_field(reply, "parent"), "uri");
  if (!parent_uri.empty()) status["in_reply_to_id"] = parent_uri;
  // The root is kept with both uri and cid because an AT Protocol reply refers to its thread root
  // by that pair.
  const Json& root = object_field(reply, "root");
  if (!text_field(root, "uri").empty())
    status["_reply_root"] = {{"uri", text_field(root, "uri")}, {"cid", text_field(root, "cid")}};
  // A quoted post arrives as a record embed with its text under `value`, whereas status_from_post
  // expects it under `record`. The block below rebuilds it in the expected shape.
  const Json& quoted = object_field(object_field(post, "embed"), "record");
  const Json& value = member(quoted, "value");
  if (value.is_object()) {
    // Only the fields the mapping reads, so the made-up view carries no embed of its own.
    Json value_fields = Json::object();
    for (const char* key : {"text", "createdAt"})
      if (member(value, key).is_string()) value_fields[key] = member(value, key);
    value_fields["facets"] = bounded_copy(array_field(value, "facets"), MAX_FACETS_DEPTH);
    const Json& quoted_reply = object_field(value, "reply");
    Json reply_fields = Json::object();
    for (const char* key : {"parent", "root"}) {
      const Json& ref = object_field(quoted_reply, key);
      if (!ref.empty())
        reply_fields[key] = {{"uri", text_field(ref, "uri")}, {"cid", text_field(ref, "cid")}};
    }
    if (!reply_fields.empty()) value_fields["reply"] = std::move(reply_fields);
    Json view = {{"uri", text_field(quoted, "uri")},
                 {"cid", text_field(quoted, "cid")},
                 {"author", profile_view_fields(object_field(quoted, "author"))},
                 {"record", std::move(value_fields)},
                 {"indexedAt", text_field(quoted, "indexedAt")}};
    // This recursion goes one level deep at most: the rebuilt view has no `embed`, so the nested
    // call finds no quote of its own. Copying the embed into the view would remove that bound.
    status["quoted_status"] = status_from_post(view);
  }
  return status;
}

// A repost becomes an outer status by the reposter with the original under `reblog`. If B reposts
// a post by A, `account` is B and `reblog.account` is A. The outer `id` remains the URI of the
// post itself, so it does not tell a repost from the original.
Json BlueskyClient::status_from_feed_item(const Json& item) const {
  Json status = status_from_post(object_field(item, "post"));
  const Json& reason = object_field(item, "reason");
  if (ends_with(text_field(reason, "$type"), "reasonRepost")) {
    // The copy is taken before `account` is overwritten, otherwise the inner status would name the
    // reposter as its author.
    Json boosted = status;
    status["reblog"] = std::move(boosted);
    status["account"] = profile_to_account(object_field(reason, "by"));
  }
  return status;
}

// Rebuilds a post view from the notification's own record and maps it with status_from_post, so
// `status` carries the notification's URI and author. No embed is copied, hence the status has
// neither attachments nor a quoted post.
Json BlueskyClient::notification_from_item(const Json& item) const {
  Json post = {{"uri", text_field(item, "uri")},
               {"cid", text_field(item, "cid")},
               {"author", profile_view_fields(object_field(item, "author"))},
               {"record", Json::object()}};
  const Json& record = object_field(item, "record");
  for (const char* key : {"text", "createdAt"})
    if (member(record, key).is_string()) post["record"][key] = member(record, key);
  post["record"]["facets"] = bounded_copy(array_field(record, "facets"), MAX_FACETS_DEPTH);
  const Json& reply = object_field(record, "reply");
  // `reply` comes into being through operator[] only when a reference is found, so a notification
  // that is no reply has no such key.
  for (const char* key : {"parent", "root"}) {
    const Json& ref = object_field(reply, key);
    if (!ref.empty())
      post["record"]["reply"][key] = {{"uri", text_field(ref, "uri")},
                                      {"cid", text_field(ref, "cid")}};
  }
  Json status = status_from_post(post);
  std::string reason = text_field(item, "reason");
  if (reason.empty()) reason = "notification";
  // The notification is dated by when the service indexed it; the record's own creation time is
  // the fallback.
  std::string created_at = text_field(item, "indexedAt");
  if (created_at.empty()) created_at = text_field(status, "created_at");
  return {{"id", text_field(item, "uri")},
          {"type", reason},
          {"created_at", created_at},
          {"account", profile_to_account(object_field(item, "author"))},
          {"status", std::move(status)}};
}

// Gives one status for each conversation, made from its last message; a conversation whose
// `lastMessage` is not an object is skipped.
Json BlueskyClient::statuses_from_conversations(const Json& conversations) const {
  Json out = Json::array();
  for (const auto& convo : conversations) {
    const Json& last = member(convo, "lastMessage");
    if (!last.is_object()) continue;
    const std::string sender_did = text_field(object_field(last, "sender"), "did");
    Json sender;
    for (const auto& profile : array_field(convo, "members"))
      if (profile.is_object() && text_field(profile, "did") == sender_did) {
        sender = profile_to_account(profile);
        break;
      }
    // The sender is not among the listed members, so a minimal account is made from the DID alone.
    // It lacks the counts and the note that profile_to_account would set.
    if (sender.is_null())
      sender = {{"id", sender_did},
                {"acct", sender_did},
                {"username", sender_did},
                {"display_name", sender_did.empty() ? "Unknown" : sender_did},
                {"url", ""}};
    std::string created_at = text_field(last, "sentAt");
    // The conversation's update time is used only when `sentAt` is missing or null.
    if (member(last, "sentAt").is_null()) created_at = text_field(convo, "lastUpdatedAt");
    // The id joins the conversation and message ids, as in "bsky-message:c1:m9", so a new last
    // message gives the conversation's status a new id.
    out.push_back({{"id", "bsky-message:" + text_field(convo, "id") + ":" + text_field(last, "id")},
                   {"created_at", created_at},
                   {"content", text_field(last, "text")},
                   {PLAIN_CONTENT, true},
                   {"account", std::move(sender)},
                   {"visibility", "direct"},
                   {"application", {{"name", "Bluesky"}}}});
  }
  return out;
}

// Works in two passes, links first and then mentions, so that an "@" inside a link is not taken
// for a mention. Each mention kept calls account_lookup, so a handle written twice is looked up
// twice.
Json BlueskyClient::facets_for_text(const std::string& text) {
  static const Pattern LINK(R"(https?://[^\s<>"]+)");
  // The look-behind refuses an "@" that follows a handle character, so "me@host" is no mention.
  // Group 1 is the handle without the "@", which is what the lookup takes.
  static const Pattern MENTION(
      R"((?<![A-Za-z0-9_.-])@([A-Za-z0-9_][A-Za-z0-9_.-]*(?:\.[A-Za-z]{2,})?))");
  // Offsets from the patterns are byte offsets already: the text is matched as UTF-8.
  std::vector<std::pair<std::size_t, Json>> facets;
  std::vector<std::pair<std::size_t, std::size_t>> claimed;
  for (std::size_t at = 0;;) {
    auto match = LINK.match(text, at);
    if (!match.found) break;
    auto [start, end] = match.groups[0];
    // Punctuation that ends a sentence is cut from the link: a match over bytes 4 to 24 that ends
    // in "." gives a facet over 4 to 23.
    std::size_t link_end = end;
    while (link_end > start &&
           std::string_view(".,;:!?)").find(text[link_end - 1]) != std::string_view::npos)
      --link_end;
    // The whole match is claimed, including the punctuation cut from the facet.
    claimed.emplace_back(start, end);
    facets.emplace_back(start, facet(start, link_end,
                                     {{"$type", "app.bsky.richtext.facet#link"},
                                      {"uri", text.substr(start, link_end - start)}}));
    // Stepping past an empty match keeps the search from standing still.
    at = end > start ? end : end + 1;
  }
  for (std::size_t at = 0;;) {
    auto match = MENTION.match(text, at);
    if (!match.found) break;
    // Plain variables: a lambda may not capture structured bindings on every compiler we use.
    const std::size_t start = match.groups[0].first;
    const std::size_t end = match.groups[0].second;
    at = end > start ? end : end + 1;
    // The usual test for half-open ranges: a mention at 10 to 15 meets a link at 4 to 24 because
    // 10 < 24 and 4 < 15, while ranges that only touch do not overlap.
    bool overlaps = std::any_of(claimed.begin(), claimed.end(), [&](const auto& link) {
      return start < link.second && link.first < end;
    });
    if (overlaps) continue;
    std::string did;
    // A failed lookup drops only this facet; the mention stays in the post as ordinary text and
    // the post can still be sent.
    try {
      did = text_field(account_lookup(std::string(match.group(text, 1))), "id");
    } catch (const std::exception&) {
      continue;
    }
    if (did.empty()) continue;
    // The range is that of the whole match, so the facet covers the "@" as well as the handle.
    facets.emplace_back(
        start, facet(start, end, {{"$type", "app.bsky.richtext.facet#mention"}, {"did", did}}));
  }
  // Links were all added before mentions, so a mention at byte 0 would otherwise follow a link at
  // byte 10.
  std::stable_sort(facets.begin(), facets.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::array();
  for (auto& entry : facets) out.push_back(std::move(entry.second));
  return out;
}

}  // namespace ferrow
