#pragma once
// The spell-check dialog, built for speech: each misspelled word is announced and spelled,
// suggestions are spelled when selected, and the sentence is read on request.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "compose/spelling.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

class SpellCheckDialog final : public wxDialog {
 public:
  // Throws when the library or the dictionary cannot be opened.
  SpellCheckDialog(wxWindow* parent, Feedback& feedback, const std::string& text);

  // The checked text, valid after the dialog closed with OK.
  const std::string& corrected_text() const { return corrected_; }

  void on_change();
  void on_change_all();
  void on_ignore();
  void on_ignore_all();
  void on_add();
  void on_finish();
  void on_read_sentence();

 private:
  void build();
  void show_next();
  std::string replacement() const;
  void on_suggestion_selected();
  void on_key(wxKeyEvent& event);

  Feedback& feedback_;
  SpellSession session_;
  std::string corrected_;
  bool shown_any_ = false;
  std::string pending_letters_;
  wxTimer letters_timer_;

  wxTextCtrl* word_ = nullptr;
  wxTextCtrl* context_ = nullptr;
  wxListBox* suggestions_ = nullptr;
  wxTextCtrl* replacement_ = nullptr;
};

// Box for the entry points' information and error messages.
using SpellMessageBox = std::function<void(const std::string& text, bool error)>;

// Checks `text` in the dialog: the corrected text on OK; nullopt on Cancel, when nothing was
// found, or when the check could not start (reported through `box`).
std::optional<std::string> run_spell_check(wxWindow* parent, Feedback& feedback,
                                           const std::string& text, const SpellMessageBox& box);

}  // namespace ferrow::ui
