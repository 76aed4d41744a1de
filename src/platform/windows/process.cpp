// Windows side of the process check: the Tool Help process snapshot. Compiled only on Windows.
#include "platform/process.hpp"

#include <windows.h>
#include <tlhelp32.h>

#include "base/utf8.hpp"

namespace ferrow::platform {

bool is_process_running(const std::string& name) {
  const std::string expected = utf8::fold_case(name);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry)) {
    std::string exe = utf8::from_utf16(reinterpret_cast<const char16_t*>(entry.szExeFile));
    found = utf8::fold_case(exe) == expected;
  }
  CloseHandle(snapshot);
  return found;
}

std::string screen_reader_process_name() { return "jfw.exe"; }

}  // namespace ferrow::platform
