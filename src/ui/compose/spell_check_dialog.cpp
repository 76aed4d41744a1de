/*
 * Checks a text word by word in a modal dialog. Opening the dialog starts a spelling session on
 * the text, and once the dialog is on screen show_next asks the session for the next misspelled
 * word, fills the fields with it and speaks it. Changing, ignoring or adding the word acts on the
 * session's current issue and then comes back to show_next, until no issue is left and the dialog
 * ends itself. The session holds the text as it is changed; corrected_ takes it over only when the
 * check ends, which is why the caller reads it after OK.
 */
#include "ui/compose/spell_check_dialog.hpp"

#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/strings.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/dialog_where_am_i.hpp"

namespace ferrow::ui {

namespace {

constexpr int MARGIN = 8;
constexpr int LETTERS_DELAY_MS = 650;
const wxSize DIALOG_SIZE(760, 430);

wxString wx(const std::string& text) { return wxString::FromUTF8(text); }

// Stands outside the class so that session_ can be built in the constructor's initializer list.
// The settings are loaded anew for each dialog, so a changed language applies from the next check
// on.
SpellSession open_session(const std::string& text) {
  const SpellCheckSettings settings = load_spell_check_settings(spell_check_data_dir());
  return SpellSession(text, settings.language, personal_words_path());
}

}  // namespace

// The session opens before any control is made, so a failure there leaves the constructor with no
// half-built window contents. corrected_ starts as the unchanged text.
SpellCheckDialog::SpellCheckDialog(wxWindow* parent, Feedback& feedback, const std::string& text)
    : wxDialog(parent, wxID_ANY, "Spell Check", wxDefaultPosition, DIALOG_SIZE,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      feedback_(feedback),
      session_(open_session(text)),
      corrected_(text),
      letters_timer_(this) {
  build();
  // show_next may end the dialog or open a message box at once, when the text has no errors, so it
  // is posted to run after the show event has been handled.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    if (event.IsShown()) CallAfter([this] { show_next(); });
  });
}

void SpellCheckDialog::build() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, MARGIN, MARGIN);
  grid->AddGrowableCol(1);
  auto row = [&](const char* caption, wxWindow* control, bool grows) {
    grid->Add(new wxStaticText(this, wxID_ANY, caption), 0, wxALIGN_TOP);
    grid->Add(control, 1, wxEXPAND);
    // The row just added is the last one: after "Misspelled word" and "Context" the grid holds
    // four cells in two columns, two rows, so row 1 is made to grow.
    if (grows) grid->AddGrowableRow(grid->GetEffectiveRowsCount() - 1);
    set_accessible_name(control, caption, true);
  };
  word_ =
      new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  row("Misspelled word", word_, false);
  context_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_READONLY | wxTE_MULTILINE);
  row("Context", context_, true);
  suggestions_ = new wxListBox(this, wxID_ANY);
  row("Suggestions", suggestions_, false);
  make_accessible_list(suggestions_);
  replacement_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxTE_PROCESS_ENTER);
  row("Replacement", replacement_, false);
  sizer->Add(grid, 1, wxEXPAND | wxALL, MARGIN);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto button = [&](const char* label, void (SpellCheckDialog::*handler)()) {
    auto* b = new wxButton(this, wxID_ANY, label);
    b->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
    buttons->Add(b, 0, wxRIGHT, MARGIN);
  };
  button("&Change", &SpellCheckDialog::on_change);
  button("Change &All", &SpellCheckDialog::on_change_all);
  button("&Ignore", &SpellCheckDialog::on_ignore);
  button("I&gnore All", &SpellCheckDialog::on_ignore_all);
  button("A&dd", &SpellCheckDialog::on_add);
  button("&Finish", &SpellCheckDialog::on_finish);
  auto* cancel = new wxButton(this, wxID_ANY, "&Cancel");
  cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
  buttons->Add(cancel);
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, MARGIN);
  SetSizer(sizer);
  SetMinSize(DIALOG_SIZE);
  SetClientSize(DIALOG_SIZE);
  // The dialog is left with Cancel or Finish only.
  SetEscapeId(wxID_NONE);

  suggestions_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_suggestion_selected(); });
  suggestions_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_change(); });
  replacement_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_change(); });
  // The hook sees a key before the focused control does. What on_key does not skip goes no
  // further.
  Bind(wxEVT_CHAR_HOOK, &SpellCheckDialog::on_key, this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (!pending_letters_.empty()) feedback_.speak(pending_letters_);
    pending_letters_.clear();
  });
  bind_dialog_where_am_i(this, feedback_);
  make_accessible_dialog(this);
  CentreOnParent();
}

void SpellCheckDialog::on_key(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  // Swallowed without Skip, so Escape does not reach the toolkit's own handling.
  if (key == WXK_ESCAPE) return;
  if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) return on_ignore();
  // AltGr can arrive as Ctrl and Alt together, so Alt is ruled out to leave such characters to the
  // field.
  if (event.ControlDown() && !event.AltDown() && (key == 'R' || key == 'r'))
    return on_read_sentence();
  // Enter in the Replacement field comes through wxEVT_TEXT_ENTER instead, and on a button it must
  // press that button, so only the list is handled here.
  if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && FindFocus() == suggestions_)
    return on_change();
  event.Skip();
}

