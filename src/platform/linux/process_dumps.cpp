#include "platform/process_dumps.hpp"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace ferrow::platform {

void disable_process_dumps() {
  // No core file, and no ptrace attach or /proc/<pid>/mem read by other processes of the user.
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace ferrow::platform
