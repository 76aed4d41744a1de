#pragma once
// The signed-in Bluesky account of me.test (did:plc:me) the client tests use on a loopback
// server.

#include <string>

#include "model/account.hpp"

namespace ferrow::testing {

inline Account bluesky_test_account(const std::string& instance,
                                    const std::string& refresh_token = "refresh-1") {
  Account account;
  account.instance = instance;
  account.platform = "bluesky";
  account.client_id = "me.test";
  account.display_name = "me.test";
  account.account_id = "did:plc:me";
  account.access_token = "access-1";
  account.client_secret = refresh_token;
  return account;
}

}  // namespace ferrow::testing
