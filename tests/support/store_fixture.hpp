#pragma once
// A settings store on a temporary data folder with a virtual-clock GUI loop, for controller
// tests. Accounts added here have complete (made-up) credentials.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/settings_store.hpp"
#include "support/manual_ui_loop.hpp"
#include "support/temp_dir.hpp"

namespace ferrow::testing {

struct StoreFixture {
  StoreFixture();

  // Adds an account on https://m.example (or bsky.social for Bluesky); the first one becomes
  // active and its timeline order is shown.
  Account& add_account(const std::string& id, const std::string& display_name = "",
                       const std::string& platform = "mastodon");

  ManualUiLoop ui;
  TempDir temp;
  std::unique_ptr<platform::SecretStore> secrets;
  SettingsStore store;
};

// Saves two signed-in accounts on https://m.example, ids "1" and "2" (named user1 and user2,
// secrets "secret 1" and "token 1" and so on), as a run leaves them: the records in
// `accounts_file`, the secrets in `secrets`. Returns them with their secret ids.
std::vector<Account> save_signed_in_accounts(const std::filesystem::path& accounts_file,
                                             platform::SecretStore& secrets);

}  // namespace ferrow::testing
