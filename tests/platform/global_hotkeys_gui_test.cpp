// Passive grabs on a real X server (Xvfb, through run_gui.sh), with a second X client standing
// for another program and xdotool typing the keys while neither has the focus.
#include "platform/global_hotkeys.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/manual_ui_loop.hpp"

namespace ferrow::platform {
namespace {

constexpr unsigned CTRL_ALT = HOTKEY_MOD_CONTROL | HOTKEY_MOD_ALT;

bool other_error = false;
int note_error(Display*, XErrorEvent*) {
  other_error = true;
  return 0;
}

// Another program's connection; its grab of a combination is what ours must respect.
struct OtherClient {
  OtherClient() : display(XOpenDisplay(nullptr)) {}
  ~OtherClient() {
    if (display) XCloseDisplay(display);
  }
  // True when the grab was granted.
  bool grab(KeySym key) {
    other_error = false;
    XErrorHandler previous = XSetErrorHandler(note_error);
    XGrabKey(display, XKeysymToKeycode(display, key), ControlMask | Mod1Mask,
             DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    XSetErrorHandler(previous);
    return !other_error;
  }
  Display* display;
};

// Runs posted presses until `count` arrived or three seconds passed.
void wait_for(testing::ManualUiLoop& loop, const std::vector<int>& pressed, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (pressed.size() < count && std::chrono::steady_clock::now() < deadline) {
    loop.run_pending();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(X11GlobalHotkeys, HeldCombinationsFailAndGrabbedOnesArriveWhateverTheLocks) {
  OtherClient other;
  ASSERT_NE(other.display, nullptr) << "no X display";
  ASSERT_TRUE(other.grab(XK_Up));

  testing::ManualUiLoop loop;
  std::vector<int> pressed;
  auto hotkeys = make_global_hotkeys(loop, [&](int id) { pressed.push_back(id); });
  ASSERT_EQ(hotkeys->unavailable_reason(), "");
  EXPECT_FALSE(hotkeys->register_hotkey(1, CTRL_ALT, HOTKEY_KEY_UP));  // BadAccess
  ASSERT_TRUE(hotkeys->register_hotkey(2, CTRL_ALT, HOTKEY_KEY_DOWN));
  ASSERT_TRUE(hotkeys->register_hotkey(3, CTRL_ALT, 'K'));
  EXPECT_FALSE(other.grab(XK_Down));  // ours now

  ASSERT_EQ(std::system("xdotool key ctrl+alt+Down ctrl+alt+k ctrl+Down"), 0);
  wait_for(loop, pressed, 2);
  EXPECT_EQ(pressed, (std::vector<int>{2, 3}));

  // Num Lock and Caps Lock on: still the same combination to the user.
  ASSERT_EQ(std::system("xdotool key Num_Lock Caps_Lock ctrl+alt+Down Num_Lock Caps_Lock"), 0);
  wait_for(loop, pressed, 3);
  EXPECT_EQ(pressed, (std::vector<int>{2, 3, 2}));

  hotkeys->unregister_hotkey(2);
  EXPECT_TRUE(other.grab(XK_Down));  // given back, lock variants included
  hotkeys.reset();
  EXPECT_TRUE(other.grab(XK_K));  // and every grab goes when the facility does
}

}  // namespace
}  // namespace ferrow::platform
