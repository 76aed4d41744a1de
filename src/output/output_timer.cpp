#include "output/output_timer.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace ferrow {
namespace {
using Clock = std::chrono::steady_clock;

struct TimerQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<OutputTimer::Id, std::pair<Clock::time_point, std::function<void()>>> timers;
  OutputTimer::Id next_id = 1;
  bool thread_started = false;
  bool stopping = false;
};

std::map<OutputTimer::Id, std::pair<Clock::time_point, std::function<void()>>>::iterator earliest(
    TimerQueue& queue) {
  auto first = queue.timers.begin();
  for (auto it = queue.timers.begin(); it != queue.timers.end(); ++it)
    if (it->second.first < first->second.first) first = it;
  return first;
}

void timer_thread(std::shared_ptr<TimerQueue> queue) {
  std::unique_lock lock(queue->mutex);
  while (!queue->stopping) {
    if (queue->timers.empty()) {
      queue->changed.wait(lock);
      continue;
    }
    auto next = earliest(*queue);
    if (Clock::now() < next->second.first) {
      queue->changed.wait_until(lock, next->second.first);
      continue;
    }
    auto call = std::move(next->second.second);
    queue->timers.erase(next);
    lock.unlock();
    try {
      call();
    } catch (...) {
      // Output never fails loudly; one bad call must not end the thread.
    }
    lock.lock();
  }
}

class BackgroundTimer final : public OutputTimer {
 public:
  BackgroundTimer() : queue_(std::make_shared<TimerQueue>()) {}
  ~BackgroundTimer() override {
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
    queue_->timers.clear();
    queue_->changed.notify_all();
  }

  double now_seconds() override {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
  }

  Id call_later(std::chrono::milliseconds delay, std::function<void()> call) override {
    std::lock_guard lock(queue_->mutex);
    const Id id = queue_->next_id++;
    queue_->timers[id] = {Clock::now() + delay, std::move(call)};
    if (!queue_->thread_started) {
      std::thread(timer_thread, queue_).detach();
      queue_->thread_started = true;
    }
    queue_->changed.notify_all();
    return id;
  }

  void cancel(Id id) override {
    std::lock_guard lock(queue_->mutex);
    queue_->timers.erase(id);
    queue_->changed.notify_all();
  }

 private:
  std::shared_ptr<TimerQueue> queue_;
};
}  // namespace

std::shared_ptr<OutputTimer> make_background_timer() { return std::make_shared<BackgroundTimer>(); }

}  // namespace ferrow
