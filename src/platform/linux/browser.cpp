// Linux: xdg-open, started with an argument vector (no shell), so nothing in the address is
// ever read as a command.
#include "platform/browser.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace ferrow::platform {

void open_in_browser(const std::string& url) {
  if (!is_browser_address(url)) throw std::runtime_error("The address cannot be opened: " + url);
  std::string program = "xdg-open";
  std::string address = url;
  std::vector<char*> argv{program.data(), address.data(), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (failed != 0)
    throw std::runtime_error("Could not start the browser: " + std::string(std::strerror(failed)));
  // xdg-open hands the address over and ends; reaping it here keeps no zombie behind.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace ferrow::platform
