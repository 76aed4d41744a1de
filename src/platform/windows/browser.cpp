// Windows: the shell opens the address with the default browser. Compiled only on Windows.
#include "platform/browser.hpp"

// windows.h first: the other Windows headers need its declarations.
#include <windows.h>

#include <shellapi.h>

#include <stdexcept>
#include <string>

#include "base/utf8.hpp"

namespace ferrow::platform {

void open_in_browser(const std::string& url) {
  if (!is_browser_address(url)) throw std::runtime_error("The address cannot be opened: " + url);
  const std::u16string wide = utf8::to_utf16(url);
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr,
                    nullptr, SW_SHOWNORMAL);
  // ShellExecute reports success with a value above 32.
  if (reinterpret_cast<INT_PTR>(result) <= 32)
    throw std::runtime_error("Could not start the browser.");
}

}  // namespace ferrow::platform
