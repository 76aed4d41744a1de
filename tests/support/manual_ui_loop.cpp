/*
 * Holds posted calls and timers under one mutex and runs them inside run_pending() and advance(),
 * on the thread that calls those. Each call is taken out under the lock but run after its release,
 * so it can post or start and cancel timers itself without deadlock.
 */
#include "support/manual_ui_loop.hpp"

namespace ferrow::testing {

ManualUiLoop::ManualUiLoop() : ui_thread_(std::this_thread::get_id()) {}

void ManualUiLoop::post(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  // A dropped call is destroyed on the posting thread, after the lock is released.
  if (!shut_down_) posted_.push_back(std::move(call));
}

UiServices::TimerId ManualUiLoop::start_timer(Milliseconds delay, std::function<void()> call,
                                              bool repeating) {
  std::lock_guard lock(mutex_);
  // An id is handed out even after shut_down(); cancelling it then finds nothing to erase and does
  // no harm.
  TimerId id = next_id_++;
  if (shut_down_) return id;
  timers_[id] = Timer{now_ + delay, delay, repeating, std::move(call)};
  return id;
}

void ManualUiLoop::cancel_timer(TimerId id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
}

bool ManualUiLoop::on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

int ManualUiLoop::run_pending() {
  int ran = 0;
  while (true) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) break;
      call = std::move(posted_.front());
      posted_.pop_front();
    }
    call();
    ++ran;
  }
  return ran;
}

void ManualUiLoop::advance(Milliseconds by) {
  const Milliseconds target = now_ + by;
  run_pending();
  while (true) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      auto next = timers_.end();
      // The map is in id order and the comparison is strict, so of two timers due together the one
      // started first fires first.
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due <= target &&
            (next == timers_.end() || it->second.due < next->second.due))
          next = it;
      if (next == timers_.end()) break;
      now_ = next->second.due;
      // Copied, not moved: a repeating timer needs its call again, and the copy survives if the
      // call cancels its own timer.
      call = next->second.call;
      // The next due time counts from the last one: a 100 ms timer advanced by 250 fires at 100
      // and 200 and is then due at 300. A zero interval would stay due and loop forever, so that
      // timer fires once and goes.
      if (next->second.repeating && next->second.interval.count() > 0)
        next->second.due += next->second.interval;
      else
        timers_.erase(next);
    }
    call();
    run_pending();
  }
  now_ = target;
}

std::size_t ManualUiLoop::pending_timers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

void ManualUiLoop::shut_down() {
  // Declared before the lock and so destroyed after it is released: what a dropped call destroys
  // may then use this loop without deadlock.
  std::deque<std::function<void()>> posted;
  std::map<TimerId, Timer> timers;
  std::lock_guard lock(mutex_);
  shut_down_ = true;
  posted.swap(posted_);
  timers.swap(timers_);
}

std::size_t ManualUiLoop::pending_posts() const {
  std::lock_guard lock(mutex_);
  return posted_.size();
}

}  // namespace ferrow::testing
