/*
 * Forks a child that turns off its own dumps, asks the kernel for the resulting state and reports
 * it through its exit status.
 */
#include "platform/process_dumps.hpp"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ferrow {
namespace {

// In a child, so the test program itself stays debuggable.
TEST(ProcessDumps, AreOffAfterTheCall) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::disable_process_dumps();
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    // The hard limit must be zero too, since a process may raise its soft limit up to the hard
    // one.
    const bool off =
        ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 && core.rlim_cur == 0 && core.rlim_max == 0;
    ::_exit(off ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace ferrow
