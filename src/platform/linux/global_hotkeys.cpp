#include "platform/global_hotkeys.hpp"

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef FERROW_HAVE_X11
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace ferrow::platform {

namespace {

std::string no_display_reason() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no Wayland session.
  if (wayland && *wayland)
    return "Global shortcut keys are not available under Wayland without X11.";
  return "Global shortcut keys are not available without an X display.";
}

#ifdef FERROW_HAVE_X11

// Xlib's error handler is one for the whole process (GDK's connection included): ours is put
// in only around our own grabs and hands every other connection's errors to the one before.
std::mutex trap_mutex;
// These three are used under trap_mutex; trap_display is null outside a registration, so no real
// connection matches it.
Display* trap_display = nullptr;
bool trap_failed = false;
XErrorHandler previous_handler = nullptr;

int trap_handler(Display* display, XErrorEvent* error) {
  if (display == trap_display) {
    trap_failed = true;  // BadAccess: another client holds the combination
    return 0;
  }
  return previous_handler ? previous_handler(display, error) : 0;
}

KeySym keysym_for(int key_code) {
  // Letters map to their lower-case keysym; Shift travels separately in the modifier mask.
  if (key_code >= 'A' && key_code <= 'Z') return XK_a + static_cast<KeySym>(key_code - 'A');
  // Relies on both ranges being consecutive: F5 is code 344, 4 past HOTKEY_KEY_F1, and gives XK_F1
  // + 4, which is XK_F5.
  if (key_code >= HOTKEY_KEY_F1 && key_code < HOTKEY_KEY_F1 + 24)
    return XK_F1 + static_cast<KeySym>(key_code - HOTKEY_KEY_F1);
  switch (key_code) {
    case HOTKEY_KEY_ENTER:
      return XK_Return;
    case HOTKEY_KEY_LEFT:
      return XK_Left;
    case HOTKEY_KEY_RIGHT:
      return XK_Right;
    case HOTKEY_KEY_UP:
      return XK_Up;
    case HOTKEY_KEY_DOWN:
      return XK_Down;
    case HOTKEY_KEY_HOME:
      return XK_Home;
    case HOTKEY_KEY_END:
      return XK_End;
    case HOTKEY_KEY_PAGEUP:
      return XK_Prior;
    case HOTKEY_KEY_PAGEDOWN:
      return XK_Next;
    default:
      break;
  }
  // Latin-1 keysyms are their character codes.
  if (key_code > 32 && key_code < 256) return static_cast<KeySym>(key_code);
  // Space is code 32, just below the range tested above, so it needs its own case.
  if (key_code == HOTKEY_KEY_SPACE) return XK_space;
  return NoSymbol;
}

unsigned x_modifiers(unsigned flags) {
  unsigned mask = 0;
  if (flags & HOTKEY_MOD_CONTROL) mask |= ControlMask;
  if (flags & HOTKEY_MOD_ALT) mask |= Mod1Mask;
  if (flags & HOTKEY_MOD_SHIFT) mask |= ShiftMask;
  if (flags & HOTKEY_MOD_WIN) mask |= Mod4Mask;
  return mask;
}

class X11GlobalHotkeys final : public GlobalHotkeys {
 public:
  // On failure display_ stays null and reason_ is set; the other methods test display_ and do
  // nothing. The reader starts last, when the connection, root window and pipe are ready.
  X11GlobalHotkeys(UiServices& ui, HotkeyPressed pressed) : ui_(ui), pressed_(std::move(pressed)) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
      reason_ = no_display_reason();
      return;
    }
    root_ = DefaultRootWindow(display_);
    num_lock_mask_ = find_num_lock_mask();
    // Non-blocking at both ends: the reader can drain the pipe until it is empty, and wake()
    // cannot stall the GUI thread on a full one.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
      XCloseDisplay(display_);
      display_ = nullptr;
      reason_ = "Global shortcut keys are not available.";
      return;
    }
    reader_ = std::thread([this] { read_presses(); });
  }

  ~X11GlobalHotkeys() override {
    alive_.reset();
    if (!display_) return;
    // Set before wake(), so the reader sees it when poll returns. The join must come before the
    // connection and the pipe are closed, since the reader uses both.
    stopping_ = true;
    wake();
    reader_.join();
    {
      std::lock_guard lock(mutex_);
      for (const auto& [id, grab] : grabs_) ungrab(grab);
      XSync(display_, False);
    }
    XCloseDisplay(display_);
    close(wake_[0]);
    close(wake_[1]);
  }

  std::string unavailable_reason() const override { return reason_; }

  bool register_hotkey(int id, unsigned modifiers, int key_code) override {
    if (!display_) return false;
    std::lock_guard lock(mutex_);
    const KeySym sym = keysym_for(key_code);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    // Keycode 0 means that the keyboard mapping has no key for this symbol.
    if (code == 0) return false;
    const Grab grab{code, x_modifiers(modifiers)};
    bool failed;
    {
      std::lock_guard trap(trap_mutex);
      trap_display = display_;
      trap_failed = false;
      previous_handler = XSetErrorHandler(trap_handler);
      // Caps Lock and Num Lock are modifiers to X: each combination of them needs its own grab.
      for (unsigned locks : lock_variants())
        XGrabKey(display_, grab.keycode, grab.modifiers | locks, root_, True, GrabModeAsync,
                 GrabModeAsync);
      // Grab errors arrive asynchronously. The round trip brings them in while trap_handler is
      // still installed; without it they would reach the previous handler and the grab would look
      // successful.
      XSync(display_, False);
      failed = trap_failed;
      if (failed) {
        // Some lock variants may have been granted before another was refused, so all of them are
        // released.
        ungrab(grab);
        XSync(display_, False);
      }
      XSetErrorHandler(previous_handler);
      trap_display = nullptr;
    }
    if (!failed) grabs_[id] = grab;
    wake();  // XSync may have queued events the reader has not seen
    return !failed;
  }

  void unregister_hotkey(int id) override {
    if (!display_) return;
    std::lock_guard lock(mutex_);
    const auto found = grabs_.find(id);
    if (found == grabs_.end()) return;
    ungrab(found->second);
    grabs_.erase(found);
    XFlush(display_);
    wake();
  }

 private:
  struct Grab {
    KeyCode keycode;
    unsigned modifiers;
  };

  // With Num Lock on Mod2 (mask 16) and LockMask 2, the variants are 0, 2, 16 and 18.
  std::vector<unsigned> lock_variants() const {
    std::vector<unsigned> variants{0, LockMask};
    if (num_lock_mask_) {
      variants.push_back(num_lock_mask_);
      variants.push_back(num_lock_mask_ | LockMask);
    }
    return variants;
  }

  void ungrab(const Grab& grab) {
    for (unsigned locks : lock_variants())
      XUngrabKey(display_, grab.keycode, grab.modifiers | locks, root_);
  }

  // The map is eight rows, one for each modifier, of max_keypermod keycodes. Num Lock found in row
  // 4 gives 1 << 4 = 16, which is Mod2Mask. The result is 0 when no modifier carries it, and
  // lock_variants() then leaves it out.
  unsigned find_num_lock_mask() {
    unsigned mask = 0;
    const KeyCode num_lock = XKeysymToKeycode(display_, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (!map) return 0;
    for (int modifier = 0; modifier < 8 && num_lock; ++modifier)
      for (int k = 0; k < map->max_keypermod; ++k)
        if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) mask |= 1u << modifier;
    XFreeModifiermap(map);
    return mask;
  }

  void wake() {
    const char byte = 1;
    // A failed write to a full pipe does no harm: the bytes already there wake the reader.
    [[maybe_unused]] ssize_t written = write(wake_[1], &byte, 1);
  }

  // Waits on the connection and the wake pipe, so the GUI thread is never held up.
  void read_presses() {
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (!stopping_) {
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents & POLLIN) {
        char buffer[64];
        while (read(wake_[0], buffer, sizeof buffer) > 0) {
        }
      }
      std::vector<int> pressed_ids;
      {
        std::lock_guard lock(mutex_);
        while (XPending(display_) > 0) {
          XEvent event;
          XNextEvent(display_, &event);
          if (event.type != KeyPress) continue;
          // Drops the Caps Lock and Num Lock bits, which the stored modifiers do not contain.
          // Control (4) pressed with Num Lock on Mod2 (16) arrives as 20 and is compared as 4.
          const unsigned state = event.xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
          for (const auto& [id, grab] : grabs_)
            if (grab.keycode == event.xkey.keycode && grab.modifiers == state)
              pressed_ids.push_back(id);
        }
      }
      // Posted after mutex_ is released, so the UI services are not called under the lock. The
      // callback carries a copy of pressed_ and a weak pointer rather than this object, so a post
      // that runs after destruction does nothing.
      for (int id : pressed_ids)
        ui_.post([pressed = pressed_, alive = std::weak_ptr<bool>(alive_), id] {
          if (alive.lock()) pressed(id);
        });
    }
  }

  UiServices& ui_;
  HotkeyPressed pressed_;
  Display* display_ = nullptr;
  Window root_ = 0;
  unsigned num_lock_mask_ = 0;
  std::string reason_;
  std::mutex mutex_;
  std::map<int, Grab> grabs_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread reader_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

#else

class NoGlobalHotkeys final : public GlobalHotkeys {
 public:
  std::string unavailable_reason() const override { return no_display_reason(); }
  bool register_hotkey(int, unsigned, int) override { return false; }
  void unregister_hotkey(int) override {}
};

#endif

}  // namespace

std::unique_ptr<GlobalHotkeys> make_global_hotkeys(UiServices& ui, HotkeyPressed pressed) {
#ifdef FERROW_HAVE_X11
  return std::make_unique<X11GlobalHotkeys>(ui, std::move(pressed));
#else
  (void)ui;
  (void)pressed;
  return std::make_unique<NoGlobalHotkeys>();
#endif
}

}  // namespace ferrow::platform
