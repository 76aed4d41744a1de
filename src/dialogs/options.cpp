/*
 * Carries the options from the settings store into a dialog and back. read_options gathers them
 * into one plain value, OptionsModel edits working copies of the lists and flags, and its result()
 * turns those into a cleaned value again. Options::on_options adds what the host knows and hands
 * an accepted answer to apply, which reloads the settings before writing onto them, saves, and
 * then refreshes the host. Shortcut texts travel as a list whose positions match
 * GLOBAL_SHORTCUT_ACTIONS.
 */
#include "dialogs/options.hpp"

#include <algorithm>
#include <exception>

#include "base/utf8.hpp"
#include "dialogs/data_move.hpp"
#include "output/global_shortcuts.hpp"
#include "output/sound_events.hpp"
#include "output/sound_manager.hpp"

namespace ferrow {

namespace fs = std::filesystem;

const std::vector<std::pair<std::string, std::string>> CONTENT_WARNING_CHOICES = {
    {"Show post text only", "text_only"},
    {"Show content warning followed by post text", "warning_then_text"},
    {"Hide post text and show content warning only", "warning_only"},
};

const std::vector<std::string> OPTIONS_PAGES = {"General", "Reading", "Timelines",    "Columns",
                                                "Speech",  "Sounds",  "Shortcut keys"};

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Only a stored false turns a timeline off; a value of another type counts as on.
bool flag_of(const Json& map, const std::string& name) {
  const Json& value = member(map, name);
  return !value.is_boolean() || value.get<bool>();
}

// Keeps the given order, drops unknown names and repeats, and falls back to the full set when
// nothing is left.
std::vector<std::string> valid_columns(const std::vector<std::string>& given) {
  std::vector<std::string> kept;
  for (const std::string& column : given)
    if (contains(POST_COLUMNS, column) && !contains(kept, column)) kept.push_back(column);
  return kept.empty() ? POST_COLUMNS : kept;
}

}  // namespace

// Fractions are cut off and large values capped, so 72.9 gives 72 and 250 gives 100; zero, a
// negative or a non-number gives the default.
int initial_sound_volume(const Json& stored) {
  if (!stored.is_number()) return DEFAULT_SOUND_VOLUME;
  const double volume = stored.get<double>();
  if (volume <= 0) return DEFAULT_SOUND_VOLUME;
  return static_cast<int>(std::min(volume, 100.0));
}

// The choices are texts, so the number is compared in its decimal form. An unlisted limit takes
// the row of "100"; without that entry the row would lie one past the end.
int timeline_limit_row(int limit) {
  for (std::size_t i = 0; i < TIMELINE_LIMIT_CHOICES.size(); ++i)
    if (TIMELINE_LIMIT_CHOICES[i] == std::to_string(limit)) return static_cast<int>(i);
  return static_cast<int>(
      std::find(TIMELINE_LIMIT_CHOICES.begin(), TIMELINE_LIMIT_CHOICES.end(), "100") -
      TIMELINE_LIMIT_CHOICES.begin());
}

// Row 0 means either the first choice or an unknown mode, and result() relies on this to replace
// an unknown one.
int content_warning_row(const std::string& mode) {
  for (std::size_t i = 0; i < CONTENT_WARNING_CHOICES.size(); ++i)
    if (CONTENT_WARNING_CHOICES[i].second == mode) return static_cast<int>(i);
  return 0;
}

// Page "Speech" with account "Main" and control "Volume" gives "Configuring speech settings for
// Main, Volume".
std::string options_where_am_i(const std::string& page, const std::string& account_label,
                               const std::string& control_name) {
  std::string name = page.empty()              ? "Options"
                     : page == "Shortcut keys" ? "shortcut key"
                                               : utf8::ascii_lower(page);
  std::string text = "Configuring " + name + " settings for " + account_label;
  if (!control_name.empty()) text += ", " + control_name;
  return text;
}

std::vector<std::pair<std::string, std::string>> pack_preview_events(const fs::path& pack_dir) {
  std::vector<std::pair<std::string, std::string>> events;
  for (const auto& entry : SOUND_EVENT_LABELS)
    if (find_event_sound(pack_dir, entry.first)) events.push_back(entry);
  return events;
}

