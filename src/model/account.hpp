#pragma once

#include <string>

namespace ferrow {

struct Account {
  std::string instance;
  std::string client_id;
  std::string client_secret;  // secret: for Bluesky the session refresh token
  std::string access_token;   // secret
  std::string display_name;
  std::string account_id;
  std::string platform = "mastodon";
  // Names this account's secrets in the protected store; given on the first save.
  std::string secret_id;

  bool is_bluesky() const { return platform == "bluesky"; }
  bool operator==(const Account&) const = default;
};

// The text that names an account in settings, caches and live-update events.
std::string account_key(const Account& account);
// "{name} on {service}".
std::string account_label(const Account& account);

}  // namespace ferrow
