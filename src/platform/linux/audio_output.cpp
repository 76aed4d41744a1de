#include "platform/audio_output.hpp"

#include <dlfcn.h>

#include <mutex>

namespace ferrow::platform {

// Linux has no system sound player that is worth a separate path: every file is decoded.
bool play_system_wav(const std::filesystem::path&) { return false; }

namespace {
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
void quiet_jack(const char*) {}
}  // namespace

// PortAudio probes ALSA and JACK, which print pages of complaints on a machine without a sound
// card or a JACK server. The libraries are already loaded with PortAudio, so their handlers are
// looked up at run time rather than linked for this alone.
void quiet_audio_library_messages() {
  static std::once_flag once;
  std::call_once(once, [] {
    using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using JackHandler = void (*)(const char*);
    if (auto set = reinterpret_cast<int (*)(AlsaHandler)>(
            dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
      set(&quiet_alsa);
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
      if (auto set = reinterpret_cast<void (*)(JackHandler)>(dlsym(RTLD_DEFAULT, name)))
        set(&quiet_jack);
    }
  });
}

}  // namespace ferrow::platform
