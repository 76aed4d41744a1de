/*
 * Shows the direct message window with a username and a message, and returns both along with
 * whether the user accepted. OK, Enter in the username field and the sending key in the message
 * field all end it with wxID_OK. Neither field is judged on the way out, so the caller may receive
 * an empty one. Edits to either field refresh the title, and auto-complete fills the username
 * through a callback while searching_ holds off a second search.
 */
#include "ui/compose/direct_message_dialog.hpp"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/strings.hpp"
#include "compose/compose_model.hpp"
#include "compose/posting.hpp"
#include "compose/spelling.hpp"
#include "ui/accessibility.hpp"
#include "ui/compose/spell_check_dialog.hpp"
#include "ui/compose/writing_window.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/dialog_where_am_i.hpp"

namespace ferrow::ui {

namespace {

constexpr int MARGIN = 8;
const wxSize DIALOG_SIZE(520, 320);

wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

}  // namespace

DirectMessageDialog::DirectMessageDialog(wxWindow* parent, Feedback& feedback,
                                         const DirectMessageRequest& request)
    : wxDialog(parent, wxID_ANY, "Direct Message", wxDefaultPosition, DIALOG_SIZE,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      feedback_(feedback),
      request_(request) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Username"), 0, wxLEFT | wxRIGHT | wxTOP, MARGIN);
  // wxTE_PROCESS_ENTER is needed for wxEVT_TEXT_ENTER, bound below, to be sent at all.
  username_ = new wxTextCtrl(this, wxID_ANY, wx(username_from_entry(request.username)),
                             wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  set_accessible_name(username_, "Username", true);
  sizer->Add(username_, 0, wxEXPAND | wxALL, MARGIN);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Message"), 0, wxLEFT | wxRIGHT, MARGIN);
  message_ = new wxTextCtrl(this, wxID_ANY, wx(request.message), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE);
  set_accessible_name(message_, "Message", true);
  sizer->Add(message_, 1, wxEXPAND | wxALL, MARGIN);

  auto* spell = new wxButton(this, wxID_ANY, "&Spell Check");
  sizer->Add(ok_cancel_row(this, spell, MARGIN), 0, wxALIGN_RIGHT | wxALL, MARGIN);
  SetSizer(sizer);
  SetSize(DIALOG_SIZE);

  spell->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_spell_check(); });
  username_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { update_title(); });
  username_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndModal(wxID_OK); });
  message_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { update_title(); });
  message_->Bind(wxEVT_KEY_DOWN, &DirectMessageDialog::on_message_key, this);

  bind_writing_keys(
      this, [this] { on_autocomplete(); }, [this] { on_where_am_i(); });

  make_accessible_dialog(this);
  // The initial texts were set before the handlers were bound, so the first title has to be made
  // explicitly.
  update_title();
  // A message kept from a failed send is continued where it ended.
  if (request.message.empty()) {
    focus_when_shown(this, username_);
  } else {
    message_->SetInsertionPointEnd();
    focus_when_shown(this, message_);
  }
  CentreOnParent();
}

// The entry is reduced by username_from_entry() on the way in and again here, so text typed by
// hand gets the same treatment as a username from the request.
std::string DirectMessageDialog::get_username() const {
  return username_from_entry(username_->GetValue().utf8_string());
}

std::string DirectMessageDialog::get_message() const {
  return trim(message_->GetValue().utf8_string());
}

// SetValue sends wxEVT_TEXT, which refreshes the title through the handler bound in the
// constructor. The focus then moves on to the message, the next thing to write.
void DirectMessageDialog::set_username(const std::string& username) {
  username_->SetValue(wx(username_from_entry(username)));
  message_->SetFocus();
}

// The count is taken from the field as it stands, before the trimming done in get_message().
void DirectMessageDialog::update_title() {
  SetTitle(
      wx(direct_message_title(get_username(), character_count(message_->GetValue().utf8_string()),
                              request_.character_limit)));
}

void DirectMessageDialog::info(const std::string& text) {
  wxMessageBox(wx(text), "FerrowSocial", wxOK | wxICON_INFORMATION, this);
}

void DirectMessageDialog::error(const std::string& text) {
  wxMessageBox(wx(text), "FerrowSocial", wxOK | wxICON_ERROR, this);
}

// No answer from enter_sends() leaves the key to the control. For a line break the event is
// consumed and the break written here, with or without Shift; skipping it as well would insert a
// second one.
void DirectMessageDialog::on_message_key(wxKeyEvent& event) {
  const std::optional<bool> sends = enter_sends(event, request_.ctrl_enter_to_send);
  if (!sends) return event.Skip();
  if (*sends) return EndModal(wxID_OK);
  message_->WriteText("\n");
}

void DirectMessageDialog::message(const std::string& text, bool is_error) {
  is_error ? error(text) : info(text);
}

void DirectMessageDialog::on_autocomplete() {
  if (!request_.autocomplete) return;
  // Blanks go first, so that an @ behind them is found at the front. " @@ann" becomes "ann", while
  // a lone "@" becomes empty and is refused.
  std::string query = trim(username_->GetValue().utf8_string());
  while (!query.empty() && query.front() == '@') query.erase(0, 1);
  if (query.empty()) return info("Type part of a username before using auto-complete.");
  if (searching_) return info(ACCOUNT_SEARCH_WAITING_MESSAGE);
  // Set only after the checks above, since nothing but the callback below clears it again.
  searching_ = true;
  choose_account_handle(
      this, request_.autocomplete, query,
      [this](const std::string& text, bool is_error) { message(text, is_error); },
      [this](const std::optional<std::string>& handle) {
        // Cleared for a missing handle too, so the user can search again after cancelling. A
        // chosen handle replaces the whole username field.
        searching_ = false;
        if (handle) set_username(*handle);
      });
}

// The two text fields are reported with username, count and limit; for focus anywhere else, such
// as on a button, the general dialog report is spoken.
void DirectMessageDialog::on_where_am_i() {
  const wxWindow* focus = FindFocus();
  const std::string username = get_username();
  const std::size_t count = character_count(message_->GetValue().utf8_string());
  if (focus == username_)
    return feedback_.speak(
        direct_message_where_am_i("Username", username, count, request_.character_limit));
  if (focus == message_)
    return feedback_.speak(
        direct_message_where_am_i("Message", username, count, request_.character_limit));
  speak_dialog_where_am_i(this, feedback_);
}

void DirectMessageDialog::on_spell_check() {
  const std::string text = message_->GetValue().utf8_string();
  if (trim(text).empty()) return info("There is no message text to spell check.");
  // The text goes in untrimmed, so leading and trailing blanks are part of what is checked. No
  // result means the message is left untouched.
  const std::optional<std::string> corrected =
      run_spell_check(this, feedback_, text,
                      [this](const std::string& said, bool is_error) { message(said, is_error); });
  if (!corrected) return;
  show_corrected_text(message_, *corrected);
  update_title();
  feedback_.speak("Spell check complete");
}

DirectMessageResult run_direct_message_dialog(wxWindow* parent, Feedback& feedback,
                                              const DirectMessageRequest& request) {
  DirectMessageDialog dialog(parent, feedback, request);
  const bool accepted = dialog.ShowModal() == wxID_OK;
  // Both texts are returned after a cancel as well; accepted alone tells the caller whether to
  // send.
  return {accepted, dialog.get_username(), dialog.get_message()};
}

DirectMessageResult WxPrompts::direct_message(const DirectMessageRequest& request) {
  return run_direct_message_dialog(parent_, feedback_, request);
}

}  // namespace ferrow::ui
