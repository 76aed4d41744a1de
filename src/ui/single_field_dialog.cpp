#include "ui/single_field_dialog.hpp"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/strings.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"

namespace ferrow::ui {

bool refuse_empty(wxDialog* dialog, wxWindow* field, Feedback& feedback,
                  const std::optional<std::string>& missing) {
  if (!missing) return false;
  feedback.speak(*missing);
  if (dialog->IsShown()) field->SetFocus();
  return true;
}

SingleFieldDialog::SingleFieldDialog(wxWindow* parent, Feedback& feedback, const std::string& title,
                                     const std::string& label, const std::string& initial,
                                     FieldCheck check, bool password)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const wxString caption = wxString::FromUTF8(label);
  sizer->Add(new wxStaticText(this, wxID_ANY, caption), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  field_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(initial), wxDefaultPosition,
                          wxSize(320, -1), password ? wxTE_PASSWORD : 0);
  sizer->Add(field_, 0, wxEXPAND | wxALL, 8);
  sizer->Add(ok_cancel_row(this), 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(sizer);

  set_accessible_name(field_, caption, true);
  finish_dialog(this, feedback, field_);
  Bind(
      wxEVT_BUTTON,
      [this, &feedback, check = std::move(check)](wxCommandEvent& event) {
        if (check && refuse_empty(this, field_, feedback, check(get_value()))) return;
        event.Skip();
      },
      wxID_OK);
}

std::string SingleFieldDialog::get_value() const {
  std::string text = trim(field_->GetValue().utf8_string());
  text.erase(0, text.find_first_not_of('@'));
  return text;
}

}  // namespace ferrow::ui
