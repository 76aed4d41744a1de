#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ferrow {

// Lower-case hexadecimal SHA-256 digest of the bytes.
std::string sha256_hex(std::string_view bytes);
// The 32 bytes of the SHA-256 digest.
std::string sha256_bytes(std::string_view bytes);
// Each byte as two lower-case hexadecimal digits.
std::string hex_text(std::string_view bytes);
std::string base64_encode(std::string_view bytes);
// Decodes standard base64 whose length is a multiple of four; each "=" of fill still counts as
// a zero byte at the end. Nothing for a character outside the alphabet.
std::optional<std::string> base64_decode_block(std::string_view text);
// A random (version 4) UUID in its 36-character text form.
std::string uuid_v4();
// Cryptographically random bytes.
std::string random_bytes(std::size_t count);

}  // namespace ferrow
