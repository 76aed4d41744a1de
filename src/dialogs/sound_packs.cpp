/*
 * Holds the logic of the soundpack manager and editor, while asking, showing and speaking are left
 * to the caller through callbacks and PackAnswer. The library keeps the list of packs and deletes
 * a pack's folder. The editor keeps one path per sound event, in the order of SOUND_EVENT_LABELS,
 * and save copies those files into the pack's folder under the events' names. The path box is
 * shared by all events, so its text is passed into each call that selects, previews or saves, and
 * is stored for the current event first.
 */
#include "dialogs/sound_packs.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "base/files.hpp"
#include "base/utf8.hpp"
#include "output/sound_manager.hpp"

namespace ferrow {

namespace fs = std::filesystem;

namespace {

// The cast is needed because std::isspace is undefined for negative values, which the bytes of
// non-ASCII UTF-8 text have where char is signed.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trim_ascii_space(const std::string& text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && is_space(text[start])) ++start;
  while (end > start && is_space(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// Lower case with the dot, since save compares them with an extension it has already lowered.
const char* const PLAYER_EXTENSIONS[] = {".wav", ".ogg", ".mp3"};

}  // namespace

// A run of whitespace and characters that Windows forbids in file names becomes one space, written
// only when another character follows. That drops it at both ends: ` My: "Pack"? ` gives `My
// Pack`. The result can be empty, which save refuses.
std::string clean_sound_pack_name(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos || is_space(c)) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Case is ignored because "DEFAULT" would name the same folder on a file system that does not tell
// case apart.
bool is_default_sound_pack(const std::string& name) {
  return utf8::ascii_lower(name) == utf8::ascii_lower(DEFAULT_SOUND_PACK);
}

// Accepts a path pasted with quotes around it and expands %NAME% from the environment. With TEMP
// set to C:\T, `"%TEMP%\a.wav"` becomes C:\T\a.wav. Unknown names, a lone % and %% stay as typed.
std::string clean_sound_path(const std::string& typed) {
  std::string text = trim_ascii_space(typed);
  while (!text.empty() && text.front() == '"') text.erase(0, 1);
  while (!text.empty() && text.back() == '"') text.pop_back();
  std::string out;
  // The step is taken inside the loop: past the closing % after an expansion, else by one
  // character. After an unknown name its closing % can therefore open the next one, and inserted
  // values are not expanded again.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t close = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
    if (close != std::string::npos && close > i + 1) {
      const std::string name = text.substr(i + 1, close - i - 1);
      if (const char* value = std::getenv(name.c_str())) {
        out += value;
        i = close + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// The row counts from 0 but is spoken from 1, so row 1 of two packs reads "2 of 2". A row outside
// the list gives just the number of packs.
std::string sound_packs_where_am_i(const std::vector<std::string>& packs, int selected) {
  const std::string lead = "Soundpacks Manager dialog, Soundpacks, ";
  const int count = static_cast<int>(packs.size());
  if (selected < 0 || selected >= count) return lead + std::to_string(count) + " soundpacks";
  return lead + packs[selected] + ", " + std::to_string(selected + 1) + " of " +
         std::to_string(count);
}

// --- manager ---------------------------------------------------------------------------------

SoundPackLibrary::SoundPackLibrary(fs::path sounds_dir,
                                   std::function<std::vector<std::string>()> list_packs)
    : sounds_dir_(std::move(sounds_dir)), list_packs_(std::move(list_packs)) {
  refresh();
}

// Answers the row to select: that of `select` if it is listed, else the first, or -1 when there
// are no packs. The name has to match exactly, case included.
int SoundPackLibrary::refresh(const std::string& select) {
  packs_ = list_packs_ ? list_packs_() : std::vector<std::string>{};
  if (packs_.empty()) return -1;
  const auto found = std::find(packs_.begin(), packs_.end(), select);
  return found == packs_.end() ? 0 : static_cast<int>(found - packs_.begin());
}

// An empty answer means the pack may be edited.
std::string SoundPackLibrary::edit_refusal(const std::string& pack) const {
  return is_default_sound_pack(pack) ? "The Default soundpack cannot be edited here." : "";
}

// The default pack is refused before the question is put. No pack or a declined question gives an
// empty answer, so the caller has nothing to report.
PackAnswer SoundPackLibrary::delete_pack(
    const std::string& pack, const std::function<bool(const std::string& question)>& confirm) {
  if (pack.empty()) return {};
  if (is_default_sound_pack(pack)) return {"The Default soundpack cannot be deleted.", {}, {}};
  if (!confirm("Delete the " + pack + " soundpack?")) return {};
  std::error_code ec;
  const fs::path folder = sounds_dir_ / pack;
  // Single files that resist stay; the rest goes.
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Kept apart from `ec`, which ends the walk: a file that cannot be removed must not stop the
    // others from being tried.
    std::error_code ignored;
    if (!it->is_directory(ignored)) fs::remove(it->path(), ignored);
  }
  fs::remove_all(folder, ec);
  refresh();
  return {{}, {}, pack + " soundpack deleted"};
}

// --- editor ----------------------------------------------------------------------------------

SoundPackEditor::SoundPackEditor(fs::path sounds_dir, std::string pack,
                                 std::function<bool(const fs::path&)> decodes)
    : sounds_dir_(std::move(sounds_dir)), pack_(std::move(pack)), decodes_(std::move(decodes)) {
  // A caller can supply its own check; without one, a file counts as playable when it can really
  // be decoded.
  if (!decodes_)
    decodes_ = [](const fs::path& file) { return decode_sound_file(file).has_value(); };
  // Filled in label order, so one index means the same event in the labels, the paths and the
  // list. Events without a sound of their own start with the default pack's path, and saving
  // copies that sound into the pack like any other.
  for (const auto& [event, label] : SOUND_EVENT_LABELS) {
    const std::string file = sound_event_stem(event) + ".wav";
    fs::path path = sounds_dir_ / DEFAULT_SOUND_PACK / file;
    if (!pack_.empty()) {
      // The pack's own sound, whichever of the player's formats it is in.
      if (const auto own = find_event_sound(sounds_dir_ / pack_, event)) path = *own;
    }
    event_paths_.push_back(path.string());
  }
}

std::string SoundPackEditor::title() const {
  return pack_.empty() ? "Add Soundpack" : "Edit " + pack_;
}

const std::vector<std::pair<std::string, std::string>>& SoundPackEditor::events() const {
  return SOUND_EVENT_LABELS;
}

std::string SoundPackEditor::wav_name(int event) const {
  if (event < 0 || event >= static_cast<int>(SOUND_EVENT_LABELS.size())) return {};
  return sound_event_stem(SOUND_EVENT_LABELS[event].first) + ".wav";
}

// Keeps the text as typed, so it comes back unchanged in the box and in error messages; it is
// cleaned where it is used.
void SoundPackEditor::store_path(const std::string& text) { event_paths_[current_] = text; }

// The text belongs to the event being left, so it is stored before `current_` moves. A row out of
// range still stores it but keeps the current event.
void SoundPackEditor::select_event(int event, const std::string& path_text) {
  store_path(path_text);
  if (event >= 0 && event < static_cast<int>(event_paths_.size())) current_ = event;
}

// Refuses only an empty path. Whether the file exists or plays is not checked here.
std::optional<fs::path> SoundPackEditor::preview_file(const std::string& path_text,
                                                      PackAnswer& answer) {
  store_path(path_text);
  const std::string path = clean_sound_path(current_path());
  if (path.empty()) {
    answer.information = "No sound file is selected for this event.";
    return std::nullopt;
  }
  return fs::path(path);
}

// Handles the events one after another and stops at the first file that is missing, unplayable or
// unreadable. `saved_name_` and the success texts are set only after all events went through.
bool SoundPackEditor::save(const std::string& name_text, const std::string& path_text,
                           PackAnswer& answer) {
  store_path(path_text);
  const std::string name = clean_sound_pack_name(name_text);
  if (name.empty()) {
    answer.information = "Enter a soundpack name.";
    return false;
  }
  if (is_default_sound_pack(name)) {
    answer.information = "The Default soundpack cannot be changed here.";
    return false;
  }
  // The folder follows the name typed now. An edited pack saved under a new name goes to another
  // folder, and the old one is left as it is.
  const fs::path folder = sounds_dir_ / name;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    answer.error = "Could not create the soundpack folder " + folder.string() + ". " + ec.message();
    return false;
  }
  int configured = 0;
  for (std::size_t i = 0; i < SOUND_EVENT_LABELS.size(); ++i) {
    const std::string& written = event_paths_[i];
    const std::string cleaned = clean_sound_path(written);
    if (cleaned.empty()) continue;
    const fs::path source(cleaned);
    if (!fs::is_regular_file(source, ec)) {
      answer.error = "Sound file could not be found: " + written;
      return false;
    }
    if (!decodes_(source)) {
      answer.error = "This file cannot be played as a sound: " + written;
      return false;
    }
    // "Ding.OGG" is stored as the event's stem with ".ogg". Extensions the player does not look
    // for, such as ".flac", are replaced by ".wav" in the name while the bytes stay as they were.
    const std::string stem = sound_event_stem(SOUND_EVENT_LABELS[i].first);
    std::string extension = utf8::ascii_lower(source.extension().string());
    if (std::find(std::begin(PLAYER_EXTENSIONS), std::end(PLAYER_EXTENSIONS), extension) ==
        std::end(PLAYER_EXTENSIONS))
      extension = ".wav";
    const fs::path target = folder / (stem + extension);
    // An edited pack's own sounds already lie at the target, so copying them onto themselves is
    // skipped. Existence is tested first because fs::equivalent reports an error for a missing
    // file.
    if (!(fs::exists(target, ec) && fs::equivalent(source, target, ec))) {
      const std::optional<std::string> bytes = read_file(source);
      if (!bytes) {
        answer.error = "Sound file could not be read: " + written;
        return false;
      }
      // Writing can throw, and so can reading the source's time, as that call has no error code.
      // Failing to set the time on the copy goes into `ec` and is passed over.
      try {
        write_file_atomically(target, *bytes);
        fs::last_write_time(target, fs::last_write_time(source), ec);
      } catch (const std::exception& error) {
        answer.error = error.what();
        return false;
      }
    }
    // The player prefers .wav, then .ogg, then .mp3: an older file of the event in another
    // format would hide the new one.
    for (const char* other : PLAYER_EXTENSIONS)
      if (other != extension) fs::remove(folder / (stem + other), ec);
    // Sounds that were already in place count too, so the total is the number of events with a
    // path and not of files copied.
    ++configured;
  }
  saved_name_ = name;
  answer.speech = name + " soundpack saved";
  answer.information =
      name + " soundpack saved. " + std::to_string(configured) + " sounds configured.";
  return true;
}

// `control` is matched by its exact name, and any other gives an empty text. The event list
// describes the row passed in, while the two text boxes describe the editor's current event.
std::string sound_editor_where_am_i(const SoundPackEditor& editor, const std::string& control,
                                    int selected_event) {
  const std::string lead = editor.title() + " dialog, ";
  const auto& events = editor.events();
  const int count = static_cast<int>(events.size());
  if (control == "Sound events") {
    if (selected_event < 0 || selected_event >= count)
      return lead + "Sound events, " + std::to_string(count) + " events";
    return lead + "Sound events, " + events[selected_event].second + ", " +
           std::to_string(selected_event + 1) + " of " + std::to_string(count);
  }
  if (control == "Name of WAV file")
    return lead + "Name of WAV file, " + editor.wav_name(editor.current_event());
  if (control == "Path to sound file")
    return lead + "Path to sound file for " + events[editor.current_event()].second;
  return {};
}

}  // namespace ferrow
