#pragma once
// Starting another program without a shell or a console, and finding programs on PATH.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ferrow::platform {

// Starts `argv[0]` (a path, or a name looked up on PATH) with the arguments exactly as given,
// in `working_folder` when not empty. Does not wait for the program or watch it. Throws
// std::runtime_error when it cannot be started.
void spawn_detached(const std::vector<std::string>& argv,
                    const std::filesystem::path& working_folder = {});

// Runs `argv` to its end (no shell) and gives what it wrote to its standard output, at most
// `max_bytes`. Throws std::runtime_error when it cannot be started, does not end within
// `timeout_seconds` (it is then killed) or ends with a failure.
std::string run_and_capture(const std::vector<std::string>& argv, std::size_t max_bytes,
                            double timeout_seconds);

// The first executable file named `name` in the folders of PATH, or nullopt.
std::optional<std::filesystem::path> find_on_path(const std::string& name);

}  // namespace ferrow::platform
