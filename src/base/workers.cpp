#include "base/workers.hpp"

#include <mutex>
#include <thread>

namespace ferrow {
namespace {
std::mutex starter_mutex;
WorkerStarter& current_starter() {
  static WorkerStarter starter;
  return starter;
}
}  // namespace

void start_worker(std::function<void()> body) {
  WorkerStarter starter;
  {
    std::lock_guard lock(starter_mutex);
    starter = current_starter();
  }
  if (starter) {
    starter(std::move(body));
    return;
  }
  std::thread([body = std::move(body)] {
    try {
      body();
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

}  // namespace ferrow
