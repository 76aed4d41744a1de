#pragma once

#include <string>

namespace ferrow::platform {

// True when a process whose executable file name equals `name` (ignoring case, file name only)
// runs for any user. A failure to list processes answers false.
bool is_process_running(const std::string& name);

// The same check over the current user's processes only (Linux: owned by the real user id;
// Windows: in the current session), so another user's copy, such as a login screen's, does
// not count.
bool is_own_process_running(const std::string& name);

// The executable name of the screen reader the program requires: jfw.exe (JAWS) on Windows,
// orca on Linux.
std::string screen_reader_process_name();

}  // namespace ferrow::platform
