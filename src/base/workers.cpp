#include "base/workers.hpp"

#include <mutex>
#include <thread>
#include <utility>

namespace ferrow {
namespace {
std::mutex starter_mutex;
WorkerStarter& current_starter() {
  static WorkerStarter starter;
  return starter;
}
std::shared_ptr<const void>& current_holder() {
  static std::shared_ptr<const void> holder;
  return holder;
}
}  // namespace

void start_worker(std::function<void()> body) {
  WorkerStarter starter;
  std::shared_ptr<const void> holder;
  {
    std::lock_guard lock(starter_mutex);
    starter = current_starter();
    holder = current_holder();
  }
  // The body goes before the holder: what it holds may still post as it is destroyed.
  auto held = [holder = std::move(holder), body = std::move(body)]() mutable {
    std::function<void()> run = std::move(body);
    run();
  };
  if (starter) {
    starter(std::move(held));
    return;
  }
  std::thread([held = std::move(held)]() mutable {
    try {
      held();
    } catch (...) {
      // A worker reports its own failures by posting them; anything left over must not end
      // the process.
    }
  }).detach();
}

WorkerStarter set_worker_starter(WorkerStarter starter) {
  std::lock_guard lock(starter_mutex);
  return std::exchange(current_starter(), std::move(starter));
}

std::shared_ptr<const void> set_worker_holder(std::shared_ptr<const void> holder) {
  std::lock_guard lock(starter_mutex);
  return std::exchange(current_holder(), std::move(holder));
}

}  // namespace ferrow
