// Runs inside its own D-Bus session with gnome-keyring (tests/run_peer.sh).
#include "platform/secret_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/crypto.hpp"
#include "base/files.hpp"
#include "model/account_store.hpp"
#include "support/private_files.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {

TEST(SystemSecretStore, RoundTripsThroughTheSecretService) {
  auto store = platform::make_system_secret_store();
  ASSERT_TRUE(store) << "no Secret Service answered on the session bus";
  EXPECT_EQ(store->name(), "Secret Service");
  // A fresh id keeps this test apart from entries that others left in the same keyring.
  const std::string id = uuid_v4();
  store->store(id, "access_token", "t\u00f6ken");
  EXPECT_EQ(store->load(id, "access_token"), "t\u00f6ken");
  // A secret that was never stored reads as empty, not as an error.
  EXPECT_FALSE(store->load(id, "client_secret"));
  store->store(id, "access_token", "second");
  EXPECT_EQ(store->load(id, "access_token"), "second");
  store->remove(id, "access_token");
  EXPECT_FALSE(store->load(id, "access_token"));
}

TEST(SystemSecretStore, AccountsKeepTheirSecretsInTheKeyringNotInFiles) {
  testing::TempDir temp;
  auto secrets = platform::make_secret_store(temp / "Settings" / "secrets.json");
  // Without this check a store that fell back to the private file could still hand the secrets
  // back below.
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
  // A second AccountStore remembers nothing of the save, so the tokens have to come back through
  // the secret store.
  auto loaded = AccountStore(temp / "Settings" / "accounts.json", *secrets).load();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].access_token, "token-value");
  EXPECT_EQ(loaded[0].client_secret, "very-secret");
}

// The process that owns the Secret Service name on this session bus.
long keyring_daemon_pid() {
  FILE* out = popen(
      "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
      "--method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets",
      "r");
  // Zero stands for each failure here. The caller must refuse it before calling kill, where 0
  // means the caller's own process group.
  if (!out) return 0;
  char line[256] = {};
  const bool read = fgets(line, sizeof line, out) != nullptr;
  pclose(out);
  if (!read) return 0;
  // "(uint32 1234,)"
  const std::string text(line);
  const auto number = text.find(' ');
  if (number == std::string::npos) return 0;
  // In "(uint32 1234,)" the blank is at index 7, so reading starts at index 8 and stops at the
  // comma, giving 1234.
  const long pid = std::strtol(text.c_str() + number + 1, nullptr, 10);
  // Only the keyring daemon is ever stopped.
  const auto name = read_file("/proc/" + std::to_string(pid) + "/comm").value_or("");
  // The kernel cuts comm to 15 characters, so gnome-keyring-daemon reads as "gnome-keyring-d";
  // searching for a part of the name still finds it.
  return name.find("keyring") == std::string::npos ? 0 : pid;
}

// A keyring daemon that stops answering (stopped here; hung or waiting on a prompt elsewhere)
// holds a call for its limit only; later calls are refused at once, and the layered store keeps
// the sign-in in the private file, from where it moves into the keyring once it answers again.
TEST(SystemSecretStore, AKeyringThatStopsAnsweringIsGivenUpOnAndTheSignInKept) {
  const long pid = keyring_daemon_pid();
  ASSERT_GT(pid, 0) << "no Secret Service answered on the session bus";
  using namespace std::chrono_literals;
  const platform::KeyringLimits limits{.read = 3000ms, .write = 3000ms};
  testing::TempDir temp;
  const auto file = temp / "Settings" / "secrets.json";
  auto layered =
      platform::make_layered_secret_store(platform::make_system_secret_store(limits), file);
  ASSERT_EQ(layered->name(), "Secret Service");
  const std::string id = uuid_v4();
  layered->store(id, "access_token", "first");
  // No file yet, so "first" is in the keyring alone.
  ASSERT_FALSE(std::filesystem::exists(file));

  // A stopped process keeps its name on the bus, so calls still go to it and simply get no answer.
  ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGSTOP), 0);
  // Wakes the daemon even when the test is left early by an exception; otherwise it would stay
  // stopped for the tests after this one. At a normal end the second SIGCONT has no effect.
  struct Resume {
    long pid;
    ~Resume() { kill(static_cast<pid_t>(pid), SIGCONT); }
  } resume{pid};
  const auto began = std::chrono::steady_clock::now();
  layered->store(id, "access_token", "second");  // the sign-in again
  const auto first_call = std::chrono::steady_clock::now() - began;
  EXPECT_LT(first_call, 20s);
  EXPECT_TRUE(testing::only_owner_may_open(file));
  // The keyring still holds "first", so the newer value has to come from the file.
  EXPECT_EQ(layered->load(id, "access_token"), "second");
  const auto after = std::chrono::steady_clock::now();
  EXPECT_TRUE(layered->keeps_new_secrets_in_file());
  EXPECT_EQ(layered->refusal(), "The keyring did not answer within 3 seconds");
  layered->store(id, "client_secret", "third");
  // The bound lies below the 3000 ms limit: one more full wait for the keyring would break it.
  EXPECT_LT(std::chrono::steady_clock::now() - after, 2500ms) << "asked the keyring again";

  // The daemon has to run again before the next store is made, which stands for a new start of the
  // program; the old store has already given up on the keyring.
  kill(static_cast<pid_t>(pid), SIGCONT);
  auto next = platform::make_layered_secret_store(platform::make_system_secret_store(limits), file);
  // The keyring answers again but still has "first", so until the move the kept value must win
  // over it.
  EXPECT_EQ(next->load(id, "access_token"), "second");
  next->move_kept_secrets();
  // These stores are made without the private file, so both values must really have reached the
  // keyring.
  EXPECT_EQ(platform::make_system_secret_store()->load(id, "access_token"), "second");
  EXPECT_EQ(platform::make_system_secret_store()->load(id, "client_secret"), "third");
}

}  // namespace
}  // namespace ferrow
