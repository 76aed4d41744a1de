#pragma once
// Where decoded sound goes. The sound manager hands interleaved float samples to an AudioOutput;
// the real one plays them on the default output device, tests capture them.

#include <filesystem>
#include <vector>

namespace ferrow::platform {

struct SoundSamples {
  std::vector<float> samples;  // interleaved, -1..1
  int channels = 1;
  int sample_rate = 44100;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Plays the samples and returns when they have been played. Called on a sound's own
  // background thread, possibly several at once. Never throws; failures are silent.
  virtual void play(const SoundSamples& sound) = 0;
};

// Plays a WAV file through the system sound player, waiting for its end. True when it played;
// false when the platform has no such player (Linux) or it failed, so the caller decodes and plays
// the file itself.
bool play_system_wav(const std::filesystem::path& file);

// Keeps the audio libraries underneath the output (on Linux ALSA and JACK) from printing their
// complaints about missing devices to the terminal. Safe to call more than once.
void quiet_audio_library_messages();

}  // namespace ferrow::platform
