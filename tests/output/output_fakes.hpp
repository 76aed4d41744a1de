/*
 * Lets tests read back what the output code did, with no device and no real waiting. The speech
 * and script classes write into vectors owned by the test, so the records survive when the code
 * under test destroys its backend; those vectors, and the loop behind the timer, must outlive the
 * objects here.
 */
#pragma once
// Stand-ins for the output backends: speech and script runs are recorded, timers run on the
// virtual clock of a ManualUiLoop, sounds are captured instead of reaching a device.

#include <mutex>
#include <string>
#include <vector>

#include "output/output_timer.hpp"
#include "platform/audio_output.hpp"
#include "platform/braille_runner.hpp"
#include "platform/speech.hpp"
#include "support/manual_ui_loop.hpp"

namespace ferrow::testing {

class RecordingSpeech final : public platform::SpeechOutput {
 public:
  explicit RecordingSpeech(std::vector<std::string>& spoken) : spoken_(spoken) {}
  void speak(const std::string& text) override { spoken_.push_back(text); }
  // Speech is recorded at once, so there is nothing to wait for.
  bool wait_until_idle(std::chrono::milliseconds) override { return true; }

 private:
  std::vector<std::string>& spoken_;
};

class RecordingScriptRunner final : public platform::BrailleScriptRunner {
 public:
  explicit RecordingScriptRunner(std::vector<std::string>& runs) : runs_(runs) {}
  void run_script(const std::string& name) override { runs_.push_back(name); }

 private:
  std::vector<std::string>& runs_;
};

class LoopOutputTimer final : public OutputTimer {
 public:
  explicit LoopOutputTimer(ManualUiLoop& loop) : loop_(loop) {}
  // The cast comes before the division to keep fractions: 1500 ms gives 1.5, not 1.
  double now_seconds() override { return static_cast<double>(loop_.now().count()) / 1000.0; }
  Id call_later(std::chrono::milliseconds delay, std::function<void()> call) override {
    return loop_.call_later(delay, std::move(call));
  }
  void cancel(Id id) override { loop_.cancel_timer(id); }

 private:
  ManualUiLoop& loop_;
};

class CapturingAudio final : public platform::AudioOutput {
 public:
  void play(const platform::SoundSamples& sound) override {
    std::lock_guard lock(mutex_);
    played_.push_back(sound);
  }
  // Returns a copy made under the lock, so a caller can walk through it while another thread plays
  // more.
  std::vector<platform::SoundSamples> played() const {
    std::lock_guard lock(mutex_);
    return played_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<platform::SoundSamples> played_;
};

}  // namespace ferrow::testing
