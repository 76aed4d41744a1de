/*
 * Declares a modal dialog around a CommandPalette that it owns; the chosen command is read from it
 * after it has ended with wxID_OK.
 */
#pragma once
// "Commands": finds any command by typing.

#include <optional>

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "app/command_palette.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

class CommandPaletteDialog final : public wxDialog {
 public:
  CommandPaletteDialog(wxWindow* parent, std::vector<PaletteCommand> rows, Feedback& feedback);

  void update_matches();
  void on_accept();
  std::optional<CommandId> selected_command_id() const;
  void on_where_am_i();

  wxTextCtrl* query_field() const { return query_; }
  wxListBox* matches_list() const { return list_; }

 private:
  void on_list_key(wxKeyEvent& event);

  CommandPalette palette_;
  // Held by reference, so the feedback object has to outlive the dialog.
  Feedback& feedback_;
  wxTextCtrl* query_ = nullptr;
  wxListBox* list_ = nullptr;
};

}  // namespace ferrow::ui
