#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>

#include "support/temp_dir.hpp"

extern char** environ;

namespace ferrow {
namespace {
namespace fs = std::filesystem;

// Starts a copy of `sleep` under another file name, as a stand-in for a screen reader.
class StandIn {
 public:
  // With `user`, the stand-in runs as that user (the test must run as root for this).
  StandIn(const testing::TempDir& dir, const std::string& name, uid_t user = getuid()) {
    fs::path exe = dir / name;
    fs::copy_file("/bin/sleep", exe);
    fs::permissions(exe, fs::perms::all, fs::perm_options::add);
    std::string path = exe.string();
    char* argv[] = {path.data(), const_cast<char*>("30"), nullptr};
    if (user == getuid()) {
      if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
      return;
    }
    // Forked by hand because the user has to change between the fork and the exec.
    pid_ = fork();
    if (pid_ == 0) {
      // The group goes first: after setuid the process no longer has the right to change it.
      if (setgid(user) != 0 || setuid(user) != 0) _exit(1);
      execv(path.c_str(), argv);
      _exit(1);
    }
  }
  ~StandIn() {
    end();
    reap();
  }
  // Ends the process without reaping it: it stays behind as a zombie.
  void end() {
    // The check matters: kill with -1 would signal every process the caller may reach.
    if (pid_ > 0) kill(pid_, SIGKILL);
  }
  void reap() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    // Once reaped, the id may be given to another process, so it is forgotten and the destructor's
    // second round does nothing.
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST(ProcessCheck, MatchesTheFileNameIgnoringCaseButOtherwiseExactly) {
  testing::TempDir dir;
  StandIn upper(dir, "FERROWJFW.EXE");
  StandIn longer(dir, "ferrowscreenreader.exe.old");
  StandIn long_name(dir, "ferrow-a-very-long-reader-name");
  EXPECT_TRUE(platform::is_process_running("ferrowjfw.exe"));
  EXPECT_TRUE(platform::is_process_running("FerrowJfw.Exe"));
  EXPECT_FALSE(platform::is_process_running("ferrowscreenreader.exe"));
  EXPECT_FALSE(platform::is_process_running("ferrowjfw"));
  // Longer than the kernel's 15-character process name: found through the executable.
  EXPECT_TRUE(platform::is_process_running("ferrow-a-very-long-reader-name"));
  // These are the first 15 characters of the long name, just what the kernel keeps as process
  // name, so a match on that alone would wrongly succeed.
  EXPECT_FALSE(platform::is_process_running("ferrow-a-very-l"));
  EXPECT_EQ(platform::screen_reader_process_name(), "orca");
}

TEST(ProcessCheck, AnEndedProcessNotYetReapedIsNotRunning) {
  testing::TempDir dir;
  StandIn reader(dir, "ferrowzombie");
  ASSERT_TRUE(platform::is_process_running("ferrowzombie"));
  reader.end();
  // The kill takes effect a little later, so this allows up to 200 times 5 ms, one second.
  for (int i = 0; i < 200 && platform::is_process_running("ferrowzombie"); ++i) usleep(5000);
  EXPECT_FALSE(platform::is_process_running("ferrowzombie"));
  reader.reap();
}

TEST(ProcessCheck, OwnProcessesOnlyCountTheCurrentUser) {
  testing::TempDir dir;
  // The other user must be able to enter this folder to execute the copy.
  fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
  StandIn mine(dir, "ferrowmine");
  ASSERT_TRUE(platform::is_process_running("ferrowmine"));
  EXPECT_TRUE(platform::is_own_process_running("ferrowmine"));
  EXPECT_FALSE(platform::is_own_process_running("ferrowabsent"));
  if (getuid() != 0) GTEST_SKIP() << "starting another user's process needs root";
  const uid_t other = 65534;  // nobody
  StandIn theirs(dir, "ferrowtheirs", other);
  // The constructor returns right after the fork, and until execv the child still runs as the test
  // program's executable.
  for (int i = 0; i < 200 && !platform::is_process_running("ferrowtheirs"); ++i) usleep(5000);
  ASSERT_TRUE(platform::is_process_running("ferrowtheirs"));
  EXPECT_FALSE(platform::is_own_process_running("ferrowtheirs"));
}

}  // namespace
}  // namespace ferrow
