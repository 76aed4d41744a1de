/*
 * Asks for a username, a poll vote or the details of a report, each in its own modal dialog. The
 * WxPrompts methods at the end create the dialog on the stack, run it, and read the answer before
 * it is destroyed; an end other than OK gives nullopt. Input is checked while the dialog is open:
 * the username by a refusal tied to OK, the vote by on_vote. The report has no such check, so its
 * comment may be empty.
 */
#include "ui/compose/action_dialogs.hpp"

#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/data_folder.hpp"
#include "base/answers.hpp"
#include "base/strings.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/dialog_where_am_i.hpp"
#include "ui/single_field_dialog.hpp"

namespace ferrow::ui {

namespace {

void add_caption(wxDialog* dialog, wxSizer* sizer, const wxString& caption) {
  sizer->Add(new wxStaticText(dialog, wxID_ANY, caption), 0, wxLEFT | wxRIGHT | wxTOP, 8);
}

}  // namespace

UserChoiceDialog::UserChoiceDialog(wxWindow* parent, Feedback& feedback, const std::string& title,
                                   const std::vector<std::string>& entries)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const wxString caption = "Username";
  add_caption(this, sizer, caption);
  // Without wxCB_READONLY the box also takes a name that is not among the entries.
  combo_ = new wxComboBox(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(320, -1),
                          to_wx(entries), wxCB_DROPDOWN);
  // Row 0 exists only when there are entries; otherwise the field starts blank.
  if (!entries.empty()) combo_->SetSelection(0);
  sizer->Add(combo_, 0, wxEXPAND | wxALL, 8);
  sizer->Add(ok_cancel_row(this), 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(sizer);

  make_accessible_dialog(this);
  set_accessible_name(combo_, caption, true);
  bind_dialog_where_am_i(this, feedback);
  // The check reads the name through get_username, the same call that later gives the answer, so
  // what is tested is what the caller receives.
  refuse_ok_unless(this, combo_, feedback, refuse_blank(NO_USERNAME_TYPED_MESSAGE),
                   [this] { return get_username(); });
  focus_when_shown(this, combo_);
  CentreOnParent();
}

PollVoteDialog::PollVoteDialog(wxWindow* parent, Feedback& feedback, const Json& poll)
    : wxDialog(parent, wxID_ANY, "Vote in Poll") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  add_caption(this, sizer, "Poll options");
  const bool multiple = bool_field(poll, "multiple");
  const Json& options = array_field(poll, "options");
  int number = 0;
  for (const Json& option : options) {
    ++number;
    std::string title = option.is_object() ? text_field(option, "title") : std::string();
    // An entry that is no object still gets a control, named by its place, such as "Option 2" for
    // the second. Leaving it out would shift the index of each option after it.
    if (!option.is_object()) title = "Option " + std::to_string(number);
    const wxString label = wxString::FromUTF8(title);
    wxWindow* control = nullptr;
    if (multiple) {
      control = new wxCheckBox(this, wxID_ANY, label);
    } else {
      // wxRB_GROUP on the first button starts a group that the following ones join, so choosing
      // one clears the others.
      auto* radio = new wxRadioButton(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize,
                                      number == 1 ? wxRB_GROUP : 0);
      // Makes the starting choice explicit: a single-choice poll with options opens with its first
      // one chosen.
      if (number == 1) radio->SetValue(true);
      control = radio;
    }
    set_accessible_name(control, label);
    sizer->Add(control, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    // The position here is the choice index in the poll, which selected_choices depends on; each
    // option must add exactly one control, in order.
    options_.push_back(control);
  }
  sizer->Add(ok_cancel_row(this, nullptr, 8, "&Vote"), 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(sizer);
  Bind(wxEVT_BUTTON, &PollVoteDialog::on_vote, this, wxID_OK);

  make_accessible_dialog(this);
  bind_dialog_where_am_i(this, feedback);
  // A poll without options has no control to focus, and front() must not be called on an empty
  // vector.
  if (!options_.empty()) focus_when_shown(this, options_.front());
  CentreOnParent();
}

// Returns zero-based indexes in poll order: with the first and third boxes ticked the result is
// {0, 2}. The controls are stored as plain windows, so the casts find out which kind each one is;
// only one of them can succeed.
std::vector<int> PollVoteDialog::selected_choices() const {
  std::vector<int> chosen;
  for (std::size_t i = 0; i < options_.size(); ++i) {
    bool ticked = false;
    if (auto* box = dynamic_cast<wxCheckBox*>(options_[i])) ticked = box->GetValue();
    if (auto* radio = dynamic_cast<wxRadioButton*>(options_[i])) ticked = radio->GetValue();
    if (ticked) chosen.push_back(static_cast<int>(i));
  }
  return chosen;
}

// Stops the OK event when nothing is chosen, which keeps the dialog open. With a choice, Skip
// passes it on to wx's own handling, which ends the dialog; without that call the vote button
// would do nothing.
void PollVoteDialog::on_vote(wxCommandEvent& event) {
  if (selected_choices().empty()) {
    wxMessageBox("Choose at least one poll option.", APP_NAME, wxOK | wxICON_INFORMATION, this);
    return;
  }
  event.Skip();
}

ReportDialog::ReportDialog(wxWindow* parent, Feedback& feedback, const ReportForm& form)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(form.title), wxDefaultPosition,
               wxSize(520, 360)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  add_caption(this, sizer, "Reporting");
  auto* reporting = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(form.reported_name),
                                   wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  sizer->Add(reporting, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  add_caption(this, sizer, "Reason");
  reason_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                         to_wx({"Other", "Spam", "Legal"}));
  reason_->SetSelection(0);
  sizer->Add(reason_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  add_caption(this, sizer, "Comment");
  comment_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxHSCROLL);
  // Proportion 1 gives the comment field the height that the other rows leave, also when the
  // dialog changes size.
  sizer->Add(comment_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
  include_post_ = new wxCheckBox(this, wxID_ANY, "Include focused post in report");
  include_post_->SetValue(form.post_included);
  // Without a post to include, the box is both unticked and disabled, so it cannot be ticked
  // later.
  include_post_->Enable(form.post_included);
  sizer->Add(include_post_, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  forward_ = new wxCheckBox(this, wxID_ANY, "Forward report to remote instance if available");
  sizer->Add(forward_, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  sizer->Add(ok_cancel_row(this), 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizer(sizer);
  SetSize(wxSize(520, 360));

  make_accessible_dialog(this);
  set_accessible_name(reporting, "Reporting", true);
  set_accessible_name(reason_, "Reason", true);
  set_accessible_name(comment_, "Comment", true);
  set_accessible_name(include_post_, include_post_->GetLabel(), true);
  set_accessible_name(forward_, forward_->GetLabel(), true);
  bind_dialog_where_am_i(this, feedback);
  focus_when_shown(this, reason_);
  CentreOnParent();
}

ReportAnswer ReportDialog::get_answer() const {
  ReportAnswer answer;
  // The visible label is what report_category receives, so renaming an entry of the choice also
  // changes its input here.
  answer.category = report_category(reason_->GetStringSelection().utf8_string());
  answer.comment = trim(comment_->GetValue().utf8_string());
  // A disabled box counts as no, whatever its tick says.
  answer.include_post = include_post_->IsEnabled() && include_post_->GetValue();
  answer.forward = forward_->GetValue();
  return answer;
}

std::optional<std::string> WxPrompts::ask_user_choice(const std::string& title,
                                                      const std::vector<std::string>& entries) {
  UserChoiceDialog dialog(parent_, feedback_, title, entries);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_username();
}

std::optional<std::vector<int>> WxPrompts::ask_poll_vote(const Json& poll) {
  PollVoteDialog dialog(parent_, feedback_, poll);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  // Holds at least one index, since on_vote lets OK through only with a choice.
  return dialog.selected_choices();
}

std::optional<ReportAnswer> WxPrompts::ask_report(const ReportForm& form) {
  ReportDialog dialog(parent_, feedback_, form);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_answer();
}

}  // namespace ferrow::ui
