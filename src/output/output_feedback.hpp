#pragma once
// What the user hears, for real: speech through the global speaker, sounds through the main
// window's sound events (each account's pack, volume and timeline switches).

#include "output/feedback.hpp"
#include "output/sound_events.hpp"
#include "output/speaker.hpp"

namespace ferrow {

class OutputFeedback final : public Feedback {
 public:
  explicit OutputFeedback(Speaker& target) : speaker_(target) {}
  void speak(const std::string& text) override { speaker_.speak(text); }
  void play_sound_event(const std::string& event) override {
    if (sounds_) sounds_->play_sound_event(event);
  }
  void play_timeline_sound_event(const std::string& event, const std::string& timeline) override {
    if (sounds_) sounds_->play_timeline_sound_event(event, timeline);
  }
  void attach_sounds(SoundEvents* sounds) override { sounds_ = sounds; }

 private:
  Speaker& speaker_;
  SoundEvents* sounds_ = nullptr;
};

}  // namespace ferrow
