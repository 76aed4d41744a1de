#pragma once
// The Filters Manager: the active account's local filters, edited inside the window, and the
// server's keyword filters, listed, created and deleted by the main window between the window's
// modal runs (the window is shown again after each server operation, its state kept).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "model/settings_store.hpp"
#include "timelines/filters.hpp"

namespace ferrow {

class SocialClient;

using ServerFilterContext = KeyedLabel;
inline constexpr std::array<ServerFilterContext, 5> SERVER_FILTER_CONTEXTS{{
    {"home", "Home timeline"},
    {"notifications", "Notifications"},
    {"public", "Public timelines"},
    {"thread", "Conversations"},
    {"account", "Profiles"},
}};

// Keyed by the action the server is sent.
using ServerFilterAction = KeyedLabel;
inline constexpr std::array<ServerFilterAction, 3> SERVER_FILTER_ACTIONS{{
    {"hide", "Hide completely"},
    {"warn", "Warn before showing"},
    {"blur", "Blur media where supported"},
}};

struct FilterDuration {
  const char* label;
  std::int64_t seconds;  // 0: never expires
};
inline constexpr std::array<FilterDuration, 4> FILTER_DURATIONS{{
    {"Never", 0},
    {"1 day", 86400},
    {"7 days", 604800},
    {"30 days", 2592000},
}};

// What the local filter edit window gives (texts trimmed).
struct LocalFilterAnswer {
  std::string name;
  bool enabled = true;
  std::string contains_text;
  std::set<std::string> categories;
};

// What the server filter edit window gives; contexts as keys in table order.
struct ServerFilterAnswer {
  std::string name;
  std::vector<std::string> contexts;
  std::string action = "hide";
  std::string text;
  bool whole_word = false;
  std::optional<std::int64_t> expires_in;
};

// How a modal run of the manager window ended.
enum class FiltersWindowEnd { close, add_server_filter, delete_server_filter, refresh };

// "{name}, enabled" or "{name}, disabled".
std::string local_filter_row(const Json& filter);
// "{title}, {action}, {keywords}".
std::string server_filter_row(const Json& filter);

// What the window's logic needs from the window.
class FiltersManagerView {
 public:
  virtual ~FiltersManagerView() = default;
  virtual void show_local_rows(const std::vector<std::string>& rows,
                               std::optional<std::size_t> selected) = 0;
  virtual void show_server_rows(const std::vector<std::string>& rows,
                                std::optional<std::size_t> selected) = 0;
  // The local filter edit window over `filter` (null: empty); nullopt when cancelled.
  virtual std::optional<LocalFilterAnswer> edit_local_filter(const std::string& title,
                                                             const Json* filter) = 0;
  virtual void show_information(const std::string& text) = 0;
  virtual bool confirm(const std::string& text, const std::string& title) = 0;
  virtual void speak(const std::string& text) = 0;
};

// The manager window's state and its local-filter buttons. It outlives the window's modal runs.
class FiltersManagerModel {
 public:
  FiltersManagerModel(Json local_filters, Json server_filters);

  // The window shows the lists through `view` (null when it closes).
  void attach(FiltersManagerView* view);
  const Json& get_local_filters() const { return local_; }
  void set_server_filters(const Json& filters);
  const Json& server_filters() const { return server_; }
  // The selected server filter, or null.
  const Json* selected_server_filter() const;

  // The window reports the lists' selections as they move.
  void select_local(std::optional<std::size_t> row) { local_selected_ = row; }
  void select_server(std::optional<std::size_t> row) { server_selected_ = row; }
  std::optional<std::size_t> local_selection() const { return local_selected_; }
  std::optional<std::size_t> server_selection() const { return server_selected_; }
  // The notebook page shown, kept while the window is shown again.
  int page() const { return page_; }
  void set_page(int page) { page_ = page; }

  void on_new_local_filter();
  void on_edit_local_filter();
  void on_delete_local_filter();

 private:
  void fill_local();
  void fill_server();

  Json local_;
  Json server_;
  std::optional<std::size_t> local_selected_;
  std::optional<std::size_t> server_selected_;
  int page_ = 0;
  FiltersManagerView* view_ = nullptr;
};

// What the management run needs from the main window.
class FiltersManagerHost {
 public:
  virtual ~FiltersManagerHost() = default;
  virtual std::shared_ptr<SocialClient> client() const = 0;
  virtual void show_error(const std::string& message) = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void set_status_text(const std::string& text) = 0;
  virtual bool confirm(const std::string& message, const std::string& title) = 0;
  virtual void load_current_area() = 0;
  // One modal run of the manager window.
  virtual FiltersWindowEnd run_filters_window(FiltersManagerModel& model) = 0;
  virtual std::optional<ServerFilterAnswer> ask_server_filter() = 0;
  // A busy cursor shown while the result is held (server requests run on the GUI thread).
  virtual std::shared_ptr<void> busy_cursor() = 0;
};

// The JSON text of a value with every object's keys sorted: equal for equal settings, whatever
// order their keys were written in.
std::string sorted_json_text(const Json& value);

inline constexpr const char* NO_SERVER_FILTERS = "This server offers no server filters.";

class FiltersManager {
 public:
  FiltersManager(FiltersManagerHost& host, SettingsStore& store) : host_(host), store_(store) {}

  void on_filters_manager();
  void refresh_server_filters_dialog(FiltersManagerModel& model);
  void create_server_filter_from_dialog(FiltersManagerModel& model);
  void delete_selected_server_filter(FiltersManagerModel& model);

 private:
  // The server's filters; throws, except for a server that has none to offer, which gives
  // nullopt.
  std::optional<Json> load_server_filters(SocialClient& client);
  // After a create or delete: the list follows the server, without a second message.
  void refresh_quietly(SocialClient& client, FiltersManagerModel& model);
  void say(const std::string& text);

  FiltersManagerHost& host_;
  SettingsStore& store_;
  bool offered_ = true;
};

}  // namespace ferrow
