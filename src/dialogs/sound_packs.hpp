#pragma once
// The sound pack manager and editor: packs are folders under the data folder's Sounds folder,
// one file per event. The editor picks, for each event, a sound file anywhere on the disk and
// copies it into the pack under the name the player looks for. Only files that the program's
// own loader decodes are taken, whatever their name.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/sound_pack_install.hpp"

namespace ferrow {

// A usable folder name: runs of < > : " / \ | ? * become one space, white space is trimmed and
// collapsed. May be empty.
std::string clean_sound_pack_name(const std::string& text);
// "Default" in any letter case.
bool is_default_sound_pack(const std::string& name);
// Trimmed, surrounding double quotes removed, %NAME% expanded (unset names stay as written).
std::string clean_sound_path(const std::string& typed);

// Every message a step answers with; all empty: nothing to say.
struct PackAnswer {
  std::string information;  // an information box
  std::string error;        // an error box
  std::string speech;
};

// "Soundpacks Manager dialog, Soundpacks, ..." for the list.
std::string sound_packs_where_am_i(const std::vector<std::string>& packs, int selected);

// The manager's list and its Edit and Delete rules.
class SoundPackLibrary {
 public:
  // `list_packs` gives the pack names as they are on disk now.
  SoundPackLibrary(std::filesystem::path sounds_dir,
                   std::function<std::vector<std::string>()> list_packs);

  const std::vector<std::string>& packs() const { return packs_; }
  const std::filesystem::path& sounds_dir() const { return sounds_dir_; }
  // Lists the packs again; returns the row of `select`, else 0, or -1 for none.
  int refresh(const std::string& select = {});
  // The information text when the pack cannot be edited here; empty when it can.
  std::string edit_refusal(const std::string& pack) const;
  // Asks through `confirm`, then removes the pack's folder (single files that resist are
  // left). Returns what to say; the list is refreshed after a removal.
  PackAnswer delete_pack(const std::string& pack,
                         const std::function<bool(const std::string& question)>& confirm);

 private:
  std::filesystem::path sounds_dir_;
  std::function<std::vector<std::string>()> list_packs_;
  std::vector<std::string> packs_;
};

// The editor's state: one path per event of SOUND_EVENT_LABELS.
class SoundPackEditor {
 public:
  // `decodes` tells whether the program can play a file; empty: the program's loader.
  SoundPackEditor(std::filesystem::path sounds_dir, std::string pack,
                  std::function<bool(const std::filesystem::path&)> decodes = {});

  const std::string& pack() const { return pack_; }
  bool is_new() const { return pack_.empty(); }
  bool name_editable() const { return !is_default_sound_pack(pack_); }
  std::string title() const;
  const std::vector<std::pair<std::string, std::string>>& events() const;
  std::vector<std::string>& event_paths() { return event_paths_; }
  int current_event() const { return current_; }
  const std::string& current_path() const { return event_paths_[current_]; }
  // "{stem}.wav" of the event, for information.
  std::string wav_name(int event) const;

  // Keeps the path field's text for the current event.
  void store_path(const std::string& text);
  // Keeps `path_text` for the current event, then makes `event` the current one.
  void select_event(int event, const std::string& path_text);
  // The file to play for the current event after keeping `path_text`, or what to say.
  std::optional<std::filesystem::path> preview_file(const std::string& path_text,
                                                    PackAnswer& answer);
  // Saves under the cleaned `name`; true when saved. `answer` says why not, or what was saved.
  bool save(const std::string& name, const std::string& path_text, PackAnswer& answer);
  // The name the pack was saved under.
  const std::string& saved_name() const { return saved_name_; }

 private:
  std::filesystem::path sounds_dir_;
  std::string pack_;
  std::function<bool(const std::filesystem::path&)> decodes_;
  std::vector<std::string> event_paths_;
  int current_ = 0;
  std::string saved_name_;
};

// "{title} dialog, ..." for the editor's list, file-name field and path field.
std::string sound_editor_where_am_i(const SoundPackEditor& editor, const std::string& control,
                                    int selected_event);

}  // namespace ferrow
