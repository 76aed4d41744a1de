/*
 * Turns timeline rows into numbered text sections and writes them to a file the user picks. Both
 * export commands collect item texts through export_item_text, let timeline_export_text build the
 * sections and end in save_export_text, which asks for a path, confirms a replacement and writes.
 * Rows come from the list on screen, from the engine's cache or, when all timelines are exported,
 * from a load of those not cached.
 */
#include "dialogs/export.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <filesystem>

#include "base/answers.hpp"
#include "base/files.hpp"
#include "base/strings.hpp"
#include "timelines/areas.hpp"
#include "timelines/timeline_engine.hpp"

namespace ferrow {

namespace {

const char* const LINE_END = "\r\n";
const char* const APP = "FerrowSocial";
const char* const EXPORT_TITLE = "Export timeline";
const char* const ALL_TIMELINES_NAME = "FerrowSocial All Timelines";

// Characters no file name may hold on one system or another; control characters too, so a
// line break in a timeline's name cannot reach the file system.
bool unsafe_in_file_name(unsigned char c) {
  // The parameter is unsigned so that UTF-8 bytes from 0x80 up pass; as negative signed values
  // they would fall below 0x20 and be replaced.
  return c < 0x20 || c == 0x7f ||
         std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

// Compares the whole stem without regard to case: "com1" is reserved, while "COM0" and the
// five-character "COM10" are not.
bool is_reserved_device_name(const std::string& stem) {
  std::string upper;
  for (char c : stem) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const std::array<const char*, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(plain.begin(), plain.end(), upper) != plain.end()) return true;
  return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::string export_item_text(const ColumnValues& values) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < values.size() && i < POST_COLUMNS.size(); ++i)
    if (!values[i].empty()) parts.push_back(POST_COLUMNS[i] + ": " + values[i]);
  return join(parts, ", ");
}

std::string timeline_export_text(const std::string& name, const std::vector<std::string>& items) {
  std::vector<std::string> lines{name, std::string(name.size(), '=')};
  // The number comes from the position, not from the lines written: "a", "", "c" give "1. a" and
  // "3. c".
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!items[i].empty()) lines.push_back(std::to_string(i + 1) + ". " + items[i]);
  // Two lines mean just the name and its underline, so this covers an empty list as well as one
  // whose texts are all empty.
  if (lines.size() == 2) lines.push_back("No items.");
  return join(lines, LINE_END);
}

// A run of unsafe characters becomes a single space, so "a<>b" gives "a b".
std::string export_file_name(const std::string& default_name, const std::tm& local_time) {
  std::string safe;
  bool in_run = false;
  for (char c : default_name) {
    if (unsafe_in_file_name(static_cast<unsigned char>(c))) {
      if (!in_run) safe += ' ';
      in_run = true;
    } else {
      safe += c;
      in_run = false;
    }
  }
  // Trimmed after the replacement, since unsafe characters at the ends have become spaces. A name
  // made up of nothing else is now empty and falls back to APP.
  safe = trim(safe);
  if (safe.empty())
    safe = APP;
  else if (is_reserved_device_name(safe))
    safe.insert(0, std::string(APP) + ' ');
  char stamp[32];
  // Hours and minutes are written without a colon, which unsafe_in_file_name would reject. With a
  // four-digit year the stamp takes 15 characters.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H%M", &local_time);
  return safe + " " + stamp + ".txt";
}

std::vector<std::string> TimelineExport::stored_item_texts(const std::vector<Json>& items) {
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const Json& item : items)
    texts.push_back(export_item_text(rows_.row_columns(row_item(item))));
  return texts;
}

void TimelineExport::on_export_timeline() {
  const std::string area = engine_.selected_area();
  std::vector<std::string> texts;
  // The selected area may differ from the one on display. Another area is read from the cache
  // alone, so an uncached one ends in the "no items" message.
  if (area == store_.current_area()) {
    // The rows as shown: hidden items left out, in display order.
    for (const Json& row : engine_.current_statuses())
      texts.push_back(export_item_text(rows_.row_columns(row)));
  } else {
    const TimelineCache& cache = engine_.timeline_cache();
    if (auto cached = cache.find(area); cached != cache.end())
      for (const Record& item : cached->second)
        if (item) texts.push_back(export_item_text(rows_.row_columns(row_item(*item))));
  }
  // Counts rows, not text: rows whose texts are all empty get past this check and are exported as
  // "No items."
  if (texts.empty()) return host_.show_error("There are no items to export.");
  std::string default_name = APP;
  default_name += ' ';
  default_name += area;
  save_export_text(timeline_export_text(area, texts), default_name);
}

void TimelineExport::on_export_all_timelines() {
  if (!host_.has_client()) return host_.show_error(NO_ACCOUNT_MESSAGE);
  std::vector<std::string> sections;
  try {
    const TimelineCache& cache = engine_.timeline_cache();
    // One try block spans the whole loop, so a failure in one timeline ends the export before the
    // user is asked for a file.
    for (const std::string& area : store_.timeline_order()) {
      std::vector<std::string> texts;
      if (auto cached = cache.find(area); cached != cache.end()) {
        for (const Record& item : cached->second)
          if (item) texts.push_back(export_item_text(rows_.row_columns(row_item(*item))));
      } else {
        texts = stored_item_texts(engine_.load_timeline_items_sync(area));
      }
      sections.push_back(timeline_export_text(area, texts));
    }
  } catch (const std::exception& e) {
    return host_.show_error(std::string("Could not export all timelines. ") + e.what());
  }
  save_export_text(trim(join(sections, "\r\n\r\n")), ALL_TIMELINES_NAME);
}

void TimelineExport::save_export_text(const std::string& text, const std::string& default_name) {
  if (trim(text).empty()) return host_.show_error("There is no text to export.");
  const std::optional<std::string> chosen = host_.ask_save_file(
      EXPORT_TITLE, export_file_name(default_name, host_.local_time()), "Text files (*.txt)|*.txt");
  if (!chosen || chosen->empty()) return;
  // The answer is UTF-8, which a narrow path on Windows would read in the ANSI code page.
  const std::filesystem::path path = std::filesystem::u8path(*chosen);
  const std::u8string name = path.filename().u8string();
  // With an error code, exists returns false instead of throwing, so a path that cannot be
  // examined goes straight on to the write, whose exceptions are caught below.
  std::error_code ignored;
  if (std::filesystem::exists(path, ignored) &&
      !host_.ask_yes_no(
          std::string(name.begin(), name.end()) + " already exists. Do you want to replace it?",
          EXPORT_TITLE))
    return;
  try {
    write_file_atomically(path, text);
  } catch (const std::exception& e) {
    return host_.show_error(std::string("Could not export timeline. ") + e.what());
  }
  host_.speak("Timeline exported");
  host_.set_status_text("Timeline exported to " + *chosen);
}

}  // namespace ferrow
