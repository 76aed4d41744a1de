#include "platform/secret_store.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/files.hpp"
#include "base/json.hpp"
#include "support/fake_keyring.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {
namespace fs = std::filesystem;

// After the data folder moved, the private file is read and written where the copy is: a save
// must neither bring the old folder back nor be lost at the next start.
TEST(FileSecretStore, MovedFileIsTheOneReadAndWrittenAfterwards) {
  testing::TempDir root;
  const fs::path old_file = root / "old" / "Settings" / "secrets.json";
  const fs::path new_file = root / "new" / "Settings" / "secrets.json";
  for (bool layered : {false, true}) {
    SCOPED_TRACE(layered);
    fs::remove_all(root / "old");
    fs::remove_all(root / "new");
    std::unique_ptr<platform::SecretStore> store =
        layered ? platform::make_layered_secret_store(nullptr, old_file)
                : platform::make_file_secret_store(old_file);
    store->store("a", "access_token", "one");
    fs::create_directories(new_file.parent_path());
    fs::copy_file(old_file, new_file);
    fs::remove_all(root / "old");

    store->move_file(new_file);
    EXPECT_EQ(store->load("a", "access_token"), "one");
    store->store("a", "access_token", "two");
    EXPECT_FALSE(fs::exists(root / "old"));
    EXPECT_EQ(platform::make_file_secret_store(new_file)->load("a", "access_token"), "two");
  }
}

// The secrets the private file holds, and the removals it keeps (as null).
Json file_members(const fs::path& file) {
  return parse_json(read_file(file).value_or("{}")).value_or(Json::object());
}

class LayeredSecretStoreTest : public ::testing::Test {
 protected:
  // One run of the program: a store over the same keyring and file as every other run.
  std::unique_ptr<platform::SecretStore> start() {
    return platform::make_layered_secret_store(std::make_unique<testing::FakeKeyring>(keyring_),
                                               file_);
  }

  testing::TempDir root_;
  const fs::path file_ = root_ / "Settings" / "secrets.json";
  std::shared_ptr<testing::KeyringContents> keyring_ = std::make_shared<testing::KeyringContents>();
};

// A sign-in made while the keyring is locked is newer than the keyring's copy, and a removal made
// then holds too: the next start reads neither the old token nor the removed one. Once the
// keyring opens, both move into it and leave the file.
TEST_F(LayeredSecretStoreTest, WhatTheLockedKeyringRefusedWinsAtTheNextStartAndMovesInLater) {
  start()->store_all({{"a", "access_token", "old"}, {"b", "access_token", "b's"}});
  EXPECT_FALSE(fs::exists(file_));
  keyring_->set_locked(true);
  {
    auto run = start();
    run->store("a", "access_token", "new");
    run->remove("b", "access_token");
    EXPECT_TRUE(run->uses_private_file());
  }
  auto locked_run = start();
  EXPECT_EQ(locked_run->load("a", "access_token"), "new");
  EXPECT_EQ(locked_run->load("b", "access_token"), std::nullopt);
  EXPECT_EQ(keyring_->get("a", "access_token"), "old");  // the keyring kept what it had
  locked_run->move_kept_secrets();                       // still locked: nothing moves
  EXPECT_EQ(file_members(file_)["a"]["access_token"], "new");

  keyring_->set_locked(false);
  auto open_run = start();
  open_run->move_kept_secrets();
  EXPECT_EQ(keyring_->get("a", "access_token"), "new");
  EXPECT_EQ(keyring_->get("b", "access_token"), std::nullopt);
  EXPECT_EQ(file_members(file_), Json::object());
  EXPECT_EQ(open_run->load("a", "access_token"), "new");
}

// A keyring that stops taking writes half-way through a move or a save loses nothing: at every
// step each secret reads as its newest value, and what did not move is moved by a later write.
TEST_F(LayeredSecretStoreTest, AMoveOrASaveCutShortByTheKeyringLosesNothing) {
  keyring_->secrets[{"gone", "access_token"}] = "removed while locked";
  keyring_->set_locked(true);
  {
    auto run = start();
    run->store_all({{"a", "access_token", "a2"}, {"b", "access_token", "b2"}});
    run->remove("gone", "access_token");
  }
  const std::map<std::string, std::optional<std::string>> newest = {
      {"a", "a2"}, {"b", "b2"}, {"c", "c1"}, {"gone", std::nullopt}};
  auto expect_newest = [&](platform::SecretStore& store, const char* step) {
    for (const auto& [id, value] : newest) {
      if (id == "c") continue;  // not saved yet
      EXPECT_EQ(store.load(id, "access_token"), value) << step << " " << id;
    }
  };

  keyring_->set_locked(false);
  keyring_->set_writes_left(1);
  auto run = start();
  run->move_kept_secrets();
  expect_newest(*run, "after a move cut short");
  expect_newest(*start(), "at the start after it");
  EXPECT_FALSE(file_members(file_).empty());

  // A save whose second write is refused keeps that one in the file.
  keyring_->set_writes_left(0);
  run->store_all({{"c", "access_token", "c1"}});
  EXPECT_EQ(start()->load("c", "access_token"), "c1");

  keyring_->set_writes_left(-1);
  run->store("d", "access_token", "d1");  // any write moves the rest
  EXPECT_EQ(file_members(file_), Json::object());
  for (const auto& [id, value] : newest) EXPECT_EQ(keyring_->get(id, "access_token"), value) << id;
}

// Closing gives up on a keyring that hangs: the write under way and every later one are kept in
// the file, and the removal too.
TEST_F(LayeredSecretStoreTest, AfterStopWaitingNothingWaitsForTheKeyring) {
  start()->store("old", "access_token", "in the keyring");
  keyring_->set_hanging(true);
  auto run = start();
  std::thread saving([&] { run->store("a", "access_token", "saved at closing"); });
  while (!keyring_->writing()) std::this_thread::yield();
  run->stop_waiting();
  saving.join();
  run->remove("old", "access_token");
  EXPECT_TRUE(run->keeps_new_secrets_in_file());
  keyring_->set_hanging(false);
  auto next = start();
  EXPECT_EQ(next->load("a", "access_token"), "saved at closing");
  EXPECT_EQ(next->load("old", "access_token"), std::nullopt);
}

}  // namespace
}  // namespace ferrow
