/*
 * Runs queued jobs on one detached thread that shares a State with the queue object, so either may
 * end first. Pushing and cancelling change that state under its mutex and notify; the loop in run
 * then looks at everything afresh, taking dropped jobs first, then stopping, then the earliest due
 * job. It calls jobs with the mutex released, so a job may itself push or cancel.
 */
#include "base/background_queue.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace ferrow {

struct BackgroundQueue::State {
  struct Job {
    Clock::time_point due;
    std::function<void()> call;
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::map<Id, Job> waiting;                   // by id, so the first entry is the oldest
  std::vector<std::function<void()>> dropped;  // to be destroyed on the background thread
  std::size_t max_waiting = 0;
  Id next_id = 1;
  bool thread_started = false;
  bool running = false;
  bool stopping = false;

  // The strict comparison keeps the lower id on a tie: ids 3 and 5 due together give 3. An empty
  // map gives end(), which must not be dereferenced.
  std::map<Id, Job>::iterator earliest() {
    auto first = waiting.begin();
    for (auto it = waiting.begin(); it != waiting.end(); ++it)
      if (it->second.due < first->second.due) first = it;
    return first;
  }
};

BackgroundQueue::BackgroundQueue(std::size_t max_waiting) : state_(std::make_shared<State>()) {
  state_->max_waiting = max_waiting;
}

BackgroundQueue::~BackgroundQueue() {
  std::lock_guard lock(state_->mutex);
  state_->stopping = true;
  state_->changed.notify_all();
}

BackgroundQueue::Id BackgroundQueue::push(std::function<void()> job, Clock::time_point due) {
  std::lock_guard lock(state_->mutex);
  // Age decides here, not due time: with a limit of 2 and ids 4 and 5 waiting, a push drops 4 even
  // if 5 is due later.
  if (state_->max_waiting > 0 && state_->waiting.size() >= state_->max_waiting) {
    auto oldest = state_->waiting.begin();
    state_->dropped.push_back(std::move(oldest->second.call));
    state_->waiting.erase(oldest);
  }
  const Id id = state_->next_id++;
  state_->waiting[id] = State::Job{due, std::move(job)};
  if (!state_->thread_started) {
    try {
      // The thread gets its own shared_ptr, which keeps State alive after the queue is gone.
      std::thread(run, state_).detach();
    } catch (...) {
      // The flag is still false, so the next push tries to start a thread again.
      state_->waiting.erase(id);
      throw;
    }
    state_->thread_started = true;
  }
  state_->changed.notify_all();
  return id;
}

void BackgroundQueue::cancel(Id id) {
  std::lock_guard lock(state_->mutex);
  auto found = state_->waiting.find(id);
  if (found == state_->waiting.end()) return;
  state_->dropped.push_back(std::move(found->second.call));
  state_->waiting.erase(found);
  state_->changed.notify_all();
}

bool BackgroundQueue::wait_until_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  // A running job has already left the map, hence the second test.
  return state_->changed.wait_for(lock, timeout,
                                  [&] { return state_->waiting.empty() && !state_->running; });
}

void BackgroundQueue::run(std::shared_ptr<State> state) {
  std::unique_lock lock(state->mutex);
  while (true) {
    if (!state->dropped.empty()) {
      // Moved to a local so the destructors run unlocked; one that called push or cancel would
      // otherwise deadlock.
      std::vector<std::function<void()>> dropped = std::move(state->dropped);
      state->dropped.clear();
      lock.unlock();
      dropped.clear();
      lock.lock();
      continue;
    }
    if (state->stopping) {
      std::map<Id, State::Job> waiting = std::move(state->waiting);
      state->waiting.clear();
      lock.unlock();
      return;  // `waiting` goes here, outside the lock
    }
    if (state->waiting.empty()) {
      state->changed.wait(lock);
      continue;
    }
    auto next = state->earliest();
    // A copy: cancel() frees the entry while this thread waits for it.
    const Clock::time_point due = next->second.due;
    if (Clock::now() < due) {
      // A push or cancel ends this wait early, and the next pass picks the earliest job again.
      state->changed.wait_until(lock, due);
      continue;
    }
    std::function<void()> call = std::move(next->second.call);
    state->waiting.erase(next);
    state->running = true;
    lock.unlock();
    try {
      call();
    } catch (...) {
      // A job reports its own failures; one bad job must not end the thread.
    }
    call = nullptr;  // what it holds goes before the queue counts as idle
    lock.lock();
    state->running = false;
    state->changed.notify_all();
  }
}

}  // namespace ferrow
