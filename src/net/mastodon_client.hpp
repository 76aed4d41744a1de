#pragma once
// The Mastodon REST calls of one account. The client keeps no cache: every call makes fresh
// requests, and several worker threads may use one client at the same time.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "model/account.hpp"
#include "net/client.hpp"
#include "net/http.hpp"

namespace ferrow {

struct MastodonClientOptions {
  // Waits between media-processing polls; tests pass one that returns at once.
  std::function<void(std::chrono::milliseconds)> sleeper;
  // Called (on the calling worker thread) when the Sent timeline learned the own account id, so
  // the owner can store it in its account list.
  std::function<void(const std::string& account_id)> account_id_learned;
  // Called (on the calling thread, before the error is thrown on) when the server answers 401
  // to a request made with the account's token: the token is no longer accepted.
  std::function<void()> token_refused;
};

// --- signing in (OAuth 2, out-of-band code); each call blocks --------------------------------

inline constexpr const char* OOB_REDIRECT_URI = "urn:ietf:wg:oauth:2.0:oob";
inline constexpr const char* DEFAULT_SCOPES = "read write follow";

// The program's registration on one server.
struct MastodonApp {
  std::string client_id;
  std::string client_secret;
};

// POST /api/v1/apps (form, no token). Throws when the answer lacks the id or the secret.
MastodonApp register_mastodon_app(const std::string& base_url, const std::string& client_name,
                                  const std::string& website,
                                  const std::string& redirect_uri = OOB_REDIRECT_URI);
// PKCE (RFC 7636): a fresh random verifier per sign-in, and its S256 challenge.
std::string make_pkce_verifier();
std::string pkce_challenge(const std::string& verifier);

// Whether the server takes PKCE with S256: GET /.well-known/oauth-authorization-server
// (RFC 8414) lists "S256" under code_challenge_methods_supported. A server without the document,
// or one that answers with an error or something other than JSON, does not. Throws
// NetworkError when the server cannot be reached.
bool mastodon_supports_pkce_s256(const std::string& base_url);

// The server's sign-in page for the registration; with a challenge, the code it gives can only
// be exchanged together with the challenge's verifier.
std::string mastodon_authorize_url(const std::string& base_url, const std::string& client_id,
                                   const std::string& code_challenge = {},
                                   const std::string& redirect_uri = OOB_REDIRECT_URI);
// POST /oauth/token with the code the user pasted (and the verifier, when the page was asked
// with a challenge); the access token. Throws when the answer carries none.
std::string exchange_mastodon_code(const std::string& base_url, const MastodonApp& app,
                                   const std::string& code, const std::string& code_verifier = {},
                                   const std::string& redirect_uri = OOB_REDIRECT_URI);

class MastodonClient : public SocialClient {
 public:
  explicit MastodonClient(Account account, MastodonClientOptions options = {});

  // The account as the client holds it, including an account id learned since.
  Account current_account() const;
  const std::string& base_url() const { return base_url_; }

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
  Json status_source(const std::string& status_id) override;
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
  // Bluesky only: fails with UnsupportedFeatureError.
  Json suggested_follows_for_actor(const std::string& actor, int limit = 100) override;

  Json report(const std::string& account_id, const std::vector<std::string>& status_ids,
              const std::string& comment, const std::string& category, bool forward) override;

  Json public_instance_timeline(const std::string& instance, int limit = 100) override;

  Json search_accounts(const std::string& query) override;
  Json search(const std::string& query, const std::string& search_type = "",
              int limit = 40) override;
  Json resolve_status(const Json& status) override;

 private:
  // Runs a request with the account's token; a 401 reaches token_refused before it is thrown on.
  template <typename Request>
  auto with_token(Request&& request) -> decltype(request());
  Json get(const std::string& path, const FormData& query = {});
  Json send(const std::string& method, const std::string& path,
            const std::optional<FormData>& form = std::nullopt);
  Json status_action(const std::string& status_id, const std::string& action);
  Json account_action(const std::string& account_id, const std::string& action);
  Json linked_walk(const std::string& path, int limit, int default_limit,
                   const PageProgress& progress = {});
  Json instance_record();
  std::string own_account_id();

  Account account_;
  std::string base_url_;
  MastodonClientOptions options_;
  mutable std::mutex account_mutex_;  // guards account_.account_id, learned on a worker thread
};

}  // namespace ferrow
