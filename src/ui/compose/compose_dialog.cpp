/*
 * Builds the compose window from a ComposeRequest, lets the user edit it and returns what was left
 * in it. The constructor runs build(), apply(), update_enabled() and update_title() in that order,
 * since each needs the controls or values the one before it set. After that the controls hold the
 * state: handlers read them through fields(), and changed() passes a fresh snapshot to the
 * request's on_change. Sending goes through try_ok(), which stores values_ and closes the dialog
 * only when check_compose() accepts the fields. A ticked poll and the media controls exclude each
 * other on screen.
 */
#include "ui/compose/compose_dialog.hpp"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "render/dates.hpp"
#include "render/post_text.hpp"
#include "ui/accessibility.hpp"
#include "ui/compose/spell_check_dialog.hpp"
#include "ui/compose/writing_window.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/dialog_where_am_i.hpp"

namespace ferrow::ui {

namespace {

constexpr int MARGIN = 8;
const wxSize DIALOG_SIZE(980, 640);
// Pairs of description and pattern, separated by "|". The second pair lets the user pick a file
// with an extension the first does not list.
constexpr const char* MEDIA_WILDCARD =
    "Media files (*.jpg;*.jpeg;*.png;*.gif;*.webp;*.mp3;*.wav;*.m4a;*.ogg)|"
    "*.jpg;*.jpeg;*.png;*.gif;*.webp;*.mp3;*.wav;*.m4a;*.ogg|All files (*.*)|*.*";

// FromUTF8 gives an empty string when the bytes are not valid UTF-8, so such text would show as
// blank.
wxString wx(const std::string& text) { return wxString::FromUTF8(text); }
std::string utf8_of(const wxString& text) { return text.utf8_string(); }

// The box starts with nothing selected. apply() picks the entry afterwards by its text, so the
// strings given here have to match those kept in ComposeFields.
wxComboBox* read_only_box(wxWindow* parent, const std::vector<std::string>& choices) {
  wxArrayString items;
  for (const std::string& choice : choices) items.Add(wx(choice));
  return new wxComboBox(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, items,
                        wxCB_READONLY);
}

}  // namespace

ComposeDialog::ComposeDialog(wxWindow* parent, Feedback& feedback, const ComposeRequest& request)
    : wxDialog(parent, wxID_ANY, wx(request.title), wxDefaultPosition, DIALOG_SIZE,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      feedback_(feedback),
      request_(request) {
  message_box_ = [this](const std::string& text, bool is_error) {
    wxMessageBox(wx(text), "FerrowSocial", wxOK | (is_error ? wxICON_ERROR : wxICON_INFORMATION),
                 this);
  };
  // One reading of the clock serves both the date list and the default schedule, so the two agree
  // even if midnight passes while the dialog is being built.
  const ClockNow now = system_clock_now();
  dates_ = schedule_date_choices(now.local, regional_date_style());
  build();
  // A copy, because the request is const and the default schedule may have to be written into it.
  // With restore set, the schedule the user left is kept as it was.
  ComposeFields initial = request.initial;
  if (!request.restore) set_default_schedule(initial, now.local, dates_);
  apply(initial);
  update_enabled();
  update_title();
}

// Creates the controls in the order of the numbered notes. wxWidgets moves the Tab key through
// siblings in creation order, so moving a block also changes the keyboard order. The bindings come
// after the controls they use.
void ComposeDialog::build() {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto caption = [&](const char* text, wxSizer* into = nullptr) {
    auto* label = new wxStaticText(this, wxID_ANY, text);
    (into ? into : sizer)->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, MARGIN);
    return label;
  };
  // Two columns, label and control; only column 1, the control, grows with the window.
  auto grid = [&] {
    auto* g = new wxFlexGridSizer(2, MARGIN, MARGIN);
    g->AddGrowableCol(1);
    sizer->Add(g, 0, wxEXPAND | wxALL, MARGIN);
    return g;
  };
  auto in_grid = [&](wxFlexGridSizer* g, const char* text, wxWindow* control) {
    g->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    g->Add(control, 1, wxEXPAND);
    set_accessible_name(control, text, true);
  };
  auto check = [&](const char* text) {
    auto* box = new wxCheckBox(this, wxID_ANY, text);
    sizer->Add(box, 0, wxLEFT | wxRIGHT | wxTOP, MARGIN);
    set_accessible_name(box, text);
    return box;
  };

  // 1: the text
  const wxString label = wx(request_.label);
  sizer->Add(new wxStaticText(this, wxID_ANY, label), 0, wxLEFT | wxRIGHT | wxTOP, MARGIN);
  text_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                         wxTE_MULTILINE | wxTE_RICH2 | wxTE_DONTWRAP);
  text_->SetMinSize(wxSize(920, 220));
  sizer->Add(text_, 1, wxEXPAND | wxALL, MARGIN);
  set_accessible_name(text_, label, true);

