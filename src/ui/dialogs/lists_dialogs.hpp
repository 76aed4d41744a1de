#pragma once
// The lists manager's windows: the manager, the list editor and the members window. Each shows
// what the lists manager gives it and ends with a plain result.

#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "dialogs/lists.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

class ListEditDialog final : public wxDialog {
 public:
  ListEditDialog(wxWindow* parent, Feedback& feedback, const ListEditForm& form);
  ListEditValues get_values() const;

 private:
  wxTextCtrl* name_ = nullptr;
  wxChoice* policy_ = nullptr;
  wxCheckBox* exclusive_ = nullptr;
};

// A list window whose buttons each end it with their own result; Delete in the list ends it as
// `delete_result`, Escape as Close.
class RowsDialog : public wxDialog {
 public:
  RowsDialog(wxWindow* parent, Feedback& feedback, const std::string& title, wxSize size,
             const std::string& caption, const std::vector<std::string>& rows, int selected,
             const std::vector<std::pair<int, std::string>>& buttons, int delete_result,
             int activate_result);
  // The selected row, or wxNOT_FOUND.
  int selected_row() const { return list_->GetSelection(); }

 private:
  wxListBox* list_ = nullptr;
};

}  // namespace ferrow::ui
