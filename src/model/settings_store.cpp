#include "model/settings_store.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <map>

#include "base/files.hpp"
#include "base/strings.hpp"
#include "base/workers.hpp"
#include "model/json_files.hpp"

namespace ferrow {
namespace fs = std::filesystem;

const std::vector<std::string> DEFAULT_TIMELINE_ORDER = {"Home",      "Mentions",  "Notifications",
                                                         "Messages",  "Sent",      "Local",
                                                         "Federated", "Bookmarks", "Favourites"};
const std::vector<std::string> BLUESKY_TIMELINE_ORDER = {
    "Home", "Mentions", "Notifications", "Messages", "Sent", "Bookmarks", "Favourites"};
const std::vector<std::string> BLUESKY_UNSUPPORTED_TIMELINES = {"Local", "Federated"};
const std::vector<std::string> REQUIRED_TIMELINES = {"Home", "Mentions", "Notifications", "Sent"};
const std::vector<std::string> TIMELINE_LIMIT_CHOICES = {"40", "80", "100", "160", "200"};
const std::vector<std::string> POST_COLUMNS = {"Author", "Post", "Date", "Client", "Status"};

namespace {
const char* LEGACY_MEMBERS[] = {"dynamic_timelines", "timeline_positions", "speech_timelines",
                                "last_seen_startup_items"};

bool contains_name(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

Json startup_defaults() {
  Json value = Json::object();
  value["reverse_timelines"] = false;
  value["condense_mentions"] = false;
  return value;
}

Json text_list(const std::vector<std::string>& names) {
  Json list = Json::array();
  for (const auto& name : names) list.push_back(name);
  return list;
}

// A whole number from a stored value: numbers and numeric text; nullopt otherwise.
std::optional<long long> whole_number(const Json& value) {
  if (value.is_number_integer() || value.is_number_unsigned()) return value.get<long long>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::isfinite(d) && std::fabs(d) < 1e15) return static_cast<long long>(d);
    return std::nullopt;
  }
  if (value.is_string()) {
    std::string text = trim(value.get<std::string>());
    long long n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return n;
  }
  return std::nullopt;
}
}  // namespace

struct SettingsStore::Notices {
  std::mutex lock;  // guards both
  std::vector<std::string> collected;
  std::function<void(const std::string&)> handler;

  void deliver(const std::string& text) {
    std::function<void(const std::string&)> call;
    {
      std::lock_guard guard(lock);
      if (!handler) {
        collected.push_back(text);
        return;
      }
      call = handler;
    }
    call(text);
  }
};

// The secrets read on a worker at start-up. The GUI thread never waits for it: a store going away
// before the keyring answers drops the load, and the worker's answer is then thrown away.
struct SettingsStore::SecretsLoad {
  enum class Step { waiting, reading, done, dropped };

  // The worker begins; false when the load was dropped first.
  bool claim() {
    std::lock_guard lock(mutex);
    if (step != Step::waiting) return false;
    step = Step::reading;
    return true;
  }
  void read(platform::SecretStore& secrets) {
    AccountStore::FoundSecrets result;
    try {
      result = AccountStore::look_up_secrets(secrets, listing);
    } catch (const std::exception& error) {
      // Nothing is known of what the store holds: the accounts stay as listed, their secrets
      // where they are.
      result.answered = false;
      result.error = error.what();
    }
    {
      std::lock_guard lock(mutex);
      found = std::move(result);
      step = Step::done;
    }
    changed.notify_all();
  }
  // A read not yet begun never begins. One under way is waited for only when `wait` (the
  // worker uses a store that goes away with the caller); otherwise it ends on its own.
  void drop(bool wait) {
    std::unique_lock lock(mutex);
    if (step == Step::waiting) step = Step::dropped;
    if (wait) changed.wait(lock, [this] { return step != Step::reading; });
  }
  // The store is going: a worker still reading posts nothing, since the services it would post
  // through may go with the store (the program keeps its own alive for its workers; a test or
  // an embedding need not).
  void leave() {
    std::lock_guard lock(mutex);
    gone = true;
  }
  void post_unless_gone(UiServices& ui, std::function<void()> call) {
    std::lock_guard lock(mutex);
    if (!gone) ui.post(std::move(call));
  }

