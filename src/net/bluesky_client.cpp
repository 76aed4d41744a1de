/*
 * Carries out the program's timeline, account and posting operations for Bluesky by calling the
 * service's XRPC endpoints and turning the answers into status and account JSON. Public operations
 * build a query or record and go through request() or chat_request(), which end in with_refresh():
 * it sends with the current access token and, on a token error, refreshes once and sends again.
 * Tokens live in a session that several clients may share, guarded by its mutex. Images must go
 * through upload_media() before post_status() can name their ids. Features the service lacks throw
 * UnsupportedFeatureError or give an empty answer.
 */
#include "net/bluesky_client.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/media_types.hpp"
#include "base/strings.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"
#include "render/dates.hpp"

namespace ferrow {
namespace {

constexpr std::string_view SESSION_EXPIRED =
    "Bluesky session has expired. Use Reauthenticate Bluesky Account from More Actions.";
constexpr std::string_view UPLOAD_UNAVAILABLE =
    "Media upload is not available for Bluesky accounts yet.";
constexpr std::string_view DIRECT_MESSAGE_FORMAT =
    "Enter a Bluesky username followed by the message.";
// Upper bound for one page of a cursor walk; a longer list takes several requests (see
// page_limit()).
constexpr int MAX_PAGE = 100;
// Checked in post_status() before its first request, so a post with too many images leaves nothing
// behind on the service.
constexpr std::size_t MAX_POST_IMAGES = 4;
// Replies are asked 20 levels deep; a server that nests deeper is not followed further.
constexpr std::size_t MAX_THREAD_DEPTH = 64;

// Removes all trailing slashes, since paths such as "/xrpc/" are appended with their own; a base
// ending in two slashes loses both, and an empty one stays empty.
std::string trimmed_base(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string or_default(const std::string& value, std::string_view fallback) {
  return value.empty() ? std::string(fallback) : value;
}

// Being [[noreturn]], it can end a function that returns Json without a return statement after it.
[[noreturn]] void unsupported(std::string_view message) {
  throw UnsupportedFeatureError(std::string(message));
}

// Names one exact version of a post: its URI plus the content id of the record. Expects a status
// as get_post() gives it, where "id" holds the URI.
Json strong_ref(const Json& status) {
  return {{"uri", text_field(status, "id")}, {"cid", text_field(status, "cid")}};
}

// Caps from above and not from below: 250 gives "100", 30 gives "30". The callers make sure that
// `wanted` is at least 1.
std::string page_limit(int wanted) { return std::to_string(std::min(MAX_PAGE, wanted)); }

// A block record of the account's own, which unblocking may delete; a subscription to a block
// list (app.bsky.graph.listblock) also shows as `viewer.blocking` but blocks the whole list.
bool is_own_block_record(const std::string& uri) {
  // The URI ends in collection and record key, so the collection is the piece before the last. The
  // size check comes first because an empty or malformed URI has no such piece, and then the
  // answer is false.
  std::vector<std::string> pieces = split(uri, '/');
  return pieces.size() >= 2 && pieces[pieces.size() - 2] == "app.bsky.graph.block";
}

// "##cats" gives "cats". For a text of hashes alone the search finds nothing and returns npos, so
// erase() removes the whole text and the result is empty, which callers must check for.
std::string without_leading_hashes(const std::string& text) {
  std::string tag = trim(text);
  tag.erase(0, tag.find_first_not_of('#'));
  return tag;
}

}  // namespace

BlueskySessionExpiredError::BlueskySessionExpiredError()
    : std::runtime_error(std::string(SESSION_EXPIRED)) {}

// Gives local time with its offset from UTC, as in "2024-05-01T09:30:00+02:00", the form that
// records carry in "createdAt".
std::string bluesky_local_timestamp() {
  // Time and offset come from one reading of the clock, so they agree with each other even around
  // a daylight saving change.
  const LocalClock clock = local_clock_now();
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &clock.local);
  const int minutes = clock.utc_offset_minutes;
  // The sign is taken off before dividing, because / and % on a negative number would put a minus
  // in both parts. With -210 the magnitude is 210, which gives 3 and 30 and so "-03:30"; zero
  // gives "+00:00".
  const int magnitude = minutes < 0 ? -minutes : minutes;
  char offset[24];
  std::snprintf(offset, sizeof offset, "%c%02d:%02d", minutes < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return std::string(stamp) + offset;
}

// Wraps the account in a session of its own. Clients that should see each other's refreshed tokens
// must use the other constructor with one shared session.
BlueskyClient::BlueskyClient(Account account, SessionChangedCallback session_changed,
                             BlueskyClientOptions options)
    : BlueskyClient(std::make_shared<BlueskySession>(std::move(account)),
                    std::move(session_changed), std::move(options)) {}

// `session` must not be null: it is locked at once. The lock is needed because another client of
// the same session may be refreshing it while this one is built.
BlueskyClient::BlueskyClient(std::shared_ptr<BlueskySession> session,
                             SessionChangedCallback session_changed, BlueskyClientOptions options)
    : session_(std::move(session)), session_changed_(std::move(session_changed)) {
  std::string instance;
  {
    std::lock_guard lock(session_->mutex);
    instance = session_->account.instance;
  }
  // The account's own service wins, then the one in the options, then the default. Requests read
  // this string without a lock, so it must not change after construction.
  base_url_ =
      trimmed_base(or_default(instance, or_default(options.service_url, DEFAULT_SERVICE_URL)));
  chat_proxy_did_ = or_default(options.chat_proxy_did, CHAT_PROXY_DID);
  web_app_url_ = trimmed_base(or_default(options.web_app_url, DEFAULT_WEB_APP_URL));
}

// Returns a copy, so the caller holds a consistent set of fields even when a refresh changes the
// tokens a moment later.
Account BlueskyClient::current_account() const {
  std::lock_guard lock(session_->mutex);
  return session_->account;
}

std::string BlueskyClient::own_did() const {
  std::lock_guard lock(session_->mutex);
  return session_->account.account_id;
}

// For these accounts display_name holds the handle, as login() and refresh_locked() store it
// there; client_id keeps the handle from sign-in and serves when display_name is empty.
std::string BlueskyClient::own_handle() const {
  std::lock_guard lock(session_->mutex);
  const Account& account = session_->account;
  return account.display_name.empty() ? account.client_id : account.display_name;
}

// ---- Session ----

Account BlueskyClient::login(const std::string& identifier, const std::string& app_password,
                             const std::string& service_url) {
  // A blank service, or one of spaces alone, means the default one.
  const std::string base =
      normalize_instance_url(trim(service_url).empty() ? DEFAULT_SERVICE_URL : service_url);
  const std::string handle_typed = trim(identifier);
  // Sent with an empty token, as there is no session yet, and not through with_refresh(): a
  // refused password is reported as it comes and is not answered with a refresh.
  Json answer =
      http_json_request(base + "/xrpc/com.atproto.server.createSession", "POST", "",
                        Json{{"identifier", handle_typed}, {"password", trim(app_password)}});
  // An answer without a handle leaves the typed identifier as the account's name, so the account
  // is never listed without one because of that.
  std::string handle = text_field(answer, "handle");
  if (handle.empty()) handle = handle_typed;
  Account account;
  account.instance = base;
  account.client_id = handle;
  account.display_name = handle;
  // The general account fields carry the session here: client_secret is the refresh token and
  // access_token the short-lived one. refresh_locked() and should_refresh_after_error() depend on
  // this mapping.
  account.client_secret = text_field(answer, "refreshJwt");
  account.access_token = text_field(answer, "accessJwt");
  account.account_id = text_field(answer, "did");
  account.platform = "bluesky";
  return account;
}

// One attempt with the given token and no retry, so that with_refresh() can call it twice with
// different tokens.
Json BlueskyClient::send_once(const std::string& url, const std::string& method,
                              const std::string& token, const std::optional<Json>& body,
                              bool chat) const {
  std::optional<HttpHeaders> headers;
  // This header asks the account's server to pass the call on to the chat service, which is why
  // chat calls use the same base address as the others.
  if (chat) headers = HttpHeaders{{"atproto-proxy", chat_proxy_did_}};
  return http_json_request(url, method, token, body, headers);
}

Json BlueskyClient::send_with_refresh(const std::string& nsid, const std::string& method,
                                      const FormData& query, const std::optional<Json>& body,
                                      bool chat) {
  // The address is built once, outside the lambda, so the attempt after a refresh differs from the
  // first in nothing but the token.
  std::string url = base_url_ + "/xrpc/" + nsid;
  if (!query.empty()) url += "?" + form_encode(query);
  return with_refresh(
      [&](const std::string& token) { return send_once(url, method, token, body, chat); });
}

// Sends at most twice, with at most one refresh between. `send` must therefore be repeatable:
// whatever it captures has to be unchanged after the first attempt.
Json BlueskyClient::with_refresh(const std::function<Json(const std::string& token)>& send) {
  std::string token;
  {
    // The token is copied and the lock released before sending, so calls run side by side instead
    // of waiting for each other's network traffic.
    std::lock_guard lock(session_->mutex);
    token = session_->account.access_token;
  }
  try {
    return send(token);
  } catch (const HttpError& error) {
    // Errors that have nothing to do with the token, such as a missing post, go to the caller
    // unchanged.
    if (!should_refresh_after_error(error)) throw;
  }
  try {
    // Takes the token that failed, not the current one, so that a refresh already made by another
    // call can be recognised.
    refresh_after_token_error(token);
  } catch (...) {
    // The caller sees one error type that asks the user to sign in again, while the reason the
    // refresh failed stays attached as the nested exception. This covers a network failure during
    // the refresh as well.
    std::throw_with_nested(BlueskySessionExpiredError());
  }
  {
    // Read again from the session, because the new token may come from this call's refresh or from
    // another thread's.
    std::lock_guard lock(session_->mutex);
    token = session_->account.access_token;
  }
  // Outside the try blocks on purpose: a second refusal reaches the caller as it is and starts no
  // further refresh, so there is no loop.
  return send(token);
}

Json BlueskyClient::upload_blob(const std::string& file_path, const ImageRule& rule) {
  // Checked before the file is read, so an image the service would refuse costs no upload.
  const std::string type = checked_image_type(file_path, rule);
  // The path is UTF-8 text; u8path() converts it to the platform's own form, which matters for
  // names with non-ASCII letters on Windows.
  std::ifstream in(std::filesystem::u8path(file_path), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened leaves the stream failed without end-of-file, and that is
  // caught here before an empty image is uploaded.
  if (!in && !in.eof()) throw std::runtime_error("The image could not be read.");
  const std::string url = base_url_ + "/xrpc/com.atproto.repo.uploadBlob";
  // The bytes stay in memory for the whole call, so the attempt after a refresh sends the same
  // image without reading the file again.
  Json answer = with_refresh(
      [&](const std::string& token) { return http_bytes_json(url, token, type, bytes); });
  // A reference into `answer`; returning it by value makes the copy. The object is put into
  // records as the service gave it.
  const Json& blob = member(answer, "blob");
  if (!blob.is_object()) throw std::runtime_error("The service did not return the uploaded image.");
  return blob;
}

Json BlueskyClient::request(const std::string& nsid, const std::string& method,
                            const FormData& query, const std::optional<Json>& body) {
  return send_with_refresh(nsid, method, query, body, false);
}

Json BlueskyClient::chat_request(const std::string& nsid, const std::string& method,
                                 const FormData& query, const std::optional<Json>& body) {
  return send_with_refresh(nsid, method, query, body, true);
}

// Decides whether a failed call is worth a refresh and a second attempt. Status 401 is enough by
// itself; 400 is also used for ordinary bad requests, so its body must tell: "ExpiredToken" gives
// true, while "InvalidRequest" gives false.
bool BlueskyClient::should_refresh_after_error(const HttpError& error) const {
  {
    std::lock_guard lock(session_->mutex);
    // Without a refresh token a refresh cannot succeed, so the original error is reported instead
    // of an expired session.
    if (session_->account.client_secret.empty()) return false;
  }
  if (error.status() == 401) return true;
  if (error.status() != 400) return false;
  const std::string body = utf8::sanitize(error.body());
  if (trim(body).empty()) return false;  // an empty object names no token error
  std::optional<Json> parsed = parse_json(body);
  // A body that is not blank and yet not JSON gives no error name to judge by, so one refresh is
  // tried.
  if (!parsed) return true;
  static const char* const TOKEN_ERRORS[] = {"AuthMissing", "ExpiredToken", "InvalidToken",
                                             "AuthenticationRequired"};
  const std::string name = text_field(*parsed, "error");
  return std::any_of(std::begin(TOKEN_ERRORS), std::end(TOKEN_ERRORS),
                     [&](const char* token_error) { return name == token_error; });
}

// Refreshes whatever the state of the access token, unlike refresh_after_token_error(), which
// leaves a token alone that has already been replaced.
void BlueskyClient::refresh_session() {
  std::lock_guard lock(session_->mutex);
  refresh_locked();
}

// Makes one refresh serve all calls that failed with the same token. Two calls fail with A; the
// first takes the lock and stores B; the second then finds B instead of A, returns, and
// with_refresh() sends its request with B.
void BlueskyClient::refresh_after_token_error(const std::string& failed_token) {
  std::lock_guard lock(session_->mutex);
  // A call that failed at the same moment refreshed while this one waited: use its tokens.
  if (session_->account.access_token != failed_token) return;
  refresh_locked();
}

// The caller must hold the session mutex. It stays held during the network request, so calls that
// need a token wait for the new one rather than start out with the old.
void BlueskyClient::refresh_locked() {
  Account& account = session_->account;
  // Authorised by the refresh token, not by the access token that was just refused.
  Json answer = http_json_request(base_url_ + "/xrpc/com.atproto.server.refreshSession", "POST",
                                  account.client_secret);
  // A field missing from the answer keeps its old value, so a partial answer cannot blank a token
  // or the account's id.
  auto keep_or_take = [&](std::string& field, const char* key) {
    std::string value = text_field(answer, key);
    if (!value.empty()) field = std::move(value);
  };
  keep_or_take(account.access_token, "accessJwt");
  keep_or_take(account.client_secret, "refreshJwt");
  keep_or_take(account.account_id, "did");
  keep_or_take(account.display_name, "handle");
  // Told last, when all fields are up to date, so that what it receives is the complete new state.
  // The session mutex is still held here: other calls on the session wait until the callback
  // returns.
  if (session_changed_) session_changed_(account);
}

// Records go into the repository of the signed-in account. The answer carries the "uri" and "cid"
// of the new record, from which post_status() builds its result.
Json BlueskyClient::create_record(const std::string& collection, Json record) {
  return request(
      "com.atproto.repo.createRecord", "POST", {},
      Json{{"repo", own_did()}, {"collection", collection}, {"record", std::move(record)}});
}

// Takes collection and key from the end of the URI: one ending in "app.bsky.feed.like/3kabc" gives
// that collection and the key "3kabc". An empty or too short URI returns null without a request.
Json BlueskyClient::delete_record(const std::string& record_uri) {
  if (record_uri.empty()) return nullptr;
  std::vector<std::string> pieces = split(record_uri, '/');
  if (pieces.size() < 2) return nullptr;
  // The repository is the account's own and is not taken from the URI, so the call addresses
  // nothing in another account's repository.
  return request(
      "com.atproto.repo.deleteRecord", "POST", {},
      Json{
          {"repo", own_did()}, {"collection", pieces[pieces.size() - 2]}, {"rkey", pieces.back()}});
}

// The common start of posts, likes, reposts, follows and blocks; the caller adds the text or the
// subject.
Json BlueskyClient::new_record(std::string_view collection) const {
  return {{"$type", collection}, {"createdAt", bluesky_local_timestamp()}};
}

// ---- Reading ----

Json BlueskyClient::profile_request(const std::string& actor) {
  return request("app.bsky.actor.getProfile", "GET", {{"actor", actor}});
}

// The DID comes first because it stays the same when the user changes their handle.
Json BlueskyClient::raw_profile() {
  std::string actor = own_did();
  if (actor.empty()) actor = own_handle();
  return profile_request(actor);
}

Json BlueskyClient::account_lookup(const std::string& acct) {
  return profile_to_account(profile_request(acct));
}

Json BlueskyClient::account(const std::string& account_id) { return account_lookup(account_id); }

Json BlueskyClient::verify_credentials() {
  // One copy under one lock, so the three names tried below belong to the same state of the
  // account.
  Account own = current_account();
  std::string actor = own.account_id;
  if (actor.empty()) actor = own.display_name;
  if (actor.empty()) actor = own.client_id;
  return account_lookup(actor);
}

// Asks for the post alone, with neither replies nor parents. Besides showing a post, this is how
// the writing methods learn its "cid" and the account's own like on it.
Json BlueskyClient::get_post(const std::string& uri) {
  Json answer = request("app.bsky.feed.getPostThread", "GET",
                        {{"uri", uri}, {"depth", "0"}, {"parentHeight", "0"}});
  const Json& post = member_path(answer, {"thread", "post"});
  if (post.is_object()) return status_from_post(post);
  // Stands in for a post the service does not show, such as a deleted one. It has no "viewer", so
  // unfavourite() finds no like on it and does nothing.
  return {{"id", uri}, {"cid", ""}};
}

Json BlueskyClient::status(const std::string& status_id) { return get_post(status_id); }

// One request without paging: `limit` goes to the service as it is, and its cursor is not
// followed.
Json BlueskyClient::user_timeline(const std::string& acct, int limit) {
  Json answer = request("app.bsky.feed.getAuthorFeed", "GET",
                        {{"actor", acct}, {"limit", std::to_string(limit)}});
  Json out = Json::array();
  for (const auto& item : array_field(answer, "feed")) out.push_back(status_from_feed_item(item));
  return out;
}

Json BlueskyClient::messages_timeline(int limit) {
  Json answer =
      chat_request("chat.bsky.convo.listConvos", "GET", {{"limit", std::to_string(limit)}});
  return statuses_from_conversations(array_field(answer, "convos"));
}

// Each known area has its own endpoint and its own name for the list in the answer. An unknown
// area sends nothing and gives an empty array.
Json BlueskyClient::timeline(const std::string& area, int limit) {
  const std::string count = std::to_string(limit);
  Json out = Json::array();
  if (area == "Home") {
    Json answer = request("app.bsky.feed.getTimeline", "GET", {{"limit", count}});
    for (const auto& item : array_field(answer, "feed")) out.push_back(status_from_feed_item(item));
  } else if (area == "Notifications" || area == "Mentions") {
    Json answer = request("app.bsky.notification.listNotifications", "GET", {{"limit", count}});
    const bool mentions = area == "Mentions";
    for (const auto& item : array_field(answer, "notifications")) {
      std::string reason = text_field(item, "reason");
      // Splits one list between two areas. A "reply" makes the left side true, so it appears under
      // Mentions alone; a "like" makes it false, so it appears under Notifications alone. As this
      // happens after the request, fewer entries than `limit` may come back.
      if ((reason == "reply" || reason == "mention") == mentions)
        out.push_back(notification_from_item(item));
    }
  } else if (area == "Sent") {
    return user_timeline(own_handle(), limit);
  } else if (area == "Messages") {
    return messages_timeline(limit);
  } else if (area == "Bookmarks") {
    Json answer = request("app.bsky.bookmark.getBookmarks", "GET", {{"limit", count}});
    for (const auto& entry : array_field(answer, "bookmarks")) {
      const Json& item = member(entry, "item");
      // A bookmark whose post is not given as an object is left out.
      if (item.is_object()) out.push_back(status_from_post(item));
    }
  } else if (area == "Favourites") {
    std::string actor = own_did();
    if (actor.empty()) actor = own_handle();
    Json answer =
        request("app.bsky.feed.getActorLikes", "GET", {{"actor", actor}, {"limit", count}});
    for (const auto& item : array_field(answer, "feed")) out.push_back(status_from_feed_item(item));
  }
  return out;
}

Json BlueskyClient::conversation(const std::string& status_id) {
  Json answer = request("app.bsky.feed.getPostThread", "GET",
                        {{"uri", status_id}, {"depth", "20"}, {"parentHeight", "20"}});
  Json out = Json::array();
  // Depth first without recursion, so a hostile nesting cannot exhaust the stack.
  struct Pending {
    // Points into `answer`, which must therefore stay alive and unchanged until the walk is over.
    const Json* node;
    std::size_t depth;
  };
  std::vector<Pending> pending{{&member(answer, "thread"), 0}};
  while (!pending.empty()) {
    // Copied before pop_back(), which would leave a reference to the removed entry dangling.
    Pending next = pending.back();
    pending.pop_back();
    // A node without a post object, as for a blocked or deleted post, adds nothing itself, but its
    // replies are still looked at.
    const Json& post = member(*next.node, "post");
    if (post.is_object()) out.push_back(status_from_post(post));
    // A post at the greatest depth is still listed; just its replies are left out.
    if (next.depth >= MAX_THREAD_DEPTH) continue;
    const Json& replies = array_field(*next.node, "replies");
    // Pushed in reverse because the last one pushed is taken first. With replies A and B, B goes
    // in before A, so A and everything below it is listed ahead of B, in the service's own order.
    for (auto reply = replies.rbegin(); reply != replies.rend(); ++reply)
      if (reply->is_object()) pending.push_back({&*reply, next.depth + 1});
  }
  return out;
}

Json BlueskyClient::relationship(const std::string& account_id) {
  Json profile = profile_request(account_id);
  const Json& viewer = object_field(profile, "viewer");
  // "following" and "followedBy" hold the URI of the follow record rather than a boolean, so a
  // text that is not empty means yes.
  auto is_set = [&](const char* key) { return !text_field(viewer, key).empty(); };
  std::string id = text_field(profile, "did");
  if (id.empty()) id = account_id;
  // Muting and blocking say what Unmute and Unblock can undo: a list's mute or block is the
  // list's, so it is not reported as the account's own.
  return {{"id", id},
          {"following", is_set("following")},
          {"followed_by", is_set("followedBy")},
          {"requested", false},
          {"muting", bool_field(viewer, "muted") && object_field(viewer, "mutedByList").empty()},
          {"blocking", is_own_block_record(text_field(viewer, "blocking"))},
          {"blocked_by", bool_field(viewer, "blockedBy")}};
}

// Pinned posts are not read for these accounts, so asking for them gives an empty list instead of
// the ordinary posts.
Json BlueskyClient::account_statuses(const std::string& account_id, int limit, bool pinned) {
  if (pinned) return Json::array();
  return user_timeline(account_id, limit);
}

// Follows the cursor until `wanted` accounts are collected or the service gives no further cursor.
// Each page asks for no more than is still missing: with 250 wanted the limits are 100, 100 and
// 50.
Json BlueskyClient::account_page_walk(const std::string& nsid, const std::string& field, int wanted,
                                      const FormData& fixed) {
  Json out = Json::array();
  std::string cursor;
  while (static_cast<int>(out.size()) < wanted) {
    FormData query = fixed;
    query.emplace_back("limit", page_limit(wanted - static_cast<int>(out.size())));
    if (!cursor.empty()) query.emplace_back("cursor", cursor);
    Json answer = request(nsid, "GET", query);
    // Entries that are not objects do not count towards `wanted`, so the walk makes up for them
    // with a further page if there is one.
    for (const auto& profile : array_field(answer, field))
      if (profile.is_object()) out.push_back(profile_to_account(profile));
    cursor = text_field(answer, "cursor");
    if (cursor.empty()) break;
  }
  return out;
}

// Walks one actor's follows or followers page by page. Unlike account_page_walk(), it reports
// progress and cuts the last page at the wanted number.
Json BlueskyClient::account_graph_collection(const std::string& account_id, const std::string& nsid,
                                             const std::string& field, int limit,
                                             const PageProgress& progress) {
  // Zero means the usual 80, and a negative limit becomes 1, so the loop asks for at least one
  // page.
  const int wanted = std::max(1, limit == 0 ? 80 : limit);
  // The page size stays at the first page's size, as the service pages by cursor.
  Json out = Json::array();
  std::string cursor;
  const std::string page_size = page_limit(wanted);
  while (static_cast<int>(out.size()) < wanted) {
    FormData query{{"actor", account_id}, {"limit", page_size}};
    if (!cursor.empty()) query.emplace_back("cursor", cursor);
    Json answer = request(nsid, "GET", query);
    for (const auto& profile : array_field(answer, field)) {
      if (!profile.is_object()) continue;
      out.push_back(profile_to_account(profile));
      // Needed because the page size is fixed: with 150 wanted, the second page may bring 100
      // more, and the list must stop after its 50th entry.
      if (static_cast<int>(out.size()) >= wanted) break;
    }
    // Called after each page with the running total, for example 100 and then 150. An empty
    // callback is allowed.
    if (progress) progress(static_cast<int>(out.size()));
    cursor = text_field(answer, "cursor");
    if (cursor.empty()) break;
  }
  return out;
}

Json BlueskyClient::account_following(const std::string& account_id, int limit) {
  return account_graph_collection(account_id, "app.bsky.graph.getFollows", "follows", limit);
}

Json BlueskyClient::account_followers(const std::string& account_id, int limit) {
  return account_graph_collection(account_id, "app.bsky.graph.getFollowers", "followers", limit);
}

// The two names used by callers lead to the matching endpoint; any other name throws.
Json BlueskyClient::account_collection(const std::string& account_id, const std::string& collection,
                                       int limit) {
  if (collection == "followers") return account_followers(account_id, limit);
  if (collection == "following") return account_following(account_id, limit);
  unsupported("That list of accounts is not available for Bluesky accounts.");
}

Json BlueskyClient::account_collection_with_progress(const std::string& account_id,
                                                     const std::string& collection, int limit,
                                                     const PageProgress& progress) {
  if (collection == "followers")
    return account_graph_collection(account_id, "app.bsky.graph.getFollowers", "followers", limit,
                                    progress);
  if (collection == "following")
    return account_graph_collection(account_id, "app.bsky.graph.getFollows", "follows", limit,
                                    progress);
  // Reached by the remaining names, which account_collection() refuses, so the error message is
  // kept in one place.
  return account_collection(account_id, collection, limit);
}

Json BlueskyClient::pinned_statuses(const std::string&, int) { return Json::array(); }

Json BlueskyClient::blocked_accounts(int limit) {
  // A limit of zero or less means 200, which takes two pages at most sizes of 100. The same holds
  // for muted_accounts().
  return account_page_walk("app.bsky.graph.getBlocks", "blocks", limit <= 0 ? 200 : limit, {});
}

Json BlueskyClient::muted_accounts(int limit) {
  return account_page_walk("app.bsky.graph.getMutes", "mutes", limit <= 0 ? 200 : limit, {});
}

// Exactly one hash is put in front for the search, so "cats", "#cats" and "##cats" all look for
// "#cats". A tag with nothing left sends no request.
Json BlueskyClient::hashtag_timeline(const std::string& hashtag, int limit) {
  const std::string tag = without_leading_hashes(hashtag);
  Json out = Json::array();
  if (tag.empty()) return out;
  Json answer = request("app.bsky.feed.searchPosts", "GET",
                        {{"q", "#" + tag}, {"limit", std::to_string(limit)}});
  for (const auto& post : array_field(answer, "posts")) out.push_back(status_from_post(post));
  return out;
}

// Tries the accounts suggested for one actor first and falls back to the general suggestions.
Json BlueskyClient::suggested_follows_for_actor(const std::string& actor, int limit) {
  // The limit is forced into 1 to 100, so 0 asks for one account and 500 for a hundred.
  const std::string count = std::to_string(std::clamp(limit, 1, 100));
  // The lists are read in place: a profile view is never copied whole.
  auto map_first_list = [this](const Json& answer, const char* first, const char* second) {
    // The two endpoints name their list differently, so the expected name is tried first and the
    // other one when that list is empty. The pointer is valid because `answer` outlives the
    // lambda's call.
    const Json* list = &array_field(answer, first);
    if (list->empty()) list = &array_field(answer, second);
    Json out = Json::array();
    for (const auto& profile : *list)
      if (profile.is_object()) out.push_back(profile_to_account(profile));
    return out;
  };
  Json out = Json::array();
  const std::string who = trim(actor);
  if (!who.empty()) {
    Json answer = request("app.bsky.graph.getSuggestedFollowsByActor", "GET",
                          {{"actor", who}, {"limit", count}});
    out = map_first_list(answer, "suggestions", "actors");
  }
  // Taken both when no actor was given and when the first request found nobody.
  if (out.empty()) {
    Json answer = request("app.bsky.actor.getSuggestions", "GET", {{"limit", count}});
    out = map_first_list(answer, "actors", "suggestions");
  }
  return out;
}

Json BlueskyClient::search_accounts(const std::string& query) {
  Json answer = request("app.bsky.actor.searchActors", "GET", {{"q", query}, {"limit", "10"}});
  Json out = Json::array();
  for (const auto& profile : array_field(answer, "actors"))
    if (profile.is_object()) out.push_back(profile_to_account(profile));
  return out;
}

// An empty type searches for everything. The result is one mixed array: posts stand in it
// directly, while accounts and hashtags are wrapped in an object whose "_result_type" tells them
// apart.
Json BlueskyClient::search(const std::string& query, const std::string& search_type, int limit) {
  auto wants = [&](const char* type) { return search_type.empty() || search_type == type; };
  Json out = Json::array();
  if (wants("statuses")) {
    Json answer = request("app.bsky.feed.searchPosts", "GET",
                          {{"q", query}, {"limit", std::to_string(limit)}});
    for (const auto& post : array_field(answer, "posts")) out.push_back(status_from_post(post));
  }
  // The array from search_accounts() lives until the loop ends and belongs to nobody else, so each
  // account can be moved out of it.
  if (wants("accounts"))
    for (auto& account : search_accounts(query))
      out.push_back({{"_result_type", "user"}, {"account", std::move(account)}});
  if (wants("hashtags")) {
    // The hashtag entry is made from the query itself, without asking the service: "#cats" gives
    // the name "cats". The name stays as typed, and the address gets the percent-encoded form.
    std::string tag = query;
    tag.erase(0, tag.find_first_not_of('#'));
    if (!tag.empty())
      out.push_back({{"_result_type", "hashtag"},
                     {"hashtag",
                      {{"name", tag}, {"url", web_app_url_ + "/hashtag/" + percent_encode(tag)}}}});
  }
  return out;
}

Json BlueskyClient::resolve_status(const Json& status) { return status; }

// ---- Writing ----

Json BlueskyClient::post_status(const StatusDraft& draft) {
  // Everything that can be refused is refused before the first request for the post, so a rejected
  // draft has no effect on the service. A direct message leaves here and takes its own path.
  if (!draft.visibility.empty() && draft.visibility != "public") {
    if (draft.visibility == "direct") return send_direct_message_text(draft.text);
    throw std::invalid_argument("Bluesky posts are public. Choose Public for this account.");
  }
  Json images = Json::array();
  {
    // upload_media() may be adding an image on another thread. The lock covers copying the entries
    // and is released before any network request.
    std::lock_guard lock(images_mutex_);
    for (const std::string& id : draft.media_ids) {
      auto found = uploaded_images_.find(id);
      // An id is known only if this client uploaded the image. Entries stay in the map after use,
      // so a post that failed can be sent again with the same ids.
      if (found == uploaded_images_.end()) unsupported(UPLOAD_UNAVAILABLE);
      images.push_back(found->second);
    }
  }
  if (images.size() > MAX_POST_IMAGES)
    throw std::invalid_argument("A Bluesky post can carry at most 4 images.");
  if (!draft.scheduled_at.empty())
    unsupported("Scheduling is not available for Bluesky accounts yet.");
  if (!draft.poll.is_null()) unsupported("Polls are not available for Bluesky accounts.");
  Json record = new_record("app.bsky.feed.post");
  record["text"] = draft.text;
  Json facets = facets_for_text(draft.text);
  if (!facets.empty()) record["facets"] = std::move(facets);
  if (!draft.in_reply_to_id.empty()) {
    Json parent = get_post(draft.in_reply_to_id);
    // A reply names both the post it answers and the start of the thread. Answering C in a thread
    // begun by A gives root A and parent C; a parent that is no reply has no "_reply_root" and is
    // itself the root.
    const Json& root = member(parent, "_reply_root");
    record["reply"] = {{"root", root.is_object() ? root : strong_ref(parent)},
                       {"parent", strong_ref(parent)}};
  }
  // Built ahead of the choice because two cases need it: images alone, and images with a quote. A
  // record has room for one embed, so a quote with images goes into the combined type.
  Json image_embed = {{"$type", "app.bsky.embed.images"}, {"images", images}};
  if (!draft.quoted_status_id.empty()) {
    Json quoted = get_post(draft.quoted_status_id);
    Json quote = {{"$type", "app.bsky.embed.record"}, {"record", strong_ref(quoted)}};
    if (images.empty())
      record["embed"] = std::move(quote);
    else
      record["embed"] = {{"$type", "app.bsky.embed.recordWithMedia"},
                         {"record", std::move(quote)},
                         {"media", std::move(image_embed)}};
  } else if (!images.empty()) {
    record["embed"] = std::move(image_embed);
  }
  // `record` is passed as a copy, since it is needed again below.
  Json answer = create_record("app.bsky.feed.post", record);
  // The post exists now: a profile the service cannot give yet (a new account not indexed) must
  // not turn it into a failure the user would answer by posting again.
  Json author;
  try {
    author = raw_profile();
  } catch (const std::exception&) {
    author = {{"did", own_did()}, {"handle", own_handle()}};
  }
  // Puts together what the service would return for this post, so the caller gets a complete
  // status without fetching the new post.
  Json post = {{"uri", text_field(answer, "uri")},
               {"cid", text_field(answer, "cid")},
               {"author", std::move(author)},
               {"record", std::move(record)}};
  return status_from_post(post);
}

// Expects "@name message", split at the first space: "@sam see you there" gives the handle "sam"
// and the message "see you there".
Json BlueskyClient::send_direct_message_text(const std::string& text) {
  const std::string trimmed = trim(text);
  const std::size_t space = trimmed.find(' ');
  if (trimmed.empty() || trimmed.front() != '@' || space == std::string::npos)
    throw std::invalid_argument(std::string(DIRECT_MESSAGE_FORMAT));
  // The first character is '@', so `space` is at least 1 and the length cannot wrap around. With
  // "@ hello" the length is 0, and the empty handle is refused below.
  const std::string handle = trim(trimmed.substr(1, space - 1));
  const std::string message = trim(trimmed.substr(space + 1));
  if (handle.empty() || message.empty())
    throw std::invalid_argument(std::string(DIRECT_MESSAGE_FORMAT));
  // The conversation is looked up by DID, so the handle has to be resolved first.
  const std::string did = text_field(account_lookup(handle), "id");
  if (did.empty()) throw std::runtime_error("Could not find that Bluesky user.");
  Json convo = chat_request("chat.bsky.convo.getConvoForMembers", "GET",
                            {{"members", std::vector<std::string>{did}}});
  const std::string convo_id = text_field(object_field(convo, "convo"), "id");
  if (convo_id.empty())
    throw std::runtime_error("Could not open a Bluesky direct message conversation.");
  Json answer = chat_request("chat.bsky.convo.sendMessage", "POST", {},
                             Json{{"convoId", convo_id}, {"message", {{"text", message}}}});
  // Null stands for "nothing was done" in methods such as unfollow(), so a message that was sent
  // answers with an object even when the service returned nothing.
  return answer.is_null() ? Json::object() : answer;
}

Json BlueskyClient::favourite(const std::string& status_id) {
  // Fetched first because a like must name the post's "cid" as well as its URI, and the caller
  // knows just the URI. reblog() and bookmark() do the same.
  Json post = get_post(status_id);
  Json record = new_record("app.bsky.feed.like");
  record["subject"] = strong_ref(post);
  return create_record("app.bsky.feed.like", std::move(record));
}

Json BlueskyClient::unfavourite(const std::string& status_id) {
  Json post = get_post(status_id);
  // A like is a record of its own, and taking it back means deleting that record. Its URI stands
  // in the viewer part of the post; without one there is nothing to undo and the answer is null.
  std::string like = text_field(object_field(post, "viewer"), "like");
  if (like.empty()) return nullptr;
  return delete_record(like);
}

Json BlueskyClient::reblog(const std::string& status_id) {
  Json post = get_post(status_id);
  Json record = new_record("app.bsky.feed.repost");
  record["subject"] = strong_ref(post);
  return create_record("app.bsky.feed.repost", std::move(record));
}

Json BlueskyClient::bookmark(const std::string& status_id) {
  Json post = get_post(status_id);
  // A bookmark is not a record in the account's repository but has its own endpoints, so
  // create_record() is not used. Removing one needs the URI alone and no fetch.
  return request("app.bsky.bookmark.createBookmark", "POST", {}, strong_ref(post));
}

Json BlueskyClient::unbookmark(const std::string& status_id) {
  return request("app.bsky.bookmark.deleteBookmark", "POST", {}, Json{{"uri", status_id}});
}

// The status id is the URI of the post's record, so it can be deleted directly.
Json BlueskyClient::delete_status(const std::string& status_id) { return delete_record(status_id); }

Json BlueskyClient::follow(const std::string& account_id) {
  Json record = new_record("app.bsky.graph.follow");
  // The subject is a plain account id, not a URI with a "cid" as for a like. It has to be the DID;
  // a handle does not fit here.
  record["subject"] = account_id;
  return create_record("app.bsky.graph.follow", std::move(record));
}

Json BlueskyClient::unfollow(const std::string& account_id) {
  // The profile is read for the URI of the follow record, which is what has to be deleted. Null
  // means the account was not followed.
  Json profile = profile_request(account_id);
  std::string following = text_field(object_field(profile, "viewer"), "following");
  if (following.empty()) return nullptr;
  return delete_record(following);
}

Json BlueskyClient::mute_user(const std::string& account_id) {
  // Muting is a state kept by the service and not a record, so unmuting needs no lookup of a
  // record to delete.
  return request("app.bsky.graph.muteActor", "POST", {}, Json{{"actor", account_id}});
}

Json BlueskyClient::unmute_user(const std::string& account_id) {
  return request("app.bsky.graph.unmuteActor", "POST", {}, Json{{"actor", account_id}});
}

Json BlueskyClient::block_user(const std::string& account_id) {
  Json record = new_record("app.bsky.graph.block");
  record["subject"] = account_id;
  return create_record("app.bsky.graph.block", std::move(record));
}

Json BlueskyClient::unblock_user(const std::string& account_id) {
  Json profile = profile_request(account_id);
  std::string blocking = text_field(object_field(profile, "viewer"), "blocking");
  // Returns null without deleting anything when the account is not blocked, or when the block
  // comes from a list.
  if (!is_own_block_record(blocking)) return nullptr;
  return delete_record(blocking);
}

// ---- Fixed answers and features Bluesky lacks ----

int BlueskyClient::status_character_limit() { return 300; }

// Zero options agree with post_status(), which refuses a draft with a poll.
Json BlueskyClient::poll_limits() {
  return {{"max_options", 0},
          {"max_characters_per_option", 0},
          {"min_expiration", 300},
          {"max_expiration", 2629746}};
}

bool BlueskyClient::quote_posts_supported() { return true; }

// Empty instead of an error, so a caller that asks which lists exist simply has none to show.
Json BlueskyClient::lists() { return Json::array(); }
Json BlueskyClient::filters() { return Json::array(); }
Json BlueskyClient::save_home_marker(const std::string&) { return nullptr; }

Json BlueskyClient::paged_get(const std::string&, const QueryParams&, int) {
  unsupported("This list is not available for Bluesky accounts.");
}

Json BlueskyClient::account_collection_from_endpoint(const std::string&, int) {
  unsupported("This list is not available for Bluesky accounts.");
}

Json BlueskyClient::update_credentials(const std::string& display_name, const std::string& note) {
  ProfileUpdate update;
  // Both fields count as given here, so an empty name or note clears the stored one instead of
  // leaving it.
  update.display_name = display_name;
  update.note = note;
  return update_profile(update);
}

Json BlueskyClient::update_profile(const ProfileUpdate& update) {
  // Everything that can be refused is refused before the first request.
  if (update.fields) unsupported("Profile fields are not available for Bluesky accounts.");
  // Called for its exception alone: both images are checked before either is uploaded, so a bad
  // header is not found after the avatar has been sent.
  if (!update.avatar_path.empty()) checked_image_type(update.avatar_path, BLUESKY_PROFILE_IMAGE);
  if (!update.header_path.empty()) checked_image_type(update.header_path, BLUESKY_PROFILE_IMAGE);
  const std::string did = own_did();
  Json record = {{"$type", "app.bsky.actor.profile"}};
  std::string swap_cid;
  try {
    Json answer =
        request("com.atproto.repo.getRecord", "GET",
                {{"repo", did}, {"collection", "app.bsky.actor.profile"}, {"rkey", "self"}});
    // The write below replaces the whole record, so it starts from the stored one. Changing just
    // the note thereby keeps the name, the images and fields this code does not know.
    if (member(answer, "value").is_object()) record = answer["value"];
    swap_cid = text_field(answer, "cid");
  } catch (const HttpError& error) {
    // A new account has no profile record yet: the first save creates it.
    if (error.status() != 400 && error.status() != 404) throw;
  }
  // A field that is not set stays as stored, while one set to an empty text is written as empty.
  if (update.display_name) record["displayName"] = *update.display_name;
  if (update.note) record["description"] = *update.note;
  // Both uploads come before the record is written, so if one fails the profile remains as it was.
  if (!update.avatar_path.empty())
    record["avatar"] = upload_blob(update.avatar_path, BLUESKY_PROFILE_IMAGE);
  if (!update.header_path.empty())
    record["banner"] = upload_blob(update.header_path, BLUESKY_PROFILE_IMAGE);
  Json body = {{"repo", did},
               {"collection", "app.bsky.actor.profile"},
               {"rkey", "self"},
               {"record", std::move(record)}};
  // Refused when the record changed since it was read, instead of losing that change.
  if (!swap_cid.empty()) body["swapRecord"] = swap_cid;
  Json answer = request("com.atproto.repo.putRecord", "POST", {}, body);
  return answer.is_object() ? answer : Json::object();
}

// Throws without sending a request, as do the other methods for features that these accounts do
// not have.
Json BlueskyClient::scheduled_statuses(int) {
  unsupported("Scheduled posts are not available for Bluesky accounts yet.");
}
Json BlueskyClient::followed_tags(int) {
  unsupported("Followed hashtag timelines are not available for Bluesky accounts yet.");
}
Json BlueskyClient::trending_statuses(int) {
  unsupported("Trending posts are not available for Bluesky accounts yet.");
}
Json BlueskyClient::trending_tags(int) {
  unsupported("Trending hashtags are not available for Bluesky accounts yet.");
}
Json BlueskyClient::trending_links(int) {
  unsupported("Trending links are not available for Bluesky accounts yet.");
}
Json BlueskyClient::report(const std::string&, const std::vector<std::string>&, const std::string&,
                           const std::string&, bool) {
  unsupported("Reporting is not available for Bluesky accounts yet.");
}
Json BlueskyClient::upload_media(const std::string& file_path, const std::string& description) {
  // Judged by the path, before the file is opened, so a video or sound file is refused at once.
  if (!media_type_for_path(file_path).starts_with("image/")) unsupported(UPLOAD_UNAVAILABLE);
  Json blob = upload_blob(file_path, BLUESKY_POST_IMAGE);
  // The post refers to the image by the blob's content id, which the record carries back.
  std::string id = text_field(member(blob, "ref"), "$link");
  {
    // Locked after the upload, so a slow transfer does not hold up a post that is reading the map.
    std::lock_guard lock(images_mutex_);
    // With two images held, one without a content id becomes "blob-3". Nothing is removed from the
    // map here, so the number is not used twice.
    if (id.empty()) id = "blob-" + std::to_string(uploaded_images_.size() + 1);
    // Uploading the same image again gives the same content id, and the later description replaces
    // the earlier one.
    uploaded_images_[id] = {{"image", blob}, {"alt", description}};
  }
  // The "id" is what a draft must list in its media_ids. There is no address to show yet, so "url"
  // is empty.
  return {{"id", id}, {"type", "image"}, {"description", description}, {"url", ""}};
}
Json BlueskyClient::wait_for_media(const std::string&) { unsupported(UPLOAD_UNAVAILABLE); }
Json BlueskyClient::edit_status(const std::string&, const std::string&) {
  unsupported("Editing posts is not available for Bluesky accounts yet.");
}
Json BlueskyClient::pin_status(const std::string&) {
  unsupported("Pinning posts is not available for Bluesky accounts yet.");
}
Json BlueskyClient::unpin_status(const std::string&) {
  unsupported("Pinning posts is not available for Bluesky accounts yet.");
}
Json BlueskyClient::mute_conversation(const std::string&) {
  unsupported("Muting conversations is not available for Bluesky accounts yet.");
}
Json BlueskyClient::create_list(const std::string&, const std::string&, bool) {
  unsupported("List management is not available for Bluesky accounts yet.");
}
Json BlueskyClient::update_list(const std::string&, const std::string&, const std::string&, bool) {
  unsupported("List management is not available for Bluesky accounts yet.");
}
// lists() is empty for these accounts, so callers have no list id from there to pass to this or
// the other list methods.
Json BlueskyClient::delete_list(const std::string&) {
  unsupported("List management is not available for Bluesky accounts yet.");
}
Json BlueskyClient::list_timeline(const std::string&, int) {
  unsupported("Lists are not available for Bluesky accounts yet.");
}
Json BlueskyClient::list_accounts(const std::string&) {
  unsupported("List members are not available for Bluesky accounts yet.");
}
Json BlueskyClient::add_account_to_list(const std::string&, const std::string&) {
  unsupported("List members are not available for Bluesky accounts yet.");
}
Json BlueskyClient::remove_account_from_list(const std::string&, const std::string&) {
  unsupported("List members are not available for Bluesky accounts yet.");
}
Json BlueskyClient::public_instance_timeline(const std::string&, int) {
  unsupported("Instance timelines are not available for Bluesky accounts.");
}
Json BlueskyClient::create_filter(const FilterDraft&) {
  unsupported("Filters are not available for Bluesky accounts yet.");
}
Json BlueskyClient::delete_filter(const std::string&) {
  unsupported("Filters are not available for Bluesky accounts yet.");
}
// No poll can be created from here either, see post_status().
Json BlueskyClient::vote_poll(const std::string&, const std::vector<int>&) {
  unsupported("Polls are not available for Bluesky accounts.");
}

}  // namespace ferrow
