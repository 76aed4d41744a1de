/*
 * Lets the user edit the application's settings in a tabbed modal window and hands back the
 * changed values only on OK. ask_options builds the dialog, runs it and calls get_values, which
 * reads the plain controls into the model and returns the model's result. The ordered lists and
 * the per-timeline check boxes work differently: their handlers change the model at once, and the
 * lists are then redrawn from it. Pages are built in a fixed order, because the Sounds page also
 * fills the Speech page's check boxes. Spoken feedback and message boxes report what an edit did.
 */
#include "ui/dialogs/options_dialog.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "output/global_shortcuts.hpp"
#include "output/sound_manager.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/dialog_where_am_i.hpp"
#include "ui/dialogs/sound_pack_dialogs.hpp"

namespace ferrow::ui {

namespace {

wxString wx(const std::string& text) { return wxString::FromUTF8(text); }
std::string utf8(const wxString& text) { return text.utf8_string(); }

// OK and Cancel take these letters on every page.
const std::set<wxChar> DIALOG_KEYS = {'O', 'C'};

// Create a caption right before the control it names: its access key moves the focus to the next
// control in tab order, which follows creation order.
wxStaticText* caption(wxWindow* parent, wxBoxSizer* sizer, const wxString& text) {
  auto* label = new wxStaticText(parent, wxID_ANY, text);
  sizer->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  return label;
}

// The label carries the "&" of the access key, while name is the same text without it for the
// accessible name.
wxCheckBox* check(wxWindow* parent, wxBoxSizer* sizer, const wxString& label,
                  const std::string& name, bool value) {
  auto* box = new wxCheckBox(parent, wxID_ANY, label);
  box->SetValue(value);
  set_accessible_name(box, wx(name));
  sizer->Add(box, 0, wxALL, 6);
  return box;
}

wxButton* button(wxWindow* parent, wxSizer* sizer, const wxString& label, const std::string& name) {
  auto* b = new wxButton(parent, wxID_ANY, label);
  set_accessible_name(b, wx(name));
  sizer->Add(b, 0, wxALL, 4);
  return b;
}

// A row outside the choices leaves nothing selected. build_sounds relies on this: it passes an
// empty list with row -1 and fills the box later.
wxComboBox* read_only_combo(wxWindow* parent, const std::vector<std::string>& choices, int row,
                            const std::string& name) {
  auto* combo = new wxComboBox(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                               to_wx(choices), wxCB_READONLY);
  if (row >= 0 && row < static_cast<int>(choices.size())) combo->SetSelection(row);
  set_accessible_name(combo, wx(name), true);
  return combo;
}

wxListBox* list(wxWindow* parent, const std::string& name) {
  auto* box = new wxListBox(parent, wxID_ANY, wxDefaultPosition, wxSize(360, 180));
  set_accessible_name(box, wx(name));
  make_accessible_list(box);
  return box;
}

void inform(wxWindow* parent, const std::string& text) {
  wxMessageBox(wx(text), "FerrowSocial", wxOK | wxICON_INFORMATION, parent);
}

}  // namespace

// Letters are compared in upper case, and digits count too. With O and C already used,
// "Conversations" skips C and o, takes n and becomes "Co&nversations", and N joins the set. When
// no character is free, the text comes back without an access key.
wxString with_access_key(const std::string& caption_text, std::set<wxChar>& used) {
  wxString text = wx(caption_text);
  // Doubling comes before the search, so the single "&" inserted below is the only one that marks
  // a key: "R&B" becomes "&R&&B" when R is free.
  text.Replace("&", "&&");
  for (std::size_t i = 0; i < text.length(); ++i) {
    const wxChar c = static_cast<wxChar>(text[i].GetValue());
    // std::isalnum is only defined for values that fit an unsigned char, so characters beyond
    // ASCII are skipped before the call.
    if (c >= 128 || !std::isalnum(static_cast<int>(c))) continue;
    const wxChar key = static_cast<wxChar>(std::toupper(static_cast<int>(c)));
    if (used.count(key)) continue;
    used.insert(key);
    return text.Left(i) + "&" + text.Mid(i);
  }
  return text;
}

OptionsDialog::OptionsDialog(wxWindow* parent, Feedback& feedback, const OptionsForm& form)
    : wxDialog(parent, wxID_ANY, "Options"), feedback_(feedback), form_(form), model_(form.values) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  book_ = new wxNotebook(this, wxID_ANY);
  set_accessible_name(book_, "Options");
  // Each call appends its page to the notebook, so this order is also the order of the tabs.
  build_general(book_);
  build_reading(book_);
  build_timelines(book_);
  build_columns(book_);
  build_speech(book_);
  build_sounds(book_);
  build_shortcuts(book_);
  sizer->Add(book_, 1, wxEXPAND | wxALL, 8);

