#pragma once
// The AT Protocol (XRPC) calls of one Bluesky account, answering the same methods as the Mastodon
// client with the same record shapes. Several clients (the active one and the polling worker's)
// may share one session, so a refresh made by either is seen by both.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/account.hpp"
#include "net/client.hpp"
#include "net/http.hpp"
#include "net/image_upload.hpp"

namespace ferrow {

// The session of one Bluesky account. The mutex guards the account's session fields: requests
// read the access token under it, and a refresh holds it from its request until the renewed
// account has been handed to the session callback (which saves it).
struct BlueskySession {
  explicit BlueskySession(Account initial) : account(std::move(initial)) {}
  std::mutex mutex;
  Account account;
};

// Called on the refreshing thread, while the session lock is held, with the renewed account.
// It must not call back into a client of the same session.
using SessionChangedCallback = std::function<void(const Account& renewed)>;

// A failed refresh: the user has to sign in again. The refresh failure is nested as its cause.
class BlueskySessionExpiredError : public std::runtime_error {
 public:
  BlueskySessionExpiredError();
};

// Addresses the settings may override ("bluesky_service_url", "bluesky_chat_proxy_did",
// "bluesky_web_app_url"); empty values fall back to the defaults.
struct BlueskyClientOptions {
  std::string service_url;
  std::string chat_proxy_did;
  std::string web_app_url;
};

class BlueskyClient : public SocialClient {
 public:
  static constexpr std::string_view DEFAULT_SERVICE_URL = "https://bsky.social";
  static constexpr std::string_view CHAT_PROXY_DID = "did:web:api.bsky.chat#bsky_chat";
  static constexpr std::string_view DEFAULT_WEB_APP_URL = "https://bsky.app";

  explicit BlueskyClient(Account account, SessionChangedCallback session_changed = {},
                         BlueskyClientOptions options = {});
  BlueskyClient(std::shared_ptr<BlueskySession> session, SessionChangedCallback session_changed,
                BlueskyClientOptions options = {});

  // Signs in with a handle and an app password; the password is not kept.
  static Account login(const std::string& identifier, const std::string& app_password,
                       const std::string& service_url = std::string(DEFAULT_SERVICE_URL));

  std::shared_ptr<BlueskySession> session() const { return session_; }
  Account current_account() const;
  const std::string& base_url() const { return base_url_; }
  const std::string& web_app_url() const { return web_app_url_; }

  // One XRPC call with the session's token; a token error refreshes the session once and retries.
  Json request(const std::string& nsid, const std::string& method = "GET",
               const FormData& query = {}, const std::optional<Json>& body = std::nullopt);
  // The same, forwarded by the service to the chat service.
  Json chat_request(const std::string& nsid, const std::string& method = "GET",
                    const FormData& query = {}, const std::optional<Json>& body = std::nullopt);
  bool should_refresh_after_error(const HttpError& error) const;
  void refresh_session();
  Json create_record(const std::string& collection, Json record);
  // Uploads an image file as a blob after checking its type and size against `rule` (a refusal
  // is std::invalid_argument, thrown before any request); answers with the blob reference.
  Json upload_blob(const std::string& file_path, const ImageRule& rule);
  Json delete_record(const std::string& record_uri);

  // Mapping of the service's views into the shared record shapes.
  Json raw_profile();
  Json profile_to_account(const Json& profile) const;
  Json status_from_post(const Json& post) const;
  Json status_from_feed_item(const Json& item) const;
  Json notification_from_item(const Json& item) const;
  Json attachments_from_post(const Json& post) const;
  Json statuses_from_conversations(const Json& conversations) const;
  // Link and mention facets of an outgoing post, ranges in UTF-8 bytes, sorted by start.
  Json facets_for_text(const std::string& text);

  Json get_post(const std::string& uri);
  Json messages_timeline(int limit = 100);
  Json send_direct_message_text(const std::string& text);
  Json account_graph_collection(const std::string& account_id, const std::string& nsid,
                                const std::string& field, int limit = 80,
                                const PageProgress& progress = {});

  Json timeline(const std::string& area, int limit = 100) override;
  Json paged_get(const std::string& path, const QueryParams& params, int limit = 100) override;

  Json lists() override;
  Json create_list(const std::string& title, const std::string& replies_policy,
                   bool exclusive) override;
  Json update_list(const std::string& list_id, const std::string& title,
                   const std::string& replies_policy, bool exclusive) override;
  Json delete_list(const std::string& list_id) override;
  Json list_timeline(const std::string& list_id, int limit = 100) override;
  Json list_accounts(const std::string& list_id) override;
  Json add_account_to_list(const std::string& list_id, const std::string& account_id) override;
  Json remove_account_from_list(const std::string& list_id, const std::string& account_id) override;

  Json save_home_marker(const std::string& status_id) override;

