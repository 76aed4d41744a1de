#include "ui/wx_ui_services.hpp"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>

#include "support/wx_test.hpp"

namespace ferrow {
namespace {

// Runs the wx event loop until `done` or two seconds have passed.
void run_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessPendingEvents();
    loop.DispatchTimeout(10);
  }
}

TEST(WxUiServices, PostsAndTimersRunOnTheEventLoop) {
  testing::start_wx_app();
  ui::WxUiServices services;
  std::vector<std::string> events;
  bool from_worker = false;
  std::thread worker([&] { services.post([&] { from_worker = services.on_ui_thread(); }); });
  worker.join();
  services.call_later(std::chrono::milliseconds(30), [&] { events.push_back("once"); });
  const auto cancelled =
      services.call_later(std::chrono::milliseconds(20), [&] { events.push_back("cancelled"); });
  services.cancel_timer(cancelled);
  int ticks = 0;
  UiServices::TimerId repeating = 0;
  repeating = services.start_timer(
      std::chrono::milliseconds(10),
      [&] {
        // A repeating timer may stop itself from its own call.
        if (++ticks == 3) services.cancel_timer(repeating);
      },
      true);
  run_until([&] { return from_worker && !events.empty() && ticks >= 3; });
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  run_until([&] { return std::chrono::steady_clock::now() > until; });  // nothing more fires
  EXPECT_TRUE(from_worker);
  EXPECT_EQ(events, std::vector<std::string>{"once"});
  EXPECT_EQ(ticks, 3);
}

// As at exit: what waits is dropped with the loop, and a worker still holding the services
// posts into nothing and may be the one to destroy them.
TEST(WxUiServices, AfterShutDownNothingRunsAndAWorkerMayDestroyThem) {
  testing::start_wx_app();
  auto services = std::make_shared<ui::WxUiServices>();
  std::atomic<int> ran{0};
  services->call_later(std::chrono::milliseconds(10), [&] { ++ran; });
  services->post([&] { ++ran; });
  services->shut_down();
  services->call_later(std::chrono::milliseconds(10), [&] { ++ran; });
  std::thread worker([held = std::move(services), &ran]() mutable {
    held->post([&] { ++ran; });
    held.reset();
  });
  worker.join();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  run_until([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace ferrow
