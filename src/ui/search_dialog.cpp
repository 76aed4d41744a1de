/*
 * Asks for a search text and a kind of result in a modal dialog and hands both back as one answer.
 * ask_search keeps the dialog on its stack and reads the getters after OK; another ending gives
 * nullopt. The check at OK and the answer both go through get_query, so they see the same trimmed
 * text.
 */
#include "ui/search_dialog.hpp"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/prompts.hpp"
#include "base/strings.hpp"
#include "timelines/dynamic_kinds.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/single_field_dialog.hpp"

namespace ferrow::ui {

SearchDialog::SearchDialog(wxWindow* parent, Feedback& feedback, FieldCheck check)
    : wxDialog(parent, wxID_ANY, "Search") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Search &text"), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  query_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(320, -1));
  sizer->Add(query_, 0, wxEXPAND | wxALL, 8);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Search &by"), 0, wxLEFT | wxRIGHT, 8);
  type_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, to_wx(SEARCH_LABELS));
  // A new wxChoice has nothing selected, so the first label is chosen here.
  type_->SetSelection(0);
  sizer->Add(type_, 0, wxEXPAND | wxALL, 8);
  sizer->Add(ok_cancel_row(this), 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(sizer);

  set_accessible_name(query_, "Search text", true);
  set_accessible_name(type_, "Search by", true);
  finish_dialog(this, feedback, query_);
  // The lambda reads the field when it is called, not now; `check` is moved from and is not usable
  // afterwards.
  refuse_ok_unless(this, query_, feedback, std::move(check), [this] { return get_query(); });
}

std::string SearchDialog::get_query() const { return trim(query_->GetValue().utf8_string()); }

std::string SearchDialog::get_search_type_label() const {
  const int chosen = type_->GetSelection();
  // With no choice GetSelection gives wxNOT_FOUND (-1), which falls back to the first label.
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= SEARCH_LABELS.size())
    return SEARCH_LABELS.front();
  return SEARCH_LABELS[static_cast<std::size_t>(chosen)];
}

std::string SearchDialog::get_search_type() const {
  return search_type_for_label(get_search_type_label());
}

std::optional<SearchAnswer> WxPrompts::ask_search(const FieldCheck& check) {
  SearchDialog dialog(parent_, feedback_, check);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  // Carries the label itself, not get_search_type's value.
  return SearchAnswer{dialog.get_query(), dialog.get_search_type_label()};
}

}  // namespace ferrow::ui
