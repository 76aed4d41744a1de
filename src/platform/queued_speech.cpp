#include "platform/queued_speech.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/utf8.hpp"

namespace ferrow::platform {
namespace {
// A stalled service must not make the queue grow without end; the oldest texts go first.
constexpr std::size_t MAX_QUEUED_TEXTS = 100;

struct SpeechQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> texts;
  bool busy = false;  // the worker holds a text it has not finished with
  bool worker_started = false;
  bool stopping = false;
  std::function<std::unique_ptr<SpeechService>()> open_service;
};

void speech_worker(std::shared_ptr<SpeechQueue> queue) {
  std::unique_ptr<SpeechService> service;
  std::unique_lock lock(queue->mutex);
  while (true) {
    queue->changed.wait(lock, [&] { return queue->stopping || !queue->texts.empty(); });
    if (queue->stopping) return;
    std::string text = std::move(queue->texts.front());
    queue->texts.pop_front();
    queue->busy = true;
    lock.unlock();
    try {
      if (!service) service = queue->open_service();
      if (service) service->say(text);
    } catch (...) {
      // Speech never reports its own failures.
    }
    lock.lock();
    queue->busy = false;
    queue->changed.notify_all();
  }
}

class QueuedSpeechOutput final : public SpeechOutput {
 public:
  explicit QueuedSpeechOutput(std::function<std::unique_ptr<SpeechService>()> open_service)
      : queue_(std::make_shared<SpeechQueue>()) {
    queue_->open_service = std::move(open_service);
  }

  ~QueuedSpeechOutput() override {
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
    queue_->changed.notify_all();
  }

  void speak(const std::string& text) override {
    try {
      std::lock_guard lock(queue_->mutex);
      if (queue_->texts.size() >= MAX_QUEUED_TEXTS) queue_->texts.pop_front();
      queue_->texts.push_back(utf8::sanitize(text));
      if (!queue_->worker_started) {
        std::thread(speech_worker, queue_).detach();
        queue_->worker_started = true;
      }
      queue_->changed.notify_all();
    } catch (...) {
      // No thread or no memory: this text is not spoken.
    }
  }

  bool wait_until_idle(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(queue_->mutex);
    return queue_->changed.wait_for(lock, timeout,
                                    [&] { return queue_->texts.empty() && !queue_->busy; });
  }

 private:
  std::shared_ptr<SpeechQueue> queue_;
};
}  // namespace

std::unique_ptr<SpeechOutput> make_queued_speech_output(
    std::function<std::unique_ptr<SpeechService>()> open_service) {
  return std::make_unique<QueuedSpeechOutput>(std::move(open_service));
}

}  // namespace ferrow::platform
