/*
 * Holds the keyboard, account search and text field behaviour that writing dialogs share. The
 * functions keep no state of their own: callers hand in callbacks, which run later from key events
 * or when a search answers.
 */
#include "ui/compose/writing_window.hpp"

#include <exception>

#include <wx/accel.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include "compose/compose_model.hpp"
#include "ui/command_ids.hpp"

namespace ferrow::ui {

// The accelerators arrive as menu events, so each key gets a fresh id that no other control has.
// SetAcceleratorTable replaces a table set earlier on the dialog.
void bind_writing_keys(wxDialog* dialog, std::function<void()> autocomplete,
                       std::function<void()> where_am_i) {
  const int autocomplete_id = wxWindow::NewControlId();
  const int where_id = wxWindow::NewControlId();
  dialog->Bind(
      wxEVT_MENU, [autocomplete = std::move(autocomplete)](wxCommandEvent&) { autocomplete(); },
      autocomplete_id);
  dialog->Bind(
      wxEVT_MENU, [where_am_i = std::move(where_am_i)](wxCommandEvent&) { where_am_i(); },
      where_id);
  const CommandInfo& where = command_info(CommandId::ID_WHERE_AM_I);
  wxAcceleratorEntry keys[] = {
      wxAcceleratorEntry(wxACCEL_ALT, 'A', autocomplete_id),
      accelerator_entry(parse_shortcut(where.shortcut, where.id), where_id)};
  dialog->SetAcceleratorTable(wxAcceleratorTable(2, keys));
}

std::optional<bool> enter_sends(const wxKeyEvent& event, bool ctrl_enter_to_send) {
  const int key = event.GetKeyCode();
  if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER) return std::nullopt;
  // With the setting on, plain Enter gives false; with it off, Shift+Enter gives false and
  // Ctrl+Enter true. False still means Enter was pressed, unlike nullopt.
  return ctrl_enter_to_send ? event.ControlDown() : !event.ShiftDown();
}

void choose_account_handle(wxWindow* window, const AccountSearch& search, const std::string& query,
                           WritingMessage message,
                           std::function<void(std::optional<std::string>)> chosen) {
  search(query, [alive = wxWeakRef<wxWindow>(window), message = std::move(message),
                 chosen = std::move(chosen)](AccountMatches matches) {
    // The window closed while the server was asked: nothing is offered.
    wxWindow* shown = alive.get();
    // Neither callback runs in this case, so a caller must not count on `chosen` being called.
    if (!shown) return;
    if (!matches.error.empty()) {
      message("Could not search for accounts. " + matches.error, true);
      return chosen(std::nullopt);
    }
    const std::vector<Json>& accounts = matches.accounts;
    if (accounts.empty()) {
      message("No matching accounts found.", false);
      return chosen(std::nullopt);
    }
    wxMenu menu;
    for (std::size_t i = 0; i < accounts.size(); ++i)
      menu.Append(static_cast<int>(wxID_HIGHEST + 1 + i),
                  wxString::FromUTF8(autocomplete_label(accounts[i])));
    const int picked = shown->GetPopupMenuSelectionFromUser(menu);
    // Undoes the item numbering above: the third account has id wxID_HIGHEST + 3 and gives index
    // 2. An id below the range wraps to a huge index and fails the size check.
    const std::size_t index = static_cast<std::size_t>(picked - wxID_HIGHEST - 1);
    if (picked == wxID_NONE || index >= accounts.size()) return chosen(std::nullopt);
    chosen(text_field(accounts[index], "acct"));
  });
}

void show_corrected_text(wxTextCtrl* field, const std::string& text) {
  // SetValue, unlike ChangeValue, sends a text event, so handlers that follow the field's content
  // see the corrected text.
  field->SetValue(wxString::FromUTF8(text));
  field->SetInsertionPointEnd();
  field->SetFocus();
}

}  // namespace ferrow::ui
