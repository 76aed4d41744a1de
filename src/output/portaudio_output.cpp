/*
 * Plays a sound by writing its float samples to a newly opened default PortAudio stream, holding
 * the calling thread until the sound ends. Opening and closing share a mutex that also guards the
 * set-up flag and the count of open streams. Writing happens outside that mutex, so sounds played
 * from different threads can overlap.
 */
#include "output/portaudio_output.hpp"

#include <portaudio.h>

#include <algorithm>
#include <mutex>

namespace ferrow {
namespace {
constexpr unsigned long CHUNK_FRAMES = 2048;

class PortAudioOutput final : public platform::AudioOutput {
 public:
  void play(const platform::SoundSamples& sound) override {
    if (sound.channels <= 0 || sound.sample_rate <= 0 || sound.samples.empty()) return;
    PaStream* stream = open(sound);
    if (!stream) return;
    bool ok = Pa_StartStream(stream) == paNoError;
    // A frame is one sample for each channel: 9000 stereo samples make 4500 frames, written as
    // 2048, 2048 and 404.
    const unsigned long frames = sound.samples.size() / static_cast<unsigned long>(sound.channels);
    for (unsigned long done = 0; ok && done < frames;) {
      const unsigned long chunk = std::min(CHUNK_FRAMES, frames - done);
      const PaError error =
          Pa_WriteStream(stream, sound.samples.data() + done * sound.channels, chunk);
      // An underflow means a gap in what was heard, not a broken stream, so the rest is still
      // written.
      ok = error == paNoError || error == paOutputUnderflowed;
      done += chunk;
    }
    if (ok)
      Pa_StopStream(stream);  // returns once the last buffer has been heard
    else
      Pa_AbortStream(stream);
    close(stream);
  }

 private:
  // The library's set-up and stream opening and closing are not safe from several threads at
  // once; writing to an open stream is.
  PaStream* open(const platform::SoundSamples& sound) {
    std::lock_guard lock(mutex_);
    if (!initialized_) {
      platform::quiet_audio_library_messages();
      if (Pa_Initialize() != paNoError) return nullptr;
      initialized_ = true;
    }
    PaStream* stream = nullptr;
    if (Pa_OpenDefaultStream(&stream, 0, sound.channels, paFloat32, sound.sample_rate,
                             paFramesPerBufferUnspecified, nullptr, nullptr) != paNoError) {
      // Pa_Terminate closes the streams that are still open, so it must wait until no other thread
      // is playing.
      if (open_streams_ == 0) {
        Pa_Terminate();
        initialized_ = false;
      }
      return nullptr;
    }
    ++open_streams_;
    return stream;
  }

  void close(PaStream* stream) {
    std::lock_guard lock(mutex_);
    Pa_CloseStream(stream);
    --open_streams_;
  }

  std::mutex mutex_;
  bool initialized_ = false;
  int open_streams_ = 0;
};
}  // namespace

std::shared_ptr<platform::AudioOutput> portaudio_output() {
  static const auto output = std::make_shared<PortAudioOutput>();
  return output;
}

}  // namespace ferrow
