#include "platform/audio_output.hpp"

#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#ifdef _MSC_VER
#pragma comment(lib, "winmm.lib")
#endif

namespace ferrow::platform {

// The system sound player reads loud WAV files without our decoding them first.
bool play_system_wav(const std::filesystem::path& file) {
  return PlaySoundW(file.wstring().c_str(), nullptr, SND_FILENAME | SND_SYNC | SND_NODEFAULT) !=
         FALSE;
}

void quiet_audio_library_messages() {}

}  // namespace ferrow::platform
