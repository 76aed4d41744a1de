// The parts of the crypto functions that are only text, the same on every system; the digest
// and the random bytes come from each system's own library (base/crypto.cpp, or
// platform/windows/crypto.cpp in the Windows build).
#include "base/crypto.hpp"

namespace ferrow {

std::string hex_text(std::string_view bytes) {
  static const char* const digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) { return hex_text(sha256_bytes(bytes)); }

std::string uuid_v4() {
  std::string b = random_bytes(16);
  b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);
  std::string out = hex_text(b);
  for (std::size_t at : {8, 13, 18, 23}) out.insert(at, 1, '-');
  return out;
}

}  // namespace ferrow
