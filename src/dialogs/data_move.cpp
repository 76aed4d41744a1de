/*
 * Moves a data folder by copying it, comparing each copied file with its source, switching the
 * program over and only then deleting the old files. A journal records each folder made and each
 * file placed, so a standard exception up to and including the switch undoes the copy and is
 * thrown on as a `DataMoveError` saying where the data stays. After the switch, errors in clearing
 * the old folder are ignored.
 */
#include "dialogs/data_move.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace ferrow {

namespace fs = std::filesystem;

// Gives one spelling per folder for comparing: absolute, without dot parts or a trailing
// separator, so "/data/app/" and "/data/x/../app" both become "/data/app". Links are not resolved.
fs::path folder_key(const fs::path& folder) {
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  if (ec) absolute = folder;
  fs::path normal = absolute.lexically_normal();
  if (normal.has_filename() || normal == normal.root_path()) return normal;
  return normal.parent_path();
}

// Compares whole path parts, so "/database" is not inside "/data". A folder is not inside itself.
bool folder_inside(const fs::path& inner, const fs::path& outer) {
  const fs::path in = folder_key(inner);
  const fs::path out = folder_key(outer);
  if (in == out) return false;
  auto i = in.begin();
  for (auto o = out.begin(); o != out.end(); ++o, ++i)
    if (i == in.end() || *i != *o) return false;
  return true;
}

namespace {

void copy_with_time(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::last_write_time(to, fs::last_write_time(from));
}

bool same_content(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // Different sizes settle it without reading either file.
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::ifstream fa(a, std::ios::binary);
  std::ifstream fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  char ba[65536];
  char bb[65536];
  while (fa && fb) {
    fa.read(ba, sizeof ba);
    fb.read(bb, sizeof bb);
    if (fa.gcount() != fb.gcount() || !std::equal(ba, ba + fa.gcount(), bb)) return false;
  }
  // Both must have stopped at their end; a read error in either counts as a difference.
  return fa.eof() && fb.eof();
}

// What the copy did at the destination, so that a failure can undo it.
struct Journal {
  std::vector<fs::path> made_folders;
  // target, and the backup the earlier file there was moved to (empty: none).
  std::vector<std::pair<fs::path, fs::path>> files;
  // Filled in step with `files`: the same index gives a copy and its source, which the comparison
  // relies on.
  std::vector<fs::path> sources;

  // Goes backwards, so inner folders go before outer ones, and puts each earlier file back once
  // the copy is out of its way. A folder that holds anything else stays, because `remove` takes
  // only empty ones.
  void undo() {
    std::error_code ec;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
      fs::remove(it->first, ec);
      if (!it->second.empty()) fs::rename(it->second, it->first, ec);
    }
    for (auto it = made_folders.rbegin(); it != made_folders.rend(); ++it) fs::remove(*it, ec);
  }
};

// Collects the missing folders upwards and creates them from the top down, recording each so that
// undo removes only folders this move made.
void make_folder(const fs::path& folder, Journal& journal) {
  std::vector<fs::path> missing;
  for (fs::path p = folder; !p.empty() && !fs::exists(p); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    fs::create_directory(*it);
    journal.made_folders.push_back(*it);
  }
}

std::string backup_suffix(const DataMoveOptions& options) {
  if (!options.backup_suffix.empty()) return options.backup_suffix;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return ".backup-" + std::to_string(seconds.count());
}

void copy_tree(const fs::path& from, const fs::path& to, const DataMoveOptions& options,
               const std::string& suffix, Journal& journal) {
  make_folder(to, journal);
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    const fs::path target = to / entry.path().filename();
    // Reads the entry itself, not what it links to: links are neither copied nor recorded, so they
    // stay in the old folder.
    const fs::file_status status = entry.symlink_status();
    if (fs::is_directory(status)) {
      copy_tree(entry.path(), target, options, suffix, journal);
    } else if (fs::is_regular_file(status)) {
      fs::path backup;
      if (fs::exists(target)) {
        backup = target;
        backup += suffix;
        fs::rename(target, backup);
      }
      // Recorded before the copy starts, so a half-written file is removed too and its backup
      // restored.
      journal.files.emplace_back(target, backup);
      journal.sources.push_back(entry.path());
      if (options.copy_file)
        options.copy_file(entry.path(), target);
      else
        copy_with_time(entry.path(), target);
    }
  }
}

void remove_old(const fs::path& from, const Journal& journal, const DataMoveOptions& options) {
  std::error_code ec;
  std::set<fs::path> keep;
  for (const fs::path& file : options.keep) keep.insert(folder_key(file));
  // Deletes only what was copied, so a file that appeared in the meantime survives, and its folder
  // with it.
  for (const fs::path& file : journal.sources)
    if (!keep.count(folder_key(file))) fs::remove(file, ec);
  // Deepest folders first; a folder that still holds something stays.
  std::vector<fs::path> folders;
  for (auto it = fs::recursive_directory_iterator(from, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    // More path parts means deeper, so a folder is emptied of its subfolders before its own turn.
    return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
  });
  for (const fs::path& folder : folders) fs::remove(folder, ec);
  fs::remove(from, ec);
}

}  // namespace

void move_data_folder(const fs::path& from, const fs::path& to,
                      const std::function<void()>& switch_to_new, const DataMoveOptions& options) {
  const std::string stays = " The data stays in " + from.string() + ".";
  // The same folder under another spelling is no move: nothing is copied and `switch_to_new` is
  // not called.
  if (folder_key(from) == folder_key(to)) return;
  if (folder_inside(to, from))
    throw DataMoveError("The new data location " + to.string() + " lies inside the current one." +
                        stays);
  Journal journal;
  try {
    if (fs::exists(from))
      copy_tree(from, to, options, backup_suffix(options), journal);
    else
      make_folder(to, journal);
    for (std::size_t i = 0; i < journal.files.size(); ++i)
      if (!same_content(journal.sources[i], journal.files[i].first))
        throw DataMoveError("The copy of " + journal.sources[i].string() +
                            " does not match the original.");
    // Runs only after every copy has matched; if it throws, the copy is undone and the old folder
    // is untouched.
    switch_to_new();
  } catch (const std::exception& error) {
    journal.undo();
    std::string text = error.what();
    if (!text.empty() && text.back() != '.') text += '.';
    throw DataMoveError(text + stays);
  }
  remove_old(from, journal, options);
}

}  // namespace ferrow
