// The hotkeys as the main window's core owns them: made and registered at start-up, presses
// routed to their action, everything given back when the window closes.
#include <gtest/gtest.h>

#include "app/data_folder.hpp"
#include "app/main_frame.hpp"
#include "model/json_files.hpp"
#include "support/frame_fixture.hpp"

namespace ferrow {
namespace {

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

class FrameHotkeysTest : public testing::FrameFixture {
 protected:
  FrameHotkeysTest() {
    // Another program has the focus, and every question is answered No.
    view_.focused = false;
    view_.place = FocusPlace::Elsewhere;
    prompts_.yes = false;
  }
  std::map<int, unsigned> grabs_;
  platform::HotkeyPressed pressed_;
};

TEST_F(FrameHotkeysTest, RegisteredAtStartRoutedWhenPressedAndGivenBackOnClose) {
  save_json(testing::settings_folder() / "settings.json",
            Json{{"global_shortcuts", Json{{"next_timeline", "Ctrl+Alt+Right"}}}});
  MainFrame::Services frame_services = services();
  frame_services.hotkeys = [this](platform::HotkeyPressed pressed) {
    pressed_ = std::move(pressed);
    return std::make_unique<SharedHotkeys>(grabs_);
  };
  MainFrame frame(std::move(frame_services), view_);
  ASSERT_EQ(grabs_.size(), 1u);
  view_.timeline_row = 0;
  pressed_(grabs_.begin()->first);
  EXPECT_EQ(view_.timeline_row, 1u);
  pressed_(grabs_.begin()->first + 1);  // not ours: nothing happens
  EXPECT_EQ(view_.timeline_row, 1u);
  frame.on_close();
  EXPECT_TRUE(grabs_.empty());
}

}  // namespace
}  // namespace ferrow
