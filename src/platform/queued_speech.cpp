#include "platform/queued_speech.hpp"

#include "base/background_queue.hpp"
#include "base/utf8.hpp"

namespace ferrow::platform {
namespace {
// A stalled service must not make the queue grow without end; the oldest texts go first.
constexpr std::size_t MAX_QUEUED_TEXTS = 100;

// Opened on the background thread by the first text and used there alone; every job holds it,
// so it also goes there, with the last job.
struct ServiceSlot {
  std::function<std::unique_ptr<SpeechService>()> open;
  std::unique_ptr<SpeechService> service;
};

class QueuedSpeechOutput final : public SpeechOutput {
 public:
  explicit QueuedSpeechOutput(std::function<std::unique_ptr<SpeechService>()> open_service)
      : slot_(std::make_shared<ServiceSlot>()) {
    slot_->open = std::move(open_service);
  }

  ~QueuedSpeechOutput() override {
    // Hands this object's share of the slot to the background thread, where the service lives.
    // Without a text there is no thread and no service.
    if (!used_) return;
    try {
      queue_.push([slot = std::move(slot_)] {});
    } catch (...) {
      // No memory: the service is closed on this thread instead.
    }
  }

  void speak(const std::string& text) override {
    try {
      used_ = true;
      queue_.push([slot = slot_, text = utf8::sanitize(text)] {
        if (!slot->service) slot->service = slot->open();
        if (slot->service) slot->service->say(text);
      });
    } catch (...) {
      // No thread or no memory: this text is not spoken. Speech never reports its failures.
    }
  }

  bool wait_until_idle(std::chrono::milliseconds timeout) override {
    return queue_.wait_until_idle(timeout);
  }

 private:
  std::shared_ptr<ServiceSlot> slot_;
  bool used_ = false;
  BackgroundQueue queue_{MAX_QUEUED_TEXTS};
};
}  // namespace

std::unique_ptr<SpeechOutput> make_queued_speech_output(
    std::function<std::unique_ptr<SpeechService>()> open_service) {
  return std::make_unique<QueuedSpeechOutput>(std::move(open_service));
}

}  // namespace ferrow::platform