OptionsValues read_options(SettingsStore& store) {
  OptionsValues v;
  const Json& settings = store.settings();
  v.reverse_timelines = bool_field(settings, "reverse_timelines");
  v.condense_mentions = bool_field(settings, "condense_mentions");
  v.minimize_to_tray = bool_field(settings, "minimize_to_tray");
  v.play_startup_sound = bool_field(settings, "play_startup_sound", true);
  v.provide_confirmations = store.should_provide_confirmations();
  v.timeline_limit = store.timeline_load_limit();
  const Json& shortcuts = store.global_shortcuts();
  // One text per action, in the table's order; the position is the only link back to the action.
  for (const GlobalShortcutAction& entry : GLOBAL_SHORTCUT_ACTIONS)
    v.global_shortcuts.push_back(text_field(shortcuts, entry.action));
  v.timeline_order = store.timeline_order();
  v.speech = store.speech_timelines();
  Json& sounds = store.sound_settings();
  v.sound_pack = text_field(sounds, "pack");
  v.sound_volume = initial_sound_volume(member(sounds, "volume"));
  v.sound_timelines =
      member(sounds, "timelines").is_object() ? member(sounds, "timelines") : Json::object();
  Json& reading = store.reading_settings();
  v.content_warning_mode = text_field(reading, "content_warning_mode");
  v.remove_unicode = bool_field(reading, "remove_unicode");
  v.ctrl_enter_to_send = bool_field(reading, "ctrl_enter_to_send");
  v.sync_home_position = bool_field(reading, "sync_home_position");
  v.post_columns = store.post_columns();
  v.bluesky = store.active_is_bluesky();
  return v;
}

// --- working lists ---------------------------------------------------------------------------

EditAnswer OrderedEntries::move(int direction) {
  const int count = static_cast<int>(entries.size());
  // Direction is -1 for up and 1 for down. With A, B, C and row 2 selected, -1 gives target 1, the
  // order A, C, B and the text "C moved above B". A move past either end changes nothing and
  // answers empty.
  const int target = selected + direction;
  if (selected < 0 || selected >= count || target < 0 || target >= count) return {};
  std::swap(entries[selected], entries[target]);
  selected = target;
  const std::string& entry = entries[target];
  const std::string& other = entries[target - direction];
  return {entry + (direction < 0 ? " moved above " : " moved below ") + other, {}};
}

// The caller must have checked the selection, as nothing here does. The index stays, so the next
// entry becomes selected; after removing the last entry it steps back by one, and an emptied list
// gives -1.
std::string OrderedEntries::remove_selected() {
  const std::string name = entries[selected];
  entries.erase(entries.begin() + selected);
  selected = entries.empty() ? -1 : std::min(selected, static_cast<int>(entries.size()) - 1);
  return name;
}

void OrderedEntries::restore(std::vector<std::string> defaults) {
  entries = std::move(defaults);
  selected = entries.empty() ? -1 : 0;
}

OptionsModel::OptionsModel(OptionsValues values) : values_(std::move(values)) {
  timelines_.restore(values_.timeline_order);
  columns_.restore(valid_columns(values_.post_columns));
  // Flags are written by timeline name, which needs an object; indexing an array or a string by
  // name would throw.
  if (!values_.speech.is_object()) values_.speech = Json::object();
  if (!values_.sound_timelines.is_object()) values_.sound_timelines = Json::object();
  // Gives each action a text: a short list gets blank entries and a long one loses its tail.
  values_.global_shortcuts.resize(std::size(GLOBAL_SHORTCUT_ACTIONS));
}

bool OptionsModel::speech_flag(const std::string& timeline) const {
  return flag_of(values_.speech, timeline);
}
bool OptionsModel::sound_flag(const std::string& timeline) const {
  return flag_of(values_.sound_timelines, timeline);
}
void OptionsModel::set_speech_flag(const std::string& timeline, bool on) {
  values_.speech[timeline] = on;
}
void OptionsModel::set_sound_flag(const std::string& timeline, bool on) {
  values_.sound_timelines[timeline] = on;
}

// Refuses a required timeline before touching anything. Otherwise the entry goes together with its
// two flags, and removing Messages calls back at once instead of waiting for OK. The second text
// of the answer is filled only for a refusal.
EditAnswer OptionsModel::remove_timeline(const std::function<void()>& messages_removed) {
  const int count = static_cast<int>(timelines_.entries.size());
  if (timelines_.selected < 0 || timelines_.selected >= count) return {};
  const std::string name = timelines_.entries[timelines_.selected];
  if (contains(REQUIRED_TIMELINES, name))
    return {name + " cannot be removed", name + " is required and cannot be removed."};
  timelines_.remove_selected();
  values_.speech.erase(name);
  values_.sound_timelines.erase(name);
  if (name == "Messages" && messages_removed) messages_removed();
  return {name + " removed", {}};
}

