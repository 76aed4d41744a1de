#pragma once
// What the two dialogs in which text is written (compose and direct message) do alike.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "base/json.hpp"

namespace ferrow::ui {

// An information (false) or error (true) box.
using WritingMessage = std::function<void(const std::string& text, bool error)>;
using AccountSearch = std::function<std::vector<Json>(const std::string& query)>;

// Alt+A and the Where Am I key, in the dialog's own accelerator table.
void bind_writing_keys(wxDialog* dialog, std::function<void()> autocomplete,
                       std::function<void()> where_am_i);

// Whether Enter sends: Ctrl+Enter when `ctrl_enter_to_send`, else Enter without Shift; nullopt
// for another key.
std::optional<bool> enter_sends(const wxKeyEvent& event, bool ctrl_enter_to_send);

// The handle of the account picked from a menu of those `search` finds for `query`; nullopt
// when the search fails or finds none (both said through `message`) or nothing is picked.
std::optional<std::string> choose_account_handle(wxWindow* window, const AccountSearch& search,
                                                 const std::string& query,
                                                 const WritingMessage& message);

// The spell-checked text in the field, the cursor at its end and the focus in it.
void show_corrected_text(wxTextCtrl* field, const std::string& text);

}  // namespace ferrow::ui
