#pragma once
// The small dialogs of the post and user actions: the user choice, the poll vote and the report.

#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "base/json.hpp"
#include "compose/actions.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

// An editable list of the users a post names; any handle may be typed.
class UserChoiceDialog final : public wxDialog {
 public:
  UserChoiceDialog(wxWindow* parent, Feedback& feedback, const std::string& title,
                   const std::vector<std::string>& entries);
  // The bare handle: an entry labelled "Boosted by: ann" gives "ann".
  std::string get_username() const {
    return handle_from_user_choice(combo_->GetValue().utf8_string());
  }

 private:
  wxComboBox* combo_ = nullptr;
};

class PollVoteDialog final : public wxDialog {
 public:
  PollVoteDialog(wxWindow* parent, Feedback& feedback, const Json& poll);
  // Zero-based positions of the ticked options, in order.
  std::vector<int> selected_choices() const;

 private:
  void on_vote(wxCommandEvent& event);

  std::vector<wxWindow*> options_;
};

class ReportDialog final : public wxDialog {
 public:
  ReportDialog(wxWindow* parent, Feedback& feedback, const ReportForm& form);
  ReportAnswer get_answer() const;

 private:
  wxChoice* reason_ = nullptr;
  wxTextCtrl* comment_ = nullptr;
  wxCheckBox* include_post_ = nullptr;
  wxCheckBox* forward_ = nullptr;
};

}  // namespace ferrow::ui
