#include "platform/secret_store.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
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
        layered ? platform::make_layered_secret_store(nullptr,
                                                      platform::make_file_secret_store(old_file))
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

}  // namespace
}  // namespace ferrow
