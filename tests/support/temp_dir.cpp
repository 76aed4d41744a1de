/*
 * Gives a test a folder of its own, temporary environment values and the text of fixture files.
 * Folder and variable are put back by destructors, so they are restored when a test throws as
 * well. The environment belongs to the whole process, so scopes over the same variable have to
 * nest.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <stdexcept>

#include "base/crypto.hpp"
#include "base/files.hpp"

namespace ferrow::testing {

#ifdef _WIN32
namespace {
// Windows has no mkdtemp: a random name, taken only if create_directory made it.
std::string make_temp_dir() {
  static const char* hex = "0123456789abcdef";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "ferrow-test-";
    for (unsigned char c : random_bytes(6)) {
      name += hex[c >> 4];
      name += hex[c & 0xF];
    }
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    if (std::filesystem::create_directory(path)) return path.string();
  }
  throw std::runtime_error("no temporary folder could be made");
}
// _putenv_s replaces any old value, so the overwrite argument is ignored.
int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
int unsetenv(const char* name) { return _putenv_s(name, ""); }
}  // namespace
#endif

TempDir::TempDir() {
#ifdef _WIN32
  path_ = make_temp_dir();
#else
  // mkdtemp writes the real name over the six X characters in place, so it needs a writable
  // string, which afterwards holds the path.
  std::string pattern = (std::filesystem::temp_directory_path() / "ferrow-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken rights off the folder, and removal needs them to list and delete its
  // contents. The error code keeps the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // Copied at once, because changing the variable may invalidate the text getenv points to.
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

// The value is the folder's path, so root_ has to be constructed before env_.
DataRootTest::DataRootTest() : env_("FERROW_DATA_ROOT", root_.path().string()) {}

const std::string& fixtures_dir() {
  static const std::string dir = FERROW_FIXTURES_DIR;
  return dir;
}

std::string fixture_text(const std::string& name) {
  auto text = read_file(std::filesystem::path(fixtures_dir()) / name);
  if (!text) throw std::runtime_error("missing fixture " + name);
  return *text;
}

}  // namespace ferrow::testing
