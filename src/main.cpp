#include <cstdio>

#include "app/data_folder.hpp"
#include "app/startup.hpp"

int main() {
  if (!ferrow::run_startup_guards([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }))
    return 1;
  std::printf("%s\n", ferrow::ensure_data_folder().c_str());
  return 0;
}
