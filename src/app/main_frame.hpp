#pragma once
// The main window's core and the program's composition root: it owns the accounts, the settings
// and the shared state, creates the subsystems (timelines, reading...) and hands each the slice
// of the window it needs; its command handlers delegate to them. It knows the window only
// through MainView, and the user only through Prompts and Feedback, so it builds and is tested
// without wx.

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/accounts/account_flow.hpp"
#include "app/commands.hpp"
#include "app/data_folder.hpp"
#include "app/prompts.hpp"
#include "app/view.hpp"
#include "base/ui_services.hpp"
#include "compose/actions.hpp"
#include "compose/direct_messages.hpp"
#include "compose/posting.hpp"
#include "dialogs/export.hpp"
#include "dialogs/filters_manager.hpp"
#include "dialogs/lists.hpp"
#include "dialogs/nicknames_manager.hpp"
#include "dialogs/options.hpp"
#include "dialogs/post_details.hpp"
#include "dialogs/profiles.hpp"
#include "integrations/integrations.hpp"
#include "model/settings_store.hpp"
#include "output/feedback.hpp"
#include "output/global_shortcuts.hpp"
#include "output/post_reading.hpp"
#include "output/sound_events.hpp"
#include "output/sound_manager.hpp"
#include "platform/secret_store.hpp"
#include "render/rows.hpp"
#include "timelines/dynamic_timelines.hpp"
#include "timelines/live_updates.hpp"
#include "timelines/quote_refresh.hpp"
#include "timelines/startup_summary.hpp"
#include "timelines/timeline_engine.hpp"

