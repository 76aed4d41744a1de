#pragma once
// System-wide shortcut keys and the tray: the text form of a shortcut, registering the
// assigned keys, the moves they make through the timelines while another program keeps the
// focus, and hiding the window to the tray and back.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/settings_store.hpp"
#include "output/post_reading.hpp"
#include "platform/global_hotkeys.hpp"
#include "timelines/list_views.hpp"
#include "timelines/timeline_engine.hpp"

namespace ferrow {

struct GlobalShortcutAction {
  const char* action;
  const char* label;
};

// In registration order, which is also the order of the Options dialog's fields.
inline constexpr GlobalShortcutAction GLOBAL_SHORTCUT_ACTIONS[] = {
    {"next_timeline", "Next timeline"},
    {"previous_timeline", "Previous timeline"},
    {"timeline_up", "Up in current timeline"},
    {"timeline_down", "Down in current timeline"},
    {"timeline_start", "Start of current timeline"},
    {"timeline_end", "End of current timeline"},
    {"toggle_tray", "Minimize or restore from system tray"},
};

inline constexpr const char* HOTKEYS_FAILED_STATUS =
    "Some global shortcut keys could not be registered.";
inline constexpr const char* HOTKEYS_FAILED_TEXT =
    "Some global shortcut keys could not be registered";
inline constexpr const char* NO_TRAY_TEXT =
    "There is no system tray on this desktop, so FerrowSocial stays open.";

// The stored form of a typed shortcut ("control-alt-down" -> "Ctrl+Alt+Down"), or empty text
// when it names no valid key.
std::string normalize_shortcut_text(const std::string& text);
// The key's code, or 0.
int key_code_from_name(const std::string& name);
// The key's display name, or empty text.
std::string display_key_name(int key_code);
// (modifier flags, key code) when at least one modifier and a key are present.
std::optional<std::pair<unsigned, int>> parse_hotkey(const std::string& text);

// What the tray needs from the window.
class TrayWindow {
 public:
  virtual ~TrayWindow() = default;
  // False where the desktop shows no tray icons: hiding would leave the window unreachable.
  virtual bool tray_available() const = 0;
  virtual void ensure_taskbar_icon() = 0;
  virtual void remove_taskbar_icon() = 0;
  // Shown and not minimised.
  virtual bool window_visible() const = 0;
  virtual void hide_window() = 0;
  // Shown, un-minimised and raised.
  virtual void restore_window() = 0;
};

// What the shortcuts need from the rest of the program.
class GlobalShortcutsHost {
 public:
  virtual ~GlobalShortcutsHost() = default;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void speak(const std::string& text) = 0;
};

class GlobalShortcuts {
 public:
  // `hotkeys` and `tray` may be null: no system-wide keys, no tray.
  GlobalShortcuts(GlobalShortcutsHost& host, TimelineEngine& engine, PostReading& reading,
                  TimelinesList& timelines, SettingsStore& store, UiServices& ui,
                  platform::GlobalHotkeys* hotkeys, TrayWindow* tray);
  ~GlobalShortcuts();

  Json& global_shortcuts() { return store_.global_shortcuts(); }
  void register_global_hotkeys();
  void unregister_global_hotkeys();
  void on_global_hotkey(int id);
  void perform_global_shortcut(const std::string& action);
  void move_timeline_by(int direction);
  void move_post_by(int direction);
  void move_post_to_edge(bool start);
  const std::map<int, std::string>& registered_hotkeys() const { return registered_hotkeys_; }

  void hide_to_tray();
  void restore_from_tray();
  void toggle_tray_visibility();
  // The window is being minimised; true when it goes to the tray instead.
  bool on_iconize();
  void remove_taskbar_icon();
  // The Options dialog closed with OK: the keys are registered again, and with
  // "minimize_to_tray" off a shown window keeps no tray icon.
  void on_options_saved();
  bool in_tray() const { return in_tray_; }

 private:
  // A move in an empty timeline.
  void say_no_posts();

  GlobalShortcutsHost& host_;
  TimelineEngine& engine_;
  PostReading& reading_;
  TimelinesList& timelines_;
  SettingsStore& store_;
  UiServices& ui_;
  platform::GlobalHotkeys* hotkeys_;
  TrayWindow* tray_;
  std::map<int, std::string> registered_hotkeys_;
  int next_hotkey_id_ = 1;
  bool in_tray_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ferrow
