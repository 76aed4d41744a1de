/*
 * Builds a one-line text dialog and the rule that can hold it open. The constructor lays out the
 * field and buttons, then binds the OK check, which reads the field through get_value(). So the
 * check judges the same cleaned text that a caller reads after the dialog closes.
 */
#include "ui/single_field_dialog.hpp"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/strings.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"

namespace ferrow::ui {

void refuse_ok_unless(wxDialog* dialog, wxWindow* field, Feedback& feedback, FieldCheck check,
                      std::function<std::string()> text) {
  if (!check) return;
  dialog->Bind(
      wxEVT_BUTTON,
      [dialog, field, &feedback, check = std::move(check),
       text = std::move(text)](wxCommandEvent& event) {
        // A returned string is the refusal to speak; nullopt lets OK through. Returning without
        // Skip() ends the event here, so the dialog's own closing handler never sees it.
        if (const std::optional<std::string> missing = check(text())) {
          feedback.speak(*missing);
          if (dialog->IsShown()) field->SetFocus();
          return;
        }
        event.Skip();
      },
      wxID_OK);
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
  refuse_ok_unless(this, field_, feedback, std::move(check), [this] { return get_value(); });
}

std::string SingleFieldDialog::get_value() const {
  std::string text = trim(field_->GetValue().utf8_string());
  // With nothing but "@" typed, the search gives npos and the whole text is erased; " @@bob "
  // comes out as "bob".
  text.erase(0, text.find_first_not_of('@'));
  return text;
}

}  // namespace ferrow::ui
