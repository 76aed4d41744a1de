// Runs inside its own D-Bus session with gnome-keyring (tests/run_peer.sh).
#include "platform/secret_store.hpp"

#include <gtest/gtest.h>

#include "base/crypto.hpp"
#include "base/files.hpp"
#include "model/account_store.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {

TEST(SystemSecretStore, RoundTripsThroughTheSecretService) {
  auto store = platform::make_system_secret_store();
  ASSERT_TRUE(store) << "no Secret Service answered on the session bus";
  EXPECT_EQ(store->name(), "Secret Service");
  const std::string id = uuid_v4();
  store->store(id, "access_token", "t\u00f6ken");
  EXPECT_EQ(store->load(id, "access_token"), "t\u00f6ken");
  EXPECT_FALSE(store->load(id, "client_secret"));
  store->store(id, "access_token", "second");
  EXPECT_EQ(store->load(id, "access_token"), "second");
  store->remove(id, "access_token");
  EXPECT_FALSE(store->load(id, "access_token"));
}

TEST(SystemSecretStore, AccountsKeepTheirSecretsInTheKeyringNotInFiles) {
  testing::TempDir temp;
  auto secrets = platform::make_secret_store(temp / "Settings" / "secrets.json");
  ASSERT_EQ(secrets->name(), "Secret Service");
  AccountStore store(temp / "Settings" / "accounts.json", *secrets);
  Account a{.instance = "https://a.example",
            .client_id = "c",
            .client_secret = "very-secret",
            .access_token = "token-value"};
  std::vector<Account> accounts{a};
  store.save(accounts);
  EXPECT_FALSE(std::filesystem::exists(temp / "Settings" / "secrets.json"));
  EXPECT_EQ(read_file(temp / "Settings" / "accounts.json")->find("token-value"), std::string::npos);
  auto loaded = AccountStore(temp / "Settings" / "accounts.json", *secrets).load();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].access_token, "token-value");
  EXPECT_EQ(loaded[0].client_secret, "very-secret");
}

}  // namespace
}  // namespace ferrow
