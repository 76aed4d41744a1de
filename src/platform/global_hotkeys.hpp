#pragma once
// System-wide hotkeys: key combinations that reach the program while another program has the
// focus. Presses are delivered on the GUI thread.

#include <functional>
#include <memory>
#include <string>

#include "base/ui_services.hpp"

namespace ferrow::platform {

// Modifier flags of a combination.
inline constexpr unsigned HOTKEY_MOD_CONTROL = 1;
inline constexpr unsigned HOTKEY_MOD_ALT = 2;
inline constexpr unsigned HOTKEY_MOD_SHIFT = 4;
inline constexpr unsigned HOTKEY_MOD_WIN = 8;

// Key codes: a letter or digit is its upper-case character code; the named keys have codes
// above the character range, so no punctuation character is ever taken for one of them.
inline constexpr int HOTKEY_KEY_ENTER = 13;
inline constexpr int HOTKEY_KEY_SPACE = 32;
inline constexpr int HOTKEY_KEY_END = 312;
inline constexpr int HOTKEY_KEY_HOME = 313;
inline constexpr int HOTKEY_KEY_LEFT = 314;
inline constexpr int HOTKEY_KEY_UP = 315;
inline constexpr int HOTKEY_KEY_RIGHT = 316;
inline constexpr int HOTKEY_KEY_DOWN = 317;
inline constexpr int HOTKEY_KEY_F1 = 340;  // F1..F24 follow in order
inline constexpr int HOTKEY_KEY_PAGEUP = 366;
inline constexpr int HOTKEY_KEY_PAGEDOWN = 367;

class GlobalHotkeys {
 public:
  virtual ~GlobalHotkeys() = default;
  // Why no combination can be registered on this desktop at all, or empty when they can.
  virtual std::string unavailable_reason() const = 0;
  // Takes the combination for `id`; false when another program holds it, the key has no
  // place on this keyboard, or hotkeys are unavailable.
  virtual bool register_hotkey(int id, unsigned modifiers, int key_code) = 0;
  // Gives the combination back; unknown ids are ignored.
  virtual void unregister_hotkey(int id) = 0;
};

using HotkeyPressed = std::function<void(int id)>;

// Linux: passive grabs on the X root window through a connection of its own, read by a
// background thread that posts each press through `ui`. Windows: RegisterHotKey on a hidden
// message window of the GUI thread. `pressed` runs on the GUI thread.
std::unique_ptr<GlobalHotkeys> make_global_hotkeys(UiServices& ui, HotkeyPressed pressed);

}  // namespace ferrow::platform
