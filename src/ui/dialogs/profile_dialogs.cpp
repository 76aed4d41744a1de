/*
 * Shows a profile with action buttons, and edits one in a second dialog. In the viewer a button
 * press goes to the request's callback with the dialog itself, and show_form can then put new text
 * and buttons into the open window. Buttons are kept in numbered slots that are reused, so that
 * the focus and the handlers survive an update. The editor fills its controls from a form, and
 * get_form reads them back into a copy, which ask_profile_edit returns only on Save.
 */
#include "ui/dialogs/profile_dialogs.hpp"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/strings.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/dialog_where_am_i.hpp"

namespace ferrow::ui {

namespace {

// The access key marker is stripped from the label to make the accessible name. A proportion of 0
// keeps the field at its own height, while 1 lets it grow with the window.
wxTextCtrl* labelled_text(wxDialog* dialog, wxSizer* sizer, const wxString& label,
                          const std::string& value, long style = 0, int proportion = 0) {
  sizer->Add(new wxStaticText(dialog, wxID_ANY, label), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  auto* text = new wxTextCtrl(dialog, wxID_ANY, wxString::FromUTF8(value), wxDefaultPosition,
                              wxDefaultSize, style);
  sizer->Add(text, proportion, wxEXPAND | wxLEFT | wxRIGHT, 8);
  set_accessible_name(text, wxStripMenuCodes(label), true);
  return text;
}

}  // namespace

ProfileDialog::ProfileDialog(wxWindow* parent, Feedback& feedback,
                             const ProfileViewRequest& request)
    : wxDialog(parent, wxID_ANY, "Profile", wxDefaultPosition, wxSize(580, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      request_(request) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  text_ = labelled_text(this, sizer, "Profile", request.form.text,
                        wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2, 1);
  row_ = new wxBoxSizer(wxHORIZONTAL);
  wxWindow* focus = text_;
  for (std::size_t i = 0; i < request.form.buttons.size(); ++i) {
    place_button(i, request.form.buttons[i]);
    // The text keeps the initial focus unless a button's action matches the one the form names.
    if (request.form.buttons[i].action == request.form.focus) focus = buttons_[i].button;
  }
  row_->Add(new wxButton(this, wxID_CANCEL, "&Close"));
  sizer->Add(row_, 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizer(sizer);
  SetSize(wxSize(580, 420));

  make_accessible_dialog(this);
  bind_dialog_where_am_i(this, feedback);
  focus_when_shown(this, focus);
  CentreOnParent();
}

// Updates the slot at index, or creates it when index equals the number of slots. Callers count up
// from 0, so no slot is left out.
void ProfileDialog::place_button(std::size_t index, const ProfileButton& entry) {
  const wxString label = wxString::FromUTF8(entry.label);
  if (index < buttons_.size()) {
    ActionButton& placed = buttons_[index];
    placed.action = entry.action;
    if (placed.button->GetLabel() != label) placed.button->SetLabel(label);
    // The slot may have been hidden by an earlier form with fewer buttons.
    placed.button->Show();
    return;
  }
  auto* button = new wxButton(this, wxID_ANY, label);
  // The handler keeps the index and not the action, so after an update the same button sends the
  // action its slot holds now.
  button->Bind(wxEVT_BUTTON, [this, index](wxCommandEvent&) {
    if (request_.on_action) request_.on_action(buttons_[index].action, *this);
  });
  // Inserting at the index puts a later button before Close: with two slots filled, the third goes
  // to position 2 and Close moves to 3.
  row_->Insert(index, button, 0, wxRIGHT, 8);
  buttons_.push_back({button, entry.action});
}

void ProfileDialog::show_form(const ProfileViewForm& form) {
  text_->ChangeValue(wxString::FromUTF8(form.text));
  for (std::size_t i = 0; i < form.buttons.size(); ++i) place_button(i, form.buttons[i]);
  // Surplus buttons are hidden, not destroyed, because this may run inside the press of one of
  // them. With three slots and a form of two, slot 2 is hidden and can be used again.
  for (std::size_t i = form.buttons.size(); i < buttons_.size(); ++i) buttons_[i].button->Hide();
  Layout();
  // The pressed button keeps the focus under its new label; a user who moved on stays where
  // they are, unless their control went away.
  const wxWindow* now = FindFocus();
  // A button that was just hidden fails IsShown, so the focus then goes on to the button whose
  // action the form names, if there is one.
  if (now && now->GetParent() == this && now->IsShown()) return;
  for (std::size_t i = 0; i < form.buttons.size(); ++i)
    if (form.buttons[i].action == form.focus) buttons_[i].button->SetFocus();
}

// Hidden slots are left out, so positions in this result need not match slot numbers.
std::vector<wxButton*> ProfileDialog::action_buttons() const {
  std::vector<wxButton*> out;
  for (const ActionButton& placed : buttons_)
    if (placed.button->IsShown()) out.push_back(placed.button);
  return out;
}

EditProfileDialog::EditProfileDialog(wxWindow* parent, Feedback& feedback,
                                     const ProfileEditForm& form)
    : wxDialog(parent, wxID_ANY, "Edit Profile", wxDefaultPosition, wxSize(580, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      form_(form) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* details = labelled_text(this, sizer, "Profile deta&ils", form.details,
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2, 1);
  set_accessible_name(details, "Profile details", true);
  display_name_ = labelled_text(this, sizer, "&Display name", form.display_name);
  note_ = labelled_text(this, sizer, "Profile &text", form.note, wxTE_MULTILINE, 1);
  if (form.fields_supported) {
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    grid->AddGrowableCol(1);
    // There is a row for each allowed field, filled as far as the form has values: with two fields
    // and a maximum of four, rows 3 and 4 start blank.
    for (std::size_t i = 0; i < form.max_fields; ++i) {
      const std::string number = std::to_string(i + 1);
      const bool given = i < form.fields.size();
      auto* name =
          new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(given ? form.fields[i].first : ""));
      auto* value =
          new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(given ? form.fields[i].second : ""));
      set_accessible_name(name, wxString::FromUTF8("Field " + number + " label"), true);
      set_accessible_name(value, wxString::FromUTF8("Field " + number + " content"), true);
      grid->Add(name, 0, wxEXPAND);
      grid->Add(value, 1, wxEXPAND);
      fields_.emplace_back(name, value);
    }
    sizer->Add(new wxStaticText(this, wxID_ANY, "Profile fields (label and content)"), 0,
               wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  }
  // The lambda borrows the constructor's locals, as it is only called here. The button handler
  // runs later, so it holds its own copies of the field pointer and the title.
  auto image_row = [&](const wxString& label, const wxString& button_label, const std::string& path,
                       const wxString& chooser_title) {
    wxTextCtrl* field = labelled_text(this, sizer, label, path);
    auto* choose = new wxButton(this, wxID_ANY, button_label);
    set_accessible_name(choose, wxStripMenuCodes(button_label));
    choose->Bind(wxEVT_BUTTON, [this, field, chooser_title](wxCommandEvent&) {
      choose_image(field, chooser_title);
    });
    sizer->Add(choose, 0, wxLEFT | wxTOP, 8);
    return field;
  };
  avatar_ =
      image_row("&Avatar image file", "Choose a&vatar...", form.avatar_path, "Choose Avatar Image");
  header_ =
      image_row("&Header image file", "Choose heade&r...", form.header_path, "Choose Header Image");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* save = new wxButton(this, wxID_OK, "&Save");
  save->SetDefault();
  buttons->Add(save, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel"));
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizer(sizer);
  wxSize size = GetBestSize();
  // IncTo raises each dimension separately: a best size of 600 by 300 becomes 600 by 420.
  size.IncTo(wxSize(580, 420));
  SetSize(size);

  make_accessible_dialog(this);
  bind_dialog_where_am_i(this, feedback);
  focus_when_shown(this, display_name_);
  CentreOnParent();
}

// Cancelling keeps the path already in the field, and the focus goes there in both cases.
void EditProfileDialog::choose_image(wxTextCtrl* target, const wxString& title) {
  wxFileDialog chooser(this, title, wxString(), wxString(),
                       "Images (*.png;*.jpg;*.jpeg;*.gif;*.webp)|*.png;*.jpg;*.jpeg;*.gif;*.webp|"
                       "All files|*",
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (chooser.ShowModal() == wxID_OK) target->SetValue(chooser.GetPath());
  target->SetFocus();
}

ProfileEditForm EditProfileDialog::get_form() const {
  // Starting from the original form keeps the members that have no editable control here.
  ProfileEditForm out = form_;
  out.display_name = trim(display_name_->GetValue().utf8_string());
  out.note = trim(note_->GetValue().utf8_string());
  out.fields.clear();
  // Rows come back as typed, blank ones included, while the other texts are trimmed.
  for (const auto& [name, value] : fields_)
    out.fields.emplace_back(name->GetValue().utf8_string(), value->GetValue().utf8_string());
  out.avatar_path = trim(avatar_->GetValue().utf8_string());
  out.header_path = trim(header_->GetValue().utf8_string());
  return out;
}

void WxPrompts::show_profile(const ProfileViewRequest& request) {
  ProfileDialog dialog(parent_, feedback_, request);
  dialog.ShowModal();
}

std::optional<ProfileEditForm> WxPrompts::ask_profile_edit(const ProfileEditForm& form) {
  EditProfileDialog dialog(parent_, feedback_, form);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_form();
}

}  // namespace ferrow::ui
