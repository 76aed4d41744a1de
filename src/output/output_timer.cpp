/*
 * Runs output timers on a BackgroundQueue: a delay becomes a due time on the queue's own clock,
 * and now_seconds reads that same clock, so elapsed times and delays can be compared directly.
 */
#include "output/output_timer.hpp"

#include "base/background_queue.hpp"

namespace ferrow {
namespace {
class BackgroundTimer final : public OutputTimer {
 public:
  double now_seconds() override {
    return std::chrono::duration<double>(BackgroundQueue::Clock::now().time_since_epoch()).count();
  }

  Id call_later(std::chrono::milliseconds delay, std::function<void()> call) override {
    return queue_.push(std::move(call), BackgroundQueue::Clock::now() + delay);
  }

  void cancel(Id id) override { queue_.cancel(id); }

 private:
  BackgroundQueue queue_;
};
}  // namespace

std::shared_ptr<OutputTimer> make_background_timer() { return std::make_shared<BackgroundTimer>(); }

}  // namespace ferrow