namespace ferrow {

class SocialClient;

inline constexpr int LIVE_UPDATE_INTERVAL_MS = 1000;
inline constexpr int PRELOAD_DELAY_MS = 500;

class MainFrame : public ConfirmationPolicy,
                  public TimelineHost,
                  public ReadingHost,
                  public AccountHost,
                  public PostingHost,
                  public ActionsHost,
                  public GlobalShortcutsHost,
                  public IntegrationsHost,
                  public FiltersManagerHost,
                  public NicknamesManagerHost,
                  public DynamicTimelinesHost,
                  public QuoteRefreshHost,
                  public PostDetailsHost,
                  public ExportHost,
                  public OptionsHost,
                  public ListsHost,
                  public ProfilesHost,
                  public LiveUpdatesHost {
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
    // The network steps of the Mastodon sign-in; empty: the real server calls.
    std::optional<MastodonSignInService> mastodon_sign_in;
    // The Bluesky sign-in; none: the real service; an empty function: not available.
    std::optional<BlueskySignIn> bluesky_sign_in;
    // The window's side of the tray; null: no tray, hiding is refused.
    TrayWindow* tray = nullptr;
    // Makes the system-wide hotkeys, whose presses reach on_global_hotkey; empty: none.
    std::function<std::unique_ptr<platform::GlobalHotkeys>(platform::HotkeyPressed)> hotkeys;
    // Makes the live-update worker of an account; empty: the real workers, unless
    // `client_factory` is given (then none: fake clients mean no real servers to stream from).
    std::function<std::unique_ptr<LiveWorker>(const Account&, std::shared_ptr<StreamEventQueue>,
                                              std::shared_ptr<StopSignal>)>
        live_worker_factory;
    // Read the secrets of `secrets` on a worker while the window opens, as with the system
    // store (null `secrets`), which always is.
    bool secrets_in_background = false;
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
  AccountFlow& accounts() { return *accounts_; }
  GlobalShortcuts& shortcuts() { return *shortcuts_; }
  RowRenderer& rows() { return *rows_; }
  SoundManager& sound_manager() { return *sound_manager_; }
  SoundEvents& sound_events() { return *sound_events_; }
  // The client of the active account, or null without accounts.
  std::shared_ptr<SocialClient> client() const override {
    await_secrets();
    return client_;
  }
  Posting& posting() { return *posting_; }
  Integrations& integrations() { return *integrations_; }
  Actions& actions() { return *actions_; }
  DynamicTimelines& dynamic_timelines() { return *dynamic_; }
  StartupSummary& startup_summary() { return *startup_summary_; }
  QuoteRefresh& quote_refresh() { return *quote_refresh_; }
  Options& options() { return *options_; }
  ListsManager& lists_manager() { return *lists_; }
  Profiles& profiles() { return *profiles_; }
  LiveUpdates& live_updates() { return *live_updates_; }
  // Makes the client of the active account (none without accounts).
  void create_client() override;
  // The window has drawn itself for the first time: what start-up left for then is done.
  void on_first_paint();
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
  bool confirm(const std::string& message, const std::string& title) override;
  bool should_provide_confirmations() override;
  void set_status_text(const std::string& text) override { view_.set_status_text(text); }

  // --- window state ------------------------------------------------------------------------
  void update_window_title() override;
  void refresh_accounts_list() override;
  void apply_timeline_order(const std::vector<std::string>& order,
                            const std::string& select = {}) override;
  // The selected name in the Timelines list, or "Home" when nothing is selected.
  std::string selected_area() const;
  // The Timelines list's selection changed (guarded).
  void on_area_changed();

  // --- global hotkeys and the tray (GlobalShortcuts) -------------------------------------
  Json& global_shortcuts() { return shortcuts_->global_shortcuts(); }
  // At start-up and whenever the Options dialog closes with OK.
  void register_global_hotkeys() { shortcuts_->register_global_hotkeys(); }
  void on_global_hotkey(int id) {
    guarded([&] { shortcuts_->on_global_hotkey(id); });
  }
  void perform_global_shortcut(const std::string& action) {
    shortcuts_->perform_global_shortcut(action);
  }
  void move_timeline_by(int direction) { shortcuts_->move_timeline_by(direction); }
  void move_post_by(int direction) { shortcuts_->move_post_by(direction); }
  void move_post_to_edge(bool start) { shortcuts_->move_post_to_edge(start); }
  void hide_to_tray() { shortcuts_->hide_to_tray(); }
  void restore_from_tray() { shortcuts_->restore_from_tray(); }
  void toggle_tray_visibility() { shortcuts_->toggle_tray_visibility(); }
  void remove_taskbar_icon() { shortcuts_->remove_taskbar_icon(); }
  // For the Options dialog's OK: keys registered again, a stray tray icon removed.
  void apply_global_shortcut_options() { shortcuts_->on_options_saved(); }
  // The window is being minimised; true when it goes to the tray after the event.
  bool on_iconize() { return shortcuts_->on_iconize(); }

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
  // The Accounts list's selection moved to `row`.
  void on_account_changed(int row);

  // --- the own account ---------------------------------------------------------------------
  std::string ensure_own_account_id() { return accounts_->ensure_own_account_id(); }
  std::string own_account_id_for_key(const std::string& key) {
    return accounts_->own_account_id_for_key(key);
  }
  bool is_own_status(const Json& status) { return accounts_->is_own_status(status); }
  // Runs `action`; an exception that escapes it is reported with show_error. Every call from
  // the window into the core goes through here.
  void guarded(const std::function<void()>& action);

 protected:
  // Hooks that later subsystems fill in; each does nothing yet.
  void remember_position() override { engine_->remember_current_position(); }
  void preload_core_timelines() override { engine_->preload_core_timelines(); }
  void start_live_updates() override { live_updates_->start_streaming(); }
  void stop_live_updates() override { live_updates_->stop_workers(); }
  // Opens the sign-in page in the default browser.
  void open_in_browser(const std::string& url) override;
  virtual void process_stream_events() {
    guarded([this] { live_updates_->process_stream_events(); });
  }
  virtual void unregister_global_hotkeys() { shortcuts_->unregister_global_hotkeys(); }
  virtual void remove_tray_icon() { shortcuts_->remove_taskbar_icon(); }

 private:
  void start();
  // --- secrets read at start-up on a worker ------------------------------------------------
  // Never waits: while the accounts' secrets are still out (a keyring waiting for the user to
  // unlock it), a user's action that needs the client is stopped here with SecretsPending, which
  // guarded() answers and run_command() keeps for when they arrive.
  void await_secrets() const;
  struct SecretsPending {};
  // The newest command that needed the secrets runs once they are in, unless the user moved to
  // another post, timeline or account meanwhile: it would act on something else than chosen.
  void wait_for_secrets_to_run(CommandId id);
  struct WaitingCommand {
    CommandId id;
    std::string account, area;
    std::optional<std::size_t> post_row;
    bool operator==(const WaitingCommand&) const = default;
  };
  WaitingCommand waiting_command_now(CommandId id) const;
  void on_secrets_arrived(const SettingsStore::SecretsArrival& arrival);
  // Runs `call` now, or once the secrets are in.
  void when_secrets_in(std::function<void()> call);
  // An active account listed without its sign-in gets no client: a user's action that needs one
  // is stopped with SignInMissing, which guarded() answers with the reason.
  struct SignInMissing {};
  bool active_lacks_sign_in() const;
  void say_missing_sign_in_once(const Account& account);
  void on_sign_ins_found(const std::vector<std::string>& keys);

  // --- handlers of the command table (reached through run_command only) -------------------
  friend std::vector<CommandInfo> detail::build_command_table();
  void on_quit();
  void on_add_account() { accounts_->prompt_add_account(); }
  void on_reauthenticate_bluesky() { accounts_->on_reauthenticate_bluesky(); }
  void on_reauthenticate_mastodon() { accounts_->on_reauthenticate_mastodon(); }
  void on_manage_accounts() { accounts_->on_manage_accounts(); }
  void on_options() { options_->on_options(); }
  void on_commands();
  void load_current_area() override;
  void on_refresh() { engine_->refresh_current_area(); }
  void on_speak_reference_post();
  void on_find();
  void on_find_next();
  void on_find_previous();
  void on_copy_post();
  void on_where_am_i();
  void on_new_post();
  void on_reply();
  void on_reply_all();
  void on_quote();
  void on_edit_post();
  void on_open_web();
  void on_open_links();
  // The table's handler; on_play_media() is the list's Ctrl+Enter, which runs the command.
  void on_play_media_command();
  void on_describe_image();
  void on_direct_message();
  void on_favourite();
  void on_unfavourite();
  void on_boost();
  void on_bookmark();
  void on_unbookmark();
  void on_vote_poll();
  void on_pin_post();
  void on_unpin_post();
  void on_delete_post_command();
  void on_mute_conversation();
  void on_follow_user_command();
  void on_unfollow_user_command();
  void on_mute_user();
  void on_unmute_user();
  void on_block_user();
  void on_unblock_user();
  void on_report_post();
  void on_report_user();
  void on_speak_relationship();
  void on_filters_manager();
  void on_nicknames_manager();
  void on_conversation();
  void on_user_timeline();
  void on_close_timeline();
  void on_local_instance_timeline();
  void on_instance_timeline();
  void on_pinned_posts();
  void on_scheduled_posts();
  void on_blocked_users();
  void on_muted_users();
  void on_followed_hashtags();
  void on_following();
  void on_followers();
  void on_following_not_followers();
  void on_followers_not_following();
  void on_trending_posts();
  void on_trending_hashtags();
  void on_trending_links();
  void on_hashtag_timeline();
  void on_bluesky_suggested_follows();
  void on_search();
  void on_export_timeline();
  void on_export_all_timelines();
  void on_lists_manager();
  void on_view_profile();
  void on_start_streaming();
  void on_stop_streaming() { live_updates_->stop_streaming(); }

  // Ctrl+1..9: ignored when `row` is out of range.
  void select_timeline(int row);
  // Alt+1..9: ignored when `row` is out of range.
  void select_account_by_number(int row);

  // --- AccountHost -------------------------------------------------------------------------
  std::shared_ptr<SocialClient> active_client() override {
    await_secrets();
    return client_;
  }

  // --- TimelineHost ------------------------------------------------------------------------
  TimelineLoader timeline_loader() override;
  std::string row_text(const Json& row) override { return rows_->single_row_text(row); }
  // The active account's local filters; the own id is asked only when a filter needs it.
  bool is_item_filtered(const Json& row, const std::string& area) override;
  bool filters_items(const std::string& area) override;

  // --- FiltersManagerHost and NicknamesManagerHost ----------------------------------------
  FiltersWindowEnd run_filters_window(FiltersManagerModel& model) override {
    return prompts_.run_filters_manager(model);
  }
  std::optional<ServerFilterAnswer> ask_server_filter() override {
    return prompts_.ask_server_filter();
  }
  std::shared_ptr<void> busy_cursor() override { return prompts_.busy_cursor(); }
  void run_nicknames_window(NicknamesManagerModel& model) override {
    prompts_.run_nicknames_manager(model);
  }
  std::string focused_nickname_source() override;
  const Json* dynamic_timeline_config(const std::string& area) override {
    return dynamic_ ? dynamic_->dynamic_timeline_config(area) : nullptr;
  }
  void refresh_dynamic_timeline(const std::string& area, bool announce) override {
    dynamic_->refresh_dynamic_timeline(area, announce);
  }
  std::vector<Json> load_dynamic_items_sync(const std::string& area) override {
    return dynamic_->load_dynamic_items_sync(area);
  }

  // --- DynamicTimelinesHost ----------------------------------------------------------------
  std::optional<std::string> ask_single_field(const std::string& title, const std::string& label,
                                              const FieldCheck& check) override {
    return prompts_.ask_single_field(title, label, {}, check);
  }
  std::optional<SearchAnswer> ask_search(const FieldCheck& check) override {
    return prompts_.ask_search(check);
  }
  void restore_dynamic_timeline_entries() override { dynamic_->restore_dynamic_timeline_entries(); }
  void account_key_renamed(const std::string& old_key, const std::string& new_key) override;

  // --- PostingHost -------------------------------------------------------------------------
  const Account* active_account() override { return store_->active_account(); }
  void play_sound_event(const std::string& event) override { feedback_.play_sound_event(event); }
  ComposeResult compose(const ComposeRequest& request) override {
    return prompts_.compose(request);
  }
  std::optional<Json> selected_status(bool boost_context) override;
  std::string status_author_name(const Json& status) override {
    return rows_->status_author_name(status);
  }
  bool ctrl_enter_to_send() override;
  std::string clean_path(const std::string& typed) override;

  // --- ActionsHost -------------------------------------------------------------------------
  std::optional<Json> selected_relationship_account() override;
  std::string current_area_name() override { return engine_->selected_area(); }
  std::string own_account_id() override { return ensure_own_account_id(); }
  bool owns_status(const Json& status) override { return is_own_status(status); }
  bool own_account_pending() override { return accounts_->own_account_pending(); }
  std::string selected_item_id() override;
  void keep_item_selected(const std::string& item_id) override;
  std::optional<std::string> choose_user(const std::string& title,
                                         const std::vector<std::string>& entries) override {
    return prompts_.ask_user_choice(title, entries);
  }
  std::optional<std::vector<int>> choose_poll_options(const Json& poll) override {
    return prompts_.ask_poll_vote(poll);
  }
  std::optional<ReportAnswer> ask_report(const ReportForm& form) override {
    return prompts_.ask_report(form);
  }

  // --- ReadingHost -------------------------------------------------------------------------
  void play_timeline_sound_event(const std::string& event) override;
  double monotonic_seconds() override;
  std::function<void(const std::string&)> home_marker_saver() override;
  std::function<Json(const std::string&)> status_loader() override;
  bool has_image_attachments(const Json& post) override;
  bool has_audio_attachments(const Json& post) override;
  bool has_playable_media(const Json& post) override;
  std::vector<std::string> status_columns(const Json& row) override;
  std::string copyable_post_text(const Json& post, const Json* notification) override {
    return rows_->copyable_post_text(post, notification);
  }
  std::optional<std::string> ask_find_text(const std::string& initial,
                                           const FieldCheck& check) override {
    return prompts_.ask_single_field("Find", "Find text", initial, check);
  }

  // --- IntegrationsHost --------------------------------------------------------------------
  std::optional<Json> selected_post() override { return selected_status(false); }
  std::optional<std::string> selected_result_url() override;
  LinkListAnswer choose_link(const LinkListRequest& request) override {
    return prompts_.choose_link(request);
  }
  ImageChoiceAnswer choose_image(const std::vector<Json>& images) override {
    return prompts_.choose_image(images);
  }
  void show_text(const std::string& title, const std::string& label,
                 const std::string& text) override {
    prompts_.show_text_view(title, label, text);
  }
  bool ask_yes_no(const std::string& question) override {
    return prompts_.ask_yes_no(question, APP_NAME);
  }
  MediaLauncher media_launcher() override;
  ImageDescriptionService description_service() override;

  // --- start-up summary and quote refresh (TimelineHost, QuoteRefreshHost) ----------------
  void check_startup_summary(const std::string& area, const std::vector<Record>& items) override {
    startup_summary_->check_startup_summary(area, items);
  }
  void schedule_pending_quote_refreshes(const std::string& area, const std::vector<Record>& items,
                                        const std::string& key) override {
    quote_refresh_->schedule_pending_quote_refreshes(area, items, key);
  }
  void reset_account_state(const std::string& new_key) override;
  StatusFetcher quote_status_fetcher(const Account& account) override;

  // --- PostDetailsHost ---------------------------------------------------------------------
  std::optional<Json> selected_row_notification() override;
  std::optional<Json> selected_row_item() override;
  void following_author(const Json& status,
                        std::function<void(std::optional<bool>)> done) override {
    actions_->is_following_author(status, std::move(done));
  }
  PostViewPlace post_view_place() override {
    return {store_->active_account_key(), store_->current_area(), selected_item_id()};
  }
  void open_profile(const Json& account) override;
  void show_post_details(const PostDetailsRequest& request) override {
    prompts_.show_post_details(request);
  }

  // --- ExportHost --------------------------------------------------------------------------
  bool has_client() override {
    await_secrets();
    return client_ != nullptr;
  }
  std::optional<std::string> ask_save_file(const std::string& title, const std::string& file_name,
                                           const std::string& filter) override {
    return prompts_.ask_save_file(title, file_name, filter);
  }
  bool ask_yes_no(const std::string& question, const std::string& title) override {
    return prompts_.ask_yes_no(question, title);
  }
  std::tm local_time() override;
  // --- OptionsHost -------------------------------------------------------------------------
  std::filesystem::path current_data_folder() override { return data_folder_; }
  std::filesystem::path default_data_folder() override { return DEFAULT_DATA_DIR(); }
  std::filesystem::path resolve_chosen_folder(const std::filesystem::path& folder) override {
    return resolve_custom_data_folder(folder);
  }
  std::filesystem::path resolve_typed_data_folder(const std::string& typed) override;
  std::string active_account_label() override;
  std::optional<OptionsValues> ask_options(const OptionsForm& form) override {
    return prompts_.ask_options(form);
  }
  void show_information(const std::string& text) override {
    prompts_.show_message(text, APP_NAME, MessageIcon::information);
  }
  void change_data_folder(const std::filesystem::path& folder) override;
  void manage_accounts() override { accounts_->on_manage_accounts(); }
  void forget_timeline_cache(const std::string& timeline) override {
    engine_->timeline_cache().erase(timeline);
  }
  void reset_spoken_field() override { engine_->set_current_column(0); }
  void rebuild_posts_list() override { engine_->populate_posts_control(); }
  void show_timeline_order(const std::vector<std::string>& order) override {
    apply_timeline_order(order);
  }
  void reregister_global_shortcuts() override { apply_global_shortcut_options(); }
  void reload_current_timeline() override { load_current_area(); }
  void preview_sound(const std::string& event, const std::string& pack, int volume) override {
    sound_manager_->play(event, pack, volume, true);
  }
  std::filesystem::path sounds_dir() override { return sound_manager_->sounds_dir(); }
  SoundManager* sound_player() override { return sound_manager_.get(); }
  // --- ListsHost and ProfilesHost ----------------------------------------------------------
  std::vector<std::string> selected_post_users() override;
  ListsManagerAnswer run_lists_manager(const std::vector<std::string>& rows,
                                       int selected) override {
    return prompts_.run_lists_manager(rows, selected);
  }
  std::optional<ListEditValues> edit_list(const ListEditForm& form) override {
    return prompts_.ask_list_edit(form);
  }
  ListMembersAnswer run_list_members(const std::string& title, const std::vector<std::string>& rows,
                                     int selected) override {
    return prompts_.run_list_members(title, rows, selected);
  }
  void open_list_timeline(const std::string& list_id, const std::string& title) override;
  void close_list_timeline(const std::string& timeline_name) override;
  bool is_bluesky() override;
  std::string format_date(const std::string& iso) override;
  void show_profile(const ProfileViewRequest& request) override { prompts_.show_profile(request); }
  std::optional<ProfileEditForm> edit_profile(const ProfileEditForm& form) override {
    return prompts_.ask_profile_edit(form);
  }
  void open_profile(const Json& account, bool own) override {
    profiles_->open_author_profile(account, own);
  }
  // --- LiveUpdatesHost ---------------------------------------------------------------------
  void play_timeline_sound(const std::string& event, const std::string& timeline,
                           const std::string& key) override;
  bool is_live_item_filtered(const Json& row, const std::string& area, const std::string& key,
                             const std::string& own_id) override;
  std::string stream_announcement(const std::string& label, const Json& status,
                                  const std::string& key) override {
    return rows_->format_stream_announcement(label, status, key);
  }
  std::string notification_announcement(const Json& notification, const std::string& key) override {
    return rows_->format_notification_announcement(notification, key);
  }
  std::unique_ptr<LiveWorker> make_live_worker(const Account& account,
                                               std::shared_ptr<StreamEventQueue> queue,
                                               std::shared_ptr<StopSignal> stop) override;

  UiServices& ui_;
  Prompts& prompts_;
  Feedback& feedback_;
  MainView& view_;
  std::filesystem::path data_folder_;
  // Shared with the worker that reads the secrets, which may outlive the window.
  std::shared_ptr<platform::SecretStore> secrets_;
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<SoundManager> sound_manager_;
  std::unique_ptr<SoundEvents> sound_events_;
  ClientFactory client_factory_;
  std::shared_ptr<SocialClient> client_;
  std::unique_ptr<RowRenderer> rows_;
  std::unique_ptr<TimelineEngine> engine_;
  std::unique_ptr<PostReading> reading_;
  std::unique_ptr<AccountFlow> accounts_;
  std::unique_ptr<Posting> posting_;
  std::unique_ptr<Integrations> integrations_;
  std::unique_ptr<DirectMessages> direct_messages_;
  std::unique_ptr<Actions> actions_;
  std::unique_ptr<FiltersManager> filters_manager_;
  std::unique_ptr<NicknamesManager> nicknames_manager_;
  // After the engine, whose results it posts into: it goes first.
  std::unique_ptr<DynamicTimelines> dynamic_;
  std::unique_ptr<StartupSummary> startup_summary_;
  std::unique_ptr<QuoteRefresh> quote_refresh_;
  std::unique_ptr<PostDetails> post_details_;
  std::unique_ptr<TimelineExport> export_;
  std::unique_ptr<Options> options_;
  std::unique_ptr<ListsManager> lists_;
  std::unique_ptr<Profiles> profiles_;
  // Declared before the shortcuts, which use it until they are gone.
  std::unique_ptr<platform::GlobalHotkeys> hotkeys_;
  std::unique_ptr<GlobalShortcuts> shortcuts_;
  decltype(Services::live_worker_factory) live_worker_factory_;
  std::unique_ptr<LiveUpdates> live_updates_;
  UiServices::TimerId live_update_timer_ = 0;
  std::vector<UiServices::TimerId> startup_timers_;
  // The key and client of the active account once the secrets are in: the first loads wait for
  // it on their workers.
  using FirstClient = std::pair<std::string, std::shared_ptr<SocialClient>>;
  std::promise<FirstClient> first_client_promise_;
  std::shared_future<FirstClient> first_client_ = first_client_promise_.get_future().share();
  bool first_client_given_ = false;
  std::set<std::string> said_missing_sign_in_;  // account keys
  std::string heard_missing_sign_in_;           // the key a user's action last said it for
  std::vector<std::function<void()>> after_secrets_;
  std::optional<WaitingCommand> waiting_command_;
  bool accounts_list_after_paint_ = false;
  int user_actions_ = 0;  // depth of guarded(): client() refuses only inside a user's action
  std::function<void(CommandId)> command_observer_;
  bool closed_ = false;
};

}  // namespace ferrow
