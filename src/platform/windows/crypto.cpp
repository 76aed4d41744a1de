// Hashing and random bytes from Windows' own CNG, so the Windows program needs no OpenSSL.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <stdexcept>

#include "base/crypto.hpp"

namespace ferrow {

namespace {
// A character's position is its six-bit value; sextet is the reverse and must stay in step with
// it.
const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // Padding counts as zero bits, so a padded group still decodes to three bytes.
  if (c == '=') return 0;
  return -1;
}
}  // namespace

// Gives the 32 raw bytes, not hex text. Each step runs only if the ones before it succeeded, and
// an NTSTATUS of zero or more is success.
std::string sha256_bytes(std::string_view bytes) {
  std::string digest(32, '\0');
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0;
  ok = ok && BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
  ok = ok && BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                            static_cast<ULONG>(bytes.size()), 0) >= 0;
  ok = ok && BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()),
                              static_cast<ULONG>(digest.size()), 0) >= 0;
  // Both handles are released before the throw, so a failure halfway leaks neither; the hash goes
  // before the provider it came from.
  if (hash) BCryptDestroyHash(hash);
  if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) throw std::runtime_error("The system could not compute a SHA-256 digest.");
  return digest;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve(4 * ((bytes.size() + 2) / 3));
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    // Through unsigned char, since a byte from 0x80 up would otherwise be sign-extended and spoil
    // the other bits.
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (n > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    // "Ma" gives v = 0x4D6100, the sextets 19, 22 and 4, and so "TWE=".
    out += n > 1 ? alphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? alphabet[v & 63] : '=';
  }
  return out;
}

// The result keeps the bytes that padding stands for: "TWE=" gives 'M', 'a' and a zero byte, so
// the caller has to cut them off. Any character outside the alphabet and '=' gives nullopt.
std::optional<std::string> base64_decode_block(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
    unsigned v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int s = sextet(text[i + k]);
      if (s < 0) return std::nullopt;
      v = (v << 6) | static_cast<unsigned>(s);
    }
    out += static_cast<char>((v >> 16) & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  }
  return out;
}

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  // A null provider is allowed only together with the system-preferred flag.
  if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(count),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
    throw std::runtime_error("The system could not provide random numbers.");
  return out;
}

}  // namespace ferrow
