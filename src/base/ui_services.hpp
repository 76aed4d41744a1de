#pragma once
// What the core needs from the GUI thread's event loop. The wx build implements it with CallAfter
// and wxTimer; tests use ManualUiLoop (tests/support), a loop with a virtual clock.

#include <chrono>
#include <cstdint>
#include <functional>

namespace ferrow {

class UiServices {
 public:
  using TimerId = std::uint64_t;
  using Milliseconds = std::chrono::milliseconds;

  virtual ~UiServices() = default;

  // Runs `call` on the GUI thread soon; safe from any thread. Once the loop has shut down the
  // call is dropped: a worker that outlives the window posts into nothing (see set_worker_holder).
  virtual void post(std::function<void()> call) = 0;
  // Starts a timer on the GUI thread; a repeating timer fires every `delay` until cancelled.
  // Returns an id that is never 0.
  virtual TimerId start_timer(Milliseconds delay, std::function<void()> call, bool repeating) = 0;
  // Stops a timer; unknown or already finished ids are ignored.
  virtual void cancel_timer(TimerId id) = 0;
  virtual bool on_ui_thread() const = 0;

  TimerId call_later(Milliseconds delay, std::function<void()> call) {
    return start_timer(delay, std::move(call), false);
  }
};

}  // namespace ferrow
