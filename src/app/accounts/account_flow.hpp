#pragma once
// Adding, signing in again, deleting and switching accounts. The dialogs only show what this
// decides: it asks through Prompts, runs every network step on a worker (the status bar says
// "Signing in to {server}." and a Cancel drops the attempt), and changes the account list, the
// active account and its timeline state on the GUI thread.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/accounts/loopback_redirect.hpp"
#include "app/prompts.hpp"
#include "base/json.hpp"
#include "base/ui_services.hpp"
#include "model/account.hpp"
#include "model/settings_store.hpp"
#include "net/mastodon_client.hpp"
#include "timelines/timeline_engine.hpp"

namespace ferrow {

class SocialClient;

inline constexpr const char* DEFAULT_MASTODON_INSTANCE = "https://mastodon.social";
// The maker's website sent at registration and shown on the user's authorized-apps page. Empty
// until the owner sets the real address: the registration then carries no website at all.
inline constexpr const char* DEFAULT_APP_WEBSITE = "";
// Settings keys of the two values above.
inline constexpr const char* DEFAULT_INSTANCE_SETTING = "default_mastodon_instance";
inline constexpr const char* APP_WEBSITE_SETTING = "app_website";

// A typed server address as the base URL signing in talks to: "https://host[:port]". Accepts a
// bare host, a trailing "/", an "@user@host" or "user@host" handle and a profile address
// ("https://host/@user"); refuses spaces inside, other paths, queries, user names in the
// address and schemes other than https (http only for this computer), with a sentence that
// says what to type. Throws std::invalid_argument.
std::string normalize_server_address(std::string_view typed);

// The network steps of the Mastodon sign-in; tests replace them.
struct MastodonSignInService {
  // `redirect_uris`: one address or several, one a line.
  std::function<MastodonApp(const std::string& base_url, const std::string& website,
                            const std::string& redirect_uris)>
      register_app;
  std::function<std::string(const std::string& base_url, const MastodonApp& app,
                            const std::string& code, const std::string& code_verifier,
                            const std::string& redirect_uri)>
      exchange_code;
  // The account record of the token's owner.
  std::function<Json(const std::string& base_url, const std::string& token)> verify_credentials;
  // Whether the server takes PKCE with S256; empty: none does.
  std::function<bool(const std::string& base_url)> supports_pkce;
};
// The real steps: /api/v1/apps, /oauth/token, /api/v1/accounts/verify_credentials.
MastodonSignInService real_mastodon_sign_in();

// Signs in to Bluesky with a handle, an app password and a service address (empty: the default
// service) and gives the new account record. The Bluesky client provides it; blocks.
using BlueskySignIn = std::function<Account(const std::string& handle, const std::string& password,
                                            const std::string& service)>;

// What the account flows need from the main window.
class AccountHost {
 public:
  virtual ~AccountHost() = default;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void show_error(const std::string& text) = 0;
  // The shared Yes/No question (Yes without asking when confirmations are off).
  virtual bool confirm(const std::string& message, const std::string& title) = 0;
  // The active account's client (null without accounts), and making it anew for the account
  // that is active now.
  virtual std::shared_ptr<SocialClient> active_client() = 0;
  virtual void create_client() = 0;
  virtual void refresh_accounts_list() = 0;
  virtual void apply_timeline_order(const std::vector<std::string>& order,
                                    const std::string& select) = 0;
  virtual void load_current_area() = 0;
  virtual void preload_core_timelines() = 0;
  virtual void start_live_updates() = 0;
  virtual void stop_live_updates() = 0;
  // Per-account state of later subsystems that a switch resets: the pending quote refreshes
  // of `new_key`, the last synced home marker, the start-up summary.
  virtual void reset_account_state(const std::string& /*new_key*/) {}
  // The new account's timelines opened on demand join its Timelines list.
  virtual void restore_dynamic_timeline_entries() {}
  // An account's key changed from `old_key` to `new_key` when its own id was learned: workers
  // made with the old key follow it.
  virtual void account_key_renamed(const std::string& /*old_key*/, const std::string& /*new_key*/) {
  }
  virtual void open_in_browser(const std::string& url) = 0;
};

class AccountFlow {
 public:
  AccountFlow(AccountHost& host, Prompts& prompts, SettingsStore& store, TimelineEngine& engine,
              UiServices& ui, MastodonSignInService mastodon = real_mastodon_sign_in(),
              BlueskySignIn bluesky = {});
  ~AccountFlow();
  AccountFlow(const AccountFlow&) = delete;
  AccountFlow& operator=(const AccountFlow&) = delete;

  // The Bluesky sign-in, once the Bluesky client exists; until then adding or signing in a
  // Bluesky account answers "Bluesky accounts are not available yet."
  void set_bluesky_sign_in(BlueskySignIn sign_in) { bluesky_ = std::move(sign_in); }

  // The add-account dialog and what follows. `form` empty: the Mastodon type and the default
  // server address.
  void prompt_add_account(const AddAccountForm& form = {});
  // Replaces the stored account with the same key (keeping its settings), else appends it;
  // saves the accounts and switches to it. Throws when the save fails, leaving the list as it
  // was.
  void add_or_replace_account(const Account& account);
  void on_reauthenticate_bluesky();
  // Signs the active Mastodon account in again: the same flow, without the add-account dialog,
  // replacing its tokens.
  void on_reauthenticate_mastodon();
  void on_manage_accounts();

