// Workers that can wait for the window's first paint wait for it, and nothing else ever does.
#include "platform/first_paint.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "support/worker_queue.hpp"

namespace ferrow::platform {
namespace {

using namespace std::chrono_literals;

std::atomic<int> libraries_opened = 0;

std::future<void> waiting_worker() {
  return std::async(std::launch::async, [] { wait_for_first_paint(); });
}

// One test: the gate belongs to the process and opens once.
TEST(FirstPaintTest, WorkersWaitForThePaintWhileTheGuiThreadAndProgramsWithoutAWindowNeverDo) {
  // No window expected (tests, tools): a worker goes on at once.
  EXPECT_EQ(waiting_worker().wait_for(2s), std::future_status::ready);

  register_deferred_library([] { ++libraries_opened; });
  expect_first_paint();
  wait_for_first_paint();  // the GUI thread itself: at once, or the window would never paint
  std::future<void> worker = waiting_worker();
  EXPECT_EQ(worker.wait_for(100ms), std::future_status::timeout);
  EXPECT_EQ(libraries_opened, 0);

  testing::WorkerQueue workers;
  first_paint_done();
  EXPECT_EQ(worker.wait_for(2s), std::future_status::ready);
  ASSERT_EQ(workers.size(), 1u);  // the libraries are opened on a worker, not here
  EXPECT_EQ(libraries_opened, 0);
  workers.run_all();
  EXPECT_EQ(libraries_opened, 1);
  first_paint_done();  // a second report opens nothing twice
  EXPECT_EQ(workers.size(), 0u);
  EXPECT_EQ(waiting_worker().wait_for(2s), std::future_status::ready);
}

}  // namespace
}  // namespace ferrow::platform
