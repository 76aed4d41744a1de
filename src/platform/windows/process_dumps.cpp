// Windows writes no core files; a crash goes to Windows Error Reporting, which may keep a dump
// of the process. Asking for no fault dialog keeps the crash from being handed over to it.
#include <windows.h>

#include "platform/process_dumps.hpp"

namespace ferrow::platform {

void disable_process_dumps() {
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

}  // namespace ferrow::platform
