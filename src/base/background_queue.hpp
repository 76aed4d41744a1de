#pragma once
// One detached background thread that runs queued jobs one at a time, in the order they fall
// due. The thread starts with the first job and holds only state it shares with the queue, so it
// never keeps the process alive and may outlive the queue. Jobs still waiting when the queue is
// destroyed never run; a job already running is not waited for. A job, run or dropped, is always
// destroyed on the background thread, so what it holds may belong to that thread alone.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace ferrow {

class BackgroundQueue {
 public:
  using Clock = std::chrono::steady_clock;
  using Id = std::uint64_t;

  // With `max_waiting` above 0, a job pushed onto a full queue first drops the oldest waiting one.
  explicit BackgroundQueue(std::size_t max_waiting = 0);
  ~BackgroundQueue();
  BackgroundQueue(const BackgroundQueue&) = delete;
  BackgroundQueue& operator=(const BackgroundQueue&) = delete;

  // Runs `job` once `due` has come (at once by default); jobs due together run in the order they
  // were pushed. Returns an id that is never 0. Throws std::system_error when no thread starts.
  Id push(std::function<void()> job, Clock::time_point due = {});
  // Drops a waiting job; unknown, running or finished ids are ignored.
  void cancel(Id id);
  // Waits until no job waits or runs; false when `timeout` passed first.
  bool wait_until_idle(std::chrono::milliseconds timeout);

 private:
  struct State;
  static void run(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace ferrow
