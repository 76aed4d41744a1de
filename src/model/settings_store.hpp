#pragma once
// The accounts and settings that the main window keeps in memory, and every accessor through
// which the rest of the program reads and changes settings. Lives on the GUI thread; the two
// files are written under one lock each, so saves from workers never interleave.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_writer.hpp"
#include "base/json.hpp"
#include "base/ui_services.hpp"
#include "model/account.hpp"
#include "model/account_store.hpp"

namespace ferrow {

extern const std::vector<std::string> DEFAULT_TIMELINE_ORDER;
extern const std::vector<std::string> BLUESKY_TIMELINE_ORDER;
extern const std::vector<std::string> BLUESKY_UNSUPPORTED_TIMELINES;
extern const std::vector<std::string> REQUIRED_TIMELINES;
extern const std::vector<std::string> TIMELINE_LIMIT_CHOICES;
extern const std::vector<std::string> POST_COLUMNS;

inline constexpr int POSITION_SAVE_DELAY_MS = 650;
// How often the keyring is asked whether it opened, while accounts wait for their sign-ins.
inline constexpr int SIGN_IN_RETRY_MS = 10'000;

// The list as stored: records reduced to trimmed "original" and "substitute", blanks dropped.
Json clean_nicknames(const Json& nicknames);

class SettingsStore {
 public:
  // `secrets` must outlive the store; going away, the store waits for a read of it under way.
  SettingsStore(UiServices& ui, platform::SecretStore& secrets, std::filesystem::path data_folder);
  // The same with `secrets` shared with the worker that reads them: going away never waits for
  // a keyring that has not answered.
  SettingsStore(UiServices& ui, std::shared_ptr<platform::SecretStore> secrets,
                std::filesystem::path data_folder);
  ~SettingsStore();

  // --- files -------------------------------------------------------------------------------
  const std::filesystem::path& accounts_path() const { return accounts_path_; }
  const std::filesystem::path& settings_path() const { return settings_path_; }
  // Switches both paths to another data folder's Settings folder (nothing is read).
  void set_data_folder(const std::filesystem::path& data_folder);
  // The same after the data folder was copied there whole: the accounts and what is known of
  // their secrets stay as they are, so the keyring is not asked again (nor waited for).
  void move_data_folder(const std::filesystem::path& data_folder);

  // Reads settings.json; missing, damaged or not an object: the start-up defaults.
  void load_settings();
  // Reads accounts.json and the secrets. While the secrets read at start-up are still out it
  // reads nothing: the accounts listed then stay, with what the user changed since, and take
  // their secrets in when they come.
  void load_accounts();
  // Both hand a snapshot to the writer and return; a failed write is said once as a notice.
  // save_accounts is safe from any thread, save_settings belongs to the GUI thread.
  void save_accounts();
  void save_settings();
  // Waits until every save handed over is on disk. Throws std::runtime_error with the first
  // error when the latest write of a file failed. A save of the accounts that waits for the
  // secrets is not waited for: it goes out when they are in.
  void flush_saves();
  // Closing: flush_saves(), with a save of the accounts that waits for the secrets written now.
  // Nothing waits for the keyring: an account whose secrets are not in keeps those the store
  // holds, and what a save would store in the keyring or remove from it is kept in the private
  // file (the store stops waiting for the keyring for good). The secrets still out are never
  // taken in, and later account saves go out at once.
  void flush_saves_for_exit();
  // Start-up: settings, accounts, then the active account written back as "active_account".
  void load_all();
  // What taking the secrets in changed, for the window to show.
  struct SecretsArrival {
    // An account whose secrets were half lost is no longer listed, or an account's key changed.
    bool list_changed = false;
    // The active account is another key than before: it is shown again.
    bool active_changed = false;
    // Accounts keyed by their token (no id, no name) had a key made from no token until it was
    // in: that key and the one they have now. Their settings already follow.
    std::vector<std::pair<std::string, std::string>> renamed_keys;
  };
  // The same without waiting for the protected store (a keyring answers in tens of
  // milliseconds, or not before the user unlocks it): the accounts are listed as accounts.json
  // describes them and their secrets are read on a worker. Until they are in, the accounts
  // carry no secrets read from the store and no account save goes out; then `arrived` runs on
  // the GUI thread (an account whose secrets were half lost is not listed, as load_all() would
  // not list it). Loads at once, as load_all(), when accounts.json lists nothing to ask the
  // store about.
  void load_all_in_background(std::function<void(const SecretsArrival&)> arrived);
  bool secrets_pending() const { return secrets_pending_; }

  // --- accounts without their sign-in --------------------------------------------------------
  // An account the last load listed with no secret at all (the keyring did not answer, was
  // locked, or holds nothing for it) and that was not signed in again since: it must send no
  // request, since a blank token only earns a refusal.
  bool lacks_sign_in(const Account& account) const;
  // Whether the keyring was asked for its sign-in and did not give it (rather than holding none).
  bool sign_in_unread(const Account& account) const;
  // The sentence that says why the account cannot load and when it will.
  std::string missing_sign_in_notice(const Account& account) const;
  // While accounts wait for sign-ins the keyring did not give, it is asked again on a worker
  // each time it opens (never while it is locked, so it asks for no password); `found` runs on
  // the GUI thread with the keys of the accounts that have their sign-in now.
  void watch_for_missing_sign_ins(std::function<void(const std::vector<std::string>& keys)> found);

