#include "output/output_timer.hpp"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace ferrow {
namespace {
using std::chrono::milliseconds;

TEST(BackgroundTimer, FiresOnceOffTheCallingThreadAndCancelStopsIt) {
  auto timer = make_background_timer();
  std::promise<std::thread::id> fired;
  std::atomic<int> cancelled_calls{0};
  const double before = timer->now_seconds();
  auto cancelled = timer->call_later(milliseconds(20), [&] { ++cancelled_calls; });
  timer->call_later(milliseconds(40), [&] { fired.set_value(std::this_thread::get_id()); });
  timer->cancel(cancelled);
  auto result = fired.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(result.get() != std::this_thread::get_id());
  EXPECT_GE(timer->now_seconds() - before, 0.04);
  EXPECT_EQ(cancelled_calls, 0);
}

TEST(BackgroundTimer, ATimerPendingAtDestructionNeverFires) {
  std::atomic<int> calls{0};
  {
    auto timer = make_background_timer();
    timer->call_later(milliseconds(10), [&] { ++calls; });
  }
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(calls, 0);
}

// The thread sleeps until the earliest timer is due. Cancelling that timer, or destroying the
// whole timer, frees its entry while the thread waits for it; waking must not read it.
TEST(BackgroundTimer, TheTimerBeingWaitedForMayBeCancelledOrDestroyed) {
  auto timer = make_background_timer();
  const auto waited = timer->call_later(std::chrono::seconds(30), [] {});
  std::this_thread::sleep_for(milliseconds(50));  // the thread is waiting for `waited` now
  timer->cancel(waited);
  std::promise<void> fired;
  timer->call_later(milliseconds(10), [&] { fired.set_value(); });
  ASSERT_EQ(fired.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

  timer->call_later(std::chrono::seconds(30), [] {});
  std::this_thread::sleep_for(milliseconds(50));
  timer.reset();
  std::this_thread::sleep_for(milliseconds(50));  // the thread wakes and ends
}

}  // namespace
}  // namespace ferrow