  std::mutex mutex;  // guards step, found and gone
  std::condition_variable changed;
  Step step = Step::waiting;
  bool gone = false;
  AccountStore::FoundSecrets found;
  const AccountStore::Listing listing;
  // GUI thread only: the secrets each listed account carried before the store answered.
  std::map<std::string, std::pair<std::string, std::string>> listed_secrets;
  // GUI thread only: the key each listed account had before the store answered.
  std::map<std::string, std::string> listed_keys;
  bool keyed_by_token = false;  // a listed account's key waits for its token
  std::function<void(const SecretsArrival&)> arrived;
  bool abandoned = false;  // GUI thread only: the answer is not taken in

  explicit SecretsLoad(AccountStore::Listing from) : listing(std::move(from)) {}
};

// Asking the keyring again for the sign-ins it did not give. The GUI thread never waits for the
// worker, except going away when the worker borrows a store that goes with it.
struct SettingsStore::SignInRetry {
  // The worker begins; false once the store went away or closed.
  bool begin() {
    std::lock_guard lock(mutex);
    if (dropped) return false;
    running = true;
    return true;
  }
  void end() {
    {
      std::lock_guard lock(mutex);
      running = false;
    }
    finished.notify_all();
  }
  void drop(bool wait) {
    std::unique_lock lock(mutex);
    dropped = true;
    if (wait) finished.wait(lock, [this] { return !running; });
  }
  // Nothing is posted once the store went: the services may have gone with it.
  void post_unless_dropped(UiServices& ui, std::function<void()> call) {
    std::lock_guard lock(mutex);
    if (!dropped) ui.post(std::move(call));
  }

  std::mutex mutex;  // guards running and dropped
  std::condition_variable finished;
  bool running = false;
  bool dropped = false;
  // GUI thread only.
  SettingsStore* store = nullptr;   // null once the store is gone
  bool asking = false;              // a worker is out
  bool keyring_was_closed = false;  // as the last ask found it: only an opening is worth a read
};

