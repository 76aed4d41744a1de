#include "model/account_store.hpp"

#include "model/json_files.hpp"
#include "base/crypto.hpp"
#include "base/files.hpp"

#include <optional>

namespace ferrow {
namespace {
constexpr const char* SECRET_FIELDS[] = {"client_secret", "access_token"};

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
}  // namespace

AccountStore::AccountStore(std::filesystem::path file, platform::SecretStore& secrets)
    : file_(std::move(file)), secrets_(secrets) {}

void AccountStore::set_file(std::filesystem::path file) {
  std::lock_guard lock(mutex_);
  file_ = std::move(file);
  kept_elements_ = Json::array();
  known_secret_ids_.clear();
}

std::vector<Account> AccountStore::load() {
  std::lock_guard lock(mutex_);
  kept_elements_ = Json::array();
  known_secret_ids_.clear();
  found_plain_secrets_ = false;
  std::vector<Account> accounts;
  auto bytes = read_file(file_);
  if (!bytes) return accounts;
  auto parsed = parse_json(*bytes);
  if (!parsed || !parsed->is_array()) {
    keep_damaged_copy(file_);
    return accounts;
  }
  for (const Json& element : *parsed) {
    if (!element.is_object()) {
      kept_elements_.push_back(element);
      continue;
    }
    Account account;
    account.instance = text_field(element, "instance");
    account.client_id = text_field(element, "client_id");
    account.display_name = text_field(element, "display_name");
    account.account_id = text_field(element, "account_id");
    std::string platform = text_field(element, "platform");
    account.platform = platform.empty() ? "mastodon" : platform;
    account.secret_id = text_field(element, "secret_id");
    // Members the record does not know are ignored; the account itself is kept.
    std::optional<std::string> client_secret, access_token;
    if (!account.secret_id.empty()) {
      known_secret_ids_.insert(account.secret_id);
      client_secret = secrets_.load(account.secret_id, "client_secret");
      access_token = secrets_.load(account.secret_id, "access_token");
    }
    // An older file keeps the secrets in plain; the next save moves them to the store.
    for (const char* field : SECRET_FIELDS) found_plain_secrets_ |= member(element, field).is_string();
    if (!client_secret && member(element, "client_secret").is_string())
      client_secret = text_field(element, "client_secret");
    if (!access_token && member(element, "access_token").is_string())
      access_token = text_field(element, "access_token");
    account.client_secret = client_secret.value_or("");
    account.access_token = access_token.value_or("");

    bool complete = member(element, "instance").is_string() &&
                    member(element, "client_id").is_string() && client_secret && access_token;
    if (!complete) {
      kept_elements_.push_back(element);
      continue;
    }
    accounts.push_back(std::move(account));
  }
  return accounts;
}

void AccountStore::store_secrets(Account& account) {
  if (account.secret_id.empty()) account.secret_id = uuid_v4();
  secrets_.store(account.secret_id, "client_secret", account.client_secret);
  secrets_.store(account.secret_id, "access_token", account.access_token);
}

void AccountStore::save(const std::vector<Account>& accounts) {
  std::lock_guard lock(mutex_);
  Json list = Json::array();
  std::set<std::string> saved_ids;
  for (Account account : accounts) {
    store_secrets(account);
    saved_ids.insert(account.secret_id);
    list.push_back(account_element(account));
  }
  Json kept = Json::array();
  for (Json element : kept_elements_) {
    if (element.is_object()) {
      bool has_plain = false;
      for (const char* field : SECRET_FIELDS) has_plain |= member(element, field).is_string();
      if (has_plain) {
        std::string id = text_field(element, "secret_id");
        if (id.empty()) id = uuid_v4();
        for (const char* field : SECRET_FIELDS) {
          if (member(element, field).is_string()) secrets_.store(id, field, text_field(element, field));
          element.erase(field);
        }
        element["secret_id"] = id;
      }
      if (std::string id = text_field(element, "secret_id"); !id.empty()) saved_ids.insert(id);
    }
    kept.push_back(element);
  }
  kept_elements_ = kept;
  for (const Json& element : kept) list.push_back(element);
  save_json(file_, list);

  // Secrets of accounts that are gone go with them.
  for (const std::string& id : known_secret_ids_) {
    if (saved_ids.count(id)) continue;
    for (const char* field : SECRET_FIELDS) secrets_.remove(id, field);
  }
  known_secret_ids_ = saved_ids;
}

}  // namespace ferrow
