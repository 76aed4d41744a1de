/*
 * Settles which folder holds the program's data and copies that data elsewhere. A small pointer
 * file, kept at a place that depends only on the layout, names a custom folder; without a usable
 * name in it the layout's default folder applies. Start-up goes through ensure_data_folder, which
 * reads the pointer and creates the folders, while a move copies the contents first and writes the
 * pointer afterwards. Path comparisons go through one normalised text, so differently spelled
 * paths to the same place count as equal. No state is held between calls: the pointer is read from
 * disk each time.
 */
#include "app/data_folder.hpp"

#include <chrono>
#include <stdexcept>
#include <system_error>

#include "app/layout.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "model/json_files.hpp"
#include "platform/paths.hpp"

namespace ferrow {
namespace fs = std::filesystem;

namespace {
constexpr const char* POINTER_FILE_NAME = "ferrow_social_location.json";

// Strips whole runs, not one pair: `""a"` gives `a`. Text made only of quotes gives an empty
// string.
std::string strip_both(std::string text, char quote) {
  std::size_t begin = text.find_first_not_of(quote);
  if (begin == std::string::npos) return {};
  std::size_t end = text.find_last_not_of(quote);
  return text.substr(begin, end - begin + 1);
}

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Works in one pass from left to right, and inserted values are not scanned again. When a name is
// unset or malformed, only its first character is copied and scanning resumes just after it, so in
// `%A%B%` with A unset, `%B%` is still expanded.
std::string expand_variables(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '%') {
      std::size_t close = text.find('%', i + 1);
      if (close != std::string::npos && close > i + 1) {
        std::string name = text.substr(i + 1, close - i - 1);
        if (auto value = platform::environment_variable(name)) {
          out += *value;
          i = close + 1;
          continue;
        }
      }
    } else if (c == '$' && i + 1 < text.size()) {
      std::size_t name_begin = i + 1, name_end;
      std::size_t after;
      if (text[i + 1] == '{') {
        name_begin = i + 2;
        name_end = text.find('}', name_begin);
        // An unclosed brace leaves name_end at npos, which the check below rejects, so the dollar
        // sign is copied literally.
        after = name_end == std::string::npos ? name_end : name_end + 1;
      } else {
        name_end = name_begin;
        while (name_end < text.size() && is_name_char(text[name_end])) ++name_end;
        after = name_end;
      }
      if (name_end != std::string::npos && name_end > name_begin) {
        if (auto value =
                platform::environment_variable(text.substr(name_begin, name_end - name_begin))) {
          out += *value;
          i = after;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

// Purely lexical: the path need not exist and symbolic links are not resolved. If the absolute
// form cannot be found, the path is normalised as given.
fs::path absolute_normal(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  fs::path normal = absolute.lexically_normal();
  // "a/b/" normalises to "a/b/" with an empty last component; drop it.
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
    normal = normal.parent_path();
  return normal;
}
}  // namespace

// Resolves symbolic links first, so starting the program through a link still finds the folder of
// the real executable. If that fails, the unresolved path serves.
fs::path APP_DIR() {
  fs::path exe = platform::executable_path();
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(exe, ec);
  return (ec ? exe : resolved).parent_path();
}

fs::path INSTALLED_DEFAULT_DATA_DIR() { return platform::companion_data_root() / APP_NAME; }
fs::path PORTABLE_DEFAULT_DATA_DIR() { return APP_DIR() / "Data"; }
fs::path DEFAULT_DATA_DIR() {
  return installed_layout() ? INSTALLED_DEFAULT_DATA_DIR() : PORTABLE_DEFAULT_DATA_DIR();
}
// Must not depend on the custom folder, because this file is what tells where that folder is.
fs::path LOCAL_POINTER_FILE() {
  return installed_layout() ? INSTALLED_DEFAULT_DATA_DIR() / "Settings" / POINTER_FILE_NAME
                            : APP_DIR() / POINTER_FILE_NAME;
}

// The tilde is handled after the variables, so a value starting with one is expanded too. Only `~`
// alone or before a slash counts; `~name` stays as typed.
fs::path clean_typed_path(const std::string& typed) {
  std::string text = strip_both(strip_both(trim(typed), '"'), '\'');
  text = expand_variables(text);
  if (!text.empty() && text[0] == '~' && (text.size() == 1 || text[1] == '/' || text[1] == '\\'))
    text = platform::home_dir().string() + text.substr(1);
  return fs::path(text);
}

std::string normalized_path_text(const fs::path& path) {
  std::string text = absolute_normal(path).string();
#ifdef _WIN32
  text = replace_all(utf8::fold_case(text), "/", "\\");
#endif
  return text;
}

bool same_path(const fs::path& a, const fs::path& b) {
  return normalized_path_text(a) == normalized_path_text(b);
}

// Applying it twice changes nothing: `/d` gives `/d/FerrowData/FerrowSocial`, `/d/FerrowData`
// gains only the last part, and the full form is returned as is. The names are matched without
// regard to case, and existing spelling is kept.
fs::path resolve_custom_data_folder(const fs::path& chosen) {
  fs::path path = absolute_normal(chosen);
  std::string last = utf8::fold_case(path.filename().string());
  std::string before = utf8::fold_case(path.parent_path().filename().string());
  if (before == "ferrowdata" && last == "ferrowsocial") return path;
  if (last == "ferrowdata") return path / "FerrowSocial";
  return path / "FerrowData" / "FerrowSocial";
}

fs::path read_data_folder() {
  Json pointer = load_json(LOCAL_POINTER_FILE(), Json());
  std::string folder = text_field(pointer, "data_folder");
  if (!folder.empty()) return fs::path(folder);
  return DEFAULT_DATA_DIR();
}

void save_data_folder_pointer(const std::optional<fs::path>& folder) {
  fs::path pointer = LOCAL_POINTER_FILE();
  // The default folder is expressed by having no pointer, so choosing it removes the file; a
  // pointer that is already absent is no error.
  if (!folder || same_path(*folder, DEFAULT_DATA_DIR())) {
    std::error_code ec;
    fs::remove(pointer, ec);
    return;
  }
  Json value = Json::object();
  value["data_folder"] = folder->string();
  save_json(pointer, value);
}

fs::path ensure_data_folder() {
  fs::path folder = read_data_folder();
  for (const fs::path& needed : {folder, folder / "Cache", folder / "Settings"}) {
    std::error_code ec;
    fs::create_directories(needed, ec);
    // Also catches a path that exists but is no folder, even when no error code was set.
    if (ec || !fs::is_directory(needed)) {
      throw std::runtime_error("FerrowSocial cannot start because it could not create the folder " +
                               needed.string() + (ec ? " (" + ec.message() + ")." : "."));
    }
  }
  return folder;
}

namespace {
// The time is set after the copy, since writing the file would otherwise leave it with a new one.
void copy_file_keeping_time(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::last_write_time(to, fs::last_write_time(from));
}

bool lies_below(const fs::path& inner, const fs::path& outer) {
  std::string in = normalized_path_text(inner), out = normalized_path_text(outer);
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
  return in.size() > out.size() && in.compare(0, out.size(), out) == 0;
}

// Copies the folder `from` into `to`, merging, never copying `never`. A folder that holds nothing
// but the way down to `never` is not made at all. Returns whether anything was made.
bool copy_tree(const fs::path& from, const fs::path& to, const fs::path& never) {
  const bool on_the_way = lies_below(never, from);
  if (!on_the_way) fs::create_directories(to);
  bool made = !on_the_way;
  std::vector<fs::directory_entry> entries{fs::directory_iterator(from), fs::directory_iterator()};
  for (const auto& entry : entries) {
    if (same_path(entry.path(), never)) continue;
    fs::path target = to / entry.path().filename();
    if (entry.is_directory()) {
      made |= copy_tree(entry.path(), target, never);
    } else if (entry.is_regular_file()) {
      // A folder on the way to `never` was not made above, so it comes into being with the first
      // file it needs.
      fs::create_directories(to);
      copy_file_keeping_time(entry.path(), target);
      made = true;
    }
  }
  return made;
}
}  // namespace

// A missing source is not an error: the destination is created and left without copied data.
void copy_data_contents(const fs::path& source, const fs::path& destination) {
  fs::create_directories(destination);
  if (!fs::exists(source)) return;
  // List first: the destination may be inside the source and grow while we copy.
  std::vector<fs::directory_entry> entries{fs::directory_iterator(source),
                                           fs::directory_iterator()};
  // Taken once before the loop, so all backups made by one call share the same suffix.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  for (const auto& entry : entries) {
    fs::path target = destination / entry.path().filename();
    // Handles a destination directly inside the source; one lying deeper is passed to copy_tree as
    // the folder to leave out.
    if (same_path(entry.path(), destination)) continue;
    if (entry.is_directory()) {
      copy_tree(entry.path(), target, destination);
    } else if (entry.is_regular_file()) {
      if (fs::exists(target)) {
        fs::path backup = target;
        backup += ".backup-" + std::to_string(seconds);
        copy_file_keeping_time(target, backup);
      }
      copy_file_keeping_time(entry.path(), target);
    }
  }
}

}  // namespace ferrow
