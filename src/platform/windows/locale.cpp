// Windows side of the regional date conventions. Compiled only on Windows.
#include "platform/locale.hpp"

#include <windows.h>

#include "base/utf8.hpp"

namespace ferrow::platform {
namespace {

std::string locale_text(LCTYPE item) {
  wchar_t buffer[100];
  // The count includes the closing null, and 0 means failure: "d.M.yyyy" gives 9, of which 8 are
  // kept. Failure and an empty value both give an empty string.
  int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, buffer, 100);
  if (n <= 1) return {};
  return utf8::from_utf16(
      std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(n - 1)));
}

}  // namespace

std::string short_date_pattern() { return locale_text(LOCALE_SSHORTDATE); }

std::array<std::string, 12> month_names() {
  std::array<std::string, 12> names;
  // The twelve month constants are consecutive, so index 0 is January.
  for (int i = 0; i < 12; ++i)
    names[static_cast<std::size_t>(i)] = locale_text(LOCALE_SMONTHNAME1 + i);
  return names;
}

}  // namespace ferrow::platform