  // 2: visibility
  if (request_.shape.show_visibility) {
    // Without show_visibility the pointer stays null. select() and selection() accept null, and
    // fields() then answers "Public".
    caption("Post visibility");
    visibility_ = read_only_box(this, {VISIBILITY_LABELS.begin(), VISIBILITY_LABELS.end()});
    sizer->Add(visibility_, 0, wxEXPAND | wxLEFT | wxRIGHT, MARGIN);
    set_accessible_name(visibility_, "Post visibility", true);
  }
  // 3, 4: content warning
  content_warning_ = check("Content warning");
  caption("Warning text");
  warning_text_ = new wxTextCtrl(this, wxID_ANY);
  sizer->Add(warning_text_, 0, wxEXPAND | wxLEFT | wxRIGHT, MARGIN);
  set_accessible_name(warning_text_, "Warning text", true);
  // 5: thread mode
  if (request_.shape.allow_thread_mode) thread_mode_ = check("Thread Mode");
  // 6-10: schedule
  schedule_ = check("Schedule post");
  std::vector<std::string> date_labels, hours, minutes;
  for (const ScheduleDate& date : dates_) date_labels.push_back(date.label);
  for (int h = 1; h <= 12; ++h) hours.push_back(std::to_string(h));
  // Twelve entries from "00" to "55": m = 5 gives "05" and m = 10 gives "10". select() compares
  // whole strings, so a kept minute of "5" would not find "05".
  for (int m = 0; m < 60; m += 5) minutes.push_back((m < 10 ? "0" : "") + std::to_string(m));
  wxFlexGridSizer* schedule_grid = grid();
  schedule_date_ = read_only_box(this, date_labels);
  in_grid(schedule_grid, "Schedule date", schedule_date_);
  schedule_hour_ = read_only_box(this, hours);
  in_grid(schedule_grid, "Schedule hour", schedule_hour_);
  schedule_minute_ = read_only_box(this, minutes);
  in_grid(schedule_grid, "Schedule minute", schedule_minute_);
  schedule_ampm_ = read_only_box(this, {"AM", "PM"});
  in_grid(schedule_grid, "AM or PM", schedule_ampm_);
  // 11-18: poll
  poll_ = check("Poll");
  auto* option_row = new wxBoxSizer(wxHORIZONTAL);
  option_row->Add(new wxStaticText(this, wxID_ANY, "Option text"), 0,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, MARGIN);
  option_text_ = new wxTextCtrl(this, wxID_ANY);
  set_accessible_name(option_text_, "Option text", true);
  option_row->Add(option_text_, 1, wxRIGHT, MARGIN);
  add_option_ = new wxButton(this, wxID_ANY, "Add Option");
  remove_option_ = new wxButton(this, wxID_ANY, "Remove Option");
  option_row->Add(add_option_, 0, wxRIGHT, MARGIN);
  option_row->Add(remove_option_);
  sizer->Add(option_row, 0, wxEXPAND | wxALL, MARGIN);
  caption("Poll options");
  poll_options_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 80));
  sizer->Add(poll_options_, 0, wxEXPAND | wxLEFT | wxRIGHT, MARGIN);
  set_accessible_name(poll_options_, "Poll options");
  make_accessible_list(poll_options_);
  std::vector<std::string> durations;
  for (const PollDurationChoice& choice : POLL_DURATION_CHOICES) durations.push_back(choice.label);
  wxFlexGridSizer* duration_grid = grid();
  poll_duration_ = read_only_box(this, durations);
  duration_grid->Add(new wxStaticText(this, wxID_ANY, "Poll duration"), 0, wxALIGN_CENTER_VERTICAL);
  duration_grid->Add(poll_duration_, 1, wxEXPAND);
  set_accessible_name(poll_duration_, "Poll duration");
  poll_multiple_ = check("Allow multiple selections");
  poll_hide_totals_ = check("Hide vote counts until poll closes");
  // 19, 20: media
  if (request_.shape.allow_media) {
    // The captions go into media_controls_ with the fields, so that update_enabled() can hide the
    // whole block and leave no stray label behind. Without allow_media the list stays empty and
    // both text pointers stay null.
    media_controls_.push_back(caption("Media file"));
    auto* media_row = new wxBoxSizer(wxHORIZONTAL);
    media_path_ = new wxTextCtrl(this, wxID_ANY);
    set_accessible_name(media_path_, "Media file", true);
    auto* browse = new wxButton(this, wxID_ANY, "Browse");
    media_row->Add(media_path_, 1, wxRIGHT, MARGIN);
    media_row->Add(browse);
    sizer->Add(media_row, 0, wxEXPAND | wxLEFT | wxRIGHT, MARGIN);
    media_controls_.push_back(caption("Alternative text"));
    alt_text_ = new wxTextCtrl(this, wxID_ANY);
    set_accessible_name(alt_text_, "Alternative text", true);
    sizer->Add(alt_text_, 0, wxEXPAND | wxLEFT | wxRIGHT, MARGIN);
    media_controls_.insert(media_controls_.end(), {media_path_, browse, alt_text_});
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_browse(); });
    media_path_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { changed(); });
    alt_text_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { changed(); });
  }
  // 21: buttons
  auto* spell = new wxButton(this, wxID_ANY, "&Spell Check");
  sizer->Add(ok_cancel_row(this, spell, MARGIN), 0, wxALIGN_RIGHT | wxALL, MARGIN);
  SetSizer(sizer);
  // SetClientSize comes last and decides the opening size: the area inside the frame gets 980 by
  // 640, and the title bar and borders are added around it. The minimum applies to the whole
  // window.
  SetMinSize(DIALOG_SIZE);
  SetSize(DIALOG_SIZE);
  SetClientSize(DIALOG_SIZE);

  text_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    update_title();
    changed();
  });
  text_->Bind(wxEVT_KEY_DOWN, &ComposeDialog::on_text_key, this);
  // The warning field must be enabled before it is given the focus, as a disabled control cannot
  // take it.
  content_warning_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    update_enabled();
    if (content_warning_->GetValue()) warning_text_->SetFocus();
    changed();
  });
  schedule_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    update_enabled();
    changed();
  });
  poll_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { on_poll_toggled(); });
  add_option_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_add_option(); });
  remove_option_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_remove_option(); });
  spell->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_spell_check(); });
  // Handled at the button and not skipped, so the event never reaches wxDialog's own OK handling,
  // which would close the dialog without the checks. The OK button has to exist by now, which is
  // why the button row is made earlier.
  FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { try_ok(); });
  for (wxWindow* field : std::initializer_list<wxWindow*>{warning_text_, option_text_})
    field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { changed(); });
  // thread_mode_ here and visibility_ in the next loop are null when the request's shape leaves
  // them out, hence the test before each Bind.
  for (wxCheckBox* box : {thread_mode_, poll_multiple_, poll_hide_totals_})
    if (box) box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { changed(); });
  for (wxComboBox* box : {visibility_, schedule_date_, schedule_hour_, schedule_minute_,
                          schedule_ampm_, poll_duration_})
    if (box) box->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { changed(); });

  bind_writing_keys(
      this, [this] { on_autocomplete(); }, [this] { on_where_am_i(); });

  make_accessible_dialog(this);
  focus_when_shown(this, text_);
  CentreOnParent();
}

