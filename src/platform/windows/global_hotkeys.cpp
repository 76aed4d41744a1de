/*
 * Registers system-wide shortcut keys under ids the caller chooses and reports each press by its
 * id. Key codes and modifier flags are first translated into Windows' own. The window made in the
 * constructor ties the parts together: keys are registered to it, their messages come to it, and
 * its user data leads the static window procedure back to the object. Without that window,
 * registering returns false and unavailable_reason gives a text.
 */
#include "platform/global_hotkeys.hpp"

#include <windows.h>

#include <map>
#include <utility>

namespace ferrow::platform {

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"FerrowSocialHotkeys";

// Gives 0 when there is no matching key, which register_hotkey treats as a refusal.
UINT virtual_key_for(int key_code) {
  // Windows uses the character codes of capital letters and digits as their virtual keys.
  if ((key_code >= 'A' && key_code <= 'Z') || (key_code >= '0' && key_code <= '9'))
    return static_cast<UINT>(key_code);
  // The function keys are consecutive on both sides: an offset of 4 gives VK_F5.
  if (key_code >= HOTKEY_KEY_F1 && key_code < HOTKEY_KEY_F1 + 24)
    return static_cast<UINT>(VK_F1 + (key_code - HOTKEY_KEY_F1));
  switch (key_code) {
    case HOTKEY_KEY_ENTER:
      return VK_RETURN;
    case HOTKEY_KEY_SPACE:
      return VK_SPACE;
    case HOTKEY_KEY_LEFT:
      return VK_LEFT;
    case HOTKEY_KEY_RIGHT:
      return VK_RIGHT;
    case HOTKEY_KEY_UP:
      return VK_UP;
    case HOTKEY_KEY_DOWN:
      return VK_DOWN;
    case HOTKEY_KEY_HOME:
      return VK_HOME;
    case HOTKEY_KEY_END:
      return VK_END;
    case HOTKEY_KEY_PAGEUP:
      return VK_PRIOR;
    case HOTKEY_KEY_PAGEDOWN:
      return VK_NEXT;
    default:
      break;
  }
  if (key_code > 32 && key_code < 0x10000) {
    const SHORT scan = VkKeyScanW(static_cast<WCHAR>(key_code));
    // The low byte is the key and the high byte the shift state, which is dropped: on a US layout
    // '!' gives the key of '1', and Shift has to come from the modifiers. -1 means the current
    // layout has no such key.
    if (scan != -1) return static_cast<UINT>(scan & 0xFF);
  }
  return 0;
}

UINT windows_modifiers(unsigned flags) {
  UINT mask = 0;
  if (flags & HOTKEY_MOD_CONTROL) mask |= MOD_CONTROL;
  if (flags & HOTKEY_MOD_ALT) mask |= MOD_ALT;
  if (flags & HOTKEY_MOD_SHIFT) mask |= MOD_SHIFT;
  if (flags & HOTKEY_MOD_WIN) mask |= MOD_WIN;
  return mask;
}

// WM_HOTKEY goes to a hidden message-only window of the GUI thread; the toolkit's message loop
// dispatches it here, so presses arrive on the GUI thread without a thread of our own.
class WindowsGlobalHotkeys final : public GlobalHotkeys {
 public:
  explicit WindowsGlobalHotkeys(HotkeyPressed pressed) : pressed_(std::move(pressed)) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &WindowsGlobalHotkeys::window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = WINDOW_CLASS;
    RegisterClassW(&window_class);  // fails harmlessly when already registered
    window_ = CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                              nullptr);
    // Messages sent while the window is being created arrive before this, so the window procedure
    // checks for null.
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  ~WindowsGlobalHotkeys() override {
    if (!window_) return;
    // Needs the window still alive, and has to run on the thread that created it.
    for (const auto& entry : ids_) UnregisterHotKey(window_, entry.first);
    DestroyWindow(window_);
  }

  std::string unavailable_reason() const override {
    return window_ ? std::string() : std::string("Global shortcut keys are not available.");
  }

  bool register_hotkey(int id, unsigned modifiers, int key_code) override {
    const UINT key = virtual_key_for(key_code);
    if (!window_ || key == 0) return false;
    // Fails, for one, when another program already holds the combination.
    if (!RegisterHotKey(window_, id, windows_modifiers(modifiers), key)) return false;
    // Recorded only after success, so the destructor releases just what was registered. Only the
    // map's keys matter.
    ids_[id] = true;
    return true;
  }

  void unregister_hotkey(int id) override {
    // An id that was not registered erases nothing and ends here.
    if (!window_ || ids_.erase(id) == 0) return;
    UnregisterHotKey(window_, id);
  }

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    if (message == WM_HOTKEY) {
      auto* self =
          reinterpret_cast<WindowsGlobalHotkeys*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self && self->pressed_) self->pressed_(static_cast<int>(wparam));
      return 0;
    }
    // Window creation itself relies on the default handling of its first messages.
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HotkeyPressed pressed_;
  HWND window_ = nullptr;
  std::map<int, bool> ids_;
};

}  // namespace

std::unique_ptr<GlobalHotkeys> make_global_hotkeys(UiServices& /*ui*/, HotkeyPressed pressed) {
  return std::make_unique<WindowsGlobalHotkeys>(std::move(pressed));
}

}  // namespace ferrow::platform