  sizer->Add(ok_cancel_row(this), 0, wxALIGN_RIGHT | wxALL, 8);
  // Fitting waits until the pages and the button row are in place, so that their sizes count.
  SetSizerAndFit(sizer);
  CentreOnParent();

  make_accessible_dialog(this);
  Bind(wxEVT_CHAR_HOOK, &OptionsDialog::on_char_hook, this);
  bind_dialog_where_am_i(this, feedback_, [this] { where_am_i(); });
  focus_when_shown(this, data_);
}

// The sizer comes back through the reference already attached to the page, so whatever the caller
// adds to it is laid out there.
wxPanel* OptionsDialog::new_page(wxNotebook* book, const wxString& page_caption,
                                 wxBoxSizer*& sizer) {
  auto* page = new wxPanel(book, wxID_ANY);
  sizer = new wxBoxSizer(wxVERTICAL);
  page->SetSizer(sizer);
  book->AddPage(page, page_caption);
  return page;
}

// Access keys here are set by hand. D, B, R, N, L, Z, P, U, A and M are in use, besides the
// dialog's own two, so a new label on this page needs another letter.
wxPanel* OptionsDialog::build_general(wxNotebook* book) {
  wxBoxSizer* sizer = nullptr;
  wxPanel* page = new_page(book, "General", sizer);
  const OptionsValues& v = model_.values();
  caption(page, sizer, "&Data location");
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  data_ = new wxTextCtrl(page, wxID_ANY, wx(v.data_folder), wxDefaultPosition, wxSize(380, -1));
  set_accessible_name(data_, "Data location", true);
  row->Add(data_, 1, wxALL | wxALIGN_CENTER_VERTICAL, 4);
  wxButton* browse = button(page, row, "&Browse", "Browse");
  wxButton* restore =
      button(page, row, "&Restore to Location Default", "Restore to Location Default");
  sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
  reverse_ = check(page, sizer, "Show &newest posts at bottom", "Show newest posts at bottom",
                   v.reverse_timelines);
  condense_ = check(page, sizer, "Condense multiple &leading mentions",
                    "Condense multiple leading mentions", v.condense_mentions);
  tray_ =
      check(page, sizer, "Minimi&ze to system tray", "Minimize to system tray", v.minimize_to_tray);
  confirmations_ = check(page, sizer, "&Provide confirmation dialogs",
                         "Provide confirmation dialogs", v.provide_confirmations);
  ctrl_enter_ = check(page, sizer, "&Use Control+Enter to send posts instead of Enter",
                      "Use Control+Enter to send posts instead of Enter", v.ctrl_enter_to_send);
  caption(page, sizer, "Posts to lo&ad");
  limit_ = read_only_combo(page, TIMELINE_LIMIT_CHOICES, timeline_limit_row(v.timeline_limit),
                           "Posts to load");
  sizer->Add(limit_, 0, wxALL, 6);
  wxButton* accounts = button(page, sizer, "&Manage Accounts", "Manage Accounts");

  // The picker starts at the folder now in the field. The chosen path goes through
  // resolve_chosen_folder, and its result, not the raw choice, is shown; cancelling or having no
  // such callback leaves the field as it was. The focus goes to the field either way.
  browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxDirDialog picker(this, "Choose data base folder", data_->GetValue(),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (picker.ShowModal() == wxID_OK && form_.resolve_chosen_folder)
      data_->SetValue(
          wx(form_.resolve_chosen_folder(std::filesystem::path(utf8(picker.GetPath()))).string()));
    data_->SetFocus();
  });
  // The focus is not moved to the field here, so the new path is spoken to let the user know what
  // it became.
  restore->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    data_->SetValue(wx(form_.default_data_folder.string()));
    feedback_.speak("Data location " + form_.default_data_folder.string());
  });
  accounts->Bind(wxEVT_BUTTON, [this, accounts](wxCommandEvent&) {
    if (form_.manage_accounts) form_.manage_accounts();
    accounts->SetFocus();
  });
  return page;
}

