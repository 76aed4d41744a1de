/*
 * Sets up a settings store to which a test adds accounts directly, and saves a pair of accounts
 * for tests that load them from disk. The loop, folder and secrets are declared before the store
 * built from them, so they also outlive it.
 */
#include "support/store_fixture.hpp"

#include "model/account_store.hpp"

namespace ferrow::testing {

StoreFixture::StoreFixture()
    : secrets(platform::make_file_secret_store(temp / "secrets.json")),
      store(ui, *secrets, temp.path()) {
  store.load_settings();
}

Account& StoreFixture::add_account(const std::string& id, const std::string& display_name,
                                   const std::string& platform) {
  Account a;
  a.instance = platform == "bluesky" ? "https://bsky.social" : "https://m.example";
  a.client_id = a.client_secret = a.access_token = "x";
  a.account_id = id;
  a.display_name = display_name;
  a.platform = platform;
  store.accounts().push_back(a);
  // Later accounts leave the active key and the timeline order as they are.
  if (store.accounts().size() == 1) {
    store.set_active_account_key(account_key(a));
    store.apply_timeline_order(store.load_timeline_order(), "Home");
  }
  // Refers to the element inside the store's own list, so take it again after adding another
  // account.
  return store.accounts().back();
}

std::vector<Account> save_signed_in_accounts(const std::filesystem::path& accounts_file,
                                             platform::SecretStore& secrets) {
  std::vector<Account> accounts;
  for (const char* id : {"1", "2"}) {
    Account account;
    account.instance = "https://m.example";
    account.client_id = "c";
    account.client_secret = std::string("secret ") + id;
    account.access_token = std::string("token ") + id;
    account.account_id = id;
    account.display_name = std::string("user") + id;
    accounts.push_back(account);
  }
  // Saved before the return, so the returned list carries the secret ids the save gave it.
  AccountStore(accounts_file, secrets).save(accounts);
  return accounts;
}

}  // namespace ferrow::testing
