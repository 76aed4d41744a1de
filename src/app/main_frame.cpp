#include "app/main_frame.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>

#include "app/data_folder.hpp"
#include "base/json.hpp"
#include "net/mastodon_client.hpp"
#include "render/post_text.hpp"

namespace ferrow {

namespace {

using Handler = void (MainFrame::*)();

// Handlers of the menu commands, in CommandId order; the number commands follow them.
constexpr std::array<Handler, static_cast<std::size_t>(CommandId::ID_SELECT_TIMELINE_1)> HANDLERS =
    {
        &MainFrame::prompt_add_account,                   // ID_ADD_ACCOUNT
        &MainFrame::on_reauthenticate_bluesky,            // ID_REAUTHENTICATE_BLUESKY
        &MainFrame::on_export_timeline,                   // ID_EXPORT_TIMELINE
        &MainFrame::on_export_all_timelines,              // ID_EXPORT_ALL_TIMELINES
        &MainFrame::on_options,                           // ID_OPTIONS
        &MainFrame::on_quit,                              // ID_EXIT
        &MainFrame::on_new_post,                          // ID_NEW_POST
        &MainFrame::on_reply,                             // ID_REPLY
        &MainFrame::on_reply_all,                         // ID_REPLY_ALL
        &MainFrame::on_quote,                             // ID_QUOTE
        &MainFrame::on_direct_message,                    // ID_DIRECT_MESSAGE
        &MainFrame::on_edit_post,                         // ID_EDIT_POST
        &MainFrame::on_delete_post,                       // ID_DELETE_POST
        &MainFrame::on_boost,                             // ID_BOOST
        &MainFrame::on_favourite,                         // ID_FAVOURITE
        &MainFrame::on_unfavourite,                       // ID_UNFAVOURITE
        &MainFrame::on_bookmark,                          // ID_BOOKMARK
        &MainFrame::on_unbookmark,                        // ID_UNBOOKMARK
        &MainFrame::on_vote_poll,                         // ID_VOTE_POLL
        &MainFrame::on_report_post,                       // ID_REPORT_POST
        &MainFrame::on_report_user,                       // ID_REPORT_USER
        &MainFrame::on_conversation,                      // ID_CONVERSATION
        &MainFrame::on_speak_reference_post,              // ID_SPEAK_REFERENCE_POST
        &MainFrame::on_user_timeline,                     // ID_USER_TIMELINE
        &MainFrame::on_view_profile,                      // ID_VIEW_PROFILE
        &MainFrame::on_speak_relationship,                // ID_SPEAK_RELATIONSHIP
        &MainFrame::on_open_links,                        // ID_OPEN_LINKS
        &MainFrame::on_play_media,                        // ID_PLAY_MEDIA
        &MainFrame::on_describe_image,                    // ID_DESCRIBE_IMAGE
        &MainFrame::on_open_web,                          // ID_OPEN_POST_WEB
        &MainFrame::on_find,                              // ID_FIND
        &MainFrame::on_find_next,                         // ID_FIND_NEXT
        &MainFrame::on_find_previous,                     // ID_FIND_PREVIOUS
        &MainFrame::on_copy_post,                         // ID_COPY_POST
        &MainFrame::on_commands,                          // ID_COMMANDS
        &MainFrame::on_where_am_i,                        // ID_WHERE_AM_I
        &MainFrame::load_current_area,                    // ID_REFRESH
        &MainFrame::on_close_timeline,                    // ID_CLOSE_TIMELINE
        &MainFrame::on_local_instance_timeline,           // ID_LOCAL_INSTANCE
        &MainFrame::on_instance_timeline,                 // ID_INSTANCE_TIMELINE
        &MainFrame::on_pinned_posts,                      // ID_PINNED_POSTS
        &MainFrame::on_scheduled_posts_timeline,          // ID_SCHEDULED_POSTS_TIMELINE
        &MainFrame::on_blocked_users_timeline,            // ID_BLOCKED_USERS_TIMELINE
        &MainFrame::on_muted_users_timeline,              // ID_MUTED_USERS_TIMELINE
        &MainFrame::on_followed_hashtags_timeline,        // ID_FOLLOWED_HASHTAGS_TIMELINE
        &MainFrame::on_following_timeline,                // ID_FOLLOWING_TIMELINE
        &MainFrame::on_followers_timeline,                // ID_FOLLOWERS_TIMELINE
        &MainFrame::on_following_not_followers_timeline,  // ID_FOLLOWING_NOT_FOLLOWERS_TIMELINE
        &MainFrame::on_followers_not_following_timeline,  // ID_FOLLOWERS_NOT_FOLLOWING_TIMELINE
        &MainFrame::on_trending_posts_timeline,           // ID_TRENDING_POSTS_TIMELINE
        &MainFrame::on_trending_hashtags_timeline,        // ID_TRENDING_HASHTAGS_TIMELINE
        &MainFrame::on_trending_links_timeline,           // ID_TRENDING_LINKS_TIMELINE
        &MainFrame::on_hashtag_timeline,                  // ID_HASHTAG_TIMELINE
        &MainFrame::on_bluesky_suggested_follows,         // ID_BLUESKY_SUGGESTED_FOLLOWS
        &MainFrame::on_lists_manager,                     // ID_LISTS_MANAGER
        &MainFrame::on_filters_manager,                   // ID_FILTERS_MANAGER
        &MainFrame::on_nicknames_manager,                 // ID_NICKNAMES_MANAGER
        &MainFrame::on_pin_post,                          // ID_PIN_POST
        &MainFrame::on_unpin_post,                        // ID_UNPIN_POST
        &MainFrame::on_mute_conversation,                 // ID_MUTE_CONVERSATION
        &MainFrame::on_mute_user,                         // ID_MUTE_USER
        &MainFrame::on_unmute_user,                       // ID_UNMUTE_USER
        &MainFrame::on_block_user,                        // ID_BLOCK_USER
        &MainFrame::on_unblock_user,                      // ID_UNBLOCK_USER
        &MainFrame::start_streaming,                      // ID_START_STREAMING
        &MainFrame::stop_streaming,                       // ID_STOP_STREAMING
        &MainFrame::on_search,                            // ID_SEARCH
        &MainFrame::on_follow_user_command,               // ID_FOLLOW_USER
        &MainFrame::on_unfollow_user_command,             // ID_UNFOLLOW_USER
};

}  // namespace

MainFrame::MainFrame(Services services, MainView& view)
    : ui_(services.ui),
      prompts_(services.prompts),
      feedback_(services.feedback),
      view_(view),
      data_folder_(ensure_data_folder()),
      secrets_(std::move(services.secrets)),
      client_factory_(std::move(services.client_factory)) {
  if (!secrets_) secrets_ = platform::make_secret_store(data_folder_ / "Settings" / "secrets.json");
  store_ = std::make_unique<SettingsStore>(ui_, *secrets_, data_folder_);
  store_->load_all();
  sound_manager_ = std::make_unique<SoundManager>(data_folder_, std::move(services.audio_output));
  sound_events_ = std::make_unique<SoundEvents>(*store_, *sound_manager_);
  feedback_.attach_sounds(sound_events_.get());
  rows_ = std::make_unique<RowRenderer>(
      *store_, [this] { return view_.focus() != MainView::Focus::outside; });
  create_client();
  const std::vector<std::string> order = store_->load_timeline_order();
  const std::string selected = store_->saved_selected_timeline(order);
  engine_ = std::make_unique<TimelineEngine>(*this, *store_, ui_);
  reading_ = std::make_unique<PostReading>(*this, *engine_, *store_, ui_);
  // The saved dynamic timelines and the live-update queue join here.
  view_.create_menu_bar();
  view_.build_ui();
  refresh_accounts_list();
  apply_timeline_order(order, selected);
  view_.install_accelerators();
  live_update_timer_ = ui_.start_timer(
      std::chrono::milliseconds(LIVE_UPDATE_INTERVAL_MS), [this] { process_stream_events(); },
      true);
  // The global hotkeys are registered here.
  start();
  // What start-up had to keep aside or lost is said after the first status, and so are later
  // failed saves.
  store_->set_notice_handler([this](const std::string& text) {
    set_status_text(text);
    speak(text);
  });
}

MainFrame::~MainFrame() {
  feedback_.attach_sounds(nullptr);
  if (live_update_timer_) ui_.cancel_timer(live_update_timer_);
  for (UiServices::TimerId timer : startup_timers_) ui_.cancel_timer(timer);
}

void MainFrame::start() {
  const std::vector<Account>& accounts = store_->accounts();
  if (accounts.empty()) {
    view_.set_status_text("No Mastodon account configured.");
    ui_.post([this] { prompt_add_account(); });
    return;
  }
  const Account& first = accounts.front();
  view_.set_status_text("Account loaded: " +
                        (first.display_name.empty() ? first.instance : first.display_name));
  load_current_area();
  startup_timers_.push_back(ui_.call_later(std::chrono::milliseconds(PRELOAD_DELAY_MS),
                                           [this] { preload_core_timelines(); }));
  ui_.post([this] { start_live_updates(); });
  const Json& startup_sound = member(store_->settings(), "play_startup_sound");
  if (!(startup_sound.is_boolean() && !startup_sound.get<bool>()))
    startup_timers_.push_back(ui_.call_later(std::chrono::milliseconds(READY_SOUND_DELAY_MS),
                                             [this] { feedback_.play_sound_event("ready"); }));
}

void MainFrame::run_command(CommandId id) {
  try {
    if (auto row = timeline_row_of(id)) {
      select_timeline(*row);
    } else if (auto account = account_row_of(id)) {
      select_account_by_number(*account);
    } else {
      const auto index = static_cast<std::size_t>(id);
      if (index < HANDLERS.size() && HANDLERS[index]) (this->*HANDLERS[index])();
    }
  } catch (const std::exception& error) {
    show_error(error.what());
  }
  if (command_observer_) command_observer_(id);
}

void MainFrame::show_error(const std::string& message) {
  prompts_.show_message(message, APP_NAME, MessageIcon::error);
  view_.set_status_text("Error.");
  feedback_.play_sound_event("error");
  feedback_.speak("Error");
}

bool MainFrame::confirm(const std::string& message, const std::string& title) {
  return confirmation_dialog({this}, [&] { return prompts_.ask_yes_no(message, title); });
}

bool MainFrame::should_provide_confirmations() { return store_->should_provide_confirmations(); }

void MainFrame::update_window_title() { view_.set_title(APP_NAME); }

void MainFrame::refresh_accounts_list() {
  const std::vector<Account>& accounts = store_->accounts();
  std::vector<std::string> labels;
  std::size_t selected = 0;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    labels.push_back(account_label(accounts[i]));
    if (account_key(accounts[i]) == store_->active_account_key()) selected = i;
  }
  view_.set_accounts(labels, selected, accounts.size() >= 2);
}