wxPanel* OptionsDialog::build_reading(wxNotebook* book) {
  wxBoxSizer* sizer = nullptr;
  wxPanel* page = new_page(book, "Reading", sizer);
  const OptionsValues& v = model_.values();
  caption(page, sizer, wx("Account: " + v.account_label));
  caption(page, sizer, "Content &warnings");
  std::vector<std::string> labels;
  // Only the first half of each choice is shown. get_values uses the row number to find the second
  // half, so the rows must keep the order of CONTENT_WARNING_CHOICES.
  for (const auto& choice : CONTENT_WARNING_CHOICES) labels.push_back(choice.first);
  warnings_ = read_only_combo(page, labels, content_warning_row(v.content_warning_mode),
                              "Content warnings");
  sizer->Add(warnings_, 0, wxALL, 6);
  unicode_ = check(page, sizer, "Remove &emojis and other unicode characters from post text",
                   "Remove emojis and other unicode characters from post text", v.remove_unicode);
  sync_home_ = check(page, sizer, "&Sync home timeline position with Mastodon",
                     "Sync home timeline position with Mastodon", v.sync_home_position);
  return page;
}

// Set replaces the whole content and loses the selection, so the selected row is put back from the
// entries. A negative value means that no row is selected.
void OptionsDialog::show_entries(wxListBox* box, const OrderedEntries& entries) {
  box->Set(to_wx(entries.entries));
  if (entries.selected >= 0) box->SetSelection(entries.selected);
}

// The buttons take U, D, R and E as access keys, so caption_text needs another letter; the two
// callers use T and F. The callbacks in on are copied into the handlers, because on itself is gone
// by the time a button is pressed.
wxListBox* OptionsDialog::add_ordered_list(wxPanel* page, wxBoxSizer* sizer,
                                           const wxString& caption_text, const std::string& name,
                                           OrderedEntries& entries, const OrderedListActions& on) {
  caption(page, sizer, caption_text);
  wxListBox* box = list(page, name);
  show_entries(box, entries);
  sizer->Add(box, 1, wxEXPAND | wxALL, 6);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  wxButton* up = button(page, row, "Move &Up", "Move Up");
  wxButton* down = button(page, row, "Move &Down", "Move Down");
  wxButton* remove = button(page, row, "&Remove", "Remove");
  wxButton* restore = button(page, row, "Restore to D&efaults", "Restore to Defaults");
  sizer->Add(row, 0, wxALL, 4);

  // The entries are captured by pointer so that a move changes the model's own list and not a
  // copy. The row is read from the list box first, since the user may have selected another one
  // after the last edit.
  const auto move = [this, box, entries = &entries, moved = on.moved](int direction) {
    entries->selected = box->GetSelection();
    const EditAnswer said = entries->move(direction);
    // Empty speech is taken to mean that nothing moved, so the end of the list is announced by
    // direction and neither the list nor the check boxes are redrawn.
    if (said.speech.empty()) {
      feedback_.speak(direction < 0 ? "Already at the top" : "Already at the bottom");
      return;
    }
    show_entries(box, *entries);
    if (moved) moved();
    answer(said);
  };
  up->Bind(wxEVT_BUTTON, [move](wxCommandEvent&) { move(-1); });
  down->Bind(wxEVT_BUTTON, [move](wxCommandEvent&) { move(+1); });
  remove->Bind(wxEVT_BUTTON, [remove = on.remove](wxCommandEvent&) { remove(false); });
  restore->Bind(wxEVT_BUTTON, [restore = on.restore](wxCommandEvent&) { restore(); });
  // The Delete keys pass true to ask for confirmation, while the Remove button passes false. Other
  // keys are skipped so that the list still handles arrows and typing.
  box->Bind(wxEVT_KEY_DOWN, [remove = on.remove](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_DELETE || event.GetKeyCode() == WXK_NUMPAD_DELETE)
      remove(true);
    else
      event.Skip();
  });
  return box;
}

