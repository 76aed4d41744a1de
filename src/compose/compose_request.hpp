#pragma once
// What a compose dialog is opened with and what it answers: plain values, so the posting
// sequence is tested with scripted dialogs.

#include <functional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "compose/compose_model.hpp"

namespace ferrow {

// What an account search for auto-complete found: the accounts, or the failure's text.
struct AccountMatches {
  std::vector<Json> accounts;
  std::string error;
};
// Searches the server for `query` without waiting for it; `done` gets the answer on the GUI
// thread (never, when the search's owner is gone by then).
using AccountSearch =
    std::function<void(const std::string& query, std::function<void(AccountMatches)> done)>;

struct ComposeRequest {
  std::string title;  // base title ("New Post", "Reply" ...)
  std::string label;  // the text field's caption ("Post text" ...)
  int character_limit = 500;
  // The dialog's fields as it opens: normally only `text` (the initial text); a dialog shown
  // again after a failed send gets everything the user had written.
  ComposeFields initial;
  // True: `initial` is complete (schedule boxes included); false: the schedule boxes take their
  // defaults.
  bool restore = false;
  ComposeShape shape;
  bool ctrl_enter_to_send = false;
  // Account search for auto-complete; empty: not available.
  AccountSearch autocomplete;
  // Plays a sound event ("max_length").
  std::function<void(const std::string& event)> play_sound;
  PollLimits poll_limits;
  // Called after every change of a field (drafts).
  std::function<void(const ComposeFields& fields)> on_change;
};

struct ComposeResult {
  bool accepted = false;  // closed with OK after its checks
  ComposeFields fields;   // as the user left them, whichever way it closed
  ComposeValues values;   // the getters' values, read at OK
};

}  // namespace ferrow
