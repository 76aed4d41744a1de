/*
 * Builds the key that identifies an account and the label shown for it, both from the account's
 * fields alone.
 */
#include "model/account.hpp"

#include "base/crypto.hpp"
#include "base/url.hpp"
#include "model/records.hpp"

namespace ferrow {

std::string account_key(const Account& account) {
  std::string platform = account.platform.empty() ? "mastodon" : account.platform;
  std::string prefix = platform == "mastodon" ? "" : platform + "|";
  // Trailing slashes are dropped so that "host/" and "host" give the same key.
  std::string base = account.instance;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (!account.account_id.empty()) return prefix + base + "|" + account.account_id;
  if (!account.display_name.empty()) return prefix + base + "|" + account.display_name;
  // Last resort: eight hex digits of the token's hash, so the key changes with the token but does
  // not contain it.
  return prefix + base + "|" + sha256_hex(account.access_token).substr(0, 8);
}

std::string account_label(const Account& account) {
  std::string name = account_name(account);
  std::string service;
  if (account.is_bluesky()) {
    service = "Bluesky";
  } else {
    service = url_netloc(account.instance);
    if (service.empty()) service = account.instance;
  }
  return name + " on " + service;
}

}  // namespace ferrow