  Json filters() override;
  Json create_filter(const FilterDraft& filter) override;
  Json delete_filter(const std::string& filter_id) override;

  int status_character_limit() override;
  Json poll_limits() override;
  bool quote_posts_supported() override;

  Json post_status(const StatusDraft& draft) override;
  Json vote_poll(const std::string& poll_id, const std::vector<int>& choices) override;
  Json upload_media(const std::string& file_path, const std::string& description = "") override;
  Json wait_for_media(const std::string& media_id) override;
  Json edit_status(const std::string& status_id, const std::string& text) override;
  Json status(const std::string& status_id) override;
  Json delete_status(const std::string& status_id) override;

  Json verify_credentials() override;
  Json update_credentials(const std::string& display_name, const std::string& note) override;
  Json update_profile(const ProfileUpdate& update) override;
  Json account(const std::string& account_id) override;

  Json favourite(const std::string& status_id) override;
  Json unfavourite(const std::string& status_id) override;
  Json reblog(const std::string& status_id) override;
  Json bookmark(const std::string& status_id) override;
  Json unbookmark(const std::string& status_id) override;
  Json pin_status(const std::string& status_id) override;
  Json unpin_status(const std::string& status_id) override;
  Json mute_conversation(const std::string& status_id) override;

  Json follow(const std::string& account_id) override;
  Json unfollow(const std::string& account_id) override;
  Json mute_user(const std::string& account_id) override;
  Json unmute_user(const std::string& account_id) override;
  Json block_user(const std::string& account_id) override;
  Json unblock_user(const std::string& account_id) override;

  Json conversation(const std::string& status_id) override;
  Json account_lookup(const std::string& acct) override;
  Json relationship(const std::string& account_id) override;
  Json account_statuses(const std::string& account_id, int limit = 100,
                        bool pinned = false) override;
  Json account_following(const std::string& account_id, int limit = 80) override;
  Json account_followers(const std::string& account_id, int limit = 80) override;
  Json account_collection(const std::string& account_id, const std::string& collection,
                          int limit = 80) override;
  Json account_collection_with_progress(const std::string& account_id,
                                        const std::string& collection, int limit,
                                        const PageProgress& progress) override;
  Json user_timeline(const std::string& acct, int limit = 100) override;
  Json pinned_statuses(const std::string& account_id, int limit = 40) override;
  Json scheduled_statuses(int limit = 100) override;
  Json account_collection_from_endpoint(const std::string& path, int limit = 200) override;
  Json blocked_accounts(int limit = 200) override;
  Json muted_accounts(int limit = 200) override;
  Json followed_tags(int limit = 200) override;

  Json trending_statuses(int limit = 100) override;
  Json trending_tags(int limit = 200) override;
  Json trending_links(int limit = 100) override;
  Json hashtag_timeline(const std::string& hashtag, int limit = 100) override;
  Json suggested_follows_for_actor(const std::string& actor, int limit = 100) override;

  Json report(const std::string& account_id, const std::vector<std::string>& status_ids,
              const std::string& comment, const std::string& category, bool forward) override;

  Json public_instance_timeline(const std::string& instance, int limit = 100) override;

  Json search_accounts(const std::string& query) override;
  Json search(const std::string& query, const std::string& search_type = "",
              int limit = 40) override;
  Json resolve_status(const Json& status) override;

 private:
  Json send_with_refresh(const std::string& nsid, const std::string& method, const FormData& query,
                         const std::optional<Json>& body, bool chat);
  // Calls `send` with the access token; a token error refreshes the session once and retries.
  Json with_refresh(const std::function<Json(const std::string& token)>& send);
  Json send_once(const std::string& url, const std::string& method, const std::string& token,
                 const std::optional<Json>& body, bool chat) const;
  // Refreshes unless another call already did since `failed_token` was read.
  void refresh_after_token_error(const std::string& failed_token);
  void refresh_locked();
  Json profile_request(const std::string& actor);
  Json account_page_walk(const std::string& nsid, const std::string& field, int wanted,
                         const FormData& fixed);
  Json new_record(std::string_view collection) const;
  std::string own_did() const;
  std::string own_handle() const;
  std::string profile_url(const std::string& handle, const std::string& did) const;

  std::shared_ptr<BlueskySession> session_;
  SessionChangedCallback session_changed_;
  std::string base_url_;
  std::string chat_proxy_did_;
  std::string web_app_url_;
  // Uploaded post images by the id upload_media gave, until the post that uses them is sent.
  std::mutex images_mutex_;
  std::map<std::string, Json> uploaded_images_;
};

// The text of a view's `value.text`, or empty.
std::string bluesky_post_text(const Json& view);

// The current local time as the AT Protocol writes it: "2026-12-21T03:04:05+01:00".
std::string bluesky_local_timestamp();

}  // namespace ferrow
