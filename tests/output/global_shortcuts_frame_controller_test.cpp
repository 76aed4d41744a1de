// The hotkeys as the main window's core owns them: made and registered at start-up, presses
// routed to their action, everything given back when the window closes.
#include <gtest/gtest.h>

#include "app/data_folder.hpp"
#include "app/main_frame.hpp"
#include "model/json_files.hpp"
#include "support/manual_ui_loop.hpp"
#include "support/temp_dir.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {

struct QuietView : MainView {
  void create_menu_bar() override {}
  void build_ui() override {}
  void install_accelerators() override {}
  void set_title(const std::string&) override {}
  void set_status_text(const std::string& text) override { statuses.push_back(text); }
  void set_accounts(const std::vector<std::string>&, std::size_t, bool) override {}
  void set_timelines(const std::vector<std::string>&, std::optional<std::size_t> row) override {
    timeline = row;
  }
  void select_timeline_row(std::size_t row) override { timeline = row; }
  std::optional<std::size_t> selected_timeline_row() const override { return timeline; }
  void set_posts(const std::string&, const std::vector<std::string>&) override {}
  void insert_post_row(std::size_t, const std::string&) override {}
  void set_posts_name(const std::string&) override {}
  void select_post_row(std::size_t, bool) override {}
  std::optional<std::size_t> selected_post_row() const override { return {}; }
  std::size_t post_row_count() const override { return 0; }
  bool focus_in_window() const override { return false; }
  FocusPlace focus_place() const override { return FocusPlace::Elsewhere; }
  std::string focused_control_name() const override { return {}; }
  std::string selected_account_row_text() const override { return {}; }
  bool put_on_clipboard(const std::string&) override { return true; }
  void show_context_menu() override {}
  void post_command(CommandId) override {}
  void close() override {}
  void destroy() override {}

  std::vector<std::string> statuses;
  std::optional<std::size_t> timeline;
};

struct QuietPrompts : Prompts {
  void show_message(const std::string&, const std::string&, MessageIcon) override {}
  bool ask_yes_no(const std::string&, const std::string&) override { return false; }
  std::optional<std::string> ask_single_field(const std::string&, const std::string&,
                                              const std::string&) override {
    return {};
  }
  std::optional<CommandId> run_command_palette(const std::vector<PaletteCommand>&) override {
    return {};
  }
};

struct SpokenFeedback : Feedback {
  void speak(const std::string& text) override { spoken.push_back(text); }
  void play_sound_event(const std::string&) override {}
  std::vector<std::string> spoken;
};

struct SharedHotkeys : platform::GlobalHotkeys {
  explicit SharedHotkeys(std::map<int, unsigned>& grabs) : grabs_(grabs) {}
  std::string unavailable_reason() const override { return {}; }
  bool register_hotkey(int id, unsigned modifiers, int) override {
    grabs_[id] = modifiers;
    return true;
  }
  void unregister_hotkey(int id) override { grabs_.erase(id); }
  std::map<int, unsigned>& grabs_;
};

class FrameHotkeysTest : public testing::DataRootTest {
 protected:
  testing::WorkerQueue workers_;  // loads wait here
  testing::ManualUiLoop loop_;
  QuietView view_;
  QuietPrompts prompts_;
  SpokenFeedback feedback_;
  std::map<int, unsigned> grabs_;
  platform::HotkeyPressed pressed_;
};

TEST_F(FrameHotkeysTest, RegisteredAtStartRoutedWhenPressedAndGivenBackOnClose) {
  save_json(read_data_folder() / "Settings" / "settings.json",
            Json{{"global_shortcuts", Json{{"next_timeline", "Ctrl+Alt+Right"}}}});
  MainFrame::Services services{loop_, prompts_, feedback_,
                               platform::make_file_secret_store(root_ / "secrets.json")};
  services.hotkeys = [this](platform::HotkeyPressed pressed) {
    pressed_ = std::move(pressed);
    return std::make_unique<SharedHotkeys>(grabs_);
  };
  MainFrame frame(std::move(services), view_);
  ASSERT_EQ(grabs_.size(), 1u);
  view_.timeline = 0;
  pressed_(grabs_.begin()->first);
  EXPECT_EQ(view_.timeline, 1u);
  pressed_(grabs_.begin()->first + 1);  // not ours: nothing happens
  EXPECT_EQ(view_.timeline, 1u);
  frame.on_close();
  EXPECT_TRUE(grabs_.empty());
}

}  // namespace
}  // namespace ferrow
