#include "model/secret_opening.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "support/fake_keyring.hpp"
#include "support/temp_dir.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {
namespace fs = std::filesystem;

class SecretOpeningTest : public ::testing::Test {
 protected:
  std::unique_ptr<platform::SecretStore> open_later() {
    return open_secret_store_in_background(
        [this] {
          ++opened_;
          return std::make_unique<testing::FakeKeyring>(keyring_);
        },
        root_ / "secrets.json");
  }

  testing::TempDir root_;
  testing::WorkerQueue workers_;  // the opening waits until the test runs it
  std::shared_ptr<testing::KeyringContents> keyring_ = std::make_shared<testing::KeyringContents>();
  std::atomic<int> opened_ = 0;
};

// The GUI thread asks the store only what the private file answers, and closes it: none of that
// opens the keyring or waits for its opening, and a save at closing goes to the file.
TEST_F(SecretOpeningTest, TheFileIsAnsweredAndClosingSavesWithoutTheKeyringOpen) {
  auto store = open_later();
  EXPECT_FALSE(store->damaged());
  EXPECT_FALSE(store->uses_private_file());
  const fs::path moved = root_ / "Moved" / "secrets.json";
  store->move_file(moved);
  store->stop_waiting();
  store->store("a", "access_token", "saved at closing");
  store->remove("b", "access_token");
  EXPECT_EQ(opened_, 0);
  EXPECT_EQ(platform::make_file_secret_store(moved)->load("a", "access_token"), "saved at closing");
  workers_.run_all();  // it opens after all, and nothing waits for it
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(keyring_->get("a", "access_token"), std::nullopt);
}

// A worker that needs the keyring before the opening worker began opens it itself, once.
TEST_F(SecretOpeningTest, AReadBeforeTheOpeningBeganOpensTheKeyringOnce) {
  keyring_->secrets[{"a", "access_token"}] = "in the keyring";
  auto store = open_later();
  EXPECT_EQ(store->load("a", "access_token"), "in the keyring");
  workers_.run_all();
  EXPECT_EQ(opened_, 1);
}

}  // namespace
}  // namespace ferrow
