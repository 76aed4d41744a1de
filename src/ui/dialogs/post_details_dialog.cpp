/*
 * Shows a post and its details in two read-only text fields above a wrapping row of action
 * buttons. The request supplies the texts and buttons, and a press is passed to its on_action
 * callback together with the dialog, which the callback can then close. The dialog keeps a
 * reference to the request, so the request must outlive it.
 */
#include "ui/dialogs/post_details_dialog.hpp"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/wrapsizer.h>

#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/dialog_where_am_i.hpp"

namespace ferrow::ui {

namespace {

// The label's "&" is removed for the accessible name. The proportion shares out spare height: 3 to
// 2 between the two fields.
wxTextCtrl* add_read_only_field(wxDialog* dialog, wxSizer* sizer, const wxString& label,
                                const std::string& text, int proportion) {
  sizer->Add(new wxStaticText(dialog, wxID_ANY, label), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  auto* field = new wxTextCtrl(dialog, wxID_ANY, wxString::FromUTF8(text), wxDefaultPosition,
                               wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
  sizer->Add(field, proportion, wxEXPAND | wxALL, 8);
  set_accessible_name(field, wxControl::RemoveMnemonics(label), true);
  return field;
}

}  // namespace

PostDetailsDialog::PostDetailsDialog(wxWindow* parent, Feedback& feedback,
                                     const PostDetailsRequest& request)
    : wxDialog(parent, wxID_ANY, "Post Details", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      request_(request) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  post_ = add_read_only_field(this, sizer, "Pos&t", request.post_text, 3);
  info_ = add_read_only_field(this, sizer, "Post &information", request.info_text, 2);

  auto* row = new wxWrapSizer(wxHORIZONTAL);
  for (const PostDetailsButton& button : request.buttons) {
    // The close button gets wxID_CLOSE so that Escape, bound to that id below, presses it and runs
    // the same handler.
    const bool closes = button.action == PostDetailsAction::close;
    auto* control =
        new wxButton(this, closes ? wxID_CLOSE : wxID_ANY, wxString::FromUTF8(button.label));
    set_accessible_name(control, wxControl::RemoveMnemonics(control->GetLabel()));
    control->Bind(wxEVT_BUTTON, [this, action = button.action](wxCommandEvent&) {
      // Without a callback only the close action does anything.
      if (request_.on_action)
        request_.on_action(action, *this);
      else if (action == PostDetailsAction::close)
        close();
    });
    row->Add(control, 0, wxRIGHT | wxBOTTOM, 6);
    buttons_.push_back(control);
  }
  sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizer(sizer);
  SetEscapeId(wxID_CLOSE);
  SetSize(650, 520);

  make_accessible_dialog(this);
  bind_dialog_where_am_i(this, feedback);
  focus_when_shown(this, post_);
  CentreOnParent();
}

// EndModal is valid only while the dialog runs modally.
void PostDetailsDialog::close() {
  if (IsModal())
    EndModal(wxID_CLOSE);
  else
    Close();
}

void WxPrompts::show_post_details(const PostDetailsRequest& request) {
  PostDetailsDialog dialog(parent_, feedback_, request);
  dialog.ShowModal();
}

}  // namespace ferrow::ui