void MainFrame::apply_timeline_order(const std::vector<std::string>& order,
                                     const std::string& select) {
  const std::optional<std::size_t> row = store_->apply_timeline_order(order, select);
  view_.set_timelines(store_->timeline_order(), row);
  update_window_title();
}

std::string MainFrame::selected_area() const { return engine_->selected_area(); }

void MainFrame::on_area_changed() { engine_->on_area_changed(); }

void MainFrame::select_timeline(int row) { engine_->select_timeline(row); }

void MainFrame::select_account_by_number(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= store_->accounts().size()) return;
  // Switching accounts joins here.
}

void MainFrame::on_quit() { view_.close(); }

void MainFrame::on_close() {
  if (closed_) return;
  closed_ = true;
  store_->set_notice_handler({});  // the last save's failure is shown below, not to a closed view
  store_->cancel_position_save();
  try {
    store_->save_settings();
    store_->flush_saves();
  } catch (const std::exception& error) {
    // Closing goes on, but a lost save is not kept silent.
    show_error(std::string("Could not save the settings. ") + error.what());
  }
  stop_live_updates();
  unregister_global_hotkeys();
  remove_tray_icon();
  if (live_update_timer_) ui_.cancel_timer(live_update_timer_);
  live_update_timer_ = 0;
  view_.destroy();
}

