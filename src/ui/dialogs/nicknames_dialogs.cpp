/*
 * Shows the nicknames and lets the user add, edit and delete them through the model. A button or
 * list key first tells the model which row is selected, then runs one model method, which can call
 * back into the window to ask, confirm or show new rows. The window stays open meanwhile and keeps
 * no nickname data beyond the rows in its list. The model holds a pointer to the window from the
 * end of construction until destruction.
 */
#include "ui/dialogs/nicknames_dialogs.hpp"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/data_folder.hpp"
#include "base/strings.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/dialog_where_am_i.hpp"

namespace ferrow::ui {
namespace {

constexpr int MARGIN = 8;

}  // namespace

// The captions go through AccessKeys, so Alt+N and Alt+S move to the fields although the labels
// show no marker.
NicknameEditDialog::NicknameEditDialog(wxWindow* parent, Feedback& feedback,
                                       const std::string& title, const NicknameAnswer& initial)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title)), keys_(this) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  original_ = keys_.text_field(sizer, "&Name or username", initial.original);
  substitute_ = keys_.text_field(sizer, "&Say instead", initial.substitute);
  sizer->Add(ok_cancel_row(this, nullptr, MARGIN), 0, wxALIGN_RIGHT | wxALL, MARGIN);
  SetSizerAndFit(sizer);
  finish_dialog(this, feedback, original_);
}

NicknameAnswer NicknameEditDialog::get_nickname() const {
  // The values follow the member order of NicknameAnswer, the original name first and its
  // substitute second. Both are trimmed, and either may be empty.
  return {trim(original_->GetValue().utf8_string()), trim(substitute_->GetValue().utf8_string())};
}

NicknamesManagerDialog::NicknamesManagerDialog(wxWindow* parent, Feedback& feedback,
                                               NicknamesManagerModel& model)
    : wxDialog(parent, wxID_ANY, "Nicknames Manager", wxDefaultPosition, wxSize(620, 380)),
      feedback_(feedback),
      model_(model) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  list_ = add_captioned_list(this, sizer, "Nicknames", MARGIN);
  // Wraps a model method as a button action. The method pointer is copied into the inner function,
  // which is called after the constructor has returned.
  auto act_on = [this](void (NicknamesManagerModel::*action)()) {
    return [this, action] { act(action); };
  };
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  add_action_button(this, buttons, "&New", act_on(&NicknamesManagerModel::on_new), MARGIN);
  add_action_button(this, buttons, "&Edit", act_on(&NicknamesManagerModel::on_edit), MARGIN);
  add_action_button(this, buttons, "&Delete", act_on(&NicknamesManagerModel::on_delete), MARGIN);
  auto* close = new wxButton(this, wxID_CLOSE, "&Close");
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
  buttons->Add(close);
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, MARGIN);
  SetSizer(sizer);
  SetSize(wxSize(620, 380));
  // Escape is answered through the Close button, so both end the modal run in the same way.
  SetEscapeId(wxID_CLOSE);

  bind_list_actions(list_, act_on(&NicknamesManagerModel::on_edit),
                    act_on(&NicknamesManagerModel::on_delete));
  // Attaching comes after the list is built, because show_rows() writes to list_ and the model can
  // call it once attached.
  model_.attach(this);
  finish_dialog(this, feedback, list_);
}

// The model belongs to the caller and lives on, so it must not keep a pointer to this window.
NicknamesManagerDialog::~NicknamesManagerDialog() { model_.attach(nullptr); }

// The selection is passed on at the moment of the action, as the model is not told when the user
// merely moves through the list. The focus returns to the list afterwards, since a button or an
// edit window may have taken it.
void NicknamesManagerDialog::act(void (NicknamesManagerModel::*action)()) {
  model_.select(selected_row(list_));
  (model_.*action)();
  list_->SetFocus();
}

void NicknamesManagerDialog::show_rows(const std::vector<std::string>& rows,
                                       std::optional<std::size_t> selected) {
  show_list_rows(list_, rows, selected);
}

// `initial` fills the form for a new nickname as well as for an existing one. Cancelling gives
// nullopt and leaves the decision to the model.
std::optional<NicknameAnswer> NicknamesManagerDialog::edit_nickname(const std::string& title,
                                                                    const NicknameAnswer& initial) {
  NicknameEditDialog dialog(this, feedback_, title, initial);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_nickname();
}

void NicknamesManagerDialog::show_information(const std::string& text) {
  information_box(this, text);
}

bool NicknamesManagerDialog::confirm(const std::string& text, const std::string& title) {
  return confirmation_dialog(this, wxString::FromUTF8(text), wxString::FromUTF8(title));
}

void WxPrompts::run_nicknames_manager(NicknamesManagerModel& model) {
  // The result of the run is not needed, because the model has already handled each action while
  // the window was open.
  NicknamesManagerDialog dialog(parent_, feedback_, model);
  dialog.ShowModal();
}

}  // namespace ferrow::ui
