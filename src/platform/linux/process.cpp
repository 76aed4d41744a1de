#include "platform/process.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include <unistd.h>

namespace ferrow::platform {
namespace {
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string first_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// A process that has ended but not been reaped yet (state Z) is not running.
bool is_zombie(const std::filesystem::path& process) {
  std::string stat = first_line(process / "stat");
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// The real user id from the process's status file; nullopt when it cannot be read.
std::optional<uid_t> real_user_of(const std::filesystem::path& process) {
  std::ifstream in(process / "status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Uid:", 0) == 0) {
      try {
        return static_cast<uid_t>(std::stoul(line.substr(4)));
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
  return std::nullopt;
}

// A process matches by its kernel name (comm, at most 15 characters) or by the file name of its
// executable, so a long name still matches through the executable. With `owner`, only that
// user's processes count.
bool find_process(const std::string& name, std::optional<uid_t> owner) {
  const std::string expected = lower(name);
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc", ec);
  if (ec) return false;
  for (const auto& entry : it) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
    if (is_zombie(entry.path())) continue;
    if (owner && real_user_of(entry.path()) != owner) continue;
    // The kernel cuts comm to 15 characters, so only a shorter comm is the whole name.
    std::string comm = first_line(entry.path() / "comm");
    if (comm.size() < 15 && lower(comm) == expected) return true;
    std::error_code link_ec;
    auto exe = std::filesystem::read_symlink(entry.path() / "exe", link_ec);
    if (!link_ec && lower(exe.filename().string()) == expected) return true;
  }
  return false;
}

}  // namespace

bool is_process_running(const std::string& name) { return find_process(name, std::nullopt); }

bool is_own_process_running(const std::string& name) { return find_process(name, getuid()); }

std::string screen_reader_process_name() { return "orca"; }

}  // namespace ferrow::platform
