#include <clocale>

#include "app/startup.hpp"
#include "platform/process_dumps.hpp"
#include "ui/app.hpp"
#include "ui/dialog_helpers.hpp"

int main(int argc, char** argv) {
  // Before anything holds a secret in memory.
  ferrow::platform::disable_process_dumps();
  // Month names and date order follow the user's regional setting; a failure changes nothing.
  std::setlocale(LC_TIME, "");
  if (!ferrow::run_startup_guards(ferrow::ui::show_startup_error)) return 1;
  return ferrow::ui::run_application(argc, argv);
}
