#include "ui/single_field_dialog.hpp"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/strings.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/dialog_where_am_i.hpp"

namespace ferrow::ui {

SingleFieldDialog::SingleFieldDialog(wxWindow* parent, Feedback& feedback, const std::string& title,
                                     const std::string& label, const std::string& initial,
                                     bool password)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const wxString caption = wxString::FromUTF8(label);
  sizer->Add(new wxStaticText(this, wxID_ANY, caption), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  field_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(initial), wxDefaultPosition,
                          wxSize(320, -1), password ? wxTE_PASSWORD : 0);
  sizer->Add(field_, 0, wxEXPAND | wxALL, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, "&OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel"));
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(sizer);

  make_accessible_dialog(this);
  set_accessible_name(field_, caption, true);
  bind_dialog_where_am_i(this, feedback);
  focus_when_shown(this, field_);
  CentreOnParent();
}

std::string SingleFieldDialog::get_value() const {
  std::string text = trim(field_->GetValue().utf8_string());
  text.erase(0, text.find_first_not_of('@'));
  return text;
}

}  // namespace ferrow::ui
