#pragma once
// Asks the screen reader to run one of its scripts (the braille status script). Windows calls
// JAWS through its API library, falling back to 32-bit PowerShell; Linux has no JAWS, so its
// runner does nothing (the status file is still written by the caller).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ferrow::platform {

class BrailleScriptRunner {
 public:
  virtual ~BrailleScriptRunner() = default;
  // Runs the script `name` (trimmed; empty does nothing). Never throws, never waits for a
  // helper process.
  virtual void run_script(const std::string& name) = 0;
};

// `status_log` is where the PowerShell fallback appends its one-line result.
std::unique_ptr<BrailleScriptRunner> make_braille_script_runner(std::filesystem::path status_log);

// The PowerShell command text of the fallback: declares JFWRunScript from `jfwapi_dll`, calls it
// with `script_name` (each double quote escaped with a backtick) and appends
// "{time} JFWRunScript {name} returned {result}" to `status_log` in UTF-8.
std::string jfwapi_powershell_command(const std::string& script_name,
                                      const std::filesystem::path& jfwapi_dll,
                                      const std::filesystem::path& status_log);
// The whole argument list given to powershell.exe for that command.
std::vector<std::string> jfwapi_powershell_arguments(const std::string& command);

}  // namespace ferrow::platform
