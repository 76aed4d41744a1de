#pragma once
// Speech and sound as the main window uses them. The real speaker and sound manager plug in
// behind this; output never throws and never reports its own failures.

#include <string>

namespace ferrow {

class SoundEvents;

class Feedback {
 public:
  virtual ~Feedback() = default;
  // Speaks through the screen reader (and mirrors to braille).
  virtual void speak(const std::string& text) { (void)text; }
  // Plays the sound of an event name ("error", "ready", ...).
  virtual void play_sound_event(const std::string& event) { (void)event; }
  // Plays an event through the switch of `timeline` in the sound options.
  virtual void play_timeline_sound_event(const std::string& event, const std::string& timeline) {
    (void)timeline;
    play_sound_event(event);
  }
  // The main window hands over its account-aware sound events once they exist.
  virtual void attach_sounds(SoundEvents* sounds) { (void)sounds; }
};

}  // namespace ferrow
