#pragma once
// A settings store on a temporary data folder with a virtual-clock GUI loop, for controller
// tests. Accounts added here have complete (made-up) credentials.

#include <memory>
#include <string>

#include "model/settings_store.hpp"
#include "support/manual_ui_loop.hpp"
#include "support/temp_dir.hpp"

namespace ferrow::testing {

struct StoreFixture {
  StoreFixture();

  // Adds an account on https://m.example (or bsky.social for Bluesky); the first one becomes
  // active and its timeline order is shown.
  Account& add_account(const std::string& id, const std::string& display_name = "",
                       const std::string& platform = "mastodon");

  ManualUiLoop ui;
  TempDir temp;
  std::unique_ptr<platform::SecretStore> secrets;
  SettingsStore store;
};

}  // namespace ferrow::testing
