#pragma once
// A temporary folder removed at the end of the test, and a fixture that points the companion
// data root ($FERROW_DATA_ROOT) at one, so no test touches the user's real data.

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace ferrow::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const {
    return path_ / child;
  }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable for the lifetime of the object, restoring the old value after.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class DataRootTest : public ::testing::Test {
 protected:
  DataRootTest();
  TempDir root_;
  ScopedEnv env_;
};

// The folder tests/fixtures of the source tree, and the text of one of its files.
const std::string& fixtures_dir();
std::string fixture_text(const std::string& name);

}  // namespace ferrow::testing
