#pragma once
// Speech through the running screen reader. Speaking never throws, never interrupts speech in
// progress and never blocks the caller: a backend that cannot reach its speech service stays
// silent.

#include <chrono>
#include <memory>
#include <string>

namespace ferrow::platform {

class SpeechOutput {
 public:
  virtual ~SpeechOutput() = default;
  // Queues `text` behind whatever is being spoken.
  virtual void speak(const std::string& text) = 0;
  // Waits until every queued text has been handed to the speech service (or dropped); false
  // when `timeout` passed first. For shutdown and tests; the GUI thread never calls it.
  virtual bool wait_until_idle(std::chrono::milliseconds timeout) = 0;
};

// Linux: speech-dispatcher (the service Orca speaks through), connected on first use from a
// background thread, the connection reused; Orca's next utterance cuts the text short. Windows:
// the JAWS API.
std::unique_ptr<SpeechOutput> make_speech_output();

}  // namespace ferrow::platform
