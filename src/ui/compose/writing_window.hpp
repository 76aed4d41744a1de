#pragma once
// What the two dialogs in which text is written (compose and direct message) do alike.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "base/json.hpp"
#include "compose/compose_request.hpp"

namespace ferrow::ui {

// An information (false) or error (true) box.
using WritingMessage = std::function<void(const std::string& text, bool error)>;

// Alt+A and the Where Am I key, in the dialog's own accelerator table.
void bind_writing_keys(wxDialog* dialog, std::function<void()> autocomplete,
                       std::function<void()> where_am_i);

// Whether Enter sends: Ctrl+Enter when `ctrl_enter_to_send`, else Enter without Shift; nullopt
// for another key.
std::optional<bool> enter_sends(const wxKeyEvent& event, bool ctrl_enter_to_send);

// Starts `search` for `query` without waiting for the server. Once it answers, and only while
// `window` is still there, the accounts found are offered in a menu and `chosen` gets the handle
// picked, or nullopt when the search failed or found none (both said through `message`) or
// nothing was picked.
void choose_account_handle(wxWindow* window, const AccountSearch& search, const std::string& query,
                           WritingMessage message,
                           std::function<void(std::optional<std::string>)> chosen);

// Said when auto-complete is asked for again while the last search still waits for the server.
inline constexpr const char* ACCOUNT_SEARCH_WAITING_MESSAGE = "Still searching for accounts.";

// The spell-checked text in the field, the cursor at its end and the focus in it.
void show_corrected_text(wxTextCtrl* field, const std::string& text);

}  // namespace ferrow::ui