  // Makes account `index` active; ignores an index outside the list.
  void switch_account(int index);
  // The Accounts list's selection moved to `row`.
  void on_account_changed(int row);
  // Alt+1..9; ignores a number with no account.
  void select_account_by_number(int index);

  // The active account's own id. On the GUI thread only the stored id (empty while it is not
  // known: learn_own_account_id asks for it on a worker); on a worker thread it is asked from
  // the server when missing. Either way the id is stored (and the account's key and settings
  // follow it) on the GUI thread.
  std::string ensure_own_account_id();
  // The active client is ready (start, sign-in, switch): when the active account has no stored
  // id, a worker asks the server who it is, one question per account at a time. A failure puts
  // "Could not identify your account. {error}" on the status bar once. GUI thread.
  void learn_own_account_id();
  // The active account's stored id, empty while it is not known; never asks. Any thread.
  std::string stored_own_account_id() const;
  // For a command that needs the own id: true when it is not stored yet, so the command answers
  // OWN_ACCOUNT_CHECKING_MESSAGE. Starts the question again when none is under way (an earlier
  // one failed). False when the id is known or there is no account or client. GUI thread.
  bool own_account_pending();
  // ensure_own_account_id for the active account or an empty key, else that account's stored
  // id (empty for an unknown key).
  std::string own_account_id_for_key(const std::string& key);
  bool is_own_status(const Json& status);
  // The server named account `old_key`'s id (`acct` fills an empty display name). GUI thread.
  void on_account_id_learned(const std::string& old_key, const std::string& id,
                             const std::string& acct = {});

  // A request with account `key`'s token was refused with 401: the status bar says once how to
  // sign in again.
  void on_token_refused(const std::string& key);

  bool signing_in() const { return busy_ != nullptr || in_network_; }

 private:
  enum class Mode { add, reauthenticate };
  enum class Stage { register_app, exchange_code, verify, bluesky };
  struct SignIn {
    Mode mode = Mode::add;
    AddAccountForm retry;  // what the dialog opens with again after a failure
    std::string base_url;  // Mastodon: the normalised server address
    std::string server;    // its name as the user reads it
    std::string old_key;   // reauthenticate: the account signed in again
    MastodonApp app;
    bool app_reused = false;
    std::string code;
    // The server advertises S256; nullopt: its metadata could not be read.
    std::optional<bool> pkce;
    std::string code_verifier;  // PKCE, fresh for each sign-in page; empty without PKCE
    // Where the server sends the browser with the code: back to this program when the
    // registration has the loopback address, else the page that shows the code to copy.
    std::string redirect_uri = OOB_REDIRECT_URI;
    std::string state;  // fresh for each sign-in page, checked when the browser comes back
    std::string token;
    Json me;
    Stage stage = Stage::register_app;
    bool status_shown = false;  // a network step put "Signing in to ..." in the status bar
    // Bluesky only: the password lives here for the one request and is wiped after it.
    std::string handle, password, service;
    Account account;
  };
  using Step = std::function<void(SignIn&)>;
  using Done = std::function<void(SignIn&)>;

  void start_mastodon(SignIn sign_in);
  void on_registered(SignIn& sign_in);
  void on_mastodon_signed_in(SignIn& sign_in);
  void add_bluesky(const AddAccountAnswer& answer);
  void on_bluesky_reauthenticated(SignIn& sign_in);
  // Runs `step` on a worker under the busy indicator, then `done` on the GUI thread unless the
  // attempt was cancelled; a failure is reported by fail().
  void run_network(SignIn sign_in, Step step, Done done);
  void cancel_sign_in();
  void fail(const SignIn& sign_in, const std::string& error, bool unreachable, int http_status);
  std::string lead_in(const SignIn& sign_in) const;
  // The registration this program already has on `base_url`, if any.
  std::optional<MastodonApp> known_app(const std::string& base_url) const;
  // The add flow ended (added, failed and not retried, cancelled): the manage loop shows again
  // when it started the flow.
  void flow_ended();
  std::string setting_text(const char* key, const char* fallback) const;
  int index_of_key(const std::string& key) const;

  AccountHost& host_;
  Prompts& prompts_;
  SettingsStore& store_;
  TimelineEngine& engine_;
  UiServices& ui_;
  MastodonSignInService mastodon_;
  BlueskySignIn bluesky_;

  // Guards the account records against ensure_own_account_id on worker threads.
  mutable std::mutex accounts_mutex_;
  std::unique_ptr<BusyIndicator> busy_;
  bool in_network_ = false;
  int attempt_ = 0;
  bool return_to_manage_ = false;
  // Registrations made this run, by base URL, for servers no stored account names yet.
  std::map<std::string, MastodonApp> apps_;
  // The base URLs of those registrations that took the loopback redirect.
  std::set<std::string> loopback_apps_;
  // What each server's metadata said about PKCE, asked once per server this run.
  std::map<std::string, bool> pkce_servers_;
  // Listens for the browser's redirect while the code dialog is open.
  std::unique_ptr<LoopbackRedirect> redirect_;
  // Where a code from the browser goes while the code dialog is open.
  std::shared_ptr<CodeArrival> arrival_;
  // Registrations a server refused at the token step; not offered again.
  std::set<std::string> refused_apps_;
  // Accounts whose own id a worker is asking the server for now.
  std::set<std::string> own_id_checks_;
  // Accounts already told that they must sign in again.
  std::set<std::string> told_to_sign_in_;
  std::vector<UiServices::TimerId> timers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ferrow