void MainFrame::on_commands() {
  const std::optional<CommandId> chosen = prompts_.run_command_palette(command_palette_commands());
  if (chosen) view_.post_command(*chosen);
}

void MainFrame::load_current_area() { engine_->load_current_area(); }

void MainFrame::create_client() {
  client_.reset();
  const Account* account = store_->active_account();
  if (!account) return;
  if (client_factory_) {
    client_ = client_factory_(*account);
    return;
  }
  MastodonClientOptions options;
  // Learned on a worker thread; the record and the files change on the GUI thread.
  options.account_id_learned = [this, &ui = ui_, key = account_key(*account)](const std::string& id) {
    ui.post([this, key, id] { on_account_id_learned(key, id); });
  };
  client_ = std::make_shared<MastodonClient>(*account, std::move(options));
}

void MainFrame::on_account_id_learned(const std::string& old_key, const std::string& id) {
  std::vector<Account>& accounts = store_->accounts();
  auto account = std::find_if(accounts.begin(), accounts.end(),
                              [&](const Account& a) { return account_key(a) == old_key; });
  if (account == accounts.end() || !account->account_id.empty()) return;
  account->account_id = id;
  const std::string new_key = account_key(*account);
  // The account's state follows it to its new key, so nothing it remembered is lost.
  Json& all = ensure_member(store_->settings(), "accounts", Json::object());
  if (all.contains(old_key) && !all.contains(new_key)) {
    all[new_key] = all[old_key];
    all.erase(old_key);
  }
  auto& caches = engine_->timeline_caches_by_account();
  if (auto cache = caches.find(old_key); cache != caches.end() && !caches.count(new_key)) {
    caches[new_key] = std::move(cache->second);
    caches.erase(old_key);
  }
  if (store_->active_account_key() == old_key) {
    store_->set_active_account_key(new_key);
    store_->settings()["active_account"] = new_key;
  }
  try {
    store_->save_accounts();
    store_->save_settings();
  } catch (const std::exception& error) {
    set_status_text(std::string("Could not save the account. ") + error.what());
  }
}

