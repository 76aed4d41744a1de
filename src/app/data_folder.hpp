#pragma once
// Where the program keeps its data, and the operations that move it.

#include <filesystem>
#include <optional>
#include <string>

namespace ferrow {

inline constexpr const char* APP_NAME = "FerrowSocial";

std::filesystem::path APP_DIR();
std::filesystem::path INSTALLED_DEFAULT_DATA_DIR();
std::filesystem::path PORTABLE_DEFAULT_DATA_DIR();
std::filesystem::path DEFAULT_DATA_DIR();
std::filesystem::path LOCAL_POINTER_FILE();

// Removes white space, then surrounding double and single quotes; expands %NAME%, $NAME and
// ${NAME} (unset variables stay as written) and a leading tilde.
std::filesystem::path clean_typed_path(const std::string& typed);

// The text by which two paths are compared. On Windows paths are case-insensitive: the absolute
// path, lower-cased, with backslashes. Linux file names are case-sensitive, so here it is the
// absolute, lexically normalised path with no trailing separator, case kept.
std::string normalized_path_text(const std::filesystem::path& path);
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Every custom data folder ends in FerrowData/FerrowSocial.
std::filesystem::path resolve_custom_data_folder(const std::filesystem::path& chosen);

std::filesystem::path read_data_folder();
// Records the folder in the pointer file, or deletes the pointer for the default folder.
void save_data_folder_pointer(const std::optional<std::filesystem::path>& folder);

// read_data_folder, creating it with its Cache and Settings folders. Throws
// std::runtime_error with a sentence naming the folder when it cannot be created.
std::filesystem::path ensure_data_folder();

// Copies the data into `destination` (merging folders; an existing file is first kept as
// "<name>.backup-<unix seconds>"), keeping modification times, never copying the destination
// into itself. Throws std::filesystem::filesystem_error; what was copied stays.
void copy_data_contents(const std::filesystem::path& source,
                        const std::filesystem::path& destination);

}  // namespace ferrow
