// The window closes while a timeline load is still on the network: the worker finishes after the
// frame and the GUI-thread services are gone, and its result must go nowhere.

#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "app/main_frame.hpp"
#include "base/workers.hpp"
#include "support/frame_fixture.hpp"
#include "support/test_server.hpp"

namespace ferrow {
namespace {

class ShutdownTest : public testing::DataRootTest {};

TEST_F(ShutdownTest, ALoadThatFinishesAfterTheWindowClosedIsDropped) {
  testing::TestServer server;
  std::promise<void> answer;
  std::shared_future<void> answer_now = answer.get_future().share();
  std::promise<void> asked;
  std::once_flag first;
  server.on("GET", "/api/v1/timelines/home", [&](const testing::RecordedRequest&) {
    std::call_once(first, [&] { asked.set_value(); });
    answer_now.wait();
    return testing::ScriptedResponse{.body = R"([{"id": "1", "content": "<p>late</p>"}])"};
  });
  testing::save_accounts(Json::array({testing::mastodon_record(server.url(), "1", "me")}));

  auto ui = std::make_shared<testing::ManualUiLoop>();
  std::weak_ptr<testing::ManualUiLoop> ui_alive = ui;
  auto previous_holder = set_worker_holder(ui);
  // Real workers here: the load runs on a thread of its own.
  testing::FakeMainView view;
  testing::FakePrompts prompts;
  testing::FakeFeedback feedback;
  auto frame = std::make_unique<MainFrame>(
      MainFrame::Services{*ui, prompts, feedback,
                          platform::make_file_secret_store(root_ / "secrets.json")},
      view);
  ASSERT_EQ(view.status, "Loading Home.");
  ASSERT_EQ(asked.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

  // The window closes and the program's loop ends, as OnExit does.
  frame->on_close();
  frame.reset();
  set_worker_holder(previous_holder);
  ui->shut_down();
  ui.reset();
  EXPECT_FALSE(ui_alive.expired()) << "the worker on the network holds the services";

  answer.set_value();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ui_alive.expired() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(ui_alive.expired()) << "the worker ended and let go of the services";
  EXPECT_TRUE(view.posts.empty());
}

}  // namespace
}  // namespace ferrow