// An absent box and a box with no selection both give an empty string. wxNOT_FOUND is -1 and has
// to be ruled out before the cast to unsigned.
std::string ComposeDialog::selection(const wxComboBox* box) {
  if (!box || box->GetSelection() == wxNOT_FOUND) return {};
  return utf8_of(box->GetString(static_cast<unsigned>(box->GetSelection())));
}

// The match is case-sensitive. A value that is not in the list leaves the selection as it was,
// which apply() relies on to notice an outdated schedule date.
void ComposeDialog::select(wxComboBox* box, const std::string& value) {
  if (!box) return;
  const int index = box->FindString(wx(value), true);
  if (index != wxNOT_FOUND) box->SetSelection(index);
}

// Fills the controls without reporting a change. ChangeValue, unlike SetValue, sends no
// wxEVT_TEXT, and setting check boxes and selections from code sends no event either, so on_change
// does not fire for values the user never touched. The enabled states are not refreshed here; the
// constructor calls update_enabled() afterwards.
void ComposeDialog::apply(const ComposeFields& f) {
  text_->ChangeValue(wx(f.text));
  text_->SetInsertionPointEnd();
  select(visibility_, f.visibility.empty() ? "Public" : f.visibility);
  content_warning_->SetValue(f.content_warning);
  warning_text_->ChangeValue(wx(f.warning_text));
  if (thread_mode_) thread_mode_->SetValue(f.thread_mode);
  schedule_->SetValue(f.schedule);
  select(schedule_date_, f.schedule_date);
  if (schedule_date_->GetSelection() == wxNOT_FOUND && !dates_.empty()) {
    // A date kept from another day: the default date instead.
    ComposeFields defaults;
    set_default_schedule(defaults, system_clock_now().local, dates_);
    select(schedule_date_, defaults.schedule_date);
  }
  // These three lists are the same every day, so a kept entry is found again and needs no fallback
  // like the date's. An empty value leaves the box unselected.
  select(schedule_hour_, f.schedule_hour);
  select(schedule_minute_, f.schedule_minute);
  select(schedule_ampm_, f.schedule_ampm);
  poll_->SetValue(f.poll);
  poll_options_->Set(to_wx(f.poll_options));
  option_text_->ChangeValue(wx(f.option_text));
  select(poll_duration_, f.poll_duration.empty() ? DEFAULT_POLL_DURATION : f.poll_duration);
  poll_multiple_->SetValue(f.poll_multiple);
  poll_hide_totals_->SetValue(f.poll_hide_totals);
  if (media_path_) media_path_->ChangeValue(wx(f.media_path));
  if (alt_text_) alt_text_->ChangeValue(wx(f.alt_text));
}

