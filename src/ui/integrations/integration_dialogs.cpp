/*
 * Lets the user pick a link or an image from a list, or read a text in a read-only window. The two
 * choosers copy their entries, turn them into row texts and share build_list_dialog() for the
 * controls; after the modal loop their getters map the selected row back to the copied entry. That
 * mapping relies on row order matching entry order. The text window has nothing to return and
 * builds its own layout.
 */
#include "ui/integrations/integration_dialogs.hpp"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/dialog_where_am_i.hpp"

namespace ferrow::ui {

namespace {

// A label above a list named by it, with the action (default, accepts) and Cancel.
wxListBox* build_list_dialog(wxDialog* dialog, Feedback& feedback, const wxString& label,
                             const std::vector<std::string>& entries, const wxString& action) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(dialog, wxID_ANY, label), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  auto* list = new wxListBox(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, to_wx(entries),
                             wxLB_SINGLE);
  // An empty list has no row 0 to select. The dialog can still be accepted then, and the getters
  // report no selection.
  if (!entries.empty()) list->SetSelection(0);
  sizer->Add(list, 1, wxEXPAND | wxALL, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(dialog, wxID_OK, action);
  ok->SetDefault();
  buttons->Add(ok, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(dialog, wxID_CANCEL, "&Cancel"));
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
  // Fits the window to its contents and makes that its minimum size, so callers set their larger
  // size only after this function returns.
  dialog->SetSizerAndFit(sizer);
  // A double click ends the dialog with the same result as the action button, so callers need not
  // tell them apart.
  list->Bind(wxEVT_LISTBOX_DCLICK, [dialog](wxCommandEvent&) { dialog->EndModal(wxID_OK); });

  make_accessible_dialog(dialog);
  set_accessible_name(list, label);
  make_accessible_list(list);
  bind_dialog_where_am_i(dialog, feedback);
  focus_when_shown(dialog, list);
  return list;
}

// The range check covers a row without an entry behind it: with 3 entries, rows 0 to 2 pass, while
// row 3 and wxNOT_FOUND give nothing. Callers can then index without checking again.
std::optional<std::size_t> selection_of(const wxListBox* list, std::size_t count) {
  const int row = list->GetSelection();
  if (row == wxNOT_FOUND || static_cast<std::size_t>(row) >= count) return std::nullopt;
  return static_cast<std::size_t>(row);
}

}  // namespace

LinkListDialog::LinkListDialog(wxWindow* parent, Feedback& feedback, const LinkList& links,
                               const std::string& title, const std::string& list_label,
                               const std::string& action_label)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      links_(links) {
  std::vector<std::string> entries;
  // One text is added per link, in order, so row i always stands for links_[i].
  for (const auto& [label, url] : links_) entries.push_back(link_entry_text(label, url));
  list_ = build_list_dialog(this, feedback, wxString::FromUTF8(list_label), entries,
                            wxString::FromUTF8(action_label));
  SetSize(650, 350);
  CentreOnParent();
}

std::optional<std::string> LinkListDialog::selected_url() const {
  const auto row = selection_of(list_, links_.size());
  if (!row) return std::nullopt;
  return links_[*row].second;
}

// No selection gives an empty label, which looks the same as a link whose label is empty;
// selected_url() tells the two apart.
std::string LinkListDialog::selected_label() const {
  const auto row = selection_of(list_, links_.size());
  return row ? links_[*row].first : std::string();
}

ImageAttachmentDialog::ImageAttachmentDialog(wxWindow* parent, Feedback& feedback,
                                             const std::vector<Json>& images)
    : wxDialog(parent, wxID_ANY, "Images", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      images_(images) {
  list_ = build_list_dialog(this, feedback, "Images", image_entry_texts(images_), "&OK");
  SetSize(560, 320);
  CentreOnParent();
}

std::optional<std::size_t> ImageAttachmentDialog::selected_index() const {
  return selection_of(list_, images_.size());
}

// Returns a copy of the JSON, so it stays valid after the dialog is gone.
std::optional<Json> ImageAttachmentDialog::selected_attachment() const {
  const auto row = selected_index();
  if (!row) return std::nullopt;
  return images_[*row];
}

TextViewDialog::TextViewDialog(wxWindow* parent, Feedback& feedback, const std::string& title,
                               const std::string& label, const std::string& text)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  const wxString caption = wxString::FromUTF8(label);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, caption), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  text_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(text), wxDefaultPosition, wxDefaultSize,
                         wxTE_MULTILINE | wxTE_READONLY);
  sizer->Add(text_, 1, wxEXPAND | wxALL, 8);
  // The one button is the escape button too, so Escape closes the window.
  auto* close = new wxButton(this, wxID_CLOSE, "&Close");
  close->SetDefault();
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
  // Without a wxID_CANCEL button, Escape has to be pointed at Close explicitly.
  SetEscapeId(wxID_CLOSE);
  sizer->Add(close, 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizer(sizer);
  SetSize(650, 420);

  make_accessible_dialog(this);
  set_accessible_name(text_, caption, true);
  bind_dialog_where_am_i(this, feedback);
  focus_when_shown(this, text_);
  CentreOnParent();
}

}  // namespace ferrow::ui
