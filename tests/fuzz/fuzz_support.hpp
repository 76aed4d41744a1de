#pragma once
// What the file and record fuzz targets share: a GUI loop that never runs anything, and a
// scratch folder of the process (removed at exit) where each input is written as a file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "base/ui_services.hpp"

namespace ferrow::fuzz {

class IdleUi : public UiServices {
 public:
  void post(std::function<void()>) override {}
  TimerId start_timer(Milliseconds, std::function<void()>, bool) override { return ++last_; }
  void cancel_timer(TimerId) override {}
  bool on_ui_thread() const override { return true; }

 private:
  TimerId last_ = 0;
};

inline const std::filesystem::path& scratch_folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ferrow-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_folder(), ec);
    });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// Writes the input as `file`, creating its folder; the folder's other files (copies the readers
// keep of damaged files) are removed first so they do not pile up over a long run.
inline void write_input(const std::filesystem::path& file, const std::uint8_t* data,
                        std::size_t size) {
  std::error_code ec;
  std::filesystem::remove_all(file.parent_path(), ec);
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::string as_text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace ferrow::fuzz