wxPanel* OptionsDialog::build_timelines(wxNotebook* book) {
  wxBoxSizer* sizer = nullptr;
  wxPanel* page = new_page(book, "Timelines", sizer);
  // A move also rebuilds the check boxes, because the Speech and Sounds pages list the timelines
  // in this same order.
  timelines_ = add_ordered_list(
      page, sizer, "&Timelines", "Timelines", model_.timelines(),
      {[this] { rebuild_timeline_checks(); }, [this](bool ask) { on_remove_timeline(ask); },
       [this] { on_restore_timelines(); }});
  return page;
}

wxPanel* OptionsDialog::build_columns(wxNotebook* book) {
  wxBoxSizer* sizer = nullptr;
  wxPanel* page = new_page(book, "Columns", sizer);
  caption(page, sizer, wx("Account: " + model_.values().account_label));
  // The first action is empty because no other page follows the order of the fields. The restore
  // handler reads columns_ when it is pressed, by which time this assignment has been made.
  columns_ = add_ordered_list(page, sizer, "Post &fields spoken and Brailled",
                              "Post fields spoken and Brailled", model_.columns(),
                              {{},
                               [this](bool ask) { on_remove_column(ask); },
                               [this] {
                                 const EditAnswer said = model_.restore_columns();
                                 show_entries(columns_, model_.columns());
                                 answer(said);
                               }});
  return page;
}

wxPanel* OptionsDialog::build_speech(wxNotebook* book) {
  wxBoxSizer* sizer = nullptr;
  speech_page_ = new_page(book, "Speech", sizer);
  caption(speech_page_, sizer, wx("Account: " + model_.values().account_label));
  caption(speech_page_, sizer, "Speak new items for these timelines");
  // The sizer stays empty here; rebuild_timeline_checks fills it once the Sounds page exists as
  // well.
  speech_checks_ = new wxBoxSizer(wxVERTICAL);
  sizer->Add(speech_checks_, 1, wxEXPAND);
  return speech_page_;
}

wxPanel* OptionsDialog::build_sounds(wxNotebook* book) {
  wxBoxSizer* sizer = nullptr;
  sounds_page_ = new_page(book, "Sounds", sizer);
  const OptionsValues& v = model_.values();
  caption(sounds_page_, sizer, wx("Account: " + v.account_label));
  startup_sound_ =
      check(sounds_page_, sizer, "Play &startup sound", "Play startup sound", v.play_startup_sound);
  caption(sounds_page_, sizer, "Sound pac&k");
  pack_ = read_only_combo(sounds_page_, {}, -1, "Sound pack");
  sizer->Add(pack_, 0, wxALL, 6);
  wxButton* manager = button(sounds_page_, sizer, "Soundpacks &Manager", "Soundpacks Manager");
  caption(sounds_page_, sizer, "Sound &volume");
  volume_ = new wxSlider(sounds_page_, wxID_ANY, v.sound_volume, 0, 100);
  set_accessible_name(volume_, "Sound volume", true);
  sizer->Add(volume_, 0, wxEXPAND | wxALL, 6);
  caption(sounds_page_, sizer, "&Available sounds");
  preview_ = list(sounds_page_, "Available sounds");
  preview_->SetToolTip("Available sounds");
  sizer->Add(preview_, 1, wxEXPAND | wxALL, 6);
  wxButton* play = button(sounds_page_, sizer, "&Preview Sound", "Preview Sound");
  caption(sounds_page_, sizer, "Play sounds for these timelines");
  sound_checks_ = new wxBoxSizer(wxVERTICAL);
  sizer->Add(sound_checks_, 0, wxEXPAND);
  // This needs both pack_ and preview_, because selecting a pack also fills the preview list.
  fill_sound_packs(v.sound_pack);

  pack_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { fill_preview_list(); });
  manager->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_sound_packs_manager(); });
  play->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_preview(); });
  preview_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { on_preview(); });
  // The rebuild uses the panels and check box sizers of the Speech and Sounds pages, so it cannot
  // run before this point, nor before build_speech.
  rebuild_timeline_checks();
  return sounds_page_;
}