// Reads every control whether or not it is enabled or shown. A poll option or media path therefore
// stays in the snapshot after its section is switched off. Optional controls that were not created
// give "Public", false or empty text.
ComposeFields ComposeDialog::fields() const {
  ComposeFields f;
  f.text = utf8_of(text_->GetValue());
  f.visibility = visibility_ ? selection(visibility_) : "Public";
  f.content_warning = content_warning_->GetValue();
  f.warning_text = utf8_of(warning_text_->GetValue());
  f.thread_mode = thread_mode_ && thread_mode_->GetValue();
  f.schedule = schedule_->GetValue();
  f.schedule_date = selection(schedule_date_);
  f.schedule_hour = selection(schedule_hour_);
  f.schedule_minute = selection(schedule_minute_);
  f.schedule_ampm = selection(schedule_ampm_);
  f.poll = poll_->GetValue();
  for (unsigned i = 0; i < poll_options_->GetCount(); ++i)
    f.poll_options.push_back(utf8_of(poll_options_->GetString(i)));
  f.option_text = utf8_of(option_text_->GetValue());
  f.poll_duration = selection(poll_duration_);
  f.poll_multiple = poll_multiple_->GetValue();
  f.poll_hide_totals = poll_hide_totals_->GetValue();
  if (media_path_) f.media_path = utf8_of(media_path_->GetValue());
  if (alt_text_) f.alt_text = utf8_of(alt_text_->GetValue());
  return f;
}

// Derives the enabled states from the three check boxes alone, so it can be called at any time and
// as often as needed. Layout() is required at the end because showing or hiding the media controls
// changes the space the others get.
void ComposeDialog::update_enabled() {
  warning_text_->Enable(content_warning_->GetValue());
  const bool schedule = schedule_->GetValue();
  for (wxWindow* box : std::initializer_list<wxWindow*>{schedule_date_, schedule_hour_,
                                                        schedule_minute_, schedule_ampm_})
    box->Enable(schedule);
  const bool poll = poll_->GetValue();
  for (wxWindow* control :
       std::initializer_list<wxWindow*>{option_text_, add_option_, remove_option_, poll_options_,
                                        poll_duration_, poll_multiple_, poll_hide_totals_})
    control->Enable(poll);
  for (wxWindow* control : media_controls_) {
    control->Show(!poll);
    control->Enable(!poll);
  }
  Layout();
}

