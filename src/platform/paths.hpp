#pragma once
// Where things are on this machine.

#include <filesystem>
#include <optional>
#include <string>

namespace ferrow::platform {

// Root of the companion Ferrow data: C:\FerrowData on Windows; on Linux $FERROW_DATA_ROOT,
// else ~/FerrowData.
std::filesystem::path companion_data_root();
std::filesystem::path home_dir();
// The running executable, links resolved.
std::filesystem::path executable_path();
// The current user's login name (used to make the single-instance name per user).
std::string login_name();
// True where the companion product suite owns the files under companion_data_root (Windows);
// elsewhere the program provides the few of them it reads itself.
bool companion_suite_present();
// An environment variable, or nullopt when it is not set.
std::optional<std::string> environment_variable(const std::string& name);

}  // namespace ferrow::platform
