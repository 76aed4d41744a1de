/*
 * Turns shortcut texts from the settings into system-wide hotkeys and carries out their actions on
 * timelines, posts and the tray icon. Free functions parse a text into modifier flags and a key
 * code, or rewrite it in one standard spelling. Registration stores each accepted hotkey under a
 * numeric id, and a key press travels from that id to an action name and on to the method that
 * moves the selection or toggles the window. Saving the options registers everything afresh, so
 * the id table reflects the latest settings. Hiding and restoring the window keep the tray icon
 * and the in_tray_ flag in step.
 */
#include "output/global_shortcuts.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "base/json.hpp"
#include "base/strings.hpp"

namespace ferrow {

namespace {

struct NamedKey {
  const char* name;
  int code;
};

constexpr NamedKey HOTKEY_KEY_NAMES[] = {
    {"LEFT", platform::HOTKEY_KEY_LEFT},     {"RIGHT", platform::HOTKEY_KEY_RIGHT},
    {"UP", platform::HOTKEY_KEY_UP},         {"DOWN", platform::HOTKEY_KEY_DOWN},
    {"HOME", platform::HOTKEY_KEY_HOME},     {"END", platform::HOTKEY_KEY_END},
    {"PAGEUP", platform::HOTKEY_KEY_PAGEUP}, {"PAGEDOWN", platform::HOTKEY_KEY_PAGEDOWN},
    {"SPACE", platform::HOTKEY_KEY_SPACE},   {"ENTER", platform::HOTKEY_KEY_ENTER},
};

struct Modifier {
  const char* name;
  unsigned flag;
  const char* display;
};

// Several spellings may share a flag and a display name, so "control+a" and "ctrl+a" normalize to
// the same text.
constexpr Modifier HOTKEY_MODIFIERS[] = {
    {"CTRL", platform::HOTKEY_MOD_CONTROL, "Ctrl"},
    {"CONTROL", platform::HOTKEY_MOD_CONTROL, "Ctrl"},
    {"ALT", platform::HOTKEY_MOD_ALT, "Alt"},
    {"SHIFT", platform::HOTKEY_MOD_SHIFT, "Shift"},
    {"WIN", platform::HOTKEY_MOD_WIN, "Win"},
    {"WINDOWS", platform::HOTKEY_MOD_WIN, "Win"},
};

std::string upper_ascii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The result points into the static table, so it stays valid and must not be freed; null means the
// part is to be read as a key.
const Modifier* find_modifier(const std::string& part) {
  const std::string name = upper_ascii(part);
  for (const Modifier& modifier : HOTKEY_MODIFIERS)
    if (name == modifier.name) return &modifier;
  return nullptr;
}

// "-" counts as "+"; parts are trimmed and empty ones dropped.
std::vector<std::string> shortcut_parts(const std::string& text) {
  std::string joined = text;
  std::replace(joined.begin(), joined.end(), '-', '+');
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The last part ends at the end of the text, which puts `start` one past it and stops the loop.
  // "ctrl - shift+a" yields "ctrl", "shift" and "a".
  while (start <= joined.size()) {
    std::size_t end = joined.find('+', start);
    if (end == std::string::npos) end = joined.size();
    std::string part = trim(std::string_view(joined).substr(start, end - start));
    if (!part.empty()) parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

// The code of a single UTF-8 character, or -1 when `text` is more than one.
int single_character_code(const std::string& text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte tells how many bytes the character takes; any other total length means a key
  // name such as "HOME". `text` must not be empty.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
  if (text.size() != length) return -1;
  if (length == 1) return std::toupper(lead);
  // Keeps the payload bits of the lead byte, then adds six from each following byte: "é" is C3 A9,
  // so 3 shifted by six plus 0x29 gives 0xE9.
  int code = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (text[i] & 0x3F);
  return code;
}

}  // namespace

// Returns 0 for an empty or unknown name. Single characters are tried first, so "f" is the letter
// F and only a longer text such as "f5" can be a function key.
int key_code_from_name(const std::string& name) {
  const std::string key = upper_ascii(trim(name));
  if (key.empty()) return 0;
  const int single = single_character_code(key);
  if (single >= 0) return single;
  for (const NamedKey& named : HOTKEY_KEY_NAMES)
    if (key == named.name) return named.code;
  // The length limit leaves at most two digits, which keeps std::stoi within range; "F25" passes
  // this test but fails the range check below.
  if (key.size() >= 2 && key[0] == 'F' &&
      std::all_of(key.begin() + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      key.size() <= 3) {
    const int number = std::stoi(key.substr(1));
    if (number >= 1 && number <= 24) return platform::HOTKEY_KEY_F1 + number - 1;
  }
  return 0;
}

// The reverse of key_code_from_name for letters, digits, function keys and the named keys; any
// other code gives an empty string.
std::string display_key_name(int key_code) {
  if ((key_code >= 'A' && key_code <= 'Z') || (key_code >= '0' && key_code <= '9'))
    return std::string(1, static_cast<char>(key_code));
  if (key_code >= platform::HOTKEY_KEY_F1 && key_code < platform::HOTKEY_KEY_F1 + 24)
    return "F" + std::to_string(key_code - platform::HOTKEY_KEY_F1 + 1);
  for (const NamedKey& named : HOTKEY_KEY_NAMES) {
    if (named.code != key_code) continue;
    std::string display = named.name;
    // Only the first letter stays upper case, as in "Pageup". The result can be read back because
    // key_code_from_name ignores case.
    for (std::size_t i = 1; i < display.size(); ++i)
      display[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(display[i])));
    return display;
  }
  return {};
}

// Modifiers keep the order they were typed in, without repeats, and the key goes last:
// "a+shift+control+ctrl" becomes "Shift+Ctrl+A". Of several keys the last one counts, and if that
// one is unknown the result is empty.
std::string normalize_shortcut_text(const std::string& text) {
  std::vector<std::string> modifiers;
  std::string key;
  for (const std::string& part : shortcut_parts(text)) {
    if (const Modifier* modifier = find_modifier(part)) {
      if (std::find(modifiers.begin(), modifiers.end(), modifier->display) == modifiers.end())
        modifiers.push_back(modifier->display);
    } else {
      key = display_key_name(key_code_from_name(part));
    }
  }
  if (key.empty()) return {};
  std::string result;
  for (const std::string& modifier : modifiers) result += modifier + "+";
  return result + key;
}

std::optional<std::pair<unsigned, int>> parse_hotkey(const std::string& text) {
  unsigned flags = 0;
  int key = 0;
  for (const std::string& part : shortcut_parts(text)) {
    if (const Modifier* modifier = find_modifier(part))
      flags |= modifier->flag;
    else
      key = key_code_from_name(part);
  }
  // A key without a modifier is refused, since a system-wide hotkey on it would take that key away
  // from ordinary typing. "ctrl+f5" gives the control flag and the code of F1 plus 4.
  if (flags == 0 || key == 0) return std::nullopt;
  return std::make_pair(flags, key);
}

GlobalShortcuts::GlobalShortcuts(GlobalShortcutsHost& host, TimelineEngine& engine,
                                 PostReading& reading, TimelinesList& timelines,
                                 SettingsStore& store, UiServices& ui,
                                 platform::GlobalHotkeys* hotkeys, TrayWindow* tray)
    : host_(host),
      engine_(engine),
      reading_(reading),
      timelines_(timelines),
      store_(store),
      ui_(ui),
      hotkeys_(hotkeys),
      tray_(tray) {}

// Dropping the token makes the weak pointer held by a posted hide_to_tray call expire, so that
// call does not touch a destroyed object.
GlobalShortcuts::~GlobalShortcuts() { alive_.reset(); }

// Releases the old hotkeys first, because a combination still held from the previous round could
// not be registered again. One failed action does not stop the others; the failure is announced
// once after the loop.
void GlobalShortcuts::register_global_hotkeys() {
  unregister_global_hotkeys();
  const Json& shortcuts = global_shortcuts();
  std::set<std::pair<unsigned, int>> taken;
  bool failed = false;
  bool assigned = false;
  for (const GlobalShortcutAction& entry : GLOBAL_SHORTCUT_ACTIONS) {
    const auto combination = parse_hotkey(text_field(shortcuts, entry.action));
    if (!combination) continue;
    // Noted before the availability check, so a user who has set no shortcuts is not told that
    // hotkeys are unavailable.
    assigned = true;
    if (!hotkeys_ || !hotkeys_->unavailable_reason().empty()) continue;
    // The first action in table order keeps a combination that two were given.
    if (!taken.insert(*combination).second) {
      failed = true;
      continue;
    }
    // Ids keep counting up across registrations, so a late key press carrying an id from an
    // earlier round is not mistaken for a new action.
    const int id = next_hotkey_id_++;
    if (hotkeys_->register_hotkey(id, combination->first, combination->second))
      registered_hotkeys_[id] = entry.action;
    else
      failed = true;
  }
  if (assigned && hotkeys_ && !hotkeys_->unavailable_reason().empty()) {
    host_.set_status_text(hotkeys_->unavailable_reason());
    host_.speak(hotkeys_->unavailable_reason());
    return;
  }
  if (failed) {
    host_.set_status_text(HOTKEYS_FAILED_STATUS);
    host_.speak(HOTKEYS_FAILED_TEXT);
  }
}

void GlobalShortcuts::unregister_global_hotkeys() {
  if (hotkeys_) {
    for (const auto& [id, action] : registered_hotkeys_) {
      try {
        hotkeys_->unregister_hotkey(id);
      } catch (...) {
        // A key that cannot be given back is no reason to keep the others.
      }
    }
  }
  registered_hotkeys_.clear();
}

// An id that is no longer in the table is ignored, which covers a press that arrives after its
// hotkey was released.
void GlobalShortcuts::on_global_hotkey(int id) {
  const auto found = registered_hotkeys_.find(id);
  if (found == registered_hotkeys_.end()) return;
  perform_global_shortcut(found->second);
}

void GlobalShortcuts::perform_global_shortcut(const std::string& action) {
  if (action == "next_timeline")
    move_timeline_by(1);
  else if (action == "previous_timeline")
    move_timeline_by(-1);
  else if (action == "timeline_up")
    move_post_by(-1);
  else if (action == "timeline_down")
    move_post_by(1);
  else if (action == "timeline_start")
    move_post_to_edge(true);
  else if (action == "timeline_end")
    move_post_to_edge(false);
  else if (action == "toggle_tray")
    toggle_tray_visibility();
}

void GlobalShortcuts::move_timeline_by(int direction) {
  const int count = static_cast<int>(store_.timeline_order().size());
  if (count == 0) return;
  const auto selected = timelines_.selected_timeline_row();
  // No selection, or a row beyond the current order, counts as row 0.
  int current = selected && static_cast<int>(*selected) < count ? static_cast<int>(*selected) : 0;
  // Wraps round at both ends. Adding count makes up for the negative remainder in C++: with 5
  // timelines, going back from row 0 gives -1, then 4.
  engine_.select_timeline(((current + direction) % count + count) % count);
}

void GlobalShortcuts::say_no_posts() {
  host_.set_status_text("No posts.");
  host_.speak("No posts");
}

void GlobalShortcuts::move_post_by(int direction) {
  const int count = static_cast<int>(engine_.posts_count());
  if (count == 0) return say_no_posts();
  const int current = engine_.selected_post_index();
  // The empty list was handled above, so the upper bound is never below 0, as std::clamp requires.
  const int target = std::clamp(current + direction, 0, count - 1);
  engine_.select_post_row(target, /*focus=*/false, /*speak=*/true);
  // Pushing against an end sounds every time; arriving at one sounds once.
  reading_.play_boundary_sound_if_needed(target, /*force=*/target == current);
}

void GlobalShortcuts::move_post_to_edge(bool start) {
  const int count = static_cast<int>(engine_.posts_count());
  if (count == 0) return say_no_posts();
  const int target = start ? 0 : count - 1;
  engine_.select_post_row(target, /*focus=*/false, /*speak=*/true);
  reading_.play_boundary_sound_if_needed(target, /*force=*/true);
}

void GlobalShortcuts::hide_to_tray() {
  if (!tray_ || !tray_->tray_available()) {
    // Hidden without an icon, the window could not be reached again.
    host_.set_status_text(NO_TRAY_TEXT);
    host_.speak(NO_TRAY_TEXT);
    return;
  }
  // The icon has to exist before the window disappears, since it is the way back.
  tray_->ensure_taskbar_icon();
  tray_->hide_window();
  in_tray_ = true;
  host_.speak("FerrowSocial minimized to system tray");
}

void GlobalShortcuts::restore_from_tray() {
  if (!tray_) return;
  tray_->restore_window();
  remove_taskbar_icon();
  host_.speak("FerrowSocial restored");
}

// Without a tray this takes the restore branch, which then does nothing.
void GlobalShortcuts::toggle_tray_visibility() {
  if (tray_ && tray_->window_visible())
    hide_to_tray();
  else
    restore_from_tray();
}

// True tells the caller that minimizing is handled here; false leaves it to the usual behaviour.
bool GlobalShortcuts::on_iconize() {
  if (!bool_field(store_.settings(), "minimize_to_tray")) return false;
  // After the event: hiding inside the toolkit's minimise handler fights its own bookkeeping.
  ui_.post([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) hide_to_tray();
  });
  return true;
}

void GlobalShortcuts::on_options_saved() {
  register_global_hotkeys();
  // The icon is removed only while the window is visible; a hidden window still needs it to be
  // restored, even with the option now off.
  if (tray_ && tray_->window_visible() && !bool_field(store_.settings(), "minimize_to_tray"))
    remove_taskbar_icon();
}

void GlobalShortcuts::remove_taskbar_icon() {
  if (tray_) tray_->remove_taskbar_icon();
  in_tray_ = false;
}

}  // namespace ferrow
