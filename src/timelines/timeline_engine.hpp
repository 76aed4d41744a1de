#pragma once
// The timelines of every account: caches, background loads, and filling the Posts list.
// Runs on the GUI thread; loads run on workers and post their results back.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/background_queue.hpp"
#include "base/json.hpp"
#include "base/ui_services.hpp"
#include "model/settings_store.hpp"
#include "timelines/areas.hpp"
#include "timelines/list_views.hpp"

namespace ferrow {

// Loads one area with a limit; called on a worker thread, so it must own what it uses.
using TimelineLoader = std::function<std::vector<Json>(const std::string& area, int limit)>;

// What a command that opens `area` says while the load it would start is still running.
inline std::string still_loading_message(const std::string& area) {
  return area + " is still loading.";
}

// Thrown by a loader whose load no one waits for any more (made for an account the user left
// before it could begin): the load ends without a word.
struct LoadDropped {};

// What the engine needs from the window and the other subsystems.
class TimelineHost {
 public:
  virtual ~TimelineHost() = default;

  // A loader for the active account, or an empty function without a client.
  virtual TimelineLoader timeline_loader() = 0;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void show_error(const std::string& text) = 0;
  virtual void update_window_title() = 0;

  // The text of a row item as the list shows it; the list asks for the rows it shows or reads.
  virtual std::string row_text(const Json& row) = 0;

  // Hooks that later subsystems fill in.
  virtual bool is_item_filtered(const Json& /*row*/, const std::string& /*area*/) { return false; }
  // False when no row of `area` can be filtered, so a fill asks is_item_filtered of none.
  virtual bool filters_items(const std::string& /*area*/) { return true; }
  virtual const Json* dynamic_timeline_config(const std::string& /*area*/) { return nullptr; }
  virtual void refresh_dynamic_timeline(const std::string& /*area*/, bool /*announce*/) {}
  virtual std::vector<Json> load_dynamic_items_sync(const std::string& /*area*/) { return {}; }
  virtual void check_startup_summary(const std::string& /*area*/,
                                     const std::vector<Record>& /*items*/) {}
  // `items` loaded or shown in `area` for the account `key` (empty: the active one).
  virtual void schedule_pending_quote_refreshes(const std::string& /*area*/,
                                                const std::vector<Record>& /*items*/,
                                                const std::string& /*key*/) {}
};

class TimelineEngine {
 public:
  // The engine reads and fills the two lists itself; the host gives the rest.
  TimelineEngine(TimelineHost& host, TimelinesList& timelines, PostsList& posts,
                 SettingsStore& store, UiServices& ui);
  ~TimelineEngine();

  // --- caches ------------------------------------------------------------------------------
  TimelineCache& timeline_cache();
  TimelineCache& timeline_cache_for_account(const std::string& key);
  std::map<std::string, TimelineCache>& timeline_caches_by_account() { return caches_; }
  // The areas whose load is in flight for the active account.
  std::set<std::string>& loading_timelines() { return loading_[store_.active_account_key()]; }
  bool is_loading(const std::string& area) { return loading_timelines().count(area) > 0; }
  // Every load of an area, whoever starts it, goes through these two, so an area has one load
  // in flight per account. begin_load marks `area` for the active account, or returns false,
  // marking nothing, while a load of it runs; end_load frees it for the account the load was
  // started for (by the key it had then).
  bool begin_load(const std::string& area);
  void end_load(const std::string& account_key, const std::string& area);
  const RowList& current_statuses() const { return current_statuses_; }
  RowList& current_statuses() { return current_statuses_; }
  int current_column() const { return current_column_; }
  void set_current_column(int column) { current_column_ = column; }
  // An account's key changed (its id was learned): its settings (positions among them), caches,
  // loads in flight and unoffered areas follow, and results started under the old key arrive
  // under the new one.
  void rename_account_key(const std::string& old_key, const std::string& new_key);
  // The key an account has now, for a result that started under `key`.
  std::string current_account_key(const std::string& key) const { return current_key(key); }

