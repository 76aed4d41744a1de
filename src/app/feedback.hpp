#pragma once
// Speech and sound as the main window uses them. The real speaker and sound manager plug in
// behind this; output never throws and never reports its own failures.

#include <string>

namespace ferrow {

class Feedback {
 public:
  virtual ~Feedback() = default;
  // Speaks through the screen reader (and mirrors to braille).
  virtual void speak(const std::string& text) { (void)text; }
  // Plays the sound of an event name ("error", "ready", ...).
  virtual void play_sound_event(const std::string& event) { (void)event; }
};

}  // namespace ferrow
