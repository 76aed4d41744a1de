#pragma once
// The main window's core and the program's composition root: it owns the accounts, the settings
// and the shared state, creates the subsystems (timelines, reading...) and hands each the slice
// of the window it needs; its command handlers delegate to them. It knows the window only
// through MainView, and the user only through Prompts and Feedback, so it builds and is tested
// without wx.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "output/feedback.hpp"
#include "app/prompts.hpp"
#include "model/settings_store.hpp"
#include "app/view.hpp"
#include "base/ui_services.hpp"
#include "output/post_reading.hpp"
#include "output/sound_events.hpp"
#include "output/sound_manager.hpp"
#include "platform/secret_store.hpp"
#include "render/rows.hpp"
#include "timelines/timeline_engine.hpp"

namespace ferrow {

class SocialClient;

inline constexpr int LIVE_UPDATE_INTERVAL_MS = 1000;
inline constexpr int PRELOAD_DELAY_MS = 500;

class MainFrame : public ConfirmationPolicy, public TimelineHost, public ReadingHost {
 public:
  using ClientFactory = std::function<std::shared_ptr<SocialClient>(const Account&)>;

  struct Services {
    UiServices& ui;
    Prompts& prompts;
    Feedback& feedback;
    // The protected store for account secrets; null: the system store with a file fallback in
    // the data folder.
    std::unique_ptr<platform::SecretStore> secrets;
    // Makes the client of an account; empty: the real client of the account's service.
    ClientFactory client_factory;
    // Where sounds are played; null: the default sound device.
    std::shared_ptr<platform::AudioOutput> audio_output;
  };

  // Builds the window in start-up order: the data folder (throws std::runtime_error when it
  // cannot be created), settings, accounts, timeline order, menus, lists, accelerators and the
  // live-update timer; then the first load when there is an account.
  MainFrame(Services services, MainView& view);
  ~MainFrame() override;
  MainFrame(const MainFrame&) = delete;
  MainFrame& operator=(const MainFrame&) = delete;

  SettingsStore& store() { return *store_; }
  TimelineEngine& timelines() { return *engine_; }
  PostReading& reading() { return *reading_; }
  RowRenderer& rows() { return *rows_; }
  SoundManager& sound_manager() { return *sound_manager_; }
  SoundEvents& sound_events() { return *sound_events_; }
  // The client of the active account, or null without accounts.
  std::shared_ptr<SocialClient> client() const { return client_; }
  // Makes the client of the active account (none without accounts).
  void create_client();
  // The server told a client the account's id: the record, its key and its state follow.
  void on_account_id_learned(const std::string& old_key, const std::string& id);
  const std::filesystem::path& data_folder() const { return data_folder_; }
  UiServices& ui() { return ui_; }
  Prompts& prompts() { return prompts_; }
  Feedback& feedback() { return feedback_; }
  MainView& view() { return view_; }

  // --- commands ----------------------------------------------------------------------------
  // Runs a command's handler: the one path of the menu bar, the context menu, the
  // accelerators, the palette and the buttons. A failure that escapes a handler is reported.
  void run_command(CommandId id);
  // A command whose feature is not built yet answers with one plain sentence, in the status bar
  // and spoken: "{feature} is not available yet."
  void report_not_available(const std::string& feature);
  // Called after each command ran (diagnostics and tests).
  void set_command_observer(std::function<void(CommandId)> observer) {
    command_observer_ = std::move(observer);
  }

  // --- shared reports ----------------------------------------------------------------------
  // The error box; after it is dismissed: "Error." in the status bar, the "error" sound and
  // the word "Error" spoken.
  void show_error(const std::string& message) override;
  void speak(const std::string& text) override { feedback_.speak(text); }
  // A Yes/No question that counts as Yes when confirmations are off.
  bool confirm(const std::string& message, const std::string& title);
  bool should_provide_confirmations() override;
  void set_status_text(const std::string& text) override { view_.set_status_text(text); }

