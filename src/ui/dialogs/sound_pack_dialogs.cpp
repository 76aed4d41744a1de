/*
 * Shows sound packs in two modal windows: one lists the packs of a SoundPackLibrary, the other
 * edits a single pack through a SoundPackEditor. The manager opens the editor on the stack and,
 * when it ends with wxID_OK, rebuilds its list around the name the editor saved. Both windows
 * leave the decisions to those logic objects and turn the texts they answer with into speech or
 * message boxes. A list row doubles as an index into the library's packs or the editor's events,
 * so rows must keep the order of the data behind them.
 */
#include "ui/dialogs/sound_pack_dialogs.hpp"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "output/sound_manager.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/dialog_where_am_i.hpp"

namespace ferrow::ui {

namespace {

// The logic keeps text as UTF-8 in std::string. Converting explicitly in both directions keeps
// names and paths independent of the current locale.
wxString wx(const std::string& text) { return wxString::FromUTF8(text); }
std::string utf8(const wxString& text) { return text.utf8_string(); }

wxButton* named_button(wxWindow* parent, wxWindowID id, const wxString& label,
                       const std::string& name) {
  auto* b = new wxButton(parent, id, label);
  set_accessible_name(b, wx(name));
  return b;
}

// The three parts are tested separately, so one answer may give an error box, then speech, then an
// information box. The boxes are modal: speech after an error waits until that box is dismissed.
// An answer with all three empty does nothing.
void say(wxWindow* parent, Feedback& feedback, const PackAnswer& answer) {
  if (!answer.error.empty())
    wxMessageBox(wx(answer.error), "FerrowSocial", wxOK | wxICON_ERROR, parent);
  if (!answer.speech.empty()) feedback.speak(answer.speech);
  if (!answer.information.empty())
    wxMessageBox(wx(answer.information), "FerrowSocial", wxOK | wxICON_INFORMATION, parent);
}

}  // namespace

// --- manager ---------------------------------------------------------------------------------

SoundpacksManagerDialog::SoundpacksManagerDialog(wxWindow* parent, Feedback& feedback,
                                                 SoundPackLibrary& library, SoundManager& sounds)
    : wxDialog(parent, wxID_ANY, "Soundpacks Manager", wxDefaultPosition, wxSize(700, 460),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      feedback_(feedback),
      library_(library),
      sounds_(sounds) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  wxButton* add = named_button(this, wxID_ANY, "&Add Soundpack", "Add Soundpack");
  sizer->Add(add, 0, wxALL, 6);
  sizer->Add(new wxStaticText(this, wxID_ANY, "&Soundpacks"), 0, wxLEFT | wxRIGHT, 8);
  list_ = new wxListBox(this, wxID_ANY);
  set_accessible_name(list_, "Soundpacks");
  make_accessible_list(list_);
  sizer->Add(list_, 1, wxEXPAND | wxALL, 6);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  wxButton* edit = named_button(this, wxID_ANY, "&Edit Soundpack", "Edit Soundpack");
  wxButton* remove = named_button(this, wxID_ANY, "&Delete Soundpack", "Delete Soundpack");
  row->Add(edit, 0, wxALL, 4);
  row->Add(remove, 0, wxALL, 4);
  sizer->Add(row, 0);
  sizer->Add(named_button(this, wxID_CLOSE, "&Close", "Close"), 0, wxALIGN_RIGHT | wxALL, 6);
  SetSizer(sizer);
  // The dialog has no wxID_CANCEL button, which Escape would press by default, so Escape is
  // pointed at Close.
  SetEscapeId(wxID_CLOSE);
  CentreOnParent();
  refresh({});

  add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_add(); });
  edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_edit(); });
  remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete(); });
  list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_edit(); });
  // Keys other than the two Delete keys are skipped on to the list box; without that the arrow
  // keys would no longer move through it.
  list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_DELETE || event.GetKeyCode() == WXK_NUMPAD_DELETE)
      on_delete();
    else
      event.Skip();
  });
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); }, wxID_CLOSE);
  make_accessible_dialog(this);
  // With the list focused the answer is about the selected pack; elsewhere the general dialog
  // answer is spoken.
  bind_dialog_where_am_i(this, feedback_, [this] {
    if (FindFocus() == list_)
      feedback_.speak(sound_packs_where_am_i(library_.packs(), list_->GetSelection()));
    else
      speak_dialog_where_am_i(this, feedback_);
  });
  focus_when_shown(this, add);
}

