#pragma once
// What the account dialogs ask and answer, as plain values, so controller tests script them.

#include <string>

namespace ferrow {

// What the add-account dialog opens with.
struct AddAccountForm {
  std::string account_type = "mastodon";  // "mastodon" or "bluesky"
  std::string instance;                   // the server address as typed
  std::string bluesky_handle;
};

// What the user entered. The password is used for one sign-in and kept nowhere.
struct AddAccountAnswer {
  std::string account_type = "mastodon";  // get_account_type
  std::string instance;                   // get_instance: as typed
  std::string bluesky_handle;             // trimmed
  std::string bluesky_password;           // trimmed
};

enum class ManageAccountsAction { add, remove, close };

struct ManageAccountsAnswer {
  ManageAccountsAction action = ManageAccountsAction::close;
  int selected_index = -1;  // the list's selection; -1 without one
};

// A sign-in under way, shown with a Cancel button; destroying the handle takes it away.
class BusyIndicator {
 public:
  virtual ~BusyIndicator() = default;
};

}  // namespace ferrow