// The option field is disabled until update_enabled() has run, so the focus can only move to it
// afterwards. Unticking the poll leaves the focus alone.
void ComposeDialog::on_poll_toggled() {
  update_enabled();
  if (poll_->GetValue()) option_text_->SetFocus();
  changed();
}

void ComposeDialog::update_title() {
  // compose_count() takes the request's shape as well as the text, and on_where_am_i() calls it
  // the same way, so the spoken number matches the one in the title.
  const std::size_t count = compose_count(utf8_of(text_->GetValue()), request_.shape);
  SetTitle(wx(compose_title(request_.title, count, request_.character_limit)));
  // update() stands first in the condition so that it receives every new count, even when the
  // request brings no play_sound.
  if (length_warning_.update(count, request_.character_limit) && request_.play_sound)
    request_.play_sound("max_length");
}

void ComposeDialog::changed() {
  if (request_.on_change) request_.on_change(fields());
}

// enter_sends() has three answers: none means the key is not ours and goes on to the control, true
// sends, and false asks for a line break. For a sending key the event is not skipped, so no line
// break slips into the text first.
void ComposeDialog::on_text_key(wxKeyEvent& event) {
  const std::optional<bool> sends = enter_sends(event, request_.ctrl_enter_to_send);
  if (!sends) return event.Skip();
  if (!*sends) {
    // Shift+Enter, or Enter when Ctrl+Enter sends: a line break.
    if (!event.ShiftDown()) return event.Skip();
    // With Shift held the event is consumed and the break is written at the cursor; a plain Enter
    // is left to the control above.
    text_->WriteText("\n");
    return;
  }
  try_ok();
}

void ComposeDialog::try_ok() {
  // The clock is read again, so the check gets the time of this attempt and not the time the
  // dialog was opened. dates_ is still the list built at opening, the one the user chose from.
  const ClockNow now = system_clock_now();
  Checked<ComposeValues> checked =
      check_compose(fields(), request_.shape, request_.poll_limits, dates_, now);
  if (!checked.ok()) {
    error(checked.error);
    return;
  }
  // Has to happen before EndModal: run_compose_dialog() reads values() as soon as ShowModal()
  // returns.
  values_ = std::move(*checked.value);
  EndModal(wxID_OK);
}

void ComposeDialog::on_add_option() {
  const std::string option = trim(utf8_of(option_text_->GetValue()));
  if (option.empty()) return feedback_.speak("Type an option to add.");
  std::vector<std::string> options;
  for (unsigned i = 0; i < poll_options_->GetCount(); ++i)
    options.push_back(utf8_of(poll_options_->GetString(i)));
  // The check sees the options already listed along with the new one and the poll limits. When it
  // refuses, the typed text stays in the field to be corrected.
  const std::string error = add_option_error(options, option, request_.poll_limits);
  if (!error.empty()) return info(error);
  // Append comes before Clear because Clear sends wxEVT_TEXT, which runs changed() at once. In
  // this order that snapshot already holds the new option; the other way round it would hold the
  // text in neither place.
  poll_options_->SetSelection(poll_options_->Append(wx(option)));
  option_text_->Clear();
  option_text_->SetFocus();
  changed();
}

void ComposeDialog::on_remove_option() {
  const int index = poll_options_->GetSelection();
  if (index == wxNOT_FOUND) return feedback_.speak("No option is selected.");
  poll_options_->Delete(static_cast<unsigned>(index));
  const int count = static_cast<int>(poll_options_->GetCount());
  // Keeps a selection so that Remove can be pressed repeatedly. Of three options, removing index 0
  // selects the one that moved up to 0; removing index 2 leaves two, so 2 is past the end and
  // index 1 is selected.
  if (count > 0) poll_options_->SetSelection(index < count ? index : count - 1);
  changed();
}