// Set() replaces all rows and drops the selection, so the row the library returned is selected
// afterwards. A negative row leaves nothing selected.
void SoundpacksManagerDialog::refresh(const std::string& select) {
  const int row = library_.refresh(select);
  list_->Set(to_wx(library_.packs()));
  if (row >= 0) list_->SetSelection(row);
}

// An empty string stands for no selection, and on_edit() and on_delete() test for it first. The
// index fits because the rows were filled from packs() in refresh().
std::string SoundpacksManagerDialog::selected_pack() const {
  const int row = list_->GetSelection();
  if (row == wxNOT_FOUND) return {};
  return library_.packs()[row];
}

void SoundpacksManagerDialog::on_add() {
  SoundpackEditorDialog editor(this, feedback_, library_.sounds_dir(), sounds_, "");
  // The saved name is read while the editor still exists. Cancel skips the refresh, so the list
  // and its selection stay as they were.
  if (editor.ShowModal() == wxID_OK) refresh(editor.saved_name());
  list_->SetFocus();
}

void SoundpacksManagerDialog::on_edit() {
  const std::string pack = selected_pack();
  if (pack.empty()) {
    feedback_.speak("No soundpack selected");
    return;
  }
  // Asked before the editor is built: a non-empty refusal is shown as the reason and no editor
  // opens.
  const std::string refusal = library_.edit_refusal(pack);
  if (!refusal.empty()) {
    wxMessageBox(wx(refusal), "FerrowSocial", wxOK | wxICON_INFORMATION, this);
    return;
  }
  SoundpackEditorDialog editor(this, feedback_, library_.sounds_dir(), sounds_, pack);
  if (editor.ShowModal() == wxID_OK) refresh(editor.saved_name());
  list_->SetFocus();
}

void SoundpacksManagerDialog::on_delete() {
  const std::string pack = selected_pack();
  if (pack.empty()) {
    feedback_.speak("No soundpack selected");
    return;
  }
  // The library receives the question box as a callback and supplies the wording; only Yes returns
  // true. wxNO_DEFAULT puts No under the Enter key, so a hasty Enter does not confirm.
  const PackAnswer answer = library_.delete_pack(pack, [this](const std::string& question) {
    return wxMessageBox(wx(question), "Delete Soundpack", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION,
                        this) == wxYES;
  });
  // Speech in the answer is the sign to rebuild the list, and this happens before say() so the
  // list is current when the message comes. An answer with only an error keeps the rows and the
  // selection.
  if (!answer.speech.empty()) refresh({});
  say(this, feedback_, answer);
  list_->SetFocus();
}

// --- editor ----------------------------------------------------------------------------------

SoundpackEditorDialog::SoundpackEditorDialog(wxWindow* parent, Feedback& feedback,
                                             const std::filesystem::path& sounds_dir,
                                             SoundManager& sounds, const std::string& pack)
    : wxDialog(parent, wxID_ANY, pack.empty() ? wxString("Add Soundpack") : wx("Edit " + pack),
               wxDefaultPosition, wxSize(760, 560), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      feedback_(feedback),
      sounds_(sounds),
      editor_(sounds_dir, pack) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Soundpack &name"), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  name_ = new wxTextCtrl(this, wxID_ANY, wx(pack));
  set_accessible_name(name_, "Soundpack name", true);
  name_->Enable(editor_.name_editable());
  sizer->Add(name_, 0, wxEXPAND | wxALL, 6);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Sound &events"), 0, wxLEFT | wxRIGHT, 8);
  events_ = new wxListBox(this, wxID_ANY);
  std::vector<std::string> labels;
  // The labels go in unsorted and unfiltered, so row 3 is event 3; on_event_changed() passes the
  // row straight to select_event().
  for (const auto& entry : editor_.events()) labels.push_back(entry.second);
  events_->Set(to_wx(labels));
  // Selecting from code sends no wxEVT_LISTBOX, so show_current() has to be called below to fill
  // the fields for the first time.
  events_->SetSelection(0);
  set_accessible_name(events_, "Sound events");
  make_accessible_list(events_);
  sizer->Add(events_, 1, wxEXPAND | wxALL, 6);
  file_name_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  set_accessible_name(file_name_, "Name of WAV file", true);
  sizer->Add(file_name_, 0, wxEXPAND | wxALL, 6);
  sizer->Add(new wxStaticText(this, wxID_ANY, "&Path to sound file"), 0, wxLEFT | wxRIGHT, 8);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  path_ = new wxTextCtrl(this, wxID_ANY);
  set_accessible_name(path_, "Path to sound file", true);
  row->Add(path_, 1, wxALL, 4);
  wxButton* browse = named_button(this, wxID_ANY, "&Browse", "Browse");
  wxButton* preview = named_button(this, wxID_ANY, "P&review", "Preview");
  row->Add(browse, 0, wxALL, 4);
  row->Add(preview, 0, wxALL, 4);
  sizer->Add(row, 0, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  wxButton* save = named_button(this, wxID_ANY, "&Save", "Save");
  save->SetDefault();
  buttons->Add(save, 0, wxALL, 4);
  // wxID_CANCEL is handled by wxDialog itself, which ends the modal loop, so no handler is bound
  // here.
  buttons->Add(named_button(this, wxID_CANCEL, "&Cancel", "Cancel"), 0, wxALL, 4);
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
  SetSizer(sizer);
  CentreOnParent();
  show_current();

  events_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { on_event_changed(); });
  browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
  preview->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_preview(); });
  save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_save(); });
  make_accessible_dialog(this);
  bind_dialog_where_am_i(this, feedback_, [this] { where_am_i(); });
  // A disabled name field cannot take the focus, so the event list gets it instead. The cast gives
  // both branches of the conditional one pointer type.
  focus_when_shown(this, editor_.name_editable() ? static_cast<wxWindow*>(name_) : events_);
}

