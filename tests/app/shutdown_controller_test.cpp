// The window closes while a timeline load is still on the network: the worker finishes after the
// frame and the GUI-thread services are gone, and its result must go nowhere.

#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "app/data_folder.hpp"
#include "app/main_frame.hpp"
#include "base/workers.hpp"
#include "model/json_files.hpp"
#include "support/manual_ui_loop.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

namespace ferrow {
namespace {

struct SilentView : MainView {
  void create_menu_bar() override {}
  void build_ui() override {}
  void install_accelerators() override {}
  void set_title(const std::string&) override {}
  void set_status_text(const std::string& text) override { status = text; }
  void set_accounts(const std::vector<std::string>&, std::size_t, bool) override {}
  void set_timelines(const std::vector<std::string>&, std::optional<std::size_t>) override {}
  void select_timeline_row(std::size_t) override {}
  std::optional<std::size_t> selected_timeline_row() const override { return 0; }
  void set_posts(const std::string&, const std::vector<std::string>& rows) override {
    posts = rows;
  }
  void insert_post_row(std::size_t, const std::string&) override {}
  void set_posts_name(const std::string&) override {}
  void select_post_row(std::size_t, bool) override {}
  std::optional<std::size_t> selected_post_row() const override { return {}; }
  std::size_t post_row_count() const override { return posts.size(); }
  bool focus_in_window() const override { return true; }
  FocusPlace focus_place() const override { return FocusPlace::Posts; }
  std::string focused_control_name() const override { return {}; }
  std::string selected_account_row_text() const override { return {}; }
  bool put_on_clipboard(const std::string&) override { return true; }
  void show_context_menu() override {}
  void post_command(CommandId) override {}
  void close() override {}
  void destroy() override {}
  std::string status;
  std::vector<std::string> posts;
};

struct SilentPrompts : Prompts {
  void show_message(const std::string&, const std::string&, MessageIcon) override {}
  bool ask_yes_no(const std::string&, const std::string&) override { return true; }
  std::optional<std::string> ask_single_field(const std::string&, const std::string&,
                                              const std::string&) override {
    return {};
  }
  std::optional<CommandId> run_command_palette(const std::vector<PaletteCommand>&) override {
    return {};
  }
};

struct SilentFeedback : Feedback {
  void speak(const std::string&) override {}
  void play_sound_event(const std::string&) override {}
};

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
  save_json(read_data_folder() / "Settings" / "accounts.json",
            Json::array({Json{{"instance", server.url()},
                              {"client_id", "id"},
                              {"client_secret", "secret"},
                              {"access_token", "token"},
                              {"display_name", "me"},
                              {"account_id", "1"},
                              {"platform", "mastodon"}}}));

  auto ui = std::make_shared<testing::ManualUiLoop>();
  std::weak_ptr<testing::ManualUiLoop> ui_alive = ui;
  auto previous_holder = set_worker_holder(ui);
  SilentView view;
  SilentPrompts prompts;
  SilentFeedback feedback;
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
