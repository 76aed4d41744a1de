#include <clocale>
#include <cstdio>
#include <optional>
#include <string_view>

#include "app/data_folder.hpp"
#include "app/startup.hpp"
#include "platform/process_dumps.hpp"
#include "ui/app.hpp"
#include "ui/dialog_helpers.hpp"

#ifndef FERROW_VERSION
#define FERROW_VERSION "unknown"
#endif

namespace {

constexpr const char* HELP_TEXT =
    "Usage: ferrowsocial [--help | --version]\n"
    "\n"
    "FerrowSocial reads and writes on Mastodon and Bluesky with a screen reader.\n"
    "It starts only while the Orca screen reader runs for the same user.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n";

// Answered on the console before anything needs a display or the screen reader, so they also
// work over ssh and in a package's checks. nullopt: start the program.
std::optional<int> answer_command_line(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      std::fputs(HELP_TEXT, stdout);
      std::printf("\nData folder: %s\n", ferrow::read_data_folder().string().c_str());
      return 0;
    }
    if (arg == "--version") {
      std::printf("FerrowSocial %s\n", FERROW_VERSION);
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything holds a secret in memory.
  ferrow::platform::disable_process_dumps();
  if (const std::optional<int> answered = answer_command_line(argc, argv))
    return std::fflush(stdout) == 0 ? *answered : 1;
  // Month names and date order follow the user's regional setting; a failure changes nothing.
  std::setlocale(LC_TIME, "");
  if (!ferrow::run_startup_guards(ferrow::ui::show_startup_error)) return 1;
  return ferrow::ui::run_application(argc, argv);
}
