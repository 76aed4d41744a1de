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

wxTextCtrl* labelled_field(wxDialog* dialog, AccessKeys& keys, wxSizer* sizer,
                           const wxString& caption, const std::string& value) {
  auto* field = new wxTextCtrl(dialog, wxID_ANY, wxString::FromUTF8(value), wxDefaultPosition,
                               wxSize(360, -1));
  keys.caption(sizer, caption, field);
  sizer->Add(field, 0, wxEXPAND | wxLEFT | wxRIGHT, MARGIN);
  return field;
}

}  // namespace

NicknameEditDialog::NicknameEditDialog(wxWindow* parent, Feedback& feedback,
                                       const std::string& title, const NicknameAnswer& initial)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title)), keys_(this) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  original_ = labelled_field(this, keys_, sizer, "&Name or username", initial.original);
  substitute_ = labelled_field(this, keys_, sizer, "&Say instead", initial.substitute);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, "&OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxRIGHT, MARGIN);
  buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel"));
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, MARGIN);
  SetSizerAndFit(sizer);

  make_accessible_dialog(this);
  bind_dialog_where_am_i(this, feedback);
  focus_when_shown(this, original_);
  CentreOnParent();
}

NicknameAnswer NicknameEditDialog::get_nickname() const {
  return {trim(original_->GetValue().utf8_string()), trim(substitute_->GetValue().utf8_string())};
}

NicknamesManagerDialog::NicknamesManagerDialog(wxWindow* parent, Feedback& feedback,
                                               NicknamesManagerModel& model)
    : wxDialog(parent, wxID_ANY, "Nicknames Manager", wxDefaultPosition, wxSize(620, 380)),
      feedback_(feedback),
      model_(model) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Nicknames"), 0, wxLEFT | wxRIGHT | wxTOP, MARGIN);
  list_ = new wxListBox(this, wxID_ANY);
  make_accessible_list(list_);
  set_accessible_name(list_, "Nicknames");
  sizer->Add(list_, 1, wxEXPAND | wxALL, MARGIN);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto button = [&](const char* caption, void (NicknamesManagerModel::*action)()) {
    auto* b = new wxButton(this, wxID_ANY, caption);
    set_accessible_name(b, wxStripMenuCodes(caption));
    b->Bind(wxEVT_BUTTON, [this, action](wxCommandEvent&) { act(action); });
    buttons->Add(b, 0, wxRIGHT, MARGIN);
  };
  button("&New", &NicknamesManagerModel::on_new);
  button("&Edit", &NicknamesManagerModel::on_edit);
  button("&Delete", &NicknamesManagerModel::on_delete);
  auto* close = new wxButton(this, wxID_CLOSE, "&Close");
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
  buttons->Add(close);
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, MARGIN);
  SetSizer(sizer);
  SetSize(wxSize(620, 380));
  SetEscapeId(wxID_CLOSE);

  list_->Bind(wxEVT_LISTBOX_DCLICK,
              [this](wxCommandEvent&) { act(&NicknamesManagerModel::on_edit); });
  list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if ((key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && !event.HasAnyModifiers())
      return act(&NicknamesManagerModel::on_delete);
    event.Skip();
  });
  model_.attach(this);
  make_accessible_dialog(this);
  bind_dialog_where_am_i(this, feedback);
  focus_when_shown(this, list_);
  CentreOnParent();
}

NicknamesManagerDialog::~NicknamesManagerDialog() { model_.attach(nullptr); }

void NicknamesManagerDialog::act(void (NicknamesManagerModel::*action)()) {
  const int row = list_->GetSelection();
  model_.select(row == wxNOT_FOUND ? std::nullopt
                                   : std::optional<std::size_t>(static_cast<std::size_t>(row)));
  (model_.*action)();
  list_->SetFocus();
}

void NicknamesManagerDialog::show_rows(const std::vector<std::string>& rows,
                                       std::optional<std::size_t> selected) {
  list_->Set(to_wx(rows));
  if (selected && *selected < rows.size()) list_->SetSelection(static_cast<int>(*selected));
}

std::optional<NicknameAnswer> NicknamesManagerDialog::edit_nickname(const std::string& title,
                                                                    const NicknameAnswer& initial) {
  NicknameEditDialog dialog(this, feedback_, title, initial);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_nickname();
}

void NicknamesManagerDialog::show_information(const std::string& text) {
  wxMessageBox(wxString::FromUTF8(text), APP_NAME, wxOK | wxICON_INFORMATION, this);
}

bool NicknamesManagerDialog::confirm(const std::string& text, const std::string& title) {
  return confirmation_dialog(this, wxString::FromUTF8(text), wxString::FromUTF8(title));
}

void WxPrompts::run_nicknames_manager(NicknamesManagerModel& model) {
  NicknamesManagerDialog dialog(parent_, feedback_, model);
  dialog.ShowModal();
}

}  // namespace ferrow::ui