// The field at position i belongs to the action at position i, and the same index is used in
// global_shortcuts, so the fields must be added in the order of GLOBAL_SHORTCUT_ACTIONS.
wxPanel* OptionsDialog::build_shortcuts(wxNotebook* book) {
  wxBoxSizer* sizer = nullptr;
  wxPanel* page = new_page(book, "Shortcut keys", sizer);
  caption(page, sizer, "Global shortcut keys");
  auto* grid = new wxFlexGridSizer(2, 4, 8);
  grid->AddGrowableCol(1);
  std::set<wxChar> used = DIALOG_KEYS;
  // U is kept for the "Unassign all Keystrokes" button below, so no action label can take it.
  used.insert('U');
  for (std::size_t i = 0; i < std::size(GLOBAL_SHORTCUT_ACTIONS); ++i) {
    const std::string label = GLOBAL_SHORTCUT_ACTIONS[i].label;
    grid->Add(new wxStaticText(page, wxID_ANY, with_access_key(label, used)), 0,
              wxALIGN_CENTER_VERTICAL);
    auto* field = new wxTextCtrl(page, wxID_ANY, wx(model_.values().global_shortcuts[i]),
                                 wxDefaultPosition, wxSize(240, -1));
    set_accessible_name(field, wx(label), true);
    grid->Add(field, 1, wxEXPAND);
    shortcuts_.push_back(field);
    // A key another action has, or text that names no key, is said on leaving the field.
    field->Bind(wxEVT_KILL_FOCUS, [this, i](wxFocusEvent& event) {
      // The texts come from the fields and not from the model, because typed keys reach the model
      // only in get_values. The index tells the check which field is being left.
      std::vector<std::string> texts;
      for (wxTextCtrl* f : shortcuts_) texts.push_back(utf8(f->GetValue()));
      const std::string conflict = shortcut_conflict(texts, i);
      if (!conflict.empty()) feedback_.speak(conflict);
      // The native text control needs the focus event too, so it is passed on whether or not a
      // conflict was spoken.
      event.Skip();
    });
  }
  sizer->Add(grid, 0, wxEXPAND | wxALL, 8);
  wxButton* unassign = button(page, sizer, "&Unassign all Keystrokes", "Unassign all Keystrokes");
  unassign->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_unassign(); });
  return page;
}

// The message box blocks until it is dismissed, so when an answer has both texts the speech
// follows it and is not talked over by the box.
void OptionsDialog::answer(const EditAnswer& said) {
  if (!said.information.empty()) inform(this, said.information);
  if (!said.speech.empty()) feedback_.speak(said.speech);
}

// Destroying a box also takes it out of its sizer. The ticks survive because each click is written
// to the model at once and read back here through speech_flag and sound_flag.
void OptionsDialog::rebuild_timeline_checks() {
  for (wxCheckBox* box : speech_boxes_) box->Destroy();
  for (wxCheckBox* box : sound_boxes_) box->Destroy();
  speech_boxes_.clear();
  sound_boxes_.clear();
  std::set<wxChar> speech_used = DIALOG_KEYS;
  std::set<wxChar> sound_used = DIALOG_KEYS;
  // These letters belong to the other controls on the Sounds page. "Mentions" can thus be
  // "&Mentions" on the Speech page but becomes "M&entions" here, if E is still free.
  sound_used.insert({'S', 'K', 'M', 'V', 'A', 'P'});
  const auto add = [](wxPanel* page, wxBoxSizer* checks, std::vector<wxCheckBox*>& boxes,
                      const wxString& label, const std::string& name, bool value,
                      std::function<void(bool)> set) {
    auto* box = new wxCheckBox(page, wxID_ANY, label);
    box->SetValue(value);
    set_accessible_name(box, wx(name));
    box->Bind(wxEVT_CHECKBOX,
              [set = std::move(set)](wxCommandEvent& event) { set(event.IsChecked()); });
    checks->Add(box, 0, wxALL, 3);
    boxes.push_back(box);
  };
  // The name is copied into each handler, because a later move or removal changes the entries this
  // loop walks.
  for (const std::string& name : model_.timelines().entries) {
    add(speech_page_, speech_checks_, speech_boxes_, with_access_key(name, speech_used), name,
        model_.speech_flag(name), [this, name](bool on) { model_.set_speech_flag(name, on); });
    add(sounds_page_, sound_checks_, sound_boxes_, with_access_key(name, sound_used),
        name + " sounds", model_.sound_flag(name),
        [this, name](bool on) { model_.set_sound_flag(name, on); });
  }
  speech_page_->Layout();
  sounds_page_->Layout();
}

