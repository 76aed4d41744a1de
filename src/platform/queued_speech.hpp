#pragma once
// The part every speech backend shares: texts are queued and handed, in order, to a speech
// service on one detached background thread, so connecting to the service (which may mean
// starting it) never holds up the GUI thread and never keeps the process alive at exit.

#include <functional>
#include <memory>
#include <string>

#include "platform/speech.hpp"

namespace ferrow::platform {

// Lives on the background thread alone, which creates it on the first text.
class SpeechService {
 public:
  virtual ~SpeechService() = default;
  // Speaks without interrupting; failures are the service's own affair and stay silent.
  virtual void say(const std::string& text) = 0;
};

std::unique_ptr<SpeechOutput> make_queued_speech_output(
    std::function<std::unique_ptr<SpeechService>()> open_service);

}  // namespace ferrow::platform
