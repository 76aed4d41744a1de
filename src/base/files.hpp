#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ferrow {

// The whole content of a file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& file);

// Replaces `file` with `bytes` so that a crash or a full disk never leaves half a file: the bytes
// go to a new temporary file in the same folder, which is flushed to disk and then renamed over
// the old one. Missing parent folders are created. `owner_only` creates the file readable and
// writable by the user alone. Throws std::runtime_error naming the file when anything fails; the
// previous file is then untouched.
void write_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                           bool owner_only = false);

// Lets the user alone open `path`, a file or a folder: on POSIX its mode becomes 0600 or 0700;
// on Windows, where those bits mean nothing, its access list becomes the user's alone, inherited
// from nowhere and, for a folder, passed on to what it holds. Returns false when that failed.
bool restrict_to_owner(const std::filesystem::path& path);

}  // namespace ferrow
