#include "platform/audio_output.hpp"

#include <mmsystem.h>
#include <windows.h>

namespace ferrow::platform {

// The system sound player reads loud WAV files without our decoding them first.
bool play_system_wav(const std::filesystem::path& file) {
  return PlaySoundW(file.wstring().c_str(), nullptr, SND_FILENAME | SND_SYNC | SND_NODEFAULT) !=
         FALSE;
}

void quiet_audio_library_messages() {}

}  // namespace ferrow::platform
