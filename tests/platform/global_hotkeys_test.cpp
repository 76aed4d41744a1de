#include "platform/global_hotkeys.hpp"

#include <gtest/gtest.h>

#include "support/manual_ui_loop.hpp"
#include "support/temp_dir.hpp"

namespace ferrow::platform {
namespace {

// A Wayland session without X11 (or no display at all) says so instead of failing silently.
TEST(GlobalHotkeys, WithoutAnXDisplayTheyAreUnavailableAndSayWhy) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"wayland-0", "Global shortcut keys are not available under Wayland without X11."},
      {std::nullopt, "Global shortcut keys are not available without an X display."},
  };
  for (const auto& [wayland, reason] : cases) {
    testing::ScopedEnv no_x("DISPLAY", std::nullopt);
    testing::ScopedEnv session("WAYLAND_DISPLAY", wayland);
    testing::ManualUiLoop loop;
    auto hotkeys = make_global_hotkeys(loop, [](int) {});
    EXPECT_EQ(hotkeys->unavailable_reason(), reason);
    EXPECT_FALSE(hotkeys->register_hotkey(1, HOTKEY_MOD_CONTROL, 'A'));
    hotkeys->unregister_hotkey(1);
  }
}

}  // namespace
}  // namespace ferrow::platform
