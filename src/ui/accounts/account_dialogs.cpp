/*
 * Builds the four windows used while accounts are added, authorized and managed. Each constructor
 * creates its controls, puts them in a sizer, sets accessible names and roles, binds its events,
 * and last arranges the first focus and centres the window. The callers in WxPrompts show a dialog
 * and read its getters once it has ended, while the controls still exist. The sign-in window
 * differs: it gives back no answer and reports only through its cancel callback.
 */
#include "ui/accounts/account_dialogs.hpp"

#include <wx/sizer.h>
#include <wx/weakref.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "base/strings.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/dialog_where_am_i.hpp"

namespace ferrow::ui {
namespace {

// These button ids are also the return codes of ManageAccountsDialog: its handlers pass them to
// EndModal and action_of turns them back into an action.
constexpr int ID_ACCOUNTS_ADD = wxID_HIGHEST + 501;
constexpr int ID_ACCOUNTS_DELETE = wxID_HIGHEST + 502;

wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

std::string trimmed(const wxTextCtrl* field) { return trim(field->GetValue().utf8_string()); }

// The dialog's own text as its accessible description, so the screen reader reads it with the
// title when the dialog opens.
void set_dialog_description(wxDialog* dialog, const wxString& text) {
#ifdef __WXGTK__
  if (AtkObject* accessible = gtk_widget_get_accessible(dialog->GetHandle()))
    atk_object_set_description(accessible, text.utf8_str());
#else
  (void)dialog;
  (void)text;
#endif
}

}  // namespace

AddAccountDialog::AddAccountDialog(wxWindow* parent, Feedback& feedback, const AddAccountForm& form)
    : wxDialog(parent, wxID_ANY, "Add Account") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY,
                              "Choose Mastodon or Bluesky, then enter the account details."),
             0, wxALL, 8);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Account type"), 0, wxLEFT | wxRIGHT, 8);
  wxArrayString types;
  types.Add("Mastodon");
  types.Add("Bluesky");
  type_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, types);
  // Row 1 is Bluesky and a type other than "bluesky" falls back to row 0. get_account_type relies
  // on the same order, so the two must change together with the entries above.
  type_->SetSelection(form.account_type == "bluesky" ? 1 : 0);
  sizer->Add(type_, 0, wxEXPAND | wxALL, 8);

  instance_label_ = new wxStaticText(this, wxID_ANY, "Mastodon instance");
  instance_ = new wxTextCtrl(this, wxID_ANY, wx(form.instance), wxDefaultPosition, wxSize(320, -1));
  handle_label_ = new wxStaticText(this, wxID_ANY, "Bluesky handle");
  handle_ =
      new wxTextCtrl(this, wxID_ANY, wx(form.bluesky_handle), wxDefaultPosition, wxSize(320, -1));
  password_label_ = new wxStaticText(this, wxID_ANY, "Bluesky app password");
  // Starts empty even when the form fills in the instance and the handle again.
  password_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(320, -1), wxTE_PASSWORD);
  // Every label and field enters the sizer, whatever the type. A sizer gives hidden windows no
  // room, so on_type_changed only has to show and hide them.
  for (auto [label, field] : {std::pair<wxWindow*, wxWindow*>{instance_label_, instance_},
                              {handle_label_, handle_},
                              {password_label_, password_}}) {
    sizer->Add(label, 0, wxLEFT | wxRIGHT, 8);
    sizer->Add(field, 0, wxEXPAND | wxALL, 8);
  }
  sizer->Add(ok_cancel_row(this), 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizer(sizer);

  make_accessible_dialog(this);
  set_accessible_name(type_, "Account type", true);
  set_accessible_name(instance_, "Mastodon instance", true);
  set_accessible_name(handle_, "Bluesky handle", true);
  set_accessible_name(password_, "Bluesky app password", true);
  type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_type_changed(); });
  bind_dialog_where_am_i(this, feedback);
  // SetSelection sends no wxEVT_CHOICE, so the first update is called by hand; without it the
  // fields of both types would show. It comes before CentreOnParent because its Fit changes the
  // size that is centred.
  on_type_changed();
  focus_when_shown(this, type_);
  CentreOnParent();
}

void AddAccountDialog::on_type_changed() {
  const bool bluesky = get_account_type() == "bluesky";
  instance_label_->Show(!bluesky);
  instance_->Show(!bluesky);
  for (wxWindow* window :
       {static_cast<wxWindow*>(handle_label_), static_cast<wxWindow*>(handle_),
        static_cast<wxWindow*>(password_label_), static_cast<wxWindow*>(password_)})
    window->Show(bluesky);
  // Layout places the fields now visible, then Fit sizes the dialog to them, so that no gap is
  // left and nothing is cut off after a switch.
  Layout();
  Fit();
}

std::string AddAccountDialog::get_account_type() const {
  return type_->GetSelection() == 1 ? "bluesky" : "mastodon";
}
std::string AddAccountDialog::get_instance() const { return instance_->GetValue().utf8_string(); }
std::string AddAccountDialog::get_bluesky_handle() const { return trimmed(handle_); }
std::string AddAccountDialog::get_bluesky_password() const { return trimmed(password_); }

// The instance is copied for both types, so a Bluesky answer can still carry text from the hidden
// instance field; account_type tells which fields count. The Bluesky fields stay at their defaults
// for a Mastodon answer, even if something was typed before the switch.
AddAccountAnswer AddAccountDialog::get_answer() const {
  AddAccountAnswer answer;
  answer.account_type = get_account_type();
  answer.instance = get_instance();
  if (answer.account_type == "bluesky") {
    answer.bluesky_handle = get_bluesky_handle();
    answer.bluesky_password = get_bluesky_password();
  }
  return answer;
}