// The pack is looked up by name, as its row can change when packs are added or removed. An empty
// or unknown name falls back to row 0, the entry for no pack, which is why the search starts at 1.
void OptionsDialog::fill_sound_packs(const std::string& select) {
  std::vector<std::string> choices = {NO_SOUND_PACK};
  for (const std::string& pack : model_.values().sound_packs) choices.push_back(pack);
  pack_->Set(to_wx(choices));
  int row = 0;
  for (std::size_t i = 1; i < choices.size(); ++i)
    if (!select.empty() && choices[i] == select) row = static_cast<int>(i);
  pack_->SetSelection(row);
  // Setting the selection from code sends no wxEVT_COMBOBOX, so the preview list has to be
  // refreshed by hand.
  fill_preview_list();
}

// Row 0 stands for no pack and -1 for no selection, and both give an empty string. Row 2 gives the
// name of the second pack.
std::string OptionsDialog::chosen_pack() const {
  const int row = pack_->GetSelection();
  if (row <= 0) return {};
  return utf8(pack_->GetString(static_cast<unsigned>(row)));
}

// Line i of the list matches preview_events_[i]. The two placeholder lines add no event, so
// on_preview can tell them from real sounds.
void OptionsDialog::fill_preview_list() {
  preview_events_.clear();
  const std::string pack = chosen_pack();
  std::vector<std::string> lines;
  if (pack.empty()) {
    lines.push_back("No sound pack selected");
  } else {
    for (const auto& [event, label] : pack_preview_events(form_.sounds_dir / pack)) {
      preview_events_.push_back(event);
      lines.push_back(label);
    }
    if (lines.empty()) lines.push_back("No sounds found in this sound pack");
  }
  preview_->Set(to_wx(lines));
  preview_->SetSelection(0);
}

void OptionsDialog::on_preview() {
  const int row = preview_->GetSelection();
  // With a placeholder shown, row 0 is selected but there are 0 events, so 0 >= 0 holds and the
  // user is told instead of an index being read out of range.
  if (row < 0 || row >= static_cast<int>(preview_events_.size())) {
    inform(this, "No preview sound is selected.");
    return;
  }
  // The pack and volume come from the controls as they stand, so a change can be heard before OK
  // is pressed.
  if (form_.preview) form_.preview(preview_events_[row], chosen_pack(), volume_->GetValue());
}

void OptionsDialog::on_sound_packs_manager() {
  // The name is kept because the manager may change which packs exist. If the pack is gone
  // afterwards, fill_sound_packs selects no pack.
  const std::string previous = chosen_pack();
  if (form_.sounds) {
    SoundPackLibrary library(form_.sounds_dir,
                             [sounds = form_.sounds] { return sounds->available_packs(); });
    SoundpacksManagerDialog manager(this, feedback_, library, *form_.sounds);
    manager.ShowModal();
    model_.values().sound_packs = form_.sounds->available_packs();
  }
  fill_sound_packs(previous);
  pack_->SetFocus();
}

// The shared steps for both ordered lists. With no selection it only speaks none_selected, and
// when agreed returns false neither the model nor the list changes.
void OptionsDialog::remove_entry(wxListBox* box, OrderedEntries& entries, const char* none_selected,
                                 const std::function<bool(const std::string&)>& agreed,
                                 const std::function<EditAnswer()>& remove) {
  const int row = box->GetSelection();
  if (row == wxNOT_FOUND) {
    feedback_.speak(none_selected);
    return;
  }
  if (!agreed(entries.entries[row])) return;
  // The model's remove calls take no row, so the selection is stored in the entries before remove
  // runs.
  entries.selected = row;
  const EditAnswer said = remove();
  show_entries(box, entries);
  answer(said);
  box->SetFocus();
}

void OptionsDialog::on_remove_timeline(bool ask) {
  remove_entry(
      timelines_, model_.timelines(), "No timeline selected",
      [this, ask](const std::string& name) {
        // A required timeline skips the question and goes straight to the model, whose answer is
        // reported. A missing confirm callback counts as agreement.
        const bool required = std::find(REQUIRED_TIMELINES.begin(), REQUIRED_TIMELINES.end(),
                                        name) != REQUIRED_TIMELINES.end();
        return !ask || required || !form_.confirm ||
               form_.confirm("Remove " + name + " from the timelines list?", "Remove Timeline");
      },
      [this] {
        const EditAnswer said = model_.remove_timeline(form_.messages_removed);
        // Information text in the answer leaves the check boxes alone; without it they are rebuilt
        // to match the list.
        if (said.information.empty()) rebuild_timeline_checks();
        return said;
      });
}

