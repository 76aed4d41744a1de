// Windows side of the paths facility. Compiled only on Windows.
#include "platform/paths.hpp"

// windows.h first: the other Windows headers need its declarations.
#include <windows.h>

#include <lmcons.h>
#include <shlobj.h>

#include <cstdlib>

#include "base/utf8.hpp"

namespace ferrow::platform {

std::optional<std::string> environment_variable(const std::string& name) {
  std::u16string wide = utf8::to_utf16(name);
  DWORD size = GetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(wide.c_str()), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::u16string value(size, u'\0');
  size = GetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(wide.c_str()),
                                 reinterpret_cast<LPWSTR>(value.data()), size);
  value.resize(size);
  return utf8::from_utf16(value);
}

std::filesystem::path home_dir() {
  if (auto profile = environment_variable("USERPROFILE"); profile && !profile->empty())
    return std::filesystem::u8path(*profile);
  return std::filesystem::path(L"C:\\");
}

// FERROW_DATA_ROOT moves it, as on Linux: each test, and each check under Wine, has its own.
std::filesystem::path companion_data_root() {
  if (auto root = environment_variable("FERROW_DATA_ROOT"); root && !root->empty())
    return std::filesystem::u8path(*root);
  return std::filesystem::path(L"C:\\FerrowData");
}

bool companion_suite_present() { return true; }

std::filesystem::path executable_path() {
  wchar_t buffer[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
  return n == 0 ? std::filesystem::path() : std::filesystem::path(std::wstring(buffer, n));
}

std::string login_name() {
  wchar_t buffer[UNLEN + 1];
  DWORD size = UNLEN + 1;
  if (!GetUserNameW(buffer, &size) || size == 0) return "user";
  return utf8::from_utf16(std::u16string(reinterpret_cast<const char16_t*>(buffer), size - 1));
}

}  // namespace ferrow::platform
