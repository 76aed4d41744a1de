#pragma once
// The Options dialog's logic: the values it edits (read from and written back to the settings),
// the working lists of the Timelines and Columns pages, the shortcut page's conflicts, and the
// sequence that applies the values when the dialog closes with OK.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "model/settings_store.hpp"

namespace ferrow {

class SoundManager;

// (label, stored value), in the order of the Reading page's choice.
extern const std::vector<std::pair<std::string, std::string>> CONTENT_WARNING_CHOICES;
extern const std::vector<std::string> OPTIONS_PAGES;

inline constexpr const char* NO_ACCOUNT_LABEL = "No account";
inline constexpr const char* NO_SOUND_PACK = "None";

// Every value the dialog shows and returns. The maps are timeline name -> flag; a timeline
// without an entry counts as on.
struct OptionsValues {
  std::string data_folder;
  bool reverse_timelines = false;
  bool condense_mentions = false;
  std::vector<std::string> timeline_order;
  Json speech = Json::object();
  bool minimize_to_tray = false;
  bool play_startup_sound = true;
  // action -> key text, in GLOBAL_SHORTCUT_ACTIONS order.
  std::vector<std::string> global_shortcuts;
  std::string account_label = NO_ACCOUNT_LABEL;
  std::vector<std::string> sound_packs;
  std::string sound_pack;
  int sound_volume = 70;
  Json sound_timelines = Json::object();
  std::string content_warning_mode = "text_only";
  bool remove_unicode = false;
  bool ctrl_enter_to_send = false;
  bool sync_home_position = false;
  std::vector<std::string> post_columns;
  int timeline_limit = 100;
  bool provide_confirmations = true;
  bool bluesky = false;
};

// The values as the settings hold them for the active account (data folder and account label
// are the caller's).
OptionsValues read_options(SettingsStore& store);

// The slider's start: the stored volume clamped to 0..100, with 0 counting as none (70).
int initial_sound_volume(const Json& stored);
// The row of "Posts to load" for a limit: its choice, else the row of "100".
int timeline_limit_row(int limit);
// The label row of a content-warning mode; 0 for an unknown mode.
int content_warning_row(const std::string& mode);
// "Configuring {page} settings for {account}[, {control}]".
std::string options_where_am_i(const std::string& page, const std::string& account_label,
                               const std::string& control_name);

// The sound events whose file `pack_dir` holds, as (event, label) in SOUND_EVENT_LABELS order.
std::vector<std::pair<std::string, std::string>> pack_preview_events(
    const std::filesystem::path& pack_dir);

// What an edit of a working list answers: the spoken sentence and, for a refusal, the text of
// the information box. Both empty: nothing happened.
struct EditAnswer {
  std::string speech;
  std::string information;
};

// A list the user reorders (Timelines and Columns pages). `selected` is -1 without selection.
struct OrderedEntries {
  std::vector<std::string> entries;
  int selected = -1;

  // direction -1 moves up, +1 down.
  EditAnswer move(int direction);
  // Removes the selected entry and selects the one now at its place (or the last).
  std::string remove_selected();
  void restore(std::vector<std::string> defaults);
};

// The dialog's working copies and every edit the pages make on them.
class OptionsModel {
 public:
  explicit OptionsModel(OptionsValues values);

  OptionsValues& values() { return values_; }
  const OptionsValues& values() const { return values_; }
  OrderedEntries& timelines() { return timelines_; }
  OrderedEntries& columns() { return columns_; }

  bool speech_flag(const std::string& timeline) const;
  bool sound_flag(const std::string& timeline) const;
  void set_speech_flag(const std::string& timeline, bool on);
  void set_sound_flag(const std::string& timeline, bool on);

  EditAnswer move_timeline(int direction) { return timelines_.move(direction); }
  // Required timelines are refused; removing Messages calls `messages_removed` at once.
  EditAnswer remove_timeline(const std::function<void()>& messages_removed);
  EditAnswer restore_timelines();
  EditAnswer move_column(int direction) { return columns_.move(direction); }
  EditAnswer remove_column();
  EditAnswer restore_columns();
  // Empties every shortcut field.
  EditAnswer unassign_shortcuts();

