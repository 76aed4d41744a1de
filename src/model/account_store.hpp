#pragma once
// accounts.json: the configured accounts, with their secrets kept in the protected store.

#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "model/account.hpp"
#include "base/json.hpp"
#include "platform/secret_store.hpp"

namespace ferrow {

class AccountStore {
 public:
  AccountStore(std::filesystem::path file, platform::SecretStore& secrets);

  // Missing or damaged file: no accounts (a damaged file is kept aside first).
  std::vector<Account> load();
  // Writes every account, secrets to the protected store and never in plain. Elements of the
  // file that could not be read as accounts are written back as they were, so a keyring that
  // was locked at start, or a damaged element, loses nothing. Safe from any thread; throws on a
  // failed write, leaving the previous file whole.
  void save(const std::vector<Account>& accounts);

  // Whether the last load found secrets written in plain by an older release.
  bool found_plain_secrets() const { return found_plain_secrets_; }

  const std::filesystem::path& file() const { return file_; }
  void set_file(std::filesystem::path file);

 private:
  void store_secrets(Account& account);

  std::filesystem::path file_;
  platform::SecretStore& secrets_;
  std::mutex mutex_;
  Json kept_elements_ = Json::array();
  std::set<std::string> known_secret_ids_;
  bool found_plain_secrets_ = false;
};

}  // namespace ferrow
