#pragma once
// Moving the data folder so that no file is ever lost: everything is copied, the copy is
// compared with the original, the program switches to the new folder, and only then are the
// old files removed. Until the switch, a failure undoes the copy and leaves the old folder as it
// was and in use.

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

namespace ferrow {

class DataMoveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DataMoveOptions {
  // Copies one file (with its modification time); throws on failure. Empty: the file system.
  std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> copy_file;
  // Old files that stay after the move (the location pointer kept inside the default folder).
  std::set<std::filesystem::path> keep;
  // The suffix of a backup of a file already at the destination; empty: the Unix time now.
  std::string backup_suffix;
};

// The comparison form of a folder: absolute, normalised, no trailing separator.
std::filesystem::path folder_key(const std::filesystem::path& folder);
// True when `inner` lies inside `outer` (not when they are the same folder).
bool folder_inside(const std::filesystem::path& inner, const std::filesystem::path& outer);

// Moves the content of `from` into `to` and calls `switch_to_new` between the verified copy and
// the removal of the old files. A file already at the destination is kept beside it as
// "{name}.backup-{seconds}". Throws DataMoveError (destination inside the source, copy or
// check failed, switch failed) after undoing the copy; failures while removing old files
// after the switch are ignored, as the data is then complete in the new folder.
void move_data_folder(const std::filesystem::path& from, const std::filesystem::path& to,
                      const std::function<void()>& switch_to_new,
                      const DataMoveOptions& options = {});

}  // namespace ferrow
