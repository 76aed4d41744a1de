#include <libspeechd.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>

#include "platform/queued_speech.hpp"

namespace ferrow::platform {
namespace {
using Clock = std::chrono::steady_clock;

// After a failed connection the next attempt waits this long, so a machine without the service
// does not try (and perhaps spawn it) for every message.
constexpr auto RECONNECT_PAUSE = std::chrono::seconds(5);

// speech-dispatcher, the service Orca speaks through. The address comes from the usual
// SPEECHD_ADDRESS or the per-user socket; the service is started when it is installed but not
// running.
class SpeechDispatcherService final : public SpeechService {
 public:
  // Created on the speech thread. libspeechd writes to its socket with plain write(): once the
  // daemon has gone, that would raise SIGPIPE and end the whole program. Blocked on this thread
  // alone, the write fails with EPIPE instead and the connection is made again.
  SpeechDispatcherService() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  }
  ~SpeechDispatcherService() override { close(); }

  // Priority "text" waits for speech in progress instead of cutting it off, and the next thing
  // Orca says (at priority "message") cuts it short: a user who presses a key hears the key's
  // answer at once, not the end of an older message. The program's own texts queue in order.
  void say(const std::string& text) override {
    if (!connected() || spd_say(connection_, SPD_TEXT, text.c_str()) < 0) {
      // The service may have restarted: one fresh connection, then give up on this text.
      close();
      if (connected()) spd_say(connection_, SPD_TEXT, text.c_str());
    }
  }

 private:
  bool connected() {
    if (connection_) return true;
    if (Clock::now() < next_attempt_) return false;
    char* error = nullptr;
    connection_ = spd_open2("ferrowsocial", "main", nullptr, SPD_MODE_SINGLE, nullptr,
                            /*autospawn=*/1, &error);
    std::free(error);
    if (!connection_) next_attempt_ = Clock::now() + RECONNECT_PAUSE;
    return connection_ != nullptr;
  }

  void close() {
    if (connection_) spd_close(connection_);
    connection_ = nullptr;
  }

  SPDConnection* connection_ = nullptr;
  Clock::time_point next_attempt_{};
};
}  // namespace

std::unique_ptr<SpeechOutput> make_speech_output() {
  return make_queued_speech_output([] { return std::make_unique<SpeechDispatcherService>(); });
}

}  // namespace ferrow::platform