void OptionsDialog::on_remove_column(bool ask) {
  remove_entry(
      columns_, model_.columns(), "No post field selected",
      [this, ask](const std::string& name) {
        // With one field or none in the list the question is skipped, and the model's answer tells
        // the user the outcome.
        return !ask || model_.columns().entries.size() <= 1 || !form_.confirm ||
               form_.confirm("Remove " + name + " from spoken and Brailled posts?",
                             "Remove Post Field");
      },
      [this] { return model_.remove_column(); });
}

// Declining returns before anything is touched. After a restore the check boxes are rebuilt too,
// since their set and order come from the timelines.
void OptionsDialog::on_restore_timelines() {
  if (form_.confirm &&
      !form_.confirm("Restore the default core timeline list and remove custom timelines from "
                     "this list?",
                     "Restore Timeline Defaults"))
    return;
  const EditAnswer said = model_.restore_timelines();
  show_entries(timelines_, model_.timelines());
  rebuild_timeline_checks();
  answer(said);
  timelines_->SetFocus();
}

void OptionsDialog::on_unassign() {
  if (form_.confirm && !form_.confirm("Unassign all global shortcut keys?", "Unassign Keystrokes"))
    return;
  const EditAnswer said = model_.unassign_shortcuts();
  // The fields must be cleared along with the model, because get_values copies their texts back
  // and would bring the old keys with them.
  for (wxTextCtrl* field : shortcuts_) field->ChangeValue("");
  answer(said);
  if (!shortcuts_.empty()) shortcuts_.front()->SetFocus();
}

// wxEVT_CHAR_HOOK arrives before the focused control handles the key, which lets Enter act even on
// a button. Enter with a modifier is skipped, as are the remaining keys, and goes on to the
// control.
void OptionsDialog::on_char_hook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  // Enter confirms from anywhere, even on a button; buttons are pressed with Space.
  if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
    EndModal(wxID_OK);
    return;
  }
  if (key == WXK_ESCAPE) {
    EndModal(wxID_CANCEL);
    return;
  }
  event.Skip();
}

void OptionsDialog::where_am_i() {
  const int page = book_->GetSelection();
  const std::string caption_text = page == wxNOT_FOUND ? "" : utf8(book_->GetPageText(page));
  feedback_.speak(
      options_where_am_i(caption_text, model_.values().account_label, focused_control_name(this)));
}

// The timelines, columns and check box flags are not read here, because their handlers have
// already put them in the model.
OptionsValues OptionsDialog::get_values() {
  OptionsValues& v = model_.values();
  v.data_folder = utf8(data_->GetValue());
  v.reverse_timelines = reverse_->GetValue();
  v.condense_mentions = condense_->GetValue();
  v.minimize_to_tray = tray_->GetValue();
  v.provide_confirmations = confirmations_->GetValue();
  v.ctrl_enter_to_send = ctrl_enter_->GetValue();
  const int limit = limit_->GetSelection();
  // The choices are texts, so the selected one is parsed as a number. With nothing selected the
  // limit becomes 100.
  v.timeline_limit = limit < 0 ? 100 : std::stoi(TIMELINE_LIMIT_CHOICES[limit]);
  const int warning = warnings_->GetSelection();
  // With nothing selected the first mode is used, so the index is never negative.
  v.content_warning_mode = CONTENT_WARNING_CHOICES[warning < 0 ? 0 : warning].second;
  v.remove_unicode = unicode_->GetValue();
  v.sync_home_position = sync_home_->GetValue();
  v.play_startup_sound = startup_sound_->GetValue();
  v.sound_pack = chosen_pack();
  v.sound_volume = volume_->GetValue();
  for (std::size_t i = 0; i < shortcuts_.size() && i < v.global_shortcuts.size(); ++i)
    v.global_shortcuts[i] = utf8(shortcuts_[i]->GetValue());
  return model_.result();
}

// On Cancel the dialog goes away with its model, and the empty result tells the caller to apply
// nothing. On OK the controls still exist when get_values reads them, since the dialog is a local.
std::optional<OptionsValues> WxPrompts::ask_options(const OptionsForm& form) {
  OptionsDialog dialog(parent_, feedback_, form);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_values();
}

}  // namespace ferrow::ui
