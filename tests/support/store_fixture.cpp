#include "support/store_fixture.hpp"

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
  if (store.accounts().size() == 1) {
    store.set_active_account_key(account_key(a));
    store.apply_timeline_order(store.load_timeline_order(), "Home");
  }
  return store.accounts().back();
}

}  // namespace ferrow::testing
