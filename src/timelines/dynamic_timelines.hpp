#pragma once
// Timelines opened on demand: each becomes a named row of the Timelines list of the active
// account, is stored with what it needs to load again, refreshes like a built-in timeline and is
// closed with Ctrl+W, which goes back to the timeline it was opened from. Runs on the GUI
// thread; every load runs on a worker and posts its result back.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/answers.hpp"
#include "base/json.hpp"
#include "base/ui_services.hpp"
#include "model/settings_store.hpp"
#include "timelines/areas.hpp"
#include "timelines/dynamic_kinds.hpp"
#include "timelines/follow_graph.hpp"
#include "timelines/timeline_engine.hpp"

namespace ferrow {

class SocialClient;
struct Account;

// What the dynamic timelines need from the window and the other subsystems.
class DynamicTimelinesHost {
 public:
  virtual ~DynamicTimelinesHost() = default;
  virtual std::shared_ptr<SocialClient> client() const = 0;
  virtual const Account* active_account() = 0;
  virtual void set_status_text(const std::string& text) = 0;
  virtual void speak(const std::string& text) = 0;
  virtual void show_error(const std::string& text) = 0;
  // The shared Yes/No question (Yes without asking when confirmations are off).
  virtual bool confirm(const std::string& message, const std::string& title) = 0;
  virtual void play_sound_event(const std::string& event) = 0;
  // Shows `order` in the Timelines list with `select` selected (see SettingsStore).
  virtual void apply_timeline_order(const std::vector<std::string>& order,
                                    const std::string& select) = 0;
  virtual void load_current_area() = 0;
  // The selected row's post; with `boost_context`, a boost stays the boost.
  virtual std::optional<Json> selected_status(bool boost_context) = 0;
  // The own account's id; on the GUI thread only the stored one, empty when unknown.
  virtual std::string own_account_id() = 0;
  // The own id is not known yet and a worker is asking the server for it.
  virtual bool own_account_pending() { return false; }
  // The dialogs; nullopt when cancelled. OK in a text prompt runs `check` on the typed text and
  // keeps the prompt open when it answers (see Prompts).
  virtual std::optional<std::string> choose_user(const std::string& title,
                                                 const std::vector<std::string>& entries) = 0;
  virtual std::optional<std::string> ask_single_field(const std::string& title,
                                                      const std::string& label,
                                                      const FieldCheck& check) = 0;
  virtual std::optional<SearchAnswer> ask_search(const FieldCheck& check) = 0;
};

class DynamicTimelines {
 public:
  DynamicTimelines(DynamicTimelinesHost& host, TimelineEngine& engine, SettingsStore& store,
                   UiServices& ui);
  ~DynamicTimelines();
  DynamicTimelines(const DynamicTimelines&) = delete;
  DynamicTimelines& operator=(const DynamicTimelines&) = delete;

  // --- stored configurations ---------------------------------------------------------------
  // The active account's map of name -> configuration (an empty one when the stored value is
  // not a map); live in the settings.
  Json& dynamic_timelines();
  // The area's configuration, or null for a built-in or unknown name.
  const Json* dynamic_timeline_config(const std::string& area);
  void persist_dynamic_timeline_config(const std::string& name, const Json& config);
  // Drops the configuration, cached items and remembered position of `name`.
  void remove_dynamic_timeline(const std::string& name);
  // Start-up: a configuration whose name left the timeline order (edited by hand, or an older
  // program) is dropped.
  void drop_unlisted_dynamic_timelines(const std::vector<std::string>& order);
  // Appends every configured name missing from the timeline order and shows the order; at
  // start and after an account switch.
  void restore_dynamic_timeline_entries();

  // --- showing and loading -----------------------------------------------------------------
  // A load-first result: adds the name to the order when missing, selects it, caches the items,
  // stores the configuration (with the source area when it has none) and shows the rows.
  void show_dynamic_timeline(const std::string& name, const std::vector<Record>& items,
                             const Json& config);
  // Add first, then load: the name is added and selected, the configuration stored, and the
  // items arrive through the timeline engine.
  void open_simple_dynamic_timeline(const std::string& name, const std::string& kind,
                                    const std::string& value);
  // Loads a configured area on a worker; nothing when it is not configured or already loading.
  void refresh_dynamic_timeline(const std::string& area, bool announce);
  // Loads a configured area on the calling thread (export of all timelines); errors reach the
  // caller.
  std::vector<Json> load_dynamic_items_sync(const std::string& area);

  // --- commands ----------------------------------------------------------------------------
  void on_conversation();
  void on_user_timeline();
  void on_instance_timeline();
  void on_local_instance_timeline();
  void on_search();
  // A list opened from the lists manager.
  void open_list_timeline(const std::string& list_id, const std::string& title);
  // One of following, followers, following_not_followers, followers_not_following.
  void open_follow_graph_timeline(const std::string& kind);
  void on_pinned_posts();
  // A kind of the add-first path without input (scheduled, blocked_users, trending_posts...).
  void open_simple_kind(const std::string& kind);
  void on_hashtag_timeline();
  void on_bluesky_suggested_follows();
  // Ctrl+W.
  void on_close_timeline();
  // Closes `name` without asking (its list was deleted): it leaves the order and the stored
  // timelines; when it is on view the selection goes where Ctrl+W takes it. Nothing for a
  // built-in or unknown name.
  void close_timeline(const std::string& name);

 private:
  // The current area, unless that is `name` itself (a second conversation opened from the
  // first): then where `name` was opened from.
  std::string source_area_for(const std::string& name);
  // Adds `name` to the order when it is missing (stored and saved), shows the order with it
  // selected and makes it the current area.
  void select_new_area(const std::string& name);
  void store_timeline_order(const std::vector<std::string>& order);
  DynamicLoadContext load_context(const std::string& account_key, bool with_progress);
  // Load first, then show: `progress` in the status bar, a worker loads `config`, and the items
  // come back to show_dynamic_timeline, or `failure` with the error text to show_error. While
  // `name` is loading (opened before, or refreshing) nothing starts and the user is told so.
  void open_loaded_timeline(const std::string& name, const Json& config,
                            const std::string& progress, const std::string& failure);
  // A load of `name` is in flight: the user is told so, and true is returned.
  bool refused_while_loading(const std::string& name);
  void on_timeline_loaded(const std::string& account_key, const std::string& name,
                          std::vector<Record> items, const Json& config);
  // Whether the account a result started for is still the active one.
  bool still_active(const std::string& account_key) const;
  static void dynamic_timeline_worker(std::weak_ptr<bool> alive, UiServices& ui,
                                      TimelineEngine* engine, std::shared_ptr<SocialClient> client,
                                      Json config, DynamicLoadContext context, std::string area,
                                      bool announce);

  DynamicTimelinesHost& host_;
  TimelineEngine& engine_;
  SettingsStore& store_;
  UiServices& ui_;
  // Shared with the workers, which may outlive this object.
  std::shared_ptr<FollowGraphReads> graphs_ = std::make_shared<FollowGraphReads>();
  // Workers hold a weak reference: a result that arrives after this object is gone is dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ferrow
