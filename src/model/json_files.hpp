#pragma once

#include <filesystem>

#include "base/json.hpp"

namespace ferrow {

// The file's JSON, or `fallback` when it is missing, unreadable, not UTF-8 or not valid JSON.
Json load_json(const std::filesystem::path& file, const Json& fallback);

// Writes `value` in the data-file form (see dump_data_file), atomically; creates missing parent
// folders. Throws std::runtime_error naming the file on failure, leaving the old file whole.
void save_json(const std::filesystem::path& file, const Json& value);

// When `file` exists but does not hold what its reader expects, keeps a copy beside it
// ("<name>.damaged-<unix seconds>") before the program writes over it. Returns the copy, or an
// empty path when there was nothing to copy or the copy failed. Never throws.
std::filesystem::path keep_damaged_copy(const std::filesystem::path& file);

}  // namespace ferrow
