// Linux: posix_spawn with an argument vector, so nothing in an address is read by a shell.
#include "platform/spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ferrow::platform {

void spawn_detached(const std::vector<std::string>& argv,
                    const std::filesystem::path& working_folder) {
  if (argv.empty()) throw std::runtime_error("No program to start.");
  // posix_spawnp takes non-const char pointers, so the arguments are copied and the pointers aim
  // into the copies. args must not grow or change once they are taken, and the null entry ends the
  // list.
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!working_folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  pid_t pid = 0;
  const int failed =
      posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself and need not set errno, hence strerror(failed).
  if (failed != 0)
    throw std::runtime_error("Could not start " + argv[0] + ": " + std::strerror(failed));
  // Reaped when it ends so it leaves no zombie; nobody waits for it otherwise.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // As in a shell, a name with a slash is a path of its own and PATH is not searched.
  if (name.find('/') != std::string::npos) {
    if (::access(name.c_str(), X_OK) == 0) return std::filesystem::path(name);
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // Takes one folder per turn. With "/a:/b" (size 5), the first turn reads 0 to 2 and the second 3
  // to 5; start then becomes 6 and the loop ends. Empty entries, as from "::", are skipped and do
  // not stand for the current folder.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / name;
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace ferrow::platform

namespace ferrow::platform {

std::string run_and_capture(const std::vector<std::string>& argv, std::size_t max_bytes,
                            double timeout_seconds) {
  if (argv.empty()) throw std::runtime_error("No program to start.");
  int pipe_ends[2];
  // Close-on-exec keeps both pipe ends out of the new program, while the copy that dup2 makes as
  // its standard output stays open. The parent closes its own write end after the spawn, since
  // read would otherwise never report the end of the output.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("Could not make a pipe.");
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int failed =
      posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (failed != 0) {
    ::close(pipe_ends[0]);
    throw std::runtime_error("Could not start " + argv[0] + ": " + std::strerror(failed));
  }
  std::string out;
  bool timed_out = false;
  // Fixed once on the steady clock, so neither slow trickles of output nor a change of the system
  // time extends it: 1.5 seconds becomes 1500 ms.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(timeout_seconds * 1000));
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd wait{pipe_ends[0], POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // Nothing arrived; the next turn checks the deadline and decides whether to go on.
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Zero means that every write end is closed, and a read error also ends the loop.
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
    if (out.size() > max_bytes) {
      out.resize(max_bytes);
      break;
    }
  }
  ::close(pipe_ends[0]);
  // Killed before the wait below, which would otherwise last as long as the program does. The pid
  // cannot have passed to another process, because the child has not been reaped yet.
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) throw std::runtime_error(argv[0] + " took too long.");
  // The exit code has meaning only after a normal exit, so WIFEXITED is tested first. A signal or
  // a nonzero code throws, and the captured output is dropped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(argv[0] + " failed.");
  return out;
}

}  // namespace ferrow::platform
