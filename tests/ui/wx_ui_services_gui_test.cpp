#include "ui/wx_ui_services.hpp"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>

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
  if (!wxTheApp) {
    static int argc = 1;
    static char name[] = "ferrow_gui_tests";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv));
  }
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

}  // namespace
}  // namespace ferrow
