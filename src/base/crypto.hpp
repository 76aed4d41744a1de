#pragma once

#include <string>
#include <string_view>

namespace ferrow {

// Lower-case hexadecimal SHA-256 digest of the bytes.
std::string sha256_hex(std::string_view bytes);
std::string base64_encode(std::string_view bytes);
// A random (version 4) UUID in its 36-character text form.
std::string uuid_v4();
// Cryptographically random bytes.
std::string random_bytes(std::size_t count);

}  // namespace ferrow
