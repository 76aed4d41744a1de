#include "app/main_frame.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>

#include "app/data_folder.hpp"
#include "app/sound_pack_install.hpp"
#include "base/json.hpp"
#include "base/strings.hpp"
#include "dialogs/data_move.hpp"
#include "model/records.hpp"
#include "model/secret_opening.hpp"
#include "net/bluesky_client.hpp"
#include "net/bluesky_polling_worker.hpp"
#include "net/client_factory.hpp"
#include "net/mastodon_client.hpp"
#include "platform/browser.hpp"
#include "platform/first_paint.hpp"
#include "platform/paths.hpp"
#include "render/dates.hpp"
#include "render/post_text.hpp"
#include "timelines/areas.hpp"
#include "timelines/filters.hpp"

namespace ferrow {

MainFrame::MainFrame(Services services, MainView& view)
    : ui_(services.ui),
      prompts_(services.prompts),
      feedback_(services.feedback),
      view_(view),
      data_folder_(ensure_data_folder()),
      secrets_(std::move(services.secrets)),
      client_factory_(std::move(services.client_factory)) {
  install_default_sound_pack(data_folder_);
  provide_host_sound_preference();
  MastodonSignInService mastodon_sign_in =
      services.mastodon_sign_in ? std::move(*services.mastodon_sign_in) : real_mastodon_sign_in();
  const bool secrets_in_background = !secrets_ || services.secrets_in_background;
  if (!secrets_)
    secrets_ = open_secret_store_in_background([] { return platform::make_system_secret_store(); },
                                               data_folder_ / "Settings" / "secrets.json");
  store_ = std::make_unique<SettingsStore>(ui_, secrets_, data_folder_);
  if (secrets_in_background)
    store_->load_all_in_background(
        [this](const SettingsStore::SecretsArrival& arrival) { on_secrets_arrived(arrival); });
  else
    store_->load_all();
  store_->watch_for_missing_sign_ins(
      [this](const std::vector<std::string>& keys) { on_sign_ins_found(keys); });
  BlueskySignIn bluesky_sign_in;
  if (services.bluesky_sign_in) {
    bluesky_sign_in = std::move(*services.bluesky_sign_in);
  } else {
    // Runs on the sign-in worker, so it takes the configured service as it is now.
    std::string configured = text_field(store_->settings(), "bluesky_service_url");
    if (configured.empty()) configured = std::string(BlueskyClient::DEFAULT_SERVICE_URL);
    bluesky_sign_in = [configured](const std::string& handle, const std::string& password,
                                   const std::string& service) {
      return BlueskyClient::login(handle, password, service.empty() ? configured : service);
    };
  }
  sound_manager_ = std::make_unique<SoundManager>(data_folder_, std::move(services.audio_output));
  sound_events_ = std::make_unique<SoundEvents>(*store_, *sound_manager_);
  feedback_.attach_sounds(sound_events_.get());
  rows_ = std::make_unique<RowRenderer>(*store_, [this] { return view_.focus_in_window(); });
  if (!store_->secrets_pending()) create_client();
  const std::vector<std::string> order = store_->load_timeline_order();
  const std::string selected = store_->saved_selected_timeline(order);
  engine_ = std::make_unique<TimelineEngine>(*this, view_, view_, *store_, ui_);
  startup_summary_ = std::make_unique<StartupSummary>(*this, *store_);
  quote_refresh_ = std::make_unique<QuoteRefresh>(*this, *engine_, *store_, ui_);
  reading_ = std::make_unique<PostReading>(*this, view_, *engine_, *store_, ui_);
  accounts_ =
      std::make_unique<AccountFlow>(*this, prompts_, *store_, *engine_, ui_,
                                    std::move(mastodon_sign_in), std::move(bluesky_sign_in));
  // The client made above had no account flow yet to ask for the own id.
  accounts_->learn_own_account_id();
  posting_ = std::make_unique<Posting>(*this, ui_, data_folder_ / "Drafts");
  integrations_ = std::make_unique<Integrations>(*this, ui_);
  direct_messages_ = std::make_unique<DirectMessages>(
      *this, *posting_,
      [this](const DirectMessageRequest& request) { return prompts_.direct_message(request); });
  actions_ = std::make_unique<Actions>(*this, *posting_, ui_);
  filters_manager_ = std::make_unique<FiltersManager>(*this, *store_);
  nicknames_manager_ = std::make_unique<NicknamesManager>(*this, *store_);
  dynamic_ = std::make_unique<DynamicTimelines>(*this, *engine_, *store_, ui_);
  dynamic_->drop_unlisted_dynamic_timelines(order);
  post_details_ = std::make_unique<PostDetails>(
      *this, *rows_, post_details_actions(*actions_, [this] { integrations_->on_open_web(); }));
  export_ = std::make_unique<TimelineExport>(*this, *engine_, *rows_, *store_);
  options_ = std::make_unique<Options>(*this, *store_);
  lists_ = std::make_unique<ListsManager>(*this, ui_);
  profiles_ = std::make_unique<Profiles>(*this, ui_);
  if (services.hotkeys) hotkeys_ = services.hotkeys([this](int id) { on_global_hotkey(id); });
  shortcuts_ = std::make_unique<GlobalShortcuts>(*this, *engine_, *reading_, view_, *store_, ui_,
                                                 hotkeys_.get(), services.tray);
  // The saved dynamic timelines and the live-update queue join here.
  live_worker_factory_ = std::move(services.live_worker_factory);
  live_updates_ = std::make_unique<LiveUpdates>(
      *this, *engine_, *store_,
      std::make_shared<StreamEventQueue>([](Json& data) { prepare_post_texts(data); }));
  view_.create_menu_bar();
  view_.build_ui();
  // The labels read the servers' addresses with libcurl, which is opened after the first paint.
  if (platform::first_paint_pending())
    accounts_list_after_paint_ = true;
  else
    refresh_accounts_list();
  apply_timeline_order(order, selected);
  dynamic_->restore_dynamic_timeline_entries();
  view_.install_accelerators();
  live_update_timer_ = ui_.start_timer(
      std::chrono::milliseconds(LIVE_UPDATE_INTERVAL_MS), [this] { process_stream_events(); },
      true);
  register_global_hotkeys();
  start();
  // What start-up had to keep aside or lost is said after the first status, and so are later
  // failed saves.
  store_->set_notice_handler([this](const std::string& text) {
    set_status_text(text);
    speak(text);
  });
}

MainFrame::~MainFrame() {
  // Loads still waiting for the first client end with nothing to post into.
  if (!first_client_given_) first_client_promise_.set_value({});
  feedback_.attach_sounds(nullptr);
  if (live_update_timer_) ui_.cancel_timer(live_update_timer_);
  for (UiServices::TimerId timer : startup_timers_) ui_.cancel_timer(timer);
}

void MainFrame::on_first_paint() {
  if (!accounts_list_after_paint_) return;
  accounts_list_after_paint_ = false;
  refresh_accounts_list();
}

void MainFrame::start() {
  const std::vector<Account>& accounts = store_->accounts();
  if (accounts.empty()) {
    view_.set_status_text("No Mastodon account configured.");
    // Once the window is up.
    ui_.post([this] { guarded([this] { accounts_->prompt_add_account(); }); });
    return;
  }
  const Account& first = accounts.front();
  view_.set_status_text("Account loaded: " + account_name(first));
  load_current_area();
  startup_timers_.push_back(ui_.call_later(std::chrono::milliseconds(PRELOAD_DELAY_MS),
                                           [this] { preload_core_timelines(); }));
  ui_.post([this] { when_secrets_in([this] { start_live_updates(); }); });
  const Json& startup_sound = member(store_->settings(), "play_startup_sound");
  if (!(startup_sound.is_boolean() && !startup_sound.get<bool>()))
    startup_timers_.push_back(ui_.call_later(std::chrono::milliseconds(READY_SOUND_DELAY_MS),
                                             [this] { feedback_.play_sound_event("ready"); }));
}

void MainFrame::await_secrets() const {
  // Workers and calls that no user started get no client (null) until the secrets are in.
  if (!ui_.on_ui_thread() || user_actions_ == 0) return;
  if (store_->secrets_pending()) throw SecretsPending{};
  if (active_lacks_sign_in()) throw SignInMissing{};
}

bool MainFrame::active_lacks_sign_in() const {
  const Account* account = store_->active_account();
  return account && store_->lacks_sign_in(*account);
}

void MainFrame::say_missing_sign_in_once(const Account& account) {
  // A sign-in known to be lost was named at start among those to sign in again.
  if (!store_->sign_in_unread(account)) return;
  if (!said_missing_sign_in_.insert(account_key(account)).second) return;
  // After what the start or the switch says of the account's timeline.
  ui_.post([this, key = account_key(account)] {
    const Account* active = store_->active_account();
    // Not twice when the user's own load already said it.
    if (closed_ || !active || account_key(*active) != key || !store_->lacks_sign_in(*active) ||
        std::exchange(heard_missing_sign_in_, std::string()) == key)
      return;
    store_->say(store_->missing_sign_in_notice(*active));
  });
}

void MainFrame::on_sign_ins_found(const std::vector<std::string>& keys) {
  if (closed_) return;
  // Accounts that had none now stream too, unless the user stopped streaming.
  if (!live_updates_->stream_stop()->is_set()) start_live_updates();
  const Account* active = store_->active_account();
  if (!active || std::find(keys.begin(), keys.end(), account_key(*active)) == keys.end()) return;
  create_client();
  const std::string sentence = "The keyring gave the sign-in of " + account_label(*active) + ".";
  load_current_area();
  set_status_text(sentence);
  speak(sentence);
}

MainFrame::WaitingCommand MainFrame::waiting_command_now(CommandId id) const {
  return {id, store_->active_account_key(), store_->current_area(), view_.selected_post_row()};
}

void MainFrame::wait_for_secrets_to_run(CommandId id) {
  // Only the newest runs: a second press is answered again, never run twice.
  waiting_command_ = waiting_command_now(id);
}

void MainFrame::on_secrets_arrived(const SettingsStore::SecretsArrival& arrival) {
  // Caches and loads follow an account whose key was made from its token before it was in.
  for (const auto& [before, now] : arrival.renamed_keys) engine_->rename_account_key(before, now);
  if (arrival.list_changed) {
    refresh_accounts_list();
    apply_timeline_order(store_->load_timeline_order(), store_->current_area());
  }
  const std::vector<Account>& accounts = store_->accounts();
  const auto active = std::find_if(accounts.begin(), accounts.end(), [&](const Account& account) {
    return account_key(account) == store_->active_account_key();
  });
  if (arrival.active_changed && active != accounts.end())
    // Its saved timelines, and a load with its client: the first load asked for another key.
    accounts_->switch_account(static_cast<int>(active - accounts.begin()));
  else
    create_client();
  if (!first_client_given_) {
    first_client_given_ = true;
    first_client_promise_.set_value({store_->active_account_key(), client_});
  }
  std::vector<std::function<void()>> calls;
  calls.swap(after_secrets_);
  for (auto& call : calls) guarded(call);
  if (!waiting_command_ || closed_) return;
  const WaitingCommand waiting = *waiting_command_;
  waiting_command_.reset();
  const CommandId id = waiting.id;
  if (!(waiting == waiting_command_now(id))) {
    const std::string sentence =
        command_info(id).label + " did not run: the selection changed while the keyring answered.";
    set_status_text(sentence);
    speak(sentence);
    return;
  }
  // Posted: the secrets may come in inside another command (a read that had to finish first).
  ui_.post([this, id] {
    if (!closed_) run_command(id);
  });
}

void MainFrame::when_secrets_in(std::function<void()> call) {
  if (store_->secrets_pending())
    after_secrets_.push_back(std::move(call));
  else
    call();
}

void MainFrame::run_command(CommandId id) {
  const CommandInfo& info = command_info(id);
  guarded([&] {
    try {
      if (info.row_handler)
        (this->*info.row_handler)(info.row);
      else if (info.handler)
        (this->*info.handler)();
      else
        report_not_available(info.label);
    } catch (const SecretsPending&) {
      wait_for_secrets_to_run(id);
      throw;  // answered by guarded()
    }
  });
  if (command_observer_) command_observer_(id);
}

void MainFrame::report_not_available(const std::string& feature) {
  const std::string sentence = feature + " is not available yet.";
  set_status_text(sentence);
  speak(sentence);
}

void MainFrame::guarded(const std::function<void()>& action) {
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(++d) {}
    ~Depth() { --depth; }
  } depth(user_actions_);
  try {
    action();
  } catch (const SecretsPending&) {
    const std::string sentence = "Waiting for the keyring to give the account sign-ins.";
    set_status_text(sentence);
    speak(sentence);
  } catch (const SignInMissing&) {
    const Account* account = store_->active_account();
    if (account) heard_missing_sign_in_ = account_key(*account);
    const std::string sentence = account ? store_->missing_sign_in_notice(*account)
                                         : std::string("No account is signed in.");
    set_status_text(sentence);
    speak(sentence);
  } catch (const std::exception& error) {
    show_error(error.what());
  } catch (...) {
    show_error("Unknown error.");
  }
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

void MainFrame::select_timeline(int row) { engine_->select_timeline(row); }

void MainFrame::select_account_by_number(int row) { accounts_->select_account_by_number(row); }

void MainFrame::on_quit() { view_.close(); }

void MainFrame::on_close() {
  if (closed_) return;
  closed_ = true;
  store_->set_notice_handler({});  // the last save's failure is shown below, not to a closed view
  store_->cancel_position_save();
  try {
    store_->save_settings();
    // A keyring that has not answered yet is not waited for: the window goes now.
    store_->flush_saves_for_exit();
  } catch (const std::exception& error) {
    // Closing goes on, but a lost save is not kept silent.
    show_error(std::string("Could not save the settings. ") + error.what());
  }
  // A close is never refused: a step that fails is reported and the others still run.
  guarded([this] { stop_live_updates(); });
  guarded([this] { unregister_global_hotkeys(); });
  guarded([this] { remove_tray_icon(); });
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
  // Never with blank secrets: on_secrets_arrived() makes it once they are in.
  if (store_->secrets_pending()) return;
  const Account* account = store_->active_account();
  if (!account) return;
  // Nor with none: the server would only refuse the blank token.
  if (store_->lacks_sign_in(*account)) return say_missing_sign_in_once(*account);
  if (client_factory_) {
    client_ = client_factory_(*account);
    if (accounts_) accounts_->learn_own_account_id();
    return;
  }
  MastodonClientOptions options;
  options.token_refused = [this, &ui = ui_, key = account_key(*account)] {
    ui.post([this, key] { accounts_->on_token_refused(key); });
  };
  // Learned on a worker thread; the record and the files change on the GUI thread.
  options.account_id_learned = [this, &ui = ui_,
                                key = account_key(*account)](const std::string& id) {
    ui.post([this, key, id] { on_account_id_learned(key, id); });
  };
  // A Bluesky refresh runs on a worker thread; the renewed tokens are stored and saved on the
  // GUI thread, which owns the account list.
  SessionChangedCallback session_changed = [this, &ui = ui_,
                                            key = account_key(*account)](const Account& renewed) {
    ui.post([this, key, renewed] {
      for (Account& stored : store_->accounts()) {
        if (account_key(stored) != key) continue;
        stored.access_token = renewed.access_token;
        stored.client_secret = renewed.client_secret;
        stored.display_name = renewed.display_name;
        try {
          store_->save_accounts();
        } catch (const std::exception& error) {
          set_status_text(std::string("Could not save the account. ") + error.what());
        }
        return;
      }
    });
  };
  const Json& settings = store_->settings();
  BlueskyClientOptions bluesky{text_field(settings, "bluesky_service_url"),
                               text_field(settings, "bluesky_chat_proxy_did"),
                               text_field(settings, "bluesky_web_app_url")};
  client_ = ferrow::create_client(*account, std::move(session_changed), std::move(bluesky),
                                  std::move(options));
  if (accounts_) accounts_->learn_own_account_id();
}

void MainFrame::on_account_id_learned(const std::string& old_key, const std::string& id) {
  accounts_->on_account_id_learned(old_key, id);
}

void MainFrame::account_key_renamed(const std::string& old_key, const std::string& new_key) {
  // Workers keep the key they were made with; their events follow the account.
  if (live_updates_) live_updates_->rename_account_key(old_key, new_key);
}

void MainFrame::open_in_browser(const std::string& url) { platform::open_in_browser(url); }

namespace {

// A timeline's items, moved out of the client's answer.
std::vector<Json> timeline_items(SocialClient& client, const std::string& area, int limit) {
  Json items = client.timeline(area, limit);
  std::vector<Json> out;
  if (items.is_array()) {
    out.reserve(items.size());
    for (Json& item : items) out.push_back(std::move(item));
  }
  return out;
}

}  // namespace

TimelineLoader MainFrame::timeline_loader() {
  if (store_->secrets_pending()) {
    // The load waits on its worker for the client that the secrets make.
    return [this, &ui = ui_, first = first_client_, key = store_->active_account_key()](
               const std::string& area, int limit) {
      // A user's action loading at once (an export) is answered and runs once the secrets are
      // in: the window does not wait for the keyring. The window is there while no client was
      // given, as going it gives none.
      if (ui.on_ui_thread() &&
          first.wait_for(std::chrono::seconds(0)) != std::future_status::ready && user_actions_ > 0)
        await_secrets();
      const auto& [made_for, client] = first.get();
      // No client for an account: the window went, or the keyring did not give its sign-in
      // (said by the window, not by each load).
      if (!client && made_for.empty()) throw std::runtime_error("The window was closed.");
      if (!client) throw LoadDropped{};
      // The user left this account before the secrets came and hears of the one chosen; its
      // client is made when it is active again, and so are its loads.
      if (made_for != key) throw LoadDropped{};
      return timeline_items(*client, area, limit);
    };
  }
  if (active_lacks_sign_in()) {
    // A user's load hears why; the loads of the start and of timers end without a word.
    await_secrets();
    return [](const std::string&, int) -> std::vector<Json> { throw LoadDropped{}; };
  }
  if (!client_) return {};
  return [client = client_](const std::string& area, int limit) {
    return timeline_items(*client, area, limit);
  };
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

std::optional<Json> MainFrame::selected_status(bool boost_context) {
  const Json* post = ferrow::selected_status(engine_->current_statuses(), view_.selected_post_row(),
                                             boost_context);
  return post ? std::optional<Json>(*post) : std::nullopt;
}

std::vector<std::string> MainFrame::selected_post_users() {
  const Account* account = store_->active_account();
  const std::optional<Json> status = selected_status(true);
  if (!status || !account) return {};
  return user_choices_from_status(*status, account->instance);
}

void MainFrame::open_list_timeline(const std::string& list_id, const std::string& title) {
  dynamic_->open_list_timeline(list_id, title);
}

void MainFrame::close_list_timeline(const std::string& timeline_name) {
  dynamic_->close_timeline(timeline_name);
}

bool MainFrame::is_bluesky() {
  const Account* account = store_->active_account();
  return account && account->is_bluesky();
}

std::string MainFrame::format_date(const std::string& iso) { return format_status_date(iso); }

std::optional<Json> MainFrame::selected_relationship_account() {
  const Json* account = ferrow::selected_account_for_relationship(engine_->current_statuses(),
                                                                  view_.selected_post_row());
  return account ? std::optional<Json>(*account) : std::nullopt;
}

std::string MainFrame::selected_item_id() {
  const int row = engine_->selected_post_index();
  const RowList& rows = engine_->current_statuses();
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return {};
  return display_item_id(rows[static_cast<std::size_t>(row)]);
}

void MainFrame::keep_item_selected(const std::string& item_id) {
  // The stored position is what a reload restores; the row is selected again now when the
  // list moved under it while the action ran.
  if (!store_->current_area().empty()) {
    store_->timeline_positions()[store_->current_area()] = item_id;
    store_->save_position_soon();
  }
  const RowList& rows = engine_->current_statuses();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (display_item_id(rows[i]) != item_id) continue;
    if (engine_->selected_post_index() != static_cast<int>(i))
      engine_->select_post_row(static_cast<int>(i), /*focus=*/false);
    return;
  }
}

bool MainFrame::ctrl_enter_to_send() {
  return bool_field(store_->reading_settings(), "ctrl_enter_to_send");
}

std::string MainFrame::clean_path(const std::string& typed) {
  return clean_typed_path(typed).string();
}

bool MainFrame::has_image_attachments(const Json& post) {
  return !status_image_attachments(post).empty();
}

bool MainFrame::has_audio_attachments(const Json& post) {
  return ferrow::has_audio_attachments(post);
}

bool MainFrame::has_playable_media(const Json& post) {
  return !extract_playable_media(post).empty();
}

std::optional<std::string> MainFrame::selected_result_url() {
  return ferrow::selected_result_url(engine_->current_statuses(), view_.selected_post_row());
}

MediaLauncher MainFrame::media_launcher() {
  MediaLauncher launcher;
  launcher.program_folder = platform::executable_path().parent_path();
  launcher.data_root = platform::companion_data_root();
  launcher.fallback_player = trim(text_field(store_->settings(), "media_player"));
  return launcher;
}

ImageDescriptionService MainFrame::description_service() {
  // A compatible self-hosted service can stand in for OpenAI's.
  const Json& settings = store_->settings();
  ImageDescriptionService service;
  service.key_file = openai_access_ini(platform::companion_data_root());
  if (std::string url = trim(text_field(settings, "openai_api_url")); !url.empty())
    service.api_url = url;
  if (std::string model = trim(text_field(settings, "openai_image_model")); !model.empty())
    service.model = model;
  return service;
}

std::vector<std::string> MainFrame::status_columns(const Json& row) {
  const ColumnValues values = rows_->row_columns(row);
  return {values.begin(), values.end()};
}

void MainFrame::on_view_post() {
  guarded([this] { post_details_->on_view_post(); });
}

std::optional<Json> MainFrame::selected_row_notification() {
  const Json* notification =
      ferrow::selected_notification(engine_->current_statuses(), view_.selected_post_row());
  return notification ? std::optional<Json>(*notification) : std::nullopt;
}

std::optional<Json> MainFrame::selected_row_item() {
  const RowList& rows = engine_->current_statuses();
  const std::optional<std::size_t> row = selected_row_index(rows, view_.selected_post_row());
  return row ? std::optional<Json>(rows[*row]) : std::nullopt;
}

void MainFrame::open_profile(const Json& account) { profiles_->open_profile(account); }

void MainFrame::reset_account_state(const std::string& new_key) {
  startup_summary_->reset();
  quote_refresh_->forget_account(new_key);
}

StatusFetcher MainFrame::quote_status_fetcher(const Account& account) {
  // A client of its own: the fetch runs on a worker, whichever account is active by then.
  return [account, factory = client_factory_](const std::string& id) {
    std::shared_ptr<SocialClient> client =
        factory ? factory(account) : ferrow::create_client(account);
    if (!client) return Json();
    return client->status(id);
  };
}

std::tm MainFrame::local_time() { return local_time_now(); }
void MainFrame::on_delete_post() { run_command(CommandId::ID_DELETE_POST); }
void MainFrame::on_play_media() { run_command(CommandId::ID_PLAY_MEDIA); }

void MainFrame::on_post_selected(int index) {
  guarded([&] { reading_->on_post_selected(index); });
}

bool MainFrame::on_post_key(PostKey key, bool ctrl) {
  bool goes_on = true;
  guarded([&] { goes_on = reading_->on_post_key(key, ctrl); });
  return goes_on;
}

void MainFrame::on_area_changed() {
  guarded([this] { engine_->on_area_changed(); });
}

void MainFrame::on_account_changed(int row) {
  guarded([this, row] { accounts_->on_account_changed(row); });
}

void MainFrame::on_direct_message() { direct_messages_->on_direct_message(); }

bool MainFrame::filters_items(const std::string& /*area*/) {
  const Json& filters = stored_local_filters(*store_);
  return filters.is_array() && !filters.empty();
}

bool MainFrame::is_item_filtered(const Json& row, const std::string& /*area*/) {
  // Only the stored id: a fill never waits for the server. Until the worker has learned it, no
  // filter hides a post because of whose it is: "your posts" and "replies to me" hold for none, and
  // a reply that may be to the user is not taken as a reply to others. A post shown by mistake is
  // read past; one hidden by mistake, a reply to the user above all, would be lost without a
  // word. The fills after the id is in hide what they should.
  std::string own = accounts_->stored_own_account_id();
  if (own.empty()) return is_item_filtered_before_own_id(row, *store_, {});
  return is_item_filtered_for_account(row, *store_, {}, [&own] { return own; });
}

std::string MainFrame::focused_nickname_source() {
  const std::optional<Json> account = selected_relationship_account();
  return nickname_source(account ? &*account : nullptr);
}

// --- options ---------------------------------------------------------------------------------

std::filesystem::path MainFrame::resolve_typed_data_folder(const std::string& typed) {
  const std::filesystem::path cleaned = clean_typed_path(typed);
  // An emptied field keeps the data where it is.
  if (cleaned.empty()) return data_folder_;
  if (same_path(cleaned, DEFAULT_DATA_DIR())) return DEFAULT_DATA_DIR();
  return resolve_custom_data_folder(cleaned);
}

std::string MainFrame::active_account_label() {
  const Account* account = store_->active_account();
  return account ? account_label(*account) : std::string(NO_ACCOUNT_LABEL);
}

void MainFrame::change_data_folder(const std::filesystem::path& folder) {
  // Saves still on their way into the old folder must be in the copy, and so must the reading
  // positions waiting for their delayed save.
  if (store_->position_save_pending()) store_->flush_position_save();
  store_->flush_saves();
  DataMoveOptions move;
  move.keep.insert(LOCAL_POINTER_FILE());
  move_data_folder(
      data_folder_, folder,
      [&] {
        // What may fail comes before the pointer: until it is written, a failure undoes the
        // copy and the old folder stays in use. Nothing after it throws.
        std::filesystem::create_directories(folder / "Cache");
        std::filesystem::create_directories(folder / "Settings");
        save_data_folder_pointer(folder);
        data_folder_ = folder;
        // The accounts read from the verified copy are those in memory, secrets included: the
        // keyring is not asked again, so a locked or hung one holds up nothing here.
        store_->move_data_folder(folder);
        sound_manager_->set_data_folder(folder);
        // The copies are the ones in use now: a later save must not bring the old folder back.
        secrets_->move_file(folder / "Settings" / "secrets.json");
        posting_->set_drafts_folder(folder / "Drafts");
      },
      move);
}

std::unique_ptr<LiveWorker> MainFrame::make_live_worker(const Account& account,
                                                        std::shared_ptr<StreamEventQueue> queue,
                                                        std::shared_ptr<StopSignal> stop) {
  if (store_->lacks_sign_in(account)) return nullptr;  // streams once its sign-in is in
  if (live_worker_factory_) return live_worker_factory_(account, std::move(queue), std::move(stop));
  if (client_factory_) return nullptr;
  const std::string key = account_key(account);
  if (account.is_bluesky()) {
    // The poller's own client renews the same account record; the tokens are saved on the GUI
    // thread, which owns the account list.
    SessionChangedCallback session_changed = [this, &ui = ui_, key](const Account& renewed) {
      ui.post([this, key, renewed] {
        for (Account& stored : store_->accounts()) {
          if (account_key(stored) != key) continue;
          stored.access_token = renewed.access_token;
          stored.client_secret = renewed.client_secret;
          try {
            store_->save_accounts();
          } catch (const std::exception& error) {
            set_status_text(std::string("Could not save the account. ") + error.what());
          }
          return;
        }
      });
    };
    const Json& settings = store_->settings();
    BlueskyClientOptions bluesky{text_field(settings, "bluesky_service_url"),
                                 text_field(settings, "bluesky_chat_proxy_did"),
                                 text_field(settings, "bluesky_web_app_url")};
    return std::make_unique<BlueskyPollingWorker>(
        account, ferrow::create_client(account, std::move(session_changed), std::move(bluesky)),
        std::move(queue), std::move(stop));
  }
  // After a reconnect the worker fetches what is newer than what the caches already hold.
  StreamingOptions options;
  TimelineCache& cache = engine_->timeline_cache_for_account(key);
  auto newest = [&](const char* area) {
    std::string found;
    auto items = cache.find(area);
    if (items == cache.end()) return found;
    for (const Record& item : items->second)
      if (std::string id = id_field(*item, "id"); newer_id(id, found)) found = id;
    return found;
  };
  options.last_home_id = newest("Home");
  options.last_notification_id = newest("Notifications");
  if (std::string mention = newest("Mentions"); newer_id(mention, options.last_notification_id))
    options.last_notification_id = mention;
  return std::make_unique<StreamingWorker>(account, std::move(queue), std::move(stop),
                                           std::move(options));
}

void MainFrame::play_timeline_sound(const std::string& event, const std::string& timeline,
                                    const std::string& key) {
  if (key.empty() || key == store_->active_account_key())
    feedback_.play_timeline_sound_event(event, timeline);
  else
    sound_events_->play_timeline_sound_event(event, timeline, key);
}

bool MainFrame::is_live_item_filtered(const Json& row, const std::string& /*area*/,
                                      const std::string& key, const std::string& own_id) {
  // The id came with the item (or from the account record): nothing to look up on this thread.
  return is_item_filtered_for_account(row, *store_, key, [&own_id] { return own_id; });
}

}  // namespace ferrow