  // The debounced save of reading positions.
  void save_position_soon();
  void flush_position_save();
  // Stops a pending position save (closing saves at once instead).
  void cancel_position_save();
  bool position_save_pending() const { return position_save_timer_ != 0; }

  // --- notices ---------------------------------------------------------------------------
  // Sentences the user must hear once: files kept aside at start, accounts that must sign in
  // again, secrets kept in a private file, saves that failed. Until a handler is set they are
  // collected; setting one (on the GUI thread) hands it those collected, and later notices go
  // to it on the GUI thread as they arise.
  const std::vector<std::string>& startup_notices() const;
  void set_notice_handler(std::function<void(const std::string&)> handler);
  // A notice of the window's own, said in turn with the store's (any thread).
  void say(const std::string& text) { notify(text); }

  // --- accounts ----------------------------------------------------------------------------
  std::vector<Account>& accounts() { return accounts_; }
  const std::vector<Account>& accounts() const { return accounts_; }
  const std::string& active_account_key() const { return active_account_key_; }
  void set_active_account_key(std::string key) { active_account_key_ = std::move(key); }
  std::string initial_active_account_key();
  // The active account, else the first, else none.
  const Account* active_account() const;
  const Account* account_by_key(std::string_view key) const;
  bool active_is_bluesky() const;

  // --- settings ----------------------------------------------------------------------------
  Json& settings() { return settings_; }
  const Json& settings() const { return settings_; }
  // Per-account state; an empty key means the active account ("default" without one).
  Json& account_settings(std::string_view key = {});
  Json& timeline_positions();
  Json& speech_timelines(std::string_view key = {});
  bool should_speak_timeline(const std::string& name, std::string_view key = {});
  std::vector<std::string> post_columns(std::string_view key = {});
  void set_post_columns(const std::vector<std::string>& columns, std::string_view key = {});
  Json& local_filters(std::string_view key = {});
  void set_local_filters(const Json& filters, std::string_view key = {});
  Json& nicknames(std::string_view key = {});
  void set_nicknames(const Json& nicknames, std::string_view key = {});
  Json& reading_settings(std::string_view key = {});
  Json& sound_settings(std::string_view key = {});
  Json& last_seen_startup_items(std::string_view key = {});
  Json& global_shortcuts();
  bool should_provide_confirmations();
  bool reverse_timelines() const;
  bool condense_mentions() const;
  int timeline_load_limit() const;
  int platform_timeline_load_limit() const;

  // --- timeline order ----------------------------------------------------------------------
  std::vector<std::string> load_timeline_order();
  std::string saved_selected_timeline(const std::vector<std::string>& order);
  void remember_selected_timeline();
  // Makes `order` the shown order and picks the selected name (see current_area()). Returns
  // the row to select, or nullopt for an empty order. Loads nothing.
  std::optional<std::size_t> apply_timeline_order(const std::vector<std::string>& order,
                                                  const std::string& select = {});
  std::vector<std::string>& timeline_order() { return timeline_order_; }
  const std::string& current_area() const { return current_area_; }
  void set_current_area(std::string area) { current_area_ = std::move(area); }

 private:
  struct Notices;
  struct SecretsLoad;
  struct SignInRetry;
  void switch_paths(const std::filesystem::path& data_folder);
  void schedule_sign_in_retry();
  void retry_sign_ins();
  void take_sign_ins_in(const std::map<std::string, std::pair<std::string, std::string>>& found);
  void notify(const std::string& text);
  // Says what the load found, and saves the accounts when `save_accounts` or when secrets must
  // move out of plain.
  void after_accounts_loaded(bool save_accounts = false);
  void take_secrets_in();
  // Accounts whose key changed once their token was in: their state and the active key follow.
  std::vector<std::pair<std::string, std::string>> follow_token_keys(
      const std::map<std::string, std::string>& listed_keys);
  void notify_failed_save(const std::string& key, const std::string& error);

  UiServices& ui_;
  std::filesystem::path accounts_path_;
  std::filesystem::path settings_path_;
  // Shared with calls posted from other threads, which may run after the store is gone.
  std::shared_ptr<Notices> notices_;
  std::unique_ptr<FileWriter> writer_;
  std::unique_ptr<AccountStore> account_store_;
  platform::SecretStore& secrets_;
  std::shared_ptr<platform::SecretStore> shared_secrets_;  // null: borrowed
  std::shared_ptr<SecretsLoad> secrets_load_;              // while the secrets are read on a worker
  std::atomic<bool> secrets_pending_ = false;
  std::atomic<bool> save_accounts_when_loaded_ = false;
  std::atomic<bool> saves_without_secrets_ = false;  // closing: the secrets are not waited for

  // GUI thread: accounts listed without any secret (see lacks_sign_in()) and why.
  std::set<std::string> unread_ids_;
  std::set<std::string> lost_ids_;
  std::string unread_reason_;
  std::function<void(const std::vector<std::string>&)> sign_ins_found_;
  std::shared_ptr<SignInRetry> retry_;
  UiServices::TimerId retry_timer_ = 0;

  std::vector<Account> accounts_;
  std::string active_account_key_;
  Json settings_ = Json::object();
  UiServices::TimerId position_save_timer_ = 0;
  std::vector<std::string> timeline_order_;
  std::string current_area_;
};

}  // namespace ferrow
