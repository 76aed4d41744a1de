/*
 * Loads and saves whole JSON files, a failed load giving the caller's fallback, and copies a file
 * aside before it is overwritten.
 */
#include "model/json_files.hpp"

#include <chrono>
#include <system_error>

#include "base/files.hpp"

namespace ferrow {

Json load_json(const std::filesystem::path& file, const Json& fallback) {
  auto bytes = read_file(file);
  if (!bytes) return fallback;
  auto parsed = parse_json(*bytes);
  return parsed ? std::move(*parsed) : fallback;
}

void save_json(const std::filesystem::path& file, const Json& value) {
  write_file_atomically(file, dump_data_file(value));
}

std::filesystem::path keep_damaged_copy(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return {};
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  auto copy = file;
  // Appended without a separator: settings.json at second 1700000000 becomes
  // settings.json.damaged-1700000000.
  copy += ".damaged-" + std::to_string(seconds);
  // Without this check a second call within the same second would return an empty path, since
  // copy_options::none refuses an existing target.
  if (std::filesystem::exists(copy, ec)) return copy;  // kept already this second
  if (!std::filesystem::copy_file(file, copy, std::filesystem::copy_options::none, ec) || ec)
    return {};
  return copy;
}

}  // namespace ferrow