void ComposeDialog::on_browse() {
  wxFileDialog chooser(this, "Choose media file", wxString(), wxString(), MEDIA_WILDCARD,
                       wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (chooser.ShowModal() != wxID_OK) return;
  const wxString path = chooser.GetPath();
  // SetValue sends wxEVT_TEXT, so the handler bound in build() reports the change and no call to
  // changed() is needed here.
  media_path_->SetValue(path);
  if (is_image_path(utf8_of(path))) alt_text_->SetFocus();
}

// Completes the @ fragment that ends at the cursor. The answer arrives through a callback, so
// searching_ blocks a second search until then, and typed is captured by value because this
// function may have returned by that time.
void ComposeDialog::on_autocomplete() {
  if (!request_.autocomplete) return info("Account auto-complete is not available.");
  const long cursor = text_->GetInsertionPoint();
  const std::string before = utf8_of(text_->GetRange(0, cursor));
  const auto fragment = autocomplete_fragment(before);
  if (!fragment)
    return info("Type part of a username beginning with @ before using auto-complete.");
  if (searching_) return info(ACCOUNT_SEARCH_WAITING_MESSAGE);
  searching_ = true;
  const std::string typed = "@" + fragment->second;
  choose_account_handle(
      this, request_.autocomplete, fragment->second,
      [this](const std::string& text, bool is_error) { message_box_(text, is_error); },
      [this, typed](const std::optional<std::string>& handle) {
        // Cleared before the early returns; a cancelled or outdated search would otherwise block
        // auto-complete for as long as the dialog is open.
        searching_ = false;
        if (!handle) return;
        // The user may have typed on while the server was asked: the fragment is replaced only
        // where it still ends the text before the cursor.
        const long end = text_->GetInsertionPoint();
        const std::string written = utf8_of(text_->GetRange(0, end));
        if (written.size() < typed.size() ||
            written.compare(written.size() - typed.size(), typed.size(), typed) != 0)
          return;
        // The comparison above works on bytes, but the control counts characters, so typed is
        // measured in characters. With "Hi @an" the cursor is at 6 and "@an" has 3, so from is 3;
        // the handle "anna" gives "Hi @anna " with the cursor at 9.
        const long from = end - static_cast<long>(utf8::length(typed));
        const wxString replacement = wx("@" + *handle + " ");
        text_->Replace(from, end, replacement);
        text_->SetInsertionPoint(from + static_cast<long>(replacement.length()));
        text_->SetFocus();
      });
}

void ComposeDialog::on_where_am_i() {
  const ComposeFields f = fields();
  feedback_.speak(
      compose_where_am_i({request_.title, focused_control_name(this),
                          compose_count(f.text, request_.shape), request_.character_limit, &f}));
}

void ComposeDialog::on_spell_check() {
  const std::string text = utf8_of(text_->GetValue());
  if (trim(text).empty()) return info("There is no text to spell check.");
  // Only parts.rest goes to the spell check; parts.prefix is set aside and put back in front of
  // the result unchanged. Text that consists of nothing but a prefix is therefore refused by its
  // own message.
  const SpellCheckParts parts = spell_check_text_parts(text);
  if (trim(parts.rest).empty()) return info("There is no message text to spell check.");
  const std::optional<std::string> corrected =
      run_spell_check(this, feedback_, parts.rest, message_box_);
  if (!corrected) return;
  show_corrected_text(text_, parts.prefix + *corrected);
  update_title();
  feedback_.speak("Spell check complete");
}

ComposeResult run_compose_dialog(wxWindow* parent, Feedback& feedback,
                                 const ComposeRequest& request) {
  ComposeDialog dialog(parent, feedback, request);
  const bool accepted = dialog.ShowModal() == wxID_OK;
  // The dialog is a local object and its controls outlive ShowModal(), so the fields can still be
  // read. They are returned after a cancel too, which lets the caller offer them again through
  // initial and restore; the checked values are left empty in that case.
  return {accepted, dialog.fields(), accepted ? dialog.values() : ComposeValues{}};
}

}  // namespace ferrow::ui

namespace ferrow::ui {

ComposeResult WxPrompts::compose(const ComposeRequest& request) {
  return run_compose_dialog(parent_, feedback_, request);
}

}  // namespace ferrow::ui
