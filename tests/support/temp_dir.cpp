#include "support/temp_dir.hpp"

#include <cstdlib>
#include <stdexcept>

#include "base/files.hpp"

namespace ferrow::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ferrow-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value)
    setenv(name_.c_str(), value->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_.c_str(), old_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

DataRootTest::DataRootTest() : env_("FERROW_DATA_ROOT", root_.path().string()) {}

std::string fixture_text(const std::string& name) {
  auto text = read_file(std::filesystem::path(FERROW_FIXTURES_DIR) / name);
  if (!text) throw std::runtime_error("missing fixture " + name);
  return *text;
}

}  // namespace ferrow::testing
