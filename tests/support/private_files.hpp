#pragma once
// Whether a file or folder is the user's alone, in the platform's own terms.

#include <filesystem>

namespace ferrow::testing {

// POSIX: mode 0600 for a file, 0700 for a folder. Windows: an access list inherited from nowhere
// whose one entry is the current user.
bool only_owner_may_open(const std::filesystem::path& path);

}  // namespace ferrow::testing
