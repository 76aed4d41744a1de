#pragma once
// Export of one timeline, or of all timelines of the account, to a UTF-8 text file with CR LF
// line ends: one section per timeline (its name, a line of "=", one numbered line per item).

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "model/settings_store.hpp"
#include "render/rows.hpp"

namespace ferrow {

class TimelineEngine;

// "{column}: {value}" for each non-empty of the five column values, joined with ", ".
std::string export_item_text(const ColumnValues& values);
// The section of one timeline; an empty item text gives no line but keeps its number.
std::string timeline_export_text(const std::string& name, const std::vector<std::string>& items);
// The proposed file name: the default name made safe for any file system, the local time,
// ".txt".
std::string export_file_name(const std::string& default_name, const std::tm& local_time);

class ExportHost {
 public:
  virtual ~ExportHost() = default;
  virtual bool has_client() = 0;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void show_error(const std::string& text) = 0;
  // The save-file chooser; the chosen path, or nothing when cancelled.
  virtual std::optional<std::string> ask_save_file(const std::string& title,
                                                   const std::string& file_name,
                                                   const std::string& filter) = 0;
  // A plain Yes/No question (replacing a file is never answered for the user).
  virtual bool ask_yes_no(const std::string& question, const std::string& title) = 0;
  virtual std::tm local_time() = 0;
};

class TimelineExport {
 public:
  TimelineExport(ExportHost& host, TimelineEngine& engine, RowRenderer& rows, SettingsStore& store)
      : host_(host), engine_(engine), rows_(rows), store_(store) {}

  void on_export_timeline();
  void on_export_all_timelines();
  // Asks where, then writes `text` in one piece: a failed write leaves the old file as it was.
  void save_export_text(const std::string& text, const std::string& default_name);

  // The export texts of stored items (notifications as their rows; no filters; stored order).
  std::vector<std::string> stored_item_texts(const std::vector<Json>& items);

 private:
  ExportHost& host_;
  TimelineEngine& engine_;
  RowRenderer& rows_;
  SettingsStore& store_;
};

}  // namespace ferrow
