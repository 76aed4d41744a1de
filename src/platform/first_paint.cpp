/*
 * Holds back library loading on workers until the window has painted. One Gate, guarded by its
 * mutex, records whether a paint is expected, whether it has happened, and which openers were
 * registered; painting wakes the waiters and hands the openers to a worker.
 */
#include "platform/first_paint.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/workers.hpp"

namespace ferrow::platform {
namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool expected = false;
  bool painted = false;
  std::thread::id gui_thread;
  std::vector<void (*)()> libraries;
};

// Built on first use, because openers are registered by namespace-scope initialisers that run
// before main.
Gate& gate() {
  static Gate instance;
  return instance;
}

}  // namespace

void expect_first_paint() {
  std::lock_guard lock(gate().mutex);
  gate().expected = true;
  gate().gui_thread = std::this_thread::get_id();
}

bool first_paint_pending() {
  std::lock_guard lock(gate().mutex);
  return gate().expected && !gate().painted;
}

void first_paint_done() {
  std::vector<void (*)()> libraries;
  {
    std::lock_guard lock(gate().mutex);
    // Only the first call does the work, so the openers run once.
    if (gate().painted) return;
    gate().painted = true;
    // Copied so that the openers run without the mutex: OnDemandLibrary::open() calls
    // wait_for_first_paint(), which locks it again.
    libraries = gate().libraries;
  }
  gate().changed.notify_all();
  if (libraries.empty()) return;
  start_worker([libraries] {
    for (void (*open)() : libraries) open();
  });
}

void wait_for_first_paint() {
  Gate& g = gate();
  std::unique_lock lock(g.mutex);
  if (!g.expected || g.painted || std::this_thread::get_id() == g.gui_thread) return;
  // The result is ignored: after three seconds the worker goes on, painted or not.
  g.changed.wait_for(lock, std::chrono::seconds(3), [&] { return g.painted; });
}

void register_deferred_library(void (*open)()) {
  std::lock_guard lock(gate().mutex);
  gate().libraries.push_back(open);
}

}  // namespace ferrow::platform