CodeDialog::CodeDialog(wxWindow* parent, Feedback& feedback, std::function<void()> open_again,
                       bool arrives_by_itself)
    : wxDialog(parent, wxID_ANY, "Mastodon Authorization Code") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const wxString said = arrives_by_itself
                            ? "Your browser has opened. Sign in and approve FerrowSocial. The "
                              "code then arrives here by itself. You can also paste it here."
                            : "Your browser has opened. Sign in, approve FerrowSocial, then "
                              "paste the authorization code here.";
  auto* text = new wxStaticText(this, wxID_ANY, said);
  // Wrap puts line breaks into the label of the control only. The string itself stays unbroken and
  // serves below as the accessible description.
  text->Wrap(360);
  sizer->Add(text, 0, wxALL, 8);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Authorization code"), 0, wxLEFT | wxRIGHT, 8);
  code_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(360, -1));
  sizer->Add(code_, 0, wxEXPAND | wxALL, 8);
  auto* again = new wxButton(this, wxID_ANY, "&Open authorization page again");
  // The callback is moved into the handler, which lives as long as the button. An empty one makes
  // the button do nothing, and the dialog stays open either way.
  again->Bind(wxEVT_BUTTON, [open_again = std::move(open_again)](wxCommandEvent&) {
    if (open_again) open_again();
  });
  sizer->Add(again, 0, wxLEFT | wxRIGHT, 8);
  sizer->Add(ok_cancel_row(this), 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(sizer);

  make_accessible_dialog(this);
  set_dialog_description(this, said);
  set_accessible_name(code_, "Authorization code", true);
  bind_dialog_where_am_i(this, feedback);
  focus_when_shown(this, code_);
  CentreOnParent();
}

std::string CodeDialog::get_code() const { return trimmed(code_); }

// Replaces what has been typed so far and leaves the dialog open; the code counts only once the
// user confirms. The caret is moved after the focus because focusing an entry can select its text,
// and the next key would then overwrite the code.
void CodeDialog::fill_code(const std::string& code) {
  code_->SetValue(wx(code));
  Raise();
  code_->SetFocus();
  code_->SetInsertionPointEnd();
}

ManageAccountsDialog::ManageAccountsDialog(wxWindow* parent, Feedback& feedback,
                                           const std::vector<std::string>& labels)
    : wxDialog(parent, wxID_ANY, "Manage Accounts", wxDefaultPosition, wxSize(520, 360)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Accounts"), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, to_wx(labels));
  // Row 0 exists only when there are labels. With an empty list nothing is selected and
  // selected_index gives -1.
  if (!labels.empty()) list_->SetSelection(0);
  sizer->Add(list_, 1, wxEXPAND | wxALL, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, ID_ACCOUNTS_ADD, "&Add Account"), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, ID_ACCOUNTS_DELETE, "&Delete"), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CLOSE, "&Close"));
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizer(sizer);

  make_accessible_dialog(this);
  set_accessible_name(list_, "Accounts");
  make_accessible_list(list_);
  // Each button ends the dialog with its own id as return code; adding or deleting is left to the
  // caller. The id is captured by value, since the loop variable is gone when a button is pressed.
  for (int id : {ID_ACCOUNTS_ADD, ID_ACCOUNTS_DELETE, static_cast<int>(wxID_CLOSE)})
    Bind(
        wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); }, id);
  // Makes Escape act as the Close button, so it ends with wxID_CLOSE, which action_of reads as
  // close.
  SetEscapeId(wxID_CLOSE);
  // Both Delete keys do the same as the Delete button, with no check that a row is selected.
  list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_DELETE || event.GetKeyCode() == WXK_NUMPAD_DELETE) {
      EndModal(ID_ACCOUNTS_DELETE);
      return;
    }
    // Lets the list handle other keys itself; without this the arrow keys would not move the
    // selection.
    event.Skip();
  });
  bind_dialog_where_am_i(this, feedback);
  focus_when_shown(this, list_);
  CentreOnParent();
}

int ManageAccountsDialog::selected_index() const {
  const int row = list_->GetSelection();
  return row == wxNOT_FOUND ? -1 : row;
}

// Codes other than the two ids above, wxID_CLOSE among them, mean close, so an unexpected end
// changes no account.
ManageAccountsAction ManageAccountsDialog::action_of(int return_code) {
  if (return_code == ID_ACCOUNTS_ADD) return ManageAccountsAction::add;
  if (return_code == ID_ACCOUNTS_DELETE) return ManageAccountsAction::remove;
  return ManageAccountsAction::close;
}

SignInBusyDialog::SignInBusyDialog(wxWindow* parent, Feedback& feedback, const std::string& title,
                                   const std::string& text, std::function<void()> on_cancel)
    : wxDialog(parent, wxID_ANY, wx(title)), on_cancel_(std::move(on_cancel)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, wx(text)), 0, wxALL, 8);
  auto* cancel = new wxButton(this, wxID_CANCEL, "&Cancel");
  sizer->Add(cancel, 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(sizer);
  make_accessible_dialog(this);
  // Cancel, Escape and the close button all give up the attempt; the flow then takes the
  // window away.
  auto cancelled = [this] {
    // The callback is emptied before it is called, so it runs at most once even if Cancel is
    // pressed twice or the window is closed during the call. Neither handler below skips its
    // event, so wx does not close the window by itself; it stays until its owner destroys it.
    if (auto call = std::exchange(on_cancel_, nullptr)) call();
  };
  Bind(
      wxEVT_BUTTON, [cancelled](wxCommandEvent&) { cancelled(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [cancelled](wxCloseEvent&) { cancelled(); });
  bind_dialog_where_am_i(this, feedback);
  focus_when_shown(this, cancel);
  CentreOnParent();
}

}  // namespace ferrow::ui