// Moves to the next issue or ends the dialog. Letters still waiting belong to a suggestion for the
// previous word and are dropped first, or they would be spoken into the new announcement.
void SpellCheckDialog::show_next() {
  letters_timer_.Stop();
  pending_letters_.clear();
  const std::optional<SpellingIssue> issue = session_.find_next();
  if (!issue) {
    corrected_ = session_.text();
    // At the end of the text, OK is given if at least one word was shown, even when all were
    // ignored. A text without errors ends as Cancel, so run_spell_check returns nullopt for it.
    if (shown_any_) return EndModal(wxID_OK);
    wxMessageBox("No spelling errors were found.", "Spell Check Complete",
                 wxOK | wxICON_INFORMATION, this);
    return EndModal(wxID_CANCEL);
  }
  shown_any_ = true;
  word_->ChangeValue(wx(issue->word));
  context_->ChangeValue(wx(session_.context_for_current()));
  const std::vector<std::string> suggestions = session_.suggestions();
  suggestions_->Set(to_wx(suggestions));
  if (!suggestions.empty()) {
    // Selecting from code sends no wxEVT_LISTBOX, so on_suggestion_selected does not run: the
    // replacement is filled here, and the first suggestion is not spelled out.
    suggestions_->SetSelection(0);
    replacement_->ChangeValue(wx(suggestions.front()));
    suggestions_->SetFocus();
  } else {
    // With nothing to suggest, the user starts from the misspelled word and edits it.
    replacement_->ChangeValue(wx(issue->word));
    replacement_->SetFocus();
  }
  feedback_.speak("Misspelled word " + spell_for_speech(issue->word));
}

// A blank field stands for the word itself, so Change never deletes a word: for "teh" with an
// empty field the result is "teh".
std::string SpellCheckDialog::replacement() const {
  const std::string typed = trim(replacement_->GetValue().utf8_string());
  if (!typed.empty()) return typed;
  const auto& issue = session_.current_issue();
  return issue ? issue->word : std::string();
}

void SpellCheckDialog::on_suggestion_selected() {
  const int index = suggestions_->GetSelection();
  if (index == wxNOT_FOUND) return;
  const std::string chosen = suggestions_->GetString(static_cast<unsigned>(index)).utf8_string();
  replacement_->ChangeValue(wx(chosen));
  // A later selection within the delay replaces this one's letters.
  pending_letters_ = letters_for_speech(chosen);
  // Starting again restarts a running timer: selections at 0 ms and 300 ms lead to one spelling,
  // that of the second, at 950 ms.
  letters_timer_.StartOnce(LETTERS_DELAY_MS);
}

void SpellCheckDialog::on_change() {
  if (!session_.current_issue()) return;
  // The field is read before show_next overwrites it with the next word's replacement.
  session_.replace_current(replacement());
  show_next();
}

void SpellCheckDialog::on_change_all() {
  if (!session_.current_issue()) return;
  session_.replace_current_all(replacement());
  show_next();
}

// Tells the session nothing and just moves on; on_ignore_all is the one that records the word
// first.
void SpellCheckDialog::on_ignore() {
  if (!session_.current_issue()) return;
  show_next();
}

void SpellCheckDialog::on_ignore_all() {
  if (!session_.current_issue()) return;
  session_.ignore_current_all();
  show_next();
}

void SpellCheckDialog::on_add() {
  if (!session_.current_issue()) return;
  try {
    session_.add_current_to_dictionary();
  } catch (const std::exception& failure) {
    wxMessageBox(wx(failure.what()), "FerrowSocial", wxOK | wxICON_ERROR, this);
    return;
  }
  feedback_.speak("Word added");
  show_next();
}

// Ends the check early with OK: the changes made so far are kept and the rest of the text stays as
// it is.
void SpellCheckDialog::on_finish() {
  letters_timer_.Stop();
  corrected_ = session_.text();
  EndModal(wxID_OK);
}

void SpellCheckDialog::on_read_sentence() {
  if (!session_.current_issue()) return feedback_.speak("No current sentence");
  feedback_.speak(session_.sentence_for_current());
}

std::optional<std::string> run_spell_check(wxWindow* parent, Feedback& feedback,
                                           const std::string& text, const SpellMessageBox& box) {
  std::unique_ptr<SpellCheckDialog> dialog;
  try {
    dialog = std::make_unique<SpellCheckDialog>(parent, feedback, text);
  } catch (const std::exception& failure) {
    box(std::string("Spell check could not be started. ") + failure.what(), true);
    return std::nullopt;
  }
  const bool accepted = dialog->ShowModal() == wxID_OK;
  std::optional<std::string> result;
  if (accepted) result = dialog->corrected_text();
  // The result is copied out first, because the dialog is gone after this. Destroy takes over the
  // deletion, so the pointer is released to keep unique_ptr from deleting the window a second
  // time.
  dialog->Destroy();
  dialog.release();
  return result;
}

}  // namespace ferrow::ui
