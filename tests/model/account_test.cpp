/*
 * Checks the two texts made from an account: the key that identifies it and the label shown for
 * it. Each test runs a table of accounts built by make, whose fixed token makes the hashed key
 * predictable.
 */
#include "model/account.hpp"

#include <gtest/gtest.h>

#include "base/crypto.hpp"

namespace ferrow {
namespace {

Account make(std::string instance, std::string id, std::string name,
             std::string platform = "mastodon") {
  Account a;
  a.instance = std::move(instance);
  a.client_id = "cid";
  a.client_secret = "csecret";
  a.access_token = "token-123";
  a.account_id = std::move(id);
  a.display_name = std::move(name);
  a.platform = std::move(platform);
  return a;
}

TEST(AccountKey, NamesTheAccountByServiceAndIdentity) {
  const std::string hashed = sha256_hex("token-123").substr(0, 8);
  struct Case {
    Account account;
    std::string key;
  } cases[] = {
      {make("https://mastodon.social/", "109", "zoe"), "https://mastodon.social|109"},
      {make("https://mastodon.social//", "", "zoe"), "https://mastodon.social|zoe"},
      {make("https://mastodon.social", "", ""), "https://mastodon.social|" + hashed},
      {make("https://bsky.social", "did:plc:abc", "zoe.bsky.social", "bluesky"),
       "bluesky|https://bsky.social|did:plc:abc"},
      {make("https://x.example", "7", "", ""), "https://x.example|7"},
  };
  for (const auto& c : cases) EXPECT_EQ(account_key(c.account), c.key);
  // The short digest never shows the token itself.
  EXPECT_EQ(hashed.size(), 8u);
  EXPECT_EQ(hashed.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(account_key(make("https://m.example", "", "")).find("token"), std::string::npos);
}

// The service is the host with its port, without scheme or trailing slash, or "Bluesky" for that
// platform. An empty name is replaced by the whole instance address.
TEST(AccountLabel, NameOnService) {
  struct Case {
    Account account;
    std::string label;
  } cases[] = {
      {make("https://mastodon.social", "1", "zoe"), "zoe on mastodon.social"},
      {make("https://mastodon.example:8443/", "1", "zoe"), "zoe on mastodon.example:8443"},
      {make("https://mastodon.social", "1", ""), "https://mastodon.social on mastodon.social"},
      {make("mastodon.social", "1", "zoe"), "zoe on mastodon.social"},
      {make("https://bsky.social", "did:plc:x", "zoe.bsky.social", "bluesky"),
       "zoe.bsky.social on Bluesky"},
  };
  for (const auto& c : cases) EXPECT_EQ(account_label(c.account), c.label);
}

}  // namespace
}  // namespace ferrow