EditAnswer OptionsModel::restore_timelines() {
  // The default order depends on the kind of account; flags of timelines outside it are dropped
  // with the old objects.
  timelines_.restore(values_.bluesky ? BLUESKY_TIMELINE_ORDER : DEFAULT_TIMELINE_ORDER);
  values_.speech = Json::object();
  values_.sound_timelines = Json::object();
  for (const std::string& name : timelines_.entries) {
    values_.speech[name] = true;
    values_.sound_timelines[name] = true;
  }
  return {"Timeline defaults restored", {}};
}

EditAnswer OptionsModel::remove_column() {
  const int count = static_cast<int>(columns_.entries.size());
  if (columns_.selected < 0 || columns_.selected >= count) return {};
  // The last column has to stay, since valid_columns would turn an empty list back into the full
  // set.
  if (count == 1)
    return {"At least one post field must remain", "At least one post field must remain."};
  return {columns_.remove_selected() + " removed", {}};
}

EditAnswer OptionsModel::restore_columns() {
  columns_.restore(POST_COLUMNS);
  return {"Column defaults restored", {}};
}

EditAnswer OptionsModel::unassign_shortcuts() {
  for (std::string& text : values_.global_shortcuts) text.clear();
  return {"All keystrokes unassigned", {}};
}

// Works on a copy, so the model itself stays as edited. Flags are rebuilt from the final order,
// which drops those of timelines no longer listed and writes an explicit true where none was
// stored.
OptionsValues OptionsModel::result() const {
  OptionsValues out = values_;
  out.timeline_order = timelines_.entries;
  out.post_columns = valid_columns(columns_.entries);
  out.speech = Json::object();
  out.sound_timelines = Json::object();
  for (const std::string& name : out.timeline_order) {
    out.speech[name] = speech_flag(name);
    out.sound_timelines[name] = sound_flag(name);
  }
  for (std::string& text : out.global_shortcuts) text = normalize_shortcut_text(text);
  out.sound_volume = std::clamp(out.sound_volume, 0, 100);
  if (!contains(TIMELINE_LIMIT_CHOICES, std::to_string(out.timeline_limit)))
    out.timeline_limit = 100;
  if (content_warning_row(out.content_warning_mode) == 0)
    out.content_warning_mode = CONTENT_WARNING_CHOICES.front().second;
  return out;
}

// Returns the complaint about one shortcut, or an empty text when there is none. Texts are
// compared after normalizing, so two spellings with the same normal form clash, and the first
// clash in table order is named.
std::string shortcut_conflict(const std::vector<std::string>& texts, std::size_t index) {
  if (index >= texts.size() || index >= std::size(GLOBAL_SHORTCUT_ACTIONS)) return {};
  const std::string own = normalize_shortcut_text(texts[index]);
  // A blank field is allowed, but text that normalizes to nothing is reported as having no key.
  // Either way the function returns before the comparison, so two unassigned actions never clash.
  const bool typed = texts[index].find_first_not_of(" \t") != std::string::npos;
  if (own.empty())
    return typed ? std::string(GLOBAL_SHORTCUT_ACTIONS[index].label) + ": no key is assigned."
                 : std::string();
  if (!parse_hotkey(own)) return own + " needs Control, Alt, Shift or Windows with a key.";
  for (std::size_t other = 0; other < texts.size() && other < std::size(GLOBAL_SHORTCUT_ACTIONS);
       ++other) {
    if (other == index) continue;
    if (normalize_shortcut_text(texts[other]) == own)
      return own + " is also assigned to " + GLOBAL_SHORTCUT_ACTIONS[other].label + ".";
  }
  return {};
}

// --- applying --------------------------------------------------------------------------------

void Options::on_options() {
  OptionsForm form;
  form.values = read_options(store_);
  form.values.data_folder = host_.current_data_folder().string();
  form.values.account_label = host_.active_account_label();
  form.values.sound_packs =
      host_.sound_player() ? host_.sound_player()->available_packs() : std::vector<std::string>{};
  form.default_data_folder = host_.default_data_folder();
  form.resolve_chosen_folder = [this](const fs::path& folder) {
    return host_.resolve_chosen_folder(folder);
  };
  form.manage_accounts = [this] { host_.manage_accounts(); };
  // Marked at once and saved, so that Messages stays away even when the dialog is cancelled.
  const std::string key = store_.active_account_key();
  // The key is captured by value, so the mark goes to the account that was active when the dialog
  // opened, even if another one becomes active meanwhile.
  form.messages_removed = [this, key] {
    store_.account_settings(key)["messages_timeline_seen"] = true;
    store_.save_settings();
  };
  form.sounds_dir = host_.sounds_dir();
  form.sounds = host_.sound_player();
  form.preview = [this](const std::string& event, const std::string& pack, int volume) {
    host_.preview_sound(event, pack, volume);
  };
  form.confirm = [this](const std::string& question, const std::string& title) {
    return host_.confirm(question, title);
  };
  const std::optional<OptionsValues> answer = host_.ask_options(form);
  if (answer) apply(*answer);
}

