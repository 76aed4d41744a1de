#include "app/sound_pack_install.hpp"

#include <system_error>

#include "app/data_folder.hpp"
#include "app/layout.hpp"
#include "base/files.hpp"
#include "output/sound_manager.hpp"
#include "platform/paths.hpp"

// Set by src/CMakeLists.txt: the way from the installed binary to the program's data directory.
#ifndef FERROW_DATA_FROM_BINDIR
#define FERROW_DATA_FROM_BINDIR "../share/ferrowsocial"
#endif

namespace ferrow {
namespace fs = std::filesystem;

std::optional<fs::path> shipped_sound_pack_dir() {
  const fs::path base = installed_layout() ? APP_DIR() / FERROW_DATA_FROM_BINDIR : APP_DIR();
  fs::path pack = (base / "sounds" / DEFAULT_SOUND_PACK).lexically_normal();
  std::error_code ec;
  if (!fs::is_directory(pack, ec)) return std::nullopt;
  return pack;
}

bool install_default_sound_pack(const fs::path& data_folder, const fs::path& shipped) {
  std::error_code ec;
  const fs::path sounds = data_folder / "Sounds";
  const fs::path target = sounds / DEFAULT_SOUND_PACK;
  // Anything at that name, even a broken link or one that cannot be examined, is left alone.
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) return false;
  if (!fs::is_directory(shipped, ec)) return false;
  fs::create_directories(sounds, ec);
  if (ec) return false;
  // What an interrupted copy left is thrown away here, before it is made again.
  const fs::path partial = sounds / ".Default.partial";
  fs::remove_all(partial, ec);
  fs::copy(shipped, partial, fs::copy_options::recursive, ec);
  if (!ec) fs::rename(partial, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    return false;
  }
  return true;
}

bool install_default_sound_pack(const fs::path& data_folder) {
  const std::optional<fs::path> shipped = shipped_sound_pack_dir();
  return shipped && install_default_sound_pack(data_folder, *shipped);
}

bool provide_host_sound_preference(const fs::path& file) {
  std::error_code ec;
  if (fs::symlink_status(file, ec).type() != fs::file_type::not_found) return false;
  try {
    write_file_atomically(file, "[Sound Preference Settings]\nSoundPreferenceSettings=1\n");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool provide_host_sound_preference() {
  return !platform::companion_suite_present() &&
         provide_host_sound_preference(FERROW_SOUND_PREFERENCE_INI());
}

}  // namespace ferrow
