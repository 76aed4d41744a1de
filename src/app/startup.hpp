#pragma once

#include <functional>
#include <string>

namespace ferrow {

// The refusal text on Windows, where the program requires JAWS.
inline constexpr const char* JAWS_ERROR =
    "This application cannot be used unless JAWS for Windows is running.";
// The same refusal where the required screen reader is Orca.
inline constexpr const char* ORCA_ERROR =
    "This application cannot be used unless the Orca screen reader is running.";

// The refusal text of this platform.
std::string startup_refusal_text();

// True when the screen reader the program requires (JAWS on Windows, Orca on Linux) runs for
// the current user; another user's copy does not read this user's windows.
bool is_screen_reader_running();

// False, after showing the refusal through `show_startup_error`, when `screen_reader_running`
// answers false. Tests pass their own check so the machine's processes do not matter.
bool run_startup_guards(
    const std::function<void(const std::string&)>& show_startup_error,
    const std::function<bool()>& screen_reader_running = is_screen_reader_running);

}  // namespace ferrow
