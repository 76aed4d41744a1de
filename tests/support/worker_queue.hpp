#pragma once
// Holds worker bodies instead of starting threads, so a test decides when each one runs.

#include <deque>
#include <functional>
#include <mutex>

#include "base/workers.hpp"

namespace ferrow::testing {

class WorkerQueue {
 public:
  WorkerQueue() {
    previous_ = set_worker_starter([this](std::function<void()> body) {
      std::lock_guard lock(mutex_);
      bodies_.push_back(std::move(body));
    });
  }
  ~WorkerQueue() { set_worker_starter(std::move(previous_)); }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return bodies_.size();
  }
  // Runs the oldest waiting worker on this thread; false when none waits.
  bool run_one() {
    std::function<void()> body;
    {
      std::lock_guard lock(mutex_);
      if (bodies_.empty()) return false;
      body = std::move(bodies_.front());
      bodies_.pop_front();
    }
    body();
    return true;
  }
  void run_all() {
    while (run_one()) {
    }
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> bodies_;
  WorkerStarter previous_;
};

}  // namespace ferrow::testing
