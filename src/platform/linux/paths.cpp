/*
 * Works out the user's folders, the running binary and the login name from environment variables,
 * the password database and /proc. The home folder and login name try their sources in turn down
 * to a fixed or numeric last resort, and an empty variable counts as unset there.
 */
#include "platform/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace ferrow::platform {

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // Copied, since a later setenv may change the storage getenv points into.
  return std::string(value);
}

std::filesystem::path home_dir() {
  if (auto home = environment_variable("HOME"); home && !home->empty()) return *home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::filesystem::path companion_data_root() {
  if (auto root = environment_variable("FERROW_DATA_ROOT"); root && !root->empty()) return *root;
  return home_dir() / "FerrowData";
}

bool companion_suite_present() { return false; }

std::filesystem::path executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link gives an empty path, not an exception.
  return ec ? std::filesystem::path() : path;
}

std::string login_name() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
  if (auto user = environment_variable("USER"); user && !user->empty()) return *user;
  return std::to_string(getuid());
}

}  // namespace ferrow::platform