  // --- window state ------------------------------------------------------------------------
  void update_window_title() override;
  void refresh_accounts_list();
  void apply_timeline_order(const std::vector<std::string>& order, const std::string& select = {});
  // The selected name in the Timelines list, or "Home" when nothing is selected.
  std::string selected_area() const;
  // The Timelines list's selection changed (guarded).
  void on_area_changed();

  // --- closing -----------------------------------------------------------------------------
  // The window is closing (Exit, close button, Alt+F4, tray exit); never refused.
  void on_close();

  // --- entries from the window ------------------------------------------------------------
  // Each runs through guarded(): a failure is reported with show_error and the program goes on.
  void on_view_post() override;
  void on_delete_post() override;
  void on_play_media() override;
  // The Posts list's selection moved to `index` (-1: ask the list).
  void on_post_selected(int index = -1);
  // A key in the Posts list, before the list handles it; false when it goes no further.
  bool on_post_key(PostKey key, bool ctrl);
  // The Accounts list's selection changed.
  void on_account_changed();
  // Runs `action`; an exception that escapes it is reported with show_error. Every call from
  // the window into the core goes through here.
  void guarded(const std::function<void()>& action);

 protected:
  // Hooks that later subsystems fill in; each does nothing yet.
  virtual void remember_position() { engine_->remember_current_position(); }
  virtual void preload_core_timelines() { engine_->preload_core_timelines(); }
  virtual void start_live_updates() {}
  virtual void stop_live_updates() {}
  virtual void process_stream_events() {}
  virtual void unregister_global_hotkeys() {}
  virtual void remove_tray_icon() {}

 private:
  void start();

  // --- handlers of the command table (reached through run_command only) -------------------
  friend std::vector<CommandInfo> detail::build_command_table();
  void on_quit();
  void on_commands();
  void load_current_area();
  void on_speak_reference_post();
  void on_find();
  void on_find_next();
  void on_find_previous();
  void on_copy_post();
  void on_where_am_i();

  // Ctrl+1..9: ignored when `row` is out of range.
  void select_timeline(int row);
  // Alt+1..9: ignored when `row` is out of range.
  void select_account_by_number(int row);

  // --- TimelineHost ------------------------------------------------------------------------
  TimelineLoader timeline_loader() override;
  std::string row_text(const Json& row) override { return rows_->single_row_text(row); }
  std::vector<std::string> row_texts(const RowList& rows) override {
    return rows_->single_row_texts(rows);
  }

  // --- ReadingHost -------------------------------------------------------------------------
  void play_timeline_sound_event(const std::string& event) override;
  double monotonic_seconds() override;
  std::function<void(const std::string&)> home_marker_saver() override;
  std::function<Json(const std::string&)> status_loader() override;
  bool has_image_attachments(const Json& post) override;
  bool has_audio_attachments(const Json& post) override;
  std::vector<std::string> status_columns(const Json& row) override;
  std::string copyable_post_text(const Json& post, const Json* notification) override {
    return rows_->copyable_post_text(post, notification);
  }
  std::optional<std::string> ask_find_text(const std::string& initial) override {
    return prompts_.ask_single_field("Find", "Find text", initial);
  }

  UiServices& ui_;
  Prompts& prompts_;
  Feedback& feedback_;
  MainView& view_;
  std::filesystem::path data_folder_;
  std::unique_ptr<platform::SecretStore> secrets_;
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<SoundManager> sound_manager_;
  std::unique_ptr<SoundEvents> sound_events_;
  ClientFactory client_factory_;
  std::shared_ptr<SocialClient> client_;
  std::unique_ptr<RowRenderer> rows_;
  std::unique_ptr<TimelineEngine> engine_;
  std::unique_ptr<PostReading> reading_;
  UiServices::TimerId live_update_timer_ = 0;
  std::vector<UiServices::TimerId> startup_timers_;
  std::function<void(CommandId)> command_observer_;
  bool closed_ = false;
};

}  // namespace ferrow
