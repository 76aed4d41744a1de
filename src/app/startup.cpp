/*
 * Gates the program's start on the screen reader check, handing the platform's refusal text to the
 * caller's display function when the check fails.
 */
#include "app/startup.hpp"

#include "platform/process.hpp"

namespace ferrow {

std::string startup_refusal_text() {
#ifdef _WIN32
  return JAWS_ERROR;
#else
  return ORCA_ERROR;
#endif
}

bool is_screen_reader_running() {
  return platform::is_own_process_running(platform::screen_reader_process_name());
}

bool run_startup_guards(const std::function<void(const std::string&)>& show_startup_error,
                        const std::function<bool()>& screen_reader_running) {
  // An empty check counts as not running, so the start is refused.
  if (screen_reader_running && screen_reader_running()) return true;
  if (show_startup_error) show_startup_error(startup_refusal_text());
  return false;
}

}  // namespace ferrow