void SoundpackEditorDialog::show_current() {
  file_name_->SetValue(wx(editor_.wav_name(editor_.current_event())));
  file_name_->SetInsertionPoint(0);
  path_->SetValue(wx(editor_.current_path()));
}

// The path field still holds the text of the event being left, so it must be handed over before
// show_current() overwrites it. Going from row 2 to row 5 calls select_event(5, text typed for 2)
// and then shows the path of 5. An event for the row already current returns early and leaves the
// typed text alone.
void SoundpackEditorDialog::on_event_changed() {
  const int row = events_->GetSelection();
  if (row == wxNOT_FOUND || row == editor_.current_event()) return;
  editor_.select_event(row, utf8(path_->GetValue()));
  show_current();
}

void SoundpackEditorDialog::on_browse() {
  // Both letter cases are listed so that a name like HORN.WAV also matches where file patterns are
  // case-sensitive.
  wxFileDialog picker(this, "Choose sound file", "", "",
                      "Sound files (*.wav;*.ogg;*.mp3)|*.wav;*.ogg;*.mp3;*.WAV;*.OGG;*.MP3|"
                      "All files|*",
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (picker.ShowModal() == wxID_OK) {
    path_->SetValue(picker.GetPath());
    // Setting the field alone would leave the editor unaware of the choice until the next event
    // change, preview or save.
    editor_.store_path(utf8(picker.GetPath()));
  }
  path_->SetFocus();
}

void SoundpackEditorDialog::on_preview() {
  PackAnswer answer;
  // When no file comes back, the answer carries what to tell the user.
  const auto file = editor_.preview_file(utf8(path_->GetValue()), answer);
  if (!file) {
    say(this, feedback_, answer);
    return;
  }
  // The decoded result is only tested, not kept: play_file() gets the path. A file that fails is
  // reported in speech instead of being passed on to play.
  if (!decode_sound_file(*file)) {
    feedback_.speak("This file cannot be played as a sound");
    return;
  }
  wxBusyCursor busy;
  sounds_.play_file(*file, 100);
}

void SoundpackEditorDialog::on_save() {
  PackAnswer answer;
  // The current path field goes along with the name, since text typed for the selected event may
  // not have reached the editor yet. The answer is presented while the window is still open to be
  // the parent of its boxes. A failed save keeps the window and its input; wxID_OK is what makes
  // the manager read saved_name().
  const bool saved = editor_.save(utf8(name_->GetValue()), utf8(path_->GetValue()), answer);
  say(this, feedback_, answer);
  if (saved) EndModal(wxID_OK);
}

void SoundpackEditorDialog::where_am_i() {
  wxWindow* focus = FindFocus();
  // The name field and the buttons give an empty control name. Whenever the resulting text is
  // empty, the general dialog answer is spoken instead.
  const std::string control = focus == events_      ? "Sound events"
                              : focus == file_name_ ? "Name of WAV file"
                              : focus == path_      ? "Path to sound file"
                                                    : "";
  const std::string text = sound_editor_where_am_i(editor_, control, events_->GetSelection());
  if (text.empty())
    speak_dialog_where_am_i(this, feedback_);
  else
    feedback_.speak(text);
}

}  // namespace ferrow::ui
