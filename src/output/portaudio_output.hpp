#pragma once

#include <memory>

#include "platform/audio_output.hpp"

namespace ferrow {

// The default output device through PortAudio, at each sound's own sample rate. One per process:
// the library is set up on the first sound and kept, and set up again after a failure once no
// sound plays (a device may have appeared).
std::shared_ptr<platform::AudioOutput> portaudio_output();

}  // namespace ferrow
