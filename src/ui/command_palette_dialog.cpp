/*
 * Shows a query field over a list of matching commands and ends with the one chosen. Matching and
 * the current selection live in the CommandPalette; the list box only mirrors them. Typing runs
 * update_matches, which refills the list, and a move in the list is written back to the palette.
 * Enter, a double click and OK all lead to on_accept, which closes the dialog only if the palette
 * accepts.
 */
#include "ui/command_palette_dialog.hpp"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/dialog_where_am_i.hpp"

namespace ferrow::ui {

CommandPaletteDialog::CommandPaletteDialog(wxWindow* parent, std::vector<PaletteCommand> rows,
                                           Feedback& feedback)
    : wxDialog(parent, wxID_ANY, "Commands", wxDefaultPosition, wxSize(520, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      palette_(std::move(rows)),
      feedback_(feedback) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Command"), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER and the handler below
  // would not run.
  query_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  sizer->Add(query_, 0, wxEXPAND | wxALL, 8);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Matching commands"), 0, wxLEFT | wxRIGHT, 8);
  list_ = new wxListBox(this, wxID_ANY);
  sizer->Add(list_, 1, wxEXPAND | wxALL, 8);
  sizer->Add(ok_cancel_row(this), 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizer(sizer);

  make_accessible_dialog(this);
  set_accessible_name(query_, "Command", true);
  set_accessible_name(list_, "Matching commands", true);
  make_accessible_list(list_);

  query_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { update_matches(); });
  query_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_accept(); });
  list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_accept(); });
  // Only moves by the user arrive here, as SetSelection sends no event. The palette has to hear of
  // them, because on_accept goes by its selection and not by the list's.
  list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
    const int row = list_->GetSelection();
    palette_.select(row == wxNOT_FOUND ? std::nullopt
                                       : std::optional<std::size_t>(static_cast<std::size_t>(row)));
  });
  list_->Bind(wxEVT_KEY_DOWN, &CommandPaletteDialog::on_list_key, this);
  // The event is not skipped, so wx's own OK handling does not close the dialog when nothing
  // matches.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { on_accept(); }, wxID_OK);

  bind_dialog_where_am_i(this, feedback_, [this] { on_where_am_i(); });

  // Fills the list for the empty query, before any wxEVT_TEXT arrives.
  update_matches();
  focus_when_shown(this, query_);
  CentreOnParent();
}

void CommandPaletteDialog::update_matches() {
  palette_.update_matches(query_->GetValue().utf8_string());
  list_->Set(to_wx(palette_.labels()));
  // Set has dropped the old selection, so the palette's is put back; it has none when there is no
  // row to select.
  if (palette_.selection()) list_->SetSelection(static_cast<int>(*palette_.selection()));
}

void CommandPaletteDialog::on_accept() {
  // The dialog stays open for another query.
  if (!palette_.accept()) return feedback_.speak("No matching commands.");
  // Relies on a successful accept leaving a selection in the palette; the optional is read without
  // a check.
  list_->SetSelection(static_cast<int>(*palette_.selection()));
  EndModal(wxID_OK);
}

std::optional<CommandId> CommandPaletteDialog::selected_command_id() const {
  return palette_.selected_command_id();
}

void CommandPaletteDialog::on_list_key(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) {
    on_accept();
    return;
  }
  event.Skip();
}

void CommandPaletteDialog::on_where_am_i() {
  wxWindow* focus = wxWindow::FindFocus();
  CommandPalette::Focus where = CommandPalette::Focus::elsewhere;
  if (focus == list_) where = CommandPalette::Focus::list;
  if (focus == query_) where = CommandPalette::Focus::query;
  std::string text = palette_.where_am_i_text(where);
  // The palette gives no text for some places, and the general dialog answer is spoken instead.
  if (text.empty()) return speak_dialog_where_am_i(this, feedback_);
  feedback_.speak(text);
}

}  // namespace ferrow::ui
