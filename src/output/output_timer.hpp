#pragma once
// The monotonic clock and one-shot timers of the output objects. Unlike UiServices timers they
// fire on a background thread, never on the GUI thread, and a pending timer does not keep the
// process alive. Tests put a virtual clock behind the same interface.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace ferrow {

class OutputTimer {
 public:
  using Id = std::uint64_t;
  virtual ~OutputTimer() = default;
  // Seconds on a monotonic clock.
  virtual double now_seconds() = 0;
  // Runs `call` once after `delay`; returns an id that is never 0.
  virtual Id call_later(std::chrono::milliseconds delay, std::function<void()> call) = 0;
  // Unknown, fired or cancelled ids are ignored. A call already running is not waited for.
  virtual void cancel(Id id) = 0;
};

// The real one: one detached thread, started on the first timer, waits for the next due time.
std::shared_ptr<OutputTimer> make_background_timer();

}  // namespace ferrow