namespace {
std::string sentence(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

std::string kept_aside_notice(const fs::path& file, const fs::path& copy) {
  if (copy.empty())
    return file.filename().string() + " could not be read and could not be copied aside.";
  return file.filename().string() + " could not be read and was kept as " +
         copy.filename().string() + ".";
}

std::string sign_in_again_notice(const std::vector<std::string>& labels) {
  if (labels.size() == 1) return labels.front() + " must sign in again.";
  constexpr std::size_t NAMED = 5;
  std::string names;
  for (std::size_t i = 0; i < labels.size() && i < NAMED; ++i) names += (i ? ", " : "") + labels[i];
  if (labels.size() > NAMED) names += " and " + std::to_string(labels.size() - NAMED) + " more";
  return std::to_string(labels.size()) + " accounts must sign in again: " + names + ".";
}
}  // namespace

SettingsStore::SettingsStore(UiServices& ui, platform::SecretStore& secrets, fs::path data_folder)
    : ui_(ui),
      accounts_path_(data_folder / "Settings" / "accounts.json"),
      settings_path_(data_folder / "Settings" / "settings.json"),
      notices_(std::make_shared<Notices>()),
      writer_(
          std::make_unique<FileWriter>([this](const std::string& key, const std::string& error) {
            notify_failed_save(key, error);
          })),
      account_store_(std::make_unique<AccountStore>(accounts_path_, secrets, writer_.get())),
      secrets_(secrets),
      retry_(std::make_shared<SignInRetry>()) {
  account_store_->set_notice_handler([this](const std::string& text) { notify(text); });
  retry_->store = this;
}

SettingsStore::SettingsStore(UiServices& ui, std::shared_ptr<platform::SecretStore> secrets,
                             fs::path data_folder)
    : SettingsStore(ui, *secrets, std::move(data_folder)) {
  shared_secrets_ = std::move(secrets);
}

SettingsStore::~SettingsStore() {
  if (secrets_load_) {
    secrets_load_->abandoned = true;
    // A worker that shares the secret store may outlive this; one that borrows it must not.
    secrets_load_->drop(/*wait=*/!shared_secrets_);
    secrets_load_->leave();
  }
  if (retry_timer_ != 0) ui_.cancel_timer(retry_timer_);
  retry_->store = nullptr;
  retry_->drop(/*wait=*/!shared_secrets_);
  cancel_position_save();
  // Everything handed over reaches the disk while the account store its saves use still exists.
  writer_->flush();
}

void SettingsStore::notify(const std::string& text) {
  if (ui_.on_ui_thread()) {
    notices_->deliver(text);
    return;
  }
  ui_.post([weak = std::weak_ptr<Notices>(notices_), text] {
    if (auto notices = weak.lock()) notices->deliver(text);
  });
}

void SettingsStore::notify_failed_save(const std::string& key, const std::string& error) {
  const std::string name = fs::path(key).filename().string();
  notify(error.find(name) != std::string::npos ? sentence(error)
                                               : "Could not save " + name + ". " + sentence(error));
}

const std::vector<std::string>& SettingsStore::startup_notices() const {
  return notices_->collected;
}

void SettingsStore::set_notice_handler(std::function<void(const std::string&)> handler) {
  std::vector<std::string> collected;
  {
    std::lock_guard guard(notices_->lock);
    notices_->handler = handler;
    collected.swap(notices_->collected);
  }
  if (handler)
    for (const std::string& text : collected) handler(text);
}

void SettingsStore::switch_paths(const fs::path& data_folder) {
  cancel_position_save();
  writer_->flush();
  accounts_path_ = data_folder / "Settings" / "accounts.json";
  settings_path_ = data_folder / "Settings" / "settings.json";
}

void SettingsStore::set_data_folder(const fs::path& data_folder) {
  switch_paths(data_folder);
  account_store_->set_file(accounts_path_);
}

void SettingsStore::move_data_folder(const fs::path& data_folder) {
  switch_paths(data_folder);
  account_store_->move_file(accounts_path_);
}

void SettingsStore::load_settings() {
  writer_->flush();
  std::error_code ec;
  bool exists = fs::exists(settings_path_, ec);
  Json loaded = load_json(settings_path_, Json());
  if (loaded.is_object()) {
    settings_ = std::move(loaded);
    return;
  }
  // Whatever stood there is kept aside before the next save writes over it.
  if (exists) notify(kept_aside_notice(settings_path_, keep_damaged_copy(settings_path_)));
  settings_ = startup_defaults();
}

void SettingsStore::load_accounts() {
  // Reading the file again would ask the keyring that has not answered yet, and lose what the
  // user changed meanwhile and what waits to be saved: the list and its read stay as they are.
  if (secrets_pending_) return;
  accounts_ = account_store_->load();
  after_accounts_loaded();
}

void SettingsStore::after_accounts_loaded(bool save_accounts) {
  if (!account_store_->damaged_copy().empty())
    notify(kept_aside_notice(accounts_path_, account_store_->damaged_copy()));
  const platform::SecretStore& secrets = account_store_->secrets();
  if (secrets.damaged())
    notify(
        kept_aside_notice(accounts_path_.parent_path() / "secrets.json", secrets.damaged_copy()));
  if (!account_store_->accounts_without_secrets().empty())
    notify(sign_in_again_notice(account_store_->accounts_without_secrets()));
  const std::string& keyring_error = account_store_->keyring_error();
  if (!keyring_error.empty())
    notify(sentence(keyring_error) +
           " The account sign-ins it holds were not read; they are kept, " +
           (keyring_error.find("locked") != std::string::npos ? "and read once it is unlocked."
                                                              : "and read at the next start.") +
           " New sign-ins are kept in a private file, Settings/secrets.json, that only you can "
           "read.");
  unread_ids_ = account_store_->unread_secret_ids();
  lost_ids_ = account_store_->lost_secret_ids();
  unread_reason_ = keyring_error;
  retry_->keyring_was_closed = !unread_ids_.empty();
  schedule_sign_in_retry();
  // Secrets an older release wrote in plain move to the protected store now, not at some later
  // change of the accounts. A failure leaves the old file as it was, read the same way next time.
  // One write also carries a save that waited for the secrets.
  if (save_accounts || account_store_->found_plain_secrets()) account_store_->save(accounts_);
  // Sign-ins kept in the private file while the keyring was locked move into it once it takes
  // them, on the writer's thread, since that waits for the keyring.
  writer_->run("kept secrets", [&secrets = secrets_, &accounts = *account_store_] {
    secrets.move_kept_secrets();
    accounts.say_if_private_file_used();
  });
}

void SettingsStore::save_accounts() {
  auto waits = [this] { return secrets_pending_ && !saves_without_secrets_; };
  if (waits()) {
    // The list lacks its secrets until they are in: saving it now would write blanks over
    // them. The save goes out once they are (or at closing).
    save_accounts_when_loaded_ = true;
    if (waits() || !save_accounts_when_loaded_.exchange(false)) return;
  }
  account_store_->save(accounts_);
}

void SettingsStore::save_settings() { writer_->write(settings_path_, dump_data_file(settings_)); }

void SettingsStore::flush_saves() {
  std::vector<std::string> errors = writer_->flush();
  if (!errors.empty()) throw std::runtime_error(errors.front());
}

void SettingsStore::flush_saves_for_exit() {
  // Nothing at closing waits for the keyring: what a save would have stored or removed there is
  // kept in the private file, and moves into the keyring at a later start.
  secrets_.stop_waiting();
  if (retry_timer_ != 0) ui_.cancel_timer(retry_timer_);
  retry_timer_ = 0;
  retry_->drop(/*wait=*/false);
  if (secrets_load_ && !saves_without_secrets_) {
    secrets_load_->abandoned = true;
    secrets_load_->drop(/*wait=*/false);
    // Each account as it was listed: those whose secrets are not in keep the ones the store
    // holds, since a save writes only secrets that differ from those it knows of. What the user
    // added, signed in again or removed meanwhile is saved as for a loaded list.
    AccountStore::FoundSecrets unanswered;
    unanswered.answered = false;
    account_store_->finish_load(secrets_load_->listing, unanswered);
    saves_without_secrets_ = true;
    if (save_accounts_when_loaded_.exchange(false)) account_store_->save(accounts_);
  }
  flush_saves();
}

void SettingsStore::load_all() {
  load_settings();
  load_accounts();
  active_account_key_ = initial_active_account_key();
  if (!active_account_key_.empty()) settings_["active_account"] = active_account_key_;
}

namespace {
// Its key is made from its token, which is not read yet.
bool keyed_by_unread_token(const Account& account) {
  return account.account_id.empty() && account.display_name.empty() &&
         account.access_token.empty() && !account.secret_id.empty();
}
}  // namespace

void SettingsStore::load_all_in_background(std::function<void(const SecretsArrival&)> arrived) {
  load_settings();
  AccountStore::Listing listing = account_store_->read_listing();
  std::vector<Account> listed = AccountStore::listed_accounts(listing);
  // Any account makes the load ask the store (at least whether it takes new secrets).
  bool waits = false;
  for (const Json& element : listing.elements) waits |= element.is_object();
  bool keyed_by_token = false;
  if (waits) {
    auto load = std::make_shared<SecretsLoad>(std::move(listing));
    load->arrived = std::move(arrived);
    for (const Account& account : listed) {
      if (account.secret_id.empty()) continue;
      load->listed_secrets[account.secret_id] = {account.client_secret, account.access_token};
      load->listed_keys[account.secret_id] = account_key(account);
      keyed_by_token |= keyed_by_unread_token(account);
    }
    load->keyed_by_token = keyed_by_token;
    accounts_ = std::move(listed);
    secrets_load_ = load;
    secrets_pending_ = true;
    // With a shared store the worker holds it: the store may be gone before the keyring answers.
    start_worker([this, load, &secrets = secrets_, keep = shared_secrets_, &ui = ui_] {
      if (!load->claim()) return;
      load->read(keep ? *keep : secrets);
      load->post_unless_gone(ui, [this, load] {
        if (!load->abandoned && secrets_load_ == load) take_secrets_in();
      });
    });
  } else {
    accounts_ =
        account_store_->finish_load(listing, AccountStore::look_up_secrets(secrets_, listing));
    after_accounts_loaded();
  }
  active_account_key_ = initial_active_account_key();
  // A saved active account that is keyed by its token is found only once the token is in.
  if (!active_account_key_.empty() && !keyed_by_token)
    settings_["active_account"] = active_account_key_;
}

void SettingsStore::take_secrets_in() {
  const std::shared_ptr<SecretsLoad> load = std::move(secrets_load_);
  secrets_load_.reset();
  secrets_pending_ = false;
  // What a load at start would have built; the list shown meanwhile takes its secrets from it.
  const std::vector<Account> complete = account_store_->finish_load(load->listing, load->found);
  std::map<std::string, const Account*> by_id;
  for (const Account& account : complete)
    if (!account.secret_id.empty()) by_id.emplace(account.secret_id, &account);
  const std::size_t listed = accounts_.size();
  for (auto it = accounts_.begin(); it != accounts_.end();) {
    auto before = load->listed_secrets.find(it->secret_id);
    // An account added, removed or signed in again meanwhile stays as the user left it.
    if (it->secret_id.empty() || before == load->listed_secrets.end() ||
        before->second != std::pair{it->client_secret, it->access_token}) {
      ++it;
      continue;
    }
    auto found = by_id.find(it->secret_id);
    if (found == by_id.end()) {
      // Half its secrets are gone: kept in the file as it was, not listed.
      it = accounts_.erase(it);
      continue;
    }
    it->client_secret = found->second->client_secret;
    it->access_token = found->second->access_token;
    ++it;
  }
  SecretsArrival arrival;
  const std::string active_before = active_account_key_;
  if (load->keyed_by_token) arrival.renamed_keys = follow_token_keys(load->listed_keys);
  after_accounts_loaded(save_accounts_when_loaded_.exchange(false));
  if (load->keyed_by_token || !account_by_key(active_account_key_))
    active_account_key_ = initial_active_account_key();
  if (!active_account_key_.empty()) settings_["active_account"] = active_account_key_;
  arrival.active_changed = active_account_key_ != active_before;
  arrival.list_changed = accounts_.size() != listed || !arrival.renamed_keys.empty();
  if (!arrival.renamed_keys.empty()) save_settings();
  if (load->arrived) load->arrived(arrival);
}

std::vector<std::pair<std::string, std::string>> SettingsStore::follow_token_keys(
    const std::map<std::string, std::string>& listed_keys) {
  std::vector<std::pair<std::string, std::string>> renamed;
  Json& all = ensure_member(settings_, "accounts", Json::object());
  for (const Account& account : accounts_) {
    auto listed = listed_keys.find(account.secret_id);
    if (account.secret_id.empty() || listed == listed_keys.end()) continue;
    const std::string& before = listed->second;
    const std::string now = account_key(account);
    if (now == before) continue;
    renamed.emplace_back(before, now);
    // The state made under the key from no token holds only what was chosen while the keyring
    // was asked; a saved state of the account is worth more.
    if (all.contains(before)) {
      if (!all.contains(now)) all[now] = all[before];
      all.erase(before);
    }
    if (active_account_key_ == before) active_account_key_ = now;
    if (text_field(settings_, "active_account") == before) settings_["active_account"] = now;
  }
  return renamed;
}

bool SettingsStore::lacks_sign_in(const Account& account) const {
  if (account.secret_id.empty() || !account.access_token.empty() || !account.client_secret.empty())
    return false;
  return unread_ids_.count(account.secret_id) || lost_ids_.count(account.secret_id);
}

bool SettingsStore::sign_in_unread(const Account& account) const {
  return lacks_sign_in(account) && unread_ids_.count(account.secret_id);
}

std::string SettingsStore::missing_sign_in_notice(const Account& account) const {
  const std::string label = account_label(account);
  if (!sign_in_unread(account))
    return label + " cannot load: its sign-in was not found. Sign in to it again.";
  std::string reason = unread_reason_;
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  if (reason.rfind("The ", 0) == 0) reason[0] = 't';
  if (reason.empty()) reason = "the keyring did not give its sign-in";
  const bool locked = reason.find("locked") != std::string::npos;
  return label + " cannot load: " + reason +
         (locked ? ". It loads once the keyring is unlocked." : ". It loads at the next start.");
}

void SettingsStore::watch_for_missing_sign_ins(
    std::function<void(const std::vector<std::string>& keys)> found) {
  sign_ins_found_ = std::move(found);
  schedule_sign_in_retry();
}

void SettingsStore::schedule_sign_in_retry() {
  if (!sign_ins_found_ || retry_timer_ != 0 || unread_ids_.empty() || saves_without_secrets_)
    return;
  retry_timer_ = ui_.start_timer(
      std::chrono::milliseconds(SIGN_IN_RETRY_MS), [this] { retry_sign_ins(); }, true);
}

void SettingsStore::retry_sign_ins() {
  std::vector<std::string> ids;
  for (const Account& account : accounts_)
    if (sign_in_unread(account)) ids.push_back(account.secret_id);
  if (ids.empty()) {
    ui_.cancel_timer(retry_timer_);
    retry_timer_ = 0;
    return;
  }
  if (retry_->asking) return;
  retry_->asking = true;
  using Found = std::map<std::string, std::pair<std::string, std::string>>;
  start_worker([retry = retry_, ids = std::move(ids), was_closed = retry_->keyring_was_closed,
                &secrets = secrets_, keep = shared_secrets_, &ui = ui_] {
    if (!retry->begin()) return;
    platform::SecretStore& store = keep ? *keep : secrets;
    bool open = false;
    std::optional<Found> found;
    try {
      // Asking whether it takes new secrets never brings up its password prompt.
      open = !store.keeps_new_secrets_in_file();
      if (open && was_closed) {
        found.emplace();
        for (const std::string& id : ids)
          (*found)[id] = {store.load(id, "client_secret").value_or(""),
                          store.load(id, "access_token").value_or("")};
      }
    } catch (const std::exception&) {
      open = false;
      found.reset();
    }
    retry->end();
    retry->post_unless_dropped(ui, [retry, open, found = std::move(found)] {
      retry->asking = false;
      if (!retry->store) return;
      retry->keyring_was_closed = !open;
      if (found) retry->store->take_sign_ins_in(*found);
    });
  });
}

void SettingsStore::take_sign_ins_in(
    const std::map<std::string, std::pair<std::string, std::string>>& found) {
  std::vector<std::string> keys;
  std::vector<std::string> lost;
  for (Account& account : accounts_) {
    auto it = found.find(account.secret_id);
    if (it == found.end() || !sign_in_unread(account)) continue;
    unread_ids_.erase(account.secret_id);
    if (it->second.first.empty() && it->second.second.empty()) {
      // The keyring is open and holds nothing for it.
      lost_ids_.insert(account.secret_id);
      lost.push_back(account_label(account));
      continue;
    }
    const std::string before = account_key(account);
    account.client_secret = it->second.first;
    account.access_token = it->second.second;
    const std::string now = account_key(account);
    if (active_account_key_ == before) active_account_key_ = now;
    keys.push_back(now);
  }
  if (!lost.empty()) notify(sign_in_again_notice(lost));
  if (!keys.empty() && sign_ins_found_) sign_ins_found_(keys);
}

void SettingsStore::save_position_soon() {
  cancel_position_save();
  position_save_timer_ = ui_.call_later(std::chrono::milliseconds(POSITION_SAVE_DELAY_MS),
                                        [this] { flush_position_save(); });
}

void SettingsStore::flush_position_save() {
  position_save_timer_ = 0;
  try {
    save_settings();
  } catch (const std::exception&) {
    // Nothing waits for this save; the positions stay in memory and go out with the next one.
  }
}

void SettingsStore::cancel_position_save() {
  if (position_save_timer_ != 0) ui_.cancel_timer(position_save_timer_);
  position_save_timer_ = 0;
}

std::string SettingsStore::initial_active_account_key() {
  const Json& saved = member(settings_, "active_account");
  if (saved.is_string()) {
    std::string key = saved.get<std::string>();
    if (account_by_key(key)) return key;
  }
  return accounts_.empty() ? std::string() : account_key(accounts_.front());
}

const Account* SettingsStore::active_account() const {
  if (const Account* account = account_by_key(active_account_key_)) return account;
  return accounts_.empty() ? nullptr : &accounts_.front();
}

const Account* SettingsStore::account_by_key(std::string_view key) const {
  for (const Account& account : accounts_)
    if (account_key(account) == key) return &account;
  return nullptr;
}

bool SettingsStore::active_is_bluesky() const {
  const Account* account = active_account();
  return account && account->is_bluesky();
}

Json& SettingsStore::account_settings(std::string_view key) {
  Json& all = ensure_member(settings_, "accounts", Json::object());
  std::string name(key.empty() ? std::string_view(active_account_key_) : key);
  if (name.empty()) name = "default";
  bool was_absent = !all.contains(name);
  Json& state = ensure_member(all, name, Json::object());
  if (was_absent && all.size() == 1) {
    // The first per-account state inherits the settings of a file from before accounts had
    // their own state.
    const Json& order = member(settings_, "timeline_order");
    if (order.is_array() && !state.contains("timeline_order")) state["timeline_order"] = order;
    for (const char* legacy : LEGACY_MEMBERS) {
      const Json& value = member(settings_, legacy);
      if (value.is_object() && !state.contains(legacy)) state[legacy] = value;
    }
  }
  return state;
}

Json& SettingsStore::timeline_positions() {
  return ensure_member(account_settings(), "timeline_positions", Json::object());
}

Json& SettingsStore::speech_timelines(std::string_view key) {
  return ensure_member(account_settings(key), "speech_timelines", Json::object());
}

bool SettingsStore::should_speak_timeline(const std::string& name, std::string_view key) {
  return bool_field(speech_timelines(key), name, true);
}

std::vector<std::string> SettingsStore::post_columns(std::string_view key) {
  Json& stored = ensure_member(account_settings(key), "post_columns", text_list(POST_COLUMNS));
  std::vector<std::string> columns;
  for (const Json& entry : stored) {
    if (!entry.is_string()) continue;
    std::string name = entry.get<std::string>();
    if (contains_name(POST_COLUMNS, name) && !contains_name(columns, name)) columns.push_back(name);
  }
  return columns.empty() ? POST_COLUMNS : columns;
}

void SettingsStore::set_post_columns(const std::vector<std::string>& columns,
                                     std::string_view key) {
  std::vector<std::string> valid;
  for (const auto& name : columns)
    if (contains_name(POST_COLUMNS, name) && !contains_name(valid, name)) valid.push_back(name);
  account_settings(key)["post_columns"] = text_list(valid.empty() ? POST_COLUMNS : valid);
}

Json& SettingsStore::local_filters(std::string_view key) {
  return ensure_member(account_settings(key), "local_filters", Json::array());
}

void SettingsStore::set_local_filters(const Json& filters, std::string_view key) {
  Json kept = Json::array();
  if (filters.is_array())
    for (const Json& filter : filters)
      if (filter.is_object()) kept.push_back(filter);
  account_settings(key)["local_filters"] = std::move(kept);
}

Json& SettingsStore::nicknames(std::string_view key) {
  return ensure_member(account_settings(key), "nicknames", Json::array());
}

void SettingsStore::set_nicknames(const Json& nicknames, std::string_view key) {
  account_settings(key)["nicknames"] = clean_nicknames(nicknames);
}

Json& SettingsStore::reading_settings(std::string_view key) {
  Json& reading = ensure_member(account_settings(key), "reading", Json::object());
  ensure_member(reading, "content_warning_mode", "text_only");
  ensure_member(reading, "remove_unicode", false);
  ensure_member(reading, "ctrl_enter_to_send", false);
  ensure_member(reading, "sync_home_position", false);
  return reading;
}

Json& SettingsStore::sound_settings(std::string_view key) {
  Json& sounds = ensure_member(account_settings(key), "sounds", Json::object());
  // A new account hears the shipped pack; a stored empty pack still means no sounds.
  ensure_member(sounds, "pack", "Default");
  ensure_member(sounds, "volume", 70);
  ensure_member(sounds, "timelines", Json::object());
  return sounds;
}

Json& SettingsStore::last_seen_startup_items(std::string_view key) {
  return ensure_member(account_settings(key), "last_seen_startup_items", Json::object());
}

Json& SettingsStore::global_shortcuts() {
  return ensure_member(settings_, "global_shortcuts", Json::object());
}

bool SettingsStore::should_provide_confirmations() {
  return ensure_member(settings_, "provide_confirmations", true).get<bool>();
}

bool SettingsStore::reverse_timelines() const { return bool_field(settings_, "reverse_timelines"); }
bool SettingsStore::condense_mentions() const { return bool_field(settings_, "condense_mentions"); }

int SettingsStore::timeline_load_limit() const {
  auto stored = whole_number(member(settings_, "timeline_limit"));
  long long limit = stored && *stored != 0 ? *stored : 100;
  return static_cast<int>(std::clamp(limit, 40LL, 200LL));
}

int SettingsStore::platform_timeline_load_limit() const {
  int limit = timeline_load_limit();
  return active_is_bluesky() ? std::min(limit, 100) : limit;
}

std::vector<std::string> SettingsStore::load_timeline_order() {
  const bool bluesky = active_is_bluesky();
  const auto& fallback = bluesky ? BLUESKY_TIMELINE_ORDER : DEFAULT_TIMELINE_ORDER;
  Json& state = account_settings();
  const Json& saved = member(state, "timeline_order");
  std::vector<std::string> order;
  auto keep = [&](const std::string& name) {
    if (name.empty() || contains_name(order, name)) return;
    if (bluesky && contains_name(BLUESKY_UNSUPPORTED_TIMELINES, name)) return;
    order.push_back(name);
  };
  if (saved.is_array()) {
    for (const Json& entry : saved)
      if (entry.is_string()) keep(entry.get<std::string>());
  } else {
    for (const auto& name : fallback) keep(name);
  }
  for (const auto& name : REQUIRED_TIMELINES)
    if (!contains_name(order, name)) order.push_back(name);

  if (!contains_name(order, "Messages") && !bool_field(state, "messages_timeline_seen")) {
    auto notifications = std::find(order.begin(), order.end(), "Notifications");
    order.insert(notifications + 1, "Messages");
    state["timeline_order"] = text_list(order);
    state["messages_timeline_seen"] = true;
    try {
      save_settings();
    } catch (const std::exception&) {
      // The order is in memory and goes out with the next save; a read-only disk must not keep
      // the window from opening.
    }
  }
  return order;
}

std::string SettingsStore::saved_selected_timeline(const std::vector<std::string>& order) {
  const Json& saved = member(account_settings(), "selected_timeline");
  if (saved.is_string() && contains_name(order, saved.get<std::string>()))
    return saved.get<std::string>();
  return order.empty() ? "Home" : order.front();
}

void SettingsStore::remember_selected_timeline() {
  if (current_area_.empty() || !contains_name(timeline_order_, current_area_)) return;
  account_settings()["selected_timeline"] = current_area_;
  // Arrowing through the Timelines list must not wait for the disk at every row: the save goes
  // with the debounced one, and closing the window saves at once.
  save_position_soon();
}

std::optional<std::size_t> SettingsStore::apply_timeline_order(
    const std::vector<std::string>& order, const std::string& select) {
  timeline_order_ = order;
  if (order.empty()) return std::nullopt;
  std::string chosen = contains_name(order, select)          ? select
                       : contains_name(order, current_area_) ? current_area_
                                                             : order.front();
  current_area_ = chosen;
  return static_cast<std::size_t>(std::find(order.begin(), order.end(), chosen) - order.begin());
}

Json clean_nicknames(const Json& nicknames) {
  Json kept = Json::array();
  if (!nicknames.is_array()) return kept;
  for (const Json& entry : nicknames) {
    std::string original = trim(text_field(entry, "original"));
    std::string substitute = trim(text_field(entry, "substitute"));
    if (original.empty() || substitute.empty()) continue;
    Json record = Json::object();
    record["original"] = original;
    record["substitute"] = substitute;
    kept.push_back(std::move(record));
  }
  return kept;
}

}  // namespace ferrow
