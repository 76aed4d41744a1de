#pragma once
// A GUI-thread stand-in with a virtual clock: posted calls and timers run only when the test
// says so, so timings are exact and tests never sleep.

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "base/ui_services.hpp"

namespace ferrow::testing {

class ManualUiLoop final : public UiServices {
 public:
  ManualUiLoop();

  void post(std::function<void()> call) override;
  TimerId start_timer(Milliseconds delay, std::function<void()> call, bool repeating) override;
  void cancel_timer(TimerId id) override;
  bool on_ui_thread() const override;

  // Runs posted calls (including those they post) until none is left; returns how many ran.
  int run_pending();
  // Moves the virtual clock forward, firing every timer that falls due, in time order, with
  // posted calls run after each.
  void advance(Milliseconds by);
  Milliseconds now() const { return now_; }
  std::size_t pending_timers() const;
  std::size_t pending_posts() const;
  // As the program's loop ends: waiting calls and timers are dropped, and so is every call
  // posted or timer started from then on.
  void shut_down();

 private:
  struct Timer {
    Milliseconds due;
    Milliseconds interval;
    bool repeating;
    std::function<void()> call;
  };

  mutable std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  std::map<TimerId, Timer> timers_;
  TimerId next_id_ = 1;
  Milliseconds now_{0};
  bool shut_down_ = false;
  std::thread::id ui_thread_;
};

}  // namespace ferrow::testing
