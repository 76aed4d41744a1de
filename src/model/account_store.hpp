#pragma once
// accounts.json: the configured accounts, with their secrets kept in the protected store.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/file_writer.hpp"
#include "base/json.hpp"
#include "model/account.hpp"
#include "platform/secret_store.hpp"

namespace ferrow {

class AccountStore {
 public:
  // Called once per run, from whichever thread saved, with a sentence for the user.
  using NoticeHandler = std::function<void(const std::string&)>;

  // With a `writer`, saves run on its thread; without one, save() writes before it returns.
  AccountStore(std::filesystem::path file, platform::SecretStore& secrets,
               FileWriter* writer = nullptr);

  // Missing or damaged file: no accounts (a damaged file is kept aside first, see
  // damaged_copy()). An account whose secrets cannot be found is still listed, with empty
  // secrets (see accounts_without_secrets()); its stored secrets are left alone until new ones
  // are saved.
  std::vector<Account> load();

  // load() in three steps, so the secrets can be read on another thread while the accounts are
  // already listed: read_listing() reads the file only, look_up_secrets() asks the protected
  // store (any thread; slow for a keyring; an account whose read fails, as one the keyring did
  // not answer in time, is left unanswered), finish_load() builds what load() would have.
  struct Listing {
    Json elements = Json::array();  // the file's list; empty when missing or damaged
    std::filesystem::path damaged_copy;
  };
  struct FoundSecrets {
    // Secret id -> client_secret, access_token as the store holds them.
    std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>> by_id;
    bool keeps_new_secrets_in_file = false;
    // False when the store was never asked (closing before it answered): each account that
    // listed_accounts() lists is kept as listed, its secrets not read left as the store holds
    // them, and only those it carries in plain are written.
    bool answered = true;
    // The keyring's words when it did not answer (answered is then false): the accounts whose
    // secrets it was asked for are kept as listed, the others as found.
    std::string error;
  };
  Listing read_listing();
  static FoundSecrets look_up_secrets(platform::SecretStore& secrets, const Listing& listing);
  std::vector<Account> finish_load(const Listing& listing, const FoundSecrets& found);
  // The accounts as the file alone describes them: those that may become accounts once their
  // secrets are in, carrying only secrets written in plain.
  static std::vector<Account> listed_accounts(const Listing& listing);
  // Writes every account, secrets to the protected store and never in plain. An account keeps
  // its secret id once it has one; an account without one gets it here, in `accounts`. Only
  // secrets that changed are written. Elements of the file that could not be read as accounts
  // are written back as they were, so a damaged element loses nothing. Safe from any thread.
  // Without a writer it throws on a failed write, leaving the previous file whole; with one,
  // the writer reports the failure.
  void save(std::vector<Account>& accounts);

  // Whether the last load found secrets written in plain by an older release.
  bool found_plain_secrets() const { return found_plain_secrets_; }
  // Labels of the accounts the last load listed without their secrets.
  const std::vector<std::string>& accounts_without_secrets() const { return without_secrets_; }
  // Secret ids of the accounts the last load listed with no secret at all: those the store was
  // asked for and did not answer, and those it answered it does not hold.
  const std::set<std::string>& unread_secret_ids() const { return unread_ids_; }
  const std::set<std::string>& lost_secret_ids() const { return lost_ids_; }
  // Why the last load could not read the secrets of some accounts; empty when it could.
  const std::string& keyring_error() const { return keyring_error_; }
  // The copy the last load kept of a damaged accounts.json; empty when there was none.
  const std::filesystem::path& damaged_copy() const { return damaged_copy_; }

  // Says when secrets go to the private file because no keyring takes them.
  void set_notice_handler(NoticeHandler handler);
  // After the private file's sign-ins were offered to the keyring: says so when some stay in the
  // file (once per run, as every notice of the file). Any thread.
  void say_if_private_file_used();

  const platform::SecretStore& secrets() const { return secrets_; }
  // GUI thread (set_file runs there too).
  const std::filesystem::path& file() const { return file_; }
  void set_file(std::filesystem::path file);
  // The file was copied to `file` whole (its data folder moved): what the last load learned
  // still holds, and later saves go there. Asks the protected store nothing.
  void move_file(std::filesystem::path file);

 private:
  // What the protected store is known to hold for an account: client_secret, access_token;
  // nullopt where nothing is known to be there, so the account's value is written.
  using Known = std::pair<std::optional<std::string>, std::optional<std::string>>;

  void write_snapshot(const std::filesystem::path& file, const std::vector<Account>& accounts);
  void forget_loaded_state();
  void say_private_file_once(bool in_file = false,
                             const char* unexplained = "No keyring is available");

  std::filesystem::path file_;
  platform::SecretStore& secrets_;
  FileWriter* writer_;
  std::mutex file_mutex_;  // guards file_ against a save from another thread
  std::mutex mutex_;       // guards everything below; held by a save for its whole run
  Json kept_elements_ = Json::array();
  std::set<std::string> known_secret_ids_;
  // Secret id -> the secrets the protected store is known to hold for it.
  std::map<std::string, Known> stored_;
  bool found_plain_secrets_ = false;
  std::vector<std::string> without_secrets_;
  std::set<std::string> unread_ids_;
  std::set<std::string> lost_ids_;
  std::filesystem::path damaged_copy_;
  std::string keyring_error_;
  NoticeHandler notice_;
  bool said_private_file_ = false;
};

}  // namespace ferrow