  // --- choosing and loading ----------------------------------------------------------------
  std::string selected_area() const;
  void on_area_changed();
  void select_timeline(int row);
  void load_current_area();
  // The same, asked for by the user (F5, the Refresh button): its result is spoken as well as
  // shown.
  void refresh_current_area();
  void refresh_area_in_background(const std::string& area, bool announce);
  void on_area_loaded(const std::string& account_key, const std::string& area,
                      std::vector<Record> items, bool announce);
  void on_area_load_failed(const std::string& account_key, const std::string& area,
                           const std::string& error, bool announce);
  void preload_core_timelines();
  // Loads on the calling thread (export of all timelines); errors reach the caller.
  std::vector<Json> load_timeline_items_sync(const std::string& area);

  // --- the Posts list ----------------------------------------------------------------------
  // `quotes_asked`: a load has asked for the refreshes of these items' quotes already.
  void show_statuses(const std::string& area, const std::vector<Record>& items, bool from_cache,
                     bool announce, bool quotes_asked = false);
  // The same for items not yet shared (they are copied once into records).
  void show_statuses(const std::string& area, const std::vector<Json>& items, bool from_cache,
                     bool announce);
  void populate_posts_control();
  // `count` rows now in the current statuses from `index` on go into the list as well.
  void insert_visible_post_rows(std::size_t index, std::size_t count);
  void append_visible_post_row(std::size_t index) { insert_visible_post_rows(index, 1); }
  std::size_t posts_count() const;
  int actual_selected_post_index() const;
  int selected_post_index() const;
  std::string posts_control_name();
  void update_posts_control_name();
  void remember_current_position();
  void restore_timeline_position();
  std::string row_text(int index);
  // What the Posts list asks for a row's text: the current statuses' row rendered by the host.
  PostRowTexts post_row_texts();
  void select_post_row(int index, bool focus = true, bool speak = false);

 private:
  // The key an account has now, for a result that started under `key`.
  std::string current_key(const std::string& key) const;
  // The sentence that says the active account's server does not offer `area`, or null.
  const std::string* unoffered_reason(const std::string& area) const;
  void on_area_unoffered(const std::string& account_key, const std::string& area,
                         const std::string& reason, bool announce);
  void on_area_load_dropped(const std::string& account_key, const std::string& area);
  static void load_area_worker(std::weak_ptr<bool> alive, UiServices& ui, TimelineEngine* engine,
                               TimelineLoader loader, std::string account_key, std::string area,
                               int limit, bool announce);

  TimelineHost& host_;
  TimelinesList& timelines_list_;
  PostsList& posts_list_;
  SettingsStore& store_;
  UiServices& ui_;
  std::map<std::string, TimelineCache> caches_;
  // Account key -> areas loading. Keyed by account, so a result for another account (or one
  // that arrives after the key changed) still frees its area.
  std::map<std::string, std::set<std::string>> loading_;
  // Account key -> area -> why its server does not offer it; asked once per run.
  std::map<std::string, std::map<std::string, std::string>> unoffered_;
  // Old account key -> the key it became.
  std::map<std::string, std::string> renamed_keys_;
  // Speaks `text` when it is the result of the refresh the user asked for in `area`.
  bool say_refresh_result(const std::string& area, const std::string& text);

  // Records a fill or a load let go of are freed here, off the GUI thread.
  void release_later(std::vector<Record> doomed);
  BackgroundQueue releases_;

  RowList current_statuses_;
  int current_column_ = 0;
  // The account key and area of the refresh the user asked for, until its result arrives.
  std::optional<std::pair<std::string, std::string>> user_refresh_;
  // The area last shown in the Posts list, and whether it was empty: an empty list says so once
  // when it comes into view, not again when its refresh brings it empty again.
  std::string last_shown_area_;
  bool last_shown_empty_ = false;
  // The area whose rows the Posts list holds.
  std::string posts_area_;
  // Set while a failure fills the list: the failure is what the user reads and hears, not a
  // count of rows no load brought, nor that the list is empty.
  bool failure_fill_ = false;
  // Set while the list empties for an area that has nothing cached and is loading: no count and
  // no "empty" are said for it, the load's own result is.
  bool waiting_fill_ = false;
  // The selected `area` could not load: the list shows its cached items, or none.
  void show_failed_area(const std::string& area);
  // The selected `area` has nothing cached: the list holds no rows of another area meanwhile.
  void show_uncached_area(const std::string& area);
  // Workers hold a weak reference: a result that arrives after the engine is gone is dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ferrow
