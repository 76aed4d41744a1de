#include "model/account_store.hpp"

#include "base/crypto.hpp"
#include "base/files.hpp"
#include "model/json_files.hpp"

#include <optional>

namespace ferrow {
namespace {
constexpr const char* SECRET_FIELDS[] = {"client_secret", "access_token"};

// After the keyring's reason ("No keyring is available" when it gives none).
constexpr const char* PRIVATE_FILE_NOTICE =
    ", so account sign-ins are kept in a private file, Settings/secrets.json, that only you can "
    "read.";

Json account_element(const Account& account) {
  Json element = Json::object();
  element["instance"] = account.instance;
  element["client_id"] = account.client_id;
  element["display_name"] = account.display_name;
  element["account_id"] = account.account_id;
  element["platform"] = account.platform;
  element["secret_id"] = account.secret_id;
  return element;
}

bool has_plain_secret(const Json& element) {
  for (const char* field : SECRET_FIELDS)
    if (member(element, field).is_string()) return true;
  return false;
}
}  // namespace

AccountStore::AccountStore(std::filesystem::path file, platform::SecretStore& secrets,
                           FileWriter* writer)
    : file_(std::move(file)), secrets_(secrets), writer_(writer) {}

void AccountStore::set_notice_handler(NoticeHandler handler) {
  std::lock_guard lock(mutex_);
  notice_ = std::move(handler);
}

void AccountStore::forget_loaded_state() {
  kept_elements_ = Json::array();
  known_secret_ids_.clear();
  stored_.clear();
  without_secrets_.clear();
  unread_ids_.clear();
  lost_ids_.clear();
  damaged_copy_.clear();
  keyring_error_.clear();
  found_plain_secrets_ = false;
}

void AccountStore::set_file(std::filesystem::path file) {
  // A save still queued belongs to the old file and the state read from it.
  if (writer_) writer_->flush();
  std::lock_guard lock(mutex_);
  std::lock_guard file_lock(file_mutex_);
  file_ = std::move(file);
  forget_loaded_state();
}

void AccountStore::move_file(std::filesystem::path file) {
  if (writer_) writer_->flush();
  std::lock_guard lock(mutex_);
  std::lock_guard file_lock(file_mutex_);
  file_ = std::move(file);
}

std::vector<Account> AccountStore::load() {
  const Listing listing = read_listing();
  return finish_load(listing, look_up_secrets(secrets_, listing));
}

AccountStore::Listing AccountStore::read_listing() {
  if (writer_) writer_->flush();
  std::filesystem::path file;
  {
    std::lock_guard lock(file_mutex_);
    file = file_;
  }
  Listing listing;
  auto bytes = read_file(file);
  if (!bytes) return listing;
  auto parsed = parse_json(*bytes);
  if (!parsed || !parsed->is_array()) {
    listing.damaged_copy = keep_damaged_copy(file);
    return listing;
  }
  listing.elements = std::move(*parsed);
  return listing;
}

namespace {
Account account_from_element(const Json& element) {
  Account account;
  account.instance = text_field(element, "instance");
  account.client_id = text_field(element, "client_id");
  account.display_name = text_field(element, "display_name");
  account.account_id = text_field(element, "account_id");
  std::string platform = text_field(element, "platform");
  account.platform = platform.empty() ? "mastodon" : platform;
  account.secret_id = text_field(element, "secret_id");
  return account;
}

bool described(const Json& element) {
  return member(element, "instance").is_string() && member(element, "client_id").is_string();
}
}  // namespace

AccountStore::FoundSecrets AccountStore::look_up_secrets(platform::SecretStore& secrets,
                                                         const Listing& listing) {
  FoundSecrets found;
  bool any_account = false;
  for (const Json& element : listing.elements) {
    if (!element.is_object()) continue;
    any_account |= described(element);
    const std::string id = text_field(element, "secret_id");
    if (id.empty() || found.by_id.count(id)) continue;
    try {
      auto client_secret = secrets.load(id, "client_secret");
      auto access_token = secrets.load(id, "access_token");
      found.by_id[id] = {std::move(client_secret), std::move(access_token)};
    } catch (const std::exception& error) {
      // A keyring that did not answer refuses the next ones at once; the private file still
      // answers for the secrets it holds.
      found.answered = false;
      if (found.error.empty()) found.error = error.what();
    }
  }
  // Asked here rather than when the load finishes: for a keyring it is one more round trip.
  if (any_account) found.keeps_new_secrets_in_file = secrets.keeps_new_secrets_in_file();
  return found;
}

std::vector<Account> AccountStore::listed_accounts(const Listing& listing) {
  std::vector<Account> accounts;
  for (const Json& element : listing.elements) {
    if (!element.is_object() || !described(element)) continue;
    Account account = account_from_element(element);
    const bool plain =
        member(element, "client_secret").is_string() && member(element, "access_token").is_string();
    if (account.secret_id.empty() && !plain) continue;
    if (member(element, "client_secret").is_string())
      account.client_secret = text_field(element, "client_secret");
    if (member(element, "access_token").is_string())
      account.access_token = text_field(element, "access_token");
    accounts.push_back(std::move(account));
  }
  return accounts;
}

std::vector<Account> AccountStore::finish_load(const Listing& listing, const FoundSecrets& found) {
  std::lock_guard lock(mutex_);
  forget_loaded_state();
  damaged_copy_ = listing.damaged_copy;
  keyring_error_ = found.error;
  std::vector<Account> accounts;
  for (const Json& element : listing.elements) {
    if (!element.is_object()) {
      kept_elements_.push_back(element);
      continue;
    }
    Account account = account_from_element(element);
    // An older file keeps the secrets in plain; the next save moves them to the store.
    found_plain_secrets_ |= has_plain_secret(element);
    const bool plain_client_secret = member(element, "client_secret").is_string();
    const bool plain_access_token = member(element, "access_token").is_string();
    if (!found.answered && described(element) && !account.secret_id.empty() &&
        !found.by_id.count(account.secret_id)) {
      // Listed before the store answered, and saved as listed (listed_accounts()): a secret it
      // carries in plain goes to the store, one not read stays as the store holds it.
      known_secret_ids_.insert(account.secret_id);
      stored_[account.secret_id] = {
          plain_client_secret ? std::nullopt : std::optional<std::string>(""),
          plain_access_token ? std::nullopt : std::optional<std::string>("")};
      account.client_secret = text_field(element, "client_secret");
      account.access_token = text_field(element, "access_token");
      if (!plain_client_secret && !plain_access_token) unread_ids_.insert(account.secret_id);
      accounts.push_back(std::move(account));
      continue;
    }
    // Members the record does not know are ignored; the account itself is kept.
    std::optional<std::string> client_secret, access_token;
    if (!account.secret_id.empty()) {
      known_secret_ids_.insert(account.secret_id);
      if (auto it = found.by_id.find(account.secret_id); it != found.by_id.end()) {
        client_secret = it->second.first;
        access_token = it->second.second;
      }
      if (client_secret || access_token) stored_[account.secret_id] = {client_secret, access_token};
    }
    if (!client_secret && plain_client_secret) client_secret = text_field(element, "client_secret");
    if (!access_token && plain_access_token) access_token = text_field(element, "access_token");

    if (described(element) && !account.secret_id.empty() && !client_secret && !access_token) {
      // Its secrets were lost (a damaged secrets file, a keyring that was cleared or would not
      // open): the account stays listed so the user can sign in again. Whatever the store
      // still holds is not overwritten with the blanks.
      stored_[account.secret_id] = {"", ""};
      without_secrets_.push_back(account_label(account));
      lost_ids_.insert(account.secret_id);
      accounts.push_back(std::move(account));
      continue;
    }
    if (!described(element) || !client_secret || !access_token) {
      kept_elements_.push_back(element);
      continue;
    }
    account.client_secret = *client_secret;
    account.access_token = *access_token;
    accounts.push_back(std::move(account));
  }
  // Said at start when the secrets already are, or are about to be, in the file, so the notice
  // comes with the other start-up notices rather than some time later.
  // When the keyring takes new secrets again, what the file kept from a run it refused moves into
  // it next (SecretStore::move_kept_secrets): only what stays there after that is said.
  if (!found.error.empty())
    said_private_file_ = true;  // the keyring's error is said instead, naming the file
  else if (!accounts.empty() && found.keeps_new_secrets_in_file)
    say_private_file_once(true);
  return accounts;
}

void AccountStore::save(std::vector<Account>& accounts) {
  // Only the short file-name lock: a save in progress holds mutex_ for as long as the disk and
  // the keyring take, and the GUI thread must not wait for that.
  for (Account& account : accounts)
    if (account.secret_id.empty()) account.secret_id = uuid_v4();
  std::vector<Account> snapshot = accounts;
  std::filesystem::path file;
  {
    std::lock_guard lock(file_mutex_);
    file = file_;
  }
  if (!writer_) {
    std::lock_guard lock(mutex_);
    write_snapshot(file, snapshot);
    return;
  }
  writer_->run(file.string(), [this, file, snapshot = std::move(snapshot)] {
    std::lock_guard lock(mutex_);
    write_snapshot(file, snapshot);
  });
}

void AccountStore::write_snapshot(const std::filesystem::path& file,
                                  const std::vector<Account>& accounts) {
  std::vector<platform::SecretEntry> changed;
  std::map<std::string, Known> now_stored;
  std::set<std::string> saved_ids;
  Json list = Json::array();
  for (const Account& account : accounts) {
    auto known = stored_.find(account.secret_id);
    Known now = known == stored_.end() ? Known{} : known->second;
    // Only the fields that differ from what the store is known to hold.
    auto write = [&](const char* field, const std::string& value,
                     std::optional<std::string>& held) {
      if (held == value) return;
      changed.push_back({account.secret_id, field, value});
      held = value;
    };
    write("client_secret", account.client_secret, now.first);
    write("access_token", account.access_token, now.second);
    if (known == stored_.end() || known->second != now) now_stored[account.secret_id] = now;
    saved_ids.insert(account.secret_id);
    list.push_back(account_element(account));
  }
  Json kept = Json::array();
  for (Json element : kept_elements_) {
    if (element.is_object()) {
      if (has_plain_secret(element)) {
        std::string id = text_field(element, "secret_id");
        if (id.empty()) id = uuid_v4();
        for (const char* field : SECRET_FIELDS) {
          if (member(element, field).is_string())
            changed.push_back({id, field, text_field(element, field)});
          element.erase(field);
        }
        element["secret_id"] = id;
      }
      if (std::string id = text_field(element, "secret_id"); !id.empty()) saved_ids.insert(id);
    }
    kept.push_back(element);
  }
  // Secrets first: the file never names a secret id whose secrets are not stored yet.
  if (!changed.empty()) secrets_.store_all(changed);
  for (auto& [id, secrets] : now_stored) stored_[id] = std::move(secrets);
  kept_elements_ = kept;
  for (const Json& element : kept) list.push_back(element);
  save_json(file, list);

  // Secrets of accounts that are gone go with them.
  std::vector<platform::SecretEntry> gone;
  for (const std::string& id : known_secret_ids_) {
    if (saved_ids.count(id)) continue;
    for (const char* field : SECRET_FIELDS) gone.push_back({id, field, {}});
    stored_.erase(id);
  }
  if (!gone.empty()) secrets_.remove_all(gone);
  known_secret_ids_ = saved_ids;

  say_private_file_once();
}

void AccountStore::say_if_private_file_used() {
  std::lock_guard lock(mutex_);
  say_private_file_once(false, "The keyring did not take them");
}

void AccountStore::say_private_file_once(bool in_file, const char* unexplained) {
  if (!(in_file || secrets_.uses_private_file()) || said_private_file_ || !notice_) return;
  said_private_file_ = true;
  const std::string reason = secrets_.refusal();
  notice_((reason.empty() ? std::string(unexplained) : reason) + PRIVATE_FILE_NOTICE);
}

}  // namespace ferrow
