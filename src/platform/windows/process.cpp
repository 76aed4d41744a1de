// Windows side of the process check: the Tool Help process snapshot. Compiled only on Windows.
#include "platform/process.hpp"

// windows.h first: the other Windows headers need its declarations.
#include <windows.h>

#include <tlhelp32.h>

#include "base/utf8.hpp"

namespace ferrow::platform {

namespace {

// With `own_session`, only processes of the current session count.
bool find_process(const std::string& name, bool own_session) {
  DWORD session = 0;
  if (own_session && !ProcessIdToSessionId(GetCurrentProcessId(), &session)) return false;
  const std::string expected = utf8::fold_case(name);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry)) {
    std::string exe = utf8::from_utf16(reinterpret_cast<const char16_t*>(entry.szExeFile));
    if (utf8::fold_case(exe) != expected) continue;
    DWORD theirs = 0;
    found =
        !own_session || (ProcessIdToSessionId(entry.th32ProcessID, &theirs) && theirs == session);
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace

bool is_process_running(const std::string& name) { return find_process(name, false); }

bool is_own_process_running(const std::string& name) { return find_process(name, true); }

std::string screen_reader_process_name() { return "jfw.exe"; }

}  // namespace ferrow::platform
