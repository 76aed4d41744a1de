#pragma once
// The Search dialog: the text to search for and what to search among.

#include <string>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "base/answers.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

// OK asks `check` about get_query() and stays open when it answers.
class SearchDialog final : public wxDialog {
 public:
  SearchDialog(wxWindow* parent, Feedback& feedback, FieldCheck check = {});
  // The text trimmed.
  std::string get_query() const;
  // The chosen "Search by" label; "All" when none is chosen.
  std::string get_search_type_label() const;
  // What the label asks the service for: "" (All), "statuses", "accounts" or "hashtags".
  std::string get_search_type() const;

 private:
  wxTextCtrl* query_ = nullptr;
  wxChoice* type_ = nullptr;
};

}  // namespace ferrow::ui
