#pragma once
// A modal dialog asking for one line of text.

#include <functional>
#include <optional>
#include <string>

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "base/answers.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

// OK in `dialog` asks `check` about `text()`; when it answers, the dialog says it, puts the focus
// back in `field` and stays open. Without a check OK closes the dialog whatever was typed.
void refuse_ok_unless(wxDialog* dialog, wxWindow* field, Feedback& feedback, FieldCheck check,
                      std::function<std::string()> text);

// OK asks `check` about get_value() and stays open when it answers; without a check any text,
// an empty one too, closes the dialog.
class SingleFieldDialog final : public wxDialog {
 public:
  SingleFieldDialog(wxWindow* parent, Feedback& feedback, const std::string& title,
                    const std::string& label, const std::string& initial = {},
                    FieldCheck check = {}, bool password = false);
  // The text trimmed, with leading "@" removed.
  std::string get_value() const;

 private:
  wxTextCtrl* field_ = nullptr;
};

}  // namespace ferrow::ui