// A standard exception ends the run at the step that threw and is shown to the user; the steps
// before it stay done.
void Options::apply(const OptionsValues& values) {
  try {
    bool moved = false;
    const fs::path folder = host_.resolve_typed_data_folder(values.data_folder);
    // The folders are compared by key, not by the typed text. Declining the question leaves the
    // folder alone but still saves the other options.
    if (folder_key(folder) != folder_key(host_.current_data_folder()) &&
        host_.confirm(CHANGE_DATA_QUESTION, CHANGE_DATA_TITLE)) {
      host_.change_data_folder(folder);
      moved = true;
    }

    // Saves still being written must be in the file that is read again.
    store_.flush_saves();
    // Read after a possible folder change, so that the values below land on freshly loaded
    // settings. The active account is then chosen anew, before the client is created.
    store_.load_settings();
    store_.set_active_account_key(store_.initial_active_account_key());
    host_.create_client();

    Json& settings = store_.settings();
    settings["reverse_timelines"] = values.reverse_timelines;
    settings["condense_mentions"] = values.condense_mentions;
    settings["minimize_to_tray"] = values.minimize_to_tray;
    settings["play_startup_sound"] = values.play_startup_sound;
    settings["provide_confirmations"] = values.provide_confirmations;
    Json shortcuts = Json::object();
    // Stored by action name instead of position; an action past the end of the list is saved
    // unassigned.
    for (std::size_t i = 0; i < std::size(GLOBAL_SHORTCUT_ACTIONS); ++i)
      shortcuts[GLOBAL_SHORTCUT_ACTIONS[i].action] =
          i < values.global_shortcuts.size() ? values.global_shortcuts[i] : std::string();
    settings["global_shortcuts"] = std::move(shortcuts);
    settings["timeline_limit"] = values.timeline_limit;

    Json& account = store_.account_settings();
    Json order = Json::array();
    for (const std::string& name : values.timeline_order) order.push_back(name);
    account["timeline_order"] = order;
    store_.set_post_columns(values.post_columns);
    Json speech = Json::object();
    Json sound_flags = Json::object();
    for (const std::string& name : values.timeline_order) {
      speech[name] = flag_of(values.speech, name);
      sound_flags[name] = flag_of(values.sound_timelines, name);
    }
    account["speech_timelines"] = std::move(speech);
    // Built afresh and assigned whole, so a key not written here disappears from the stored
    // object. The reading settings below work the same way.
    Json sounds = Json::object();
    sounds["pack"] = values.sound_pack;
    sounds["volume"] = values.sound_volume;
    sounds["timelines"] = std::move(sound_flags);
    account["sounds"] = std::move(sounds);
    Json reading = Json::object();
    reading["content_warning_mode"] = values.content_warning_mode;
    reading["remove_unicode"] = values.remove_unicode;
    reading["ctrl_enter_to_send"] = values.ctrl_enter_to_send;
    reading["sync_home_position"] = values.sync_home_position;
    account["reading"] = std::move(reading);
    // The same mark that messages_removed sets, here for any accepted order without Messages; an
    // order that has it leaves the mark as it was.
    if (!contains(values.timeline_order, "Messages")) account["messages_timeline_seen"] = true;

    if (member(account, "dynamic_timelines").is_object()) {
      Json& dynamic = account["dynamic_timelines"];
      // Names are collected first, because erasing from the object while looping over its items
      // would invalidate the loop.
      std::vector<std::string> gone;
      for (const auto& item : dynamic.items())
        if (!contains(values.timeline_order, item.key())) gone.push_back(item.key());
      // A timeline that left the order loses its definition, its cache and its stored position
      // together.
      for (const std::string& name : gone) {
        dynamic.erase(name);
        host_.forget_timeline_cache(name);
        store_.timeline_positions().erase(name);
      }
    }

    // Comes after the last settings change above and before the refresh, so an exception while
    // refreshing does not skip the save.
    store_.save_settings();

    host_.reset_spoken_field();
    host_.rebuild_posts_list();
    host_.show_timeline_order(store_.load_timeline_order());
    store_.remember_selected_timeline();
    host_.reregister_global_shortcuts();

    const std::string said = moved ? "Data location changed" : "Options saved";
    host_.set_status_text(said + ".");
    host_.speak(said);
    // Without an account there is nothing to load, and no error to answer an OK with.
    if (store_.active_account()) host_.reload_current_timeline();
  } catch (const std::exception& error) {
    host_.show_error(std::string("Could not change data location. ") + error.what());
  }
}

}  // namespace ferrow