  // The values to apply: the final lists, one speech and sound flag per listed timeline, the
  // shortcuts normalised (empty when a text names no key).
  OptionsValues result() const;

 private:
  OptionsValues values_;
  OrderedEntries timelines_;
  OrderedEntries columns_;
};

// The sentence for the shortcut field `index` when its key is also another action's (the
// earlier action keeps such a key when they are registered), or when its text names no key;
// empty when it is fine or empty.
std::string shortcut_conflict(const std::vector<std::string>& texts, std::size_t index);

// What the Options dialog is opened with, and what it may do while it is open.
struct OptionsForm {
  OptionsValues values;
  std::filesystem::path default_data_folder;
  // The folder a picked or typed folder stands for (the FerrowData/FerrowSocial rule).
  std::function<std::filesystem::path(const std::filesystem::path&)> resolve_chosen_folder;
  std::function<void()> manage_accounts;
  std::function<void()> messages_removed;
  // Where pack folders live and what plays their sounds; the pack manager works on them.
  std::filesystem::path sounds_dir;
  SoundManager* sounds = nullptr;
  // Plays an event of a pack at a volume, even with the companion sound preference off.
  std::function<void(const std::string& event, const std::string& pack, int volume)> preview;
  // A Yes/No question that follows the confirmations setting.
  std::function<bool(const std::string& question, const std::string& title)> confirm;
};

// What the options need from the main window.
class OptionsHost {
 public:
  virtual ~OptionsHost() = default;
  virtual std::filesystem::path current_data_folder() = 0;
  virtual std::filesystem::path default_data_folder() = 0;
  virtual std::filesystem::path resolve_chosen_folder(const std::filesystem::path& folder) = 0;
  // The typed data location as a folder: cleaned, then the default folder itself or the
  // custom-folder rule.
  virtual std::filesystem::path resolve_typed_data_folder(const std::string& typed) = 0;
  virtual std::string active_account_label() = 0;
  virtual std::optional<OptionsValues> ask_options(const OptionsForm& form) = 0;
  virtual bool confirm(const std::string& question, const std::string& title) = 0;
  virtual void show_information(const std::string& text) = 0;
  // Copies the data into `folder`, makes it the data folder (pointer, paths, sounds) and reads
  // the accounts from it; throws, leaving the old folder in use, when that fails.
  virtual void change_data_folder(const std::filesystem::path& folder) = 0;
  virtual void create_client() = 0;
  virtual void manage_accounts() = 0;
  virtual void forget_timeline_cache(const std::string& timeline) = 0;
  // Step 8: spoken field, posts list, Timelines list, remembered timeline, hotkeys, tray.
  virtual void reset_spoken_field() = 0;
  virtual void rebuild_posts_list() = 0;
  virtual void show_timeline_order(const std::vector<std::string>& order) = 0;
  virtual void reregister_global_shortcuts() = 0;
  virtual void reload_current_timeline() = 0;
  virtual void preview_sound(const std::string& event, const std::string& pack, int volume) = 0;
  virtual std::filesystem::path sounds_dir() = 0;
  virtual SoundManager* sound_player() = 0;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void show_error(const std::string& text) = 0;
};

inline constexpr const char* CHANGE_DATA_QUESTION =
    "Change the data location now? Existing data will be copied to the new location.";
inline constexpr const char* CHANGE_DATA_TITLE = "Change Data Location";

// on_options: opens the dialog and, after OK, applies its values in order.
class Options {
 public:
  Options(OptionsHost& host, SettingsStore& store) : host_(host), store_(store) {}
  void on_options();
  // The apply sequence for values read from the dialog.
  void apply(const OptionsValues& values);

 private:
  OptionsHost& host_;
  SettingsStore& store_;
};

}  // namespace ferrow
