#include "base/workers.hpp"

#include <atomic>
#include <future>

#include <gtest/gtest.h>

#include "support/manual_ui_loop.hpp"

namespace ferrow {
namespace {

// What the program does at exit: the loop shuts down and lets go of its services while a worker
// still runs. The worker's late post must reach live, shut-down services and be dropped.
TEST(Workers, AWorkerOutlivingTheLoopPostsIntoNothing) {
  auto loop = std::make_shared<testing::ManualUiLoop>();
  std::weak_ptr<testing::ManualUiLoop> alive = loop;
  auto previous = set_worker_holder(loop);
  std::promise<void> finish;
  std::atomic<bool> ran{false};
  auto capture = std::make_shared<int>(0);
  std::weak_ptr<int> captured = capture;
  UiServices& ui = *loop;
  start_worker([&ui, &ran, finish_now = finish.get_future().share(), capture = std::move(capture)] {
    finish_now.wait();
    ui.post([&ran, capture] { ran = true; });
  });
  set_worker_holder(previous);
  loop->shut_down();
  loop.reset();
  ASSERT_FALSE(alive.expired());
  finish.set_value();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!alive.expired() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(alive.expired());
  EXPECT_FALSE(ran);
  EXPECT_TRUE(captured.expired()) << "the dropped call is destroyed, not kept";
}

// A test starter sees the same body: whatever it does with it, the holder lives until it ran.
TEST(Workers, AStarterReceivesABodyThatHoldsTheHolder) {
  auto token = std::make_shared<int>(7);
  std::weak_ptr<int> alive = token;
  std::function<void()> kept;
  auto previous_starter =
      set_worker_starter([&](std::function<void()> body) { kept = std::move(body); });
  auto previous_holder = set_worker_holder(token);
  bool ran = false;
  start_worker([&] { ran = true; });
  set_worker_holder(previous_holder);
  set_worker_starter(previous_starter);
  token.reset();
  EXPECT_FALSE(alive.expired());
  kept();
  EXPECT_TRUE(ran);
  kept = nullptr;
  EXPECT_TRUE(alive.expired());
}

}  // namespace
}  // namespace ferrow
