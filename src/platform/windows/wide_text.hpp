#pragma once
// Text for the Windows API, which takes UTF-16.

#include <string>

#include "base/utf8.hpp"

namespace ferrow::platform {

inline std::wstring wide(const std::string& text) {
  std::u16string utf16 = utf8::to_utf16(text);
  return std::wstring(utf16.begin(), utf16.end());
}

}  // namespace ferrow::platform