TimelineLoader MainFrame::timeline_loader() {
  if (!client_) return {};
  return [client = client_](const std::string& area, int limit) {
    Json items = client->timeline(area, limit);
    std::vector<Json> out;
    if (items.is_array()) {
      out.reserve(items.size());
      for (Json& item : items) out.push_back(std::move(item));
    }
    return out;
  };
}

int MainFrame::timelines_selection() const {
  const std::optional<std::size_t> row = view_.selected_timeline_row();
  return row ? static_cast<int>(*row) : -1;
}

int MainFrame::posts_selection() const {
  const std::optional<std::size_t> row = view_.selected_post_row();
  return row ? static_cast<int>(*row) : -1;
}

void MainFrame::play_timeline_sound_event(const std::string& event) {
  feedback_.play_timeline_sound_event(event, store_->current_area());
}

double MainFrame::monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::function<void(const std::string&)> MainFrame::home_marker_saver() {
  if (!client_) return {};
  return [client = client_](const std::string& id) { client->save_home_marker(id); };
}

std::function<Json(const std::string&)> MainFrame::status_loader() {
  if (!client_) return {};
  return [client = client_](const std::string& id) { return client->status(id); };
}

bool MainFrame::has_image_attachments(const Json& post) {
  return !status_image_attachments(post).empty();
}

bool MainFrame::has_audio_attachments(const Json& post) { return ferrow::has_audio_attachments(post); }

std::vector<std::string> MainFrame::status_columns(const Json& row) {
  const ColumnValues values = rows_->row_columns(row);
  return {values.begin(), values.end()};
}

FocusPlace MainFrame::focus_place() {
  switch (view_.focus()) {
    case MainView::Focus::accounts:
      return FocusPlace::Accounts;
    case MainView::Focus::timelines:
      return FocusPlace::Timelines;
    case MainView::Focus::posts:
      return FocusPlace::Posts;
    default:
      return FocusPlace::Elsewhere;
  }
}

void MainFrame::on_view_post() {}
void MainFrame::on_post_selected(int index) { reading_->on_post_selected(index); }
void MainFrame::on_account_changed() {}

}  // namespace ferrow
