#pragma once
// The Default sound pack shipped with the program, and its first copy into the data folder,
// where the user may then change it like any other pack.

#include <filesystem>
#include <optional>

namespace ferrow {

inline constexpr const char* DEFAULT_SOUND_PACK = "Default";

// The shipped pack: beside the executable in the portable layout ("sounds/Default"), under the
// data directory of the installation ("../share/ferrowsocial/sounds/Default" from the binary)
// in the installed one. nullopt when it is not there.
std::optional<std::filesystem::path> shipped_sound_pack_dir();

// Copies `shipped` to `data_folder`/Sounds/Default unless that folder already exists, in which
// case it is the user's and stays as it is. The copy is made beside it and renamed into place,
// so an interrupted copy is redone at the next start instead of leaving half a pack. True when
// the pack was copied; every failure only means no copy.
bool install_default_sound_pack(const std::filesystem::path& data_folder,
                                const std::filesystem::path& shipped);
// The same with shipped_sound_pack_dir; nothing happens without a shipped pack.
bool install_default_sound_pack(const std::filesystem::path& data_folder);

// Where no companion suite keeps the host sound preference (see platform::companion_suite_present),
// nothing else would ever write it and the program would stay silent: the first start writes it
// as the suite's installer does, sounds on. A file that exists, whatever it says, is left alone.
// True when the file was written; a failure only means sounds stay off.
bool provide_host_sound_preference(const std::filesystem::path& file);
// The same for the program's own preference file, where the platform has no companion suite.
bool provide_host_sound_preference();

}  // namespace ferrow
