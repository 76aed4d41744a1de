/*
 * Builds the window that manages local and server filters, and the two forms that edit them.
 * Actions on local filters run on the model while the manager stays open, and the model reaches
 * the window again through the view methods. Server actions instead end the modal run with a
 * result code, which run() turns into a FiltersWindowEnd for the caller. The selection and page
 * are written to the model before it acts and again after each run, so a later window on the same
 * model can open on the same page. The forms are read after ShowModal returns OK, while the dialog
 * object still exists.
 */
#include "ui/dialogs/filters_dialogs.hpp"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "app/data_folder.hpp"
#include "base/strings.hpp"
#include "timelines/filters.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/dialog_where_am_i.hpp"

namespace ferrow::ui {
namespace {

constexpr int MARGIN = 8;

// The check box captions with their access keys, in LOCAL_FILTER_CATEGORIES order; the letters
// differ from the window's other keys (n, e, t, o, c).
constexpr const char* CATEGORY_CAPTIONS[] = {
    "Ori&ginal posts",    "&Replies to others", "Replies to &me",    "T&hreads",
    "&Boosts or reposts", "&Quote posts",       "Posts &with media", "Posts without me&dia",
    "&Your posts",        "Your re&plies"};
// This catches a category added without a caption, but only by count. A changed order would still
// compile and put captions on the wrong categories.
static_assert(std::size(CATEGORY_CAPTIONS) == LOCAL_FILTER_CATEGORIES.size());

wxString plain(const wxString& caption) { return wxStripMenuCodes(caption); }

wxCheckBox* check_box(wxWindow* parent, wxSizer* sizer, const wxString& caption, bool value) {
  auto* box = new wxCheckBox(parent, wxID_ANY, caption);
  box->SetValue(value);
  set_accessible_name(box, plain(caption));
  sizer->Add(box, 0, wxLEFT | wxRIGHT | wxTOP, MARGIN);
  return box;
}

std::string utf8(const wxTextCtrl* field) { return trim(field->GetValue().utf8_string()); }

}  // namespace

// --- access keys --------------------------------------------------------------------------

AccessKeys::AccessKeys(wxDialog* dialog) : dialog_(dialog) {
  // The dialog receives a char hook event before the focused control handles the key, so one
  // handler serves all the captions. The binding stores this object's address, so the object must
  // stay where it was built; the dialogs keep it as a member.
  dialog->Bind(wxEVT_CHAR_HOOK, &AccessKeys::on_key, this);
}

// The label loses its marker, so the letter is remembered in targets_ and on_key does the focus
// move. In "Filter &name" the marker is at index 7 and the letter at index 8, so 'N' maps to the
// control. A caption without "&", or with it as the last character, registers no key. A letter
// used twice in one dialog goes to the later control.
void AccessKeys::caption(wxSizer* sizer, const wxString& text, wxWindow* control) {
  // The label shows the caption without the marker: GTK would underline a key it cannot use.
  sizer->Add(new wxStaticText(dialog_, wxID_ANY, plain(text)), 0, wxLEFT | wxRIGHT | wxTOP, MARGIN);
  set_accessible_name(control, plain(text), true);
  const int at = text.Find('&');
  if (at != wxNOT_FOUND && static_cast<std::size_t>(at) + 1 < text.length())
    targets_[static_cast<int>(wxToupper(text[static_cast<std::size_t>(at) + 1]))] = control;
}

wxTextCtrl* AccessKeys::text_field(wxSizer* sizer, const wxString& text, const std::string& value) {
  auto* field = new wxTextCtrl(dialog_, wxID_ANY, wxString::FromUTF8(value), wxDefaultPosition,
                               wxSize(360, -1));
  // The field is created before its caption because caption() needs the control to name it, but
  // the caption is added to the sizer first and so appears above.
  caption(sizer, text, field);
  sizer->Add(field, 0, wxEXPAND | wxLEFT | wxRIGHT, MARGIN);
  return field;
}

void AccessKeys::on_key(wxKeyEvent& event) {
  // The modifiers must be Alt alone, so Ctrl+Alt and Alt+Shift combinations pass through.
  // Upper-casing the key code matches the form in which caption() stored the letters.
  if (event.GetModifiers() == wxMOD_ALT) {
    auto found = targets_.find(static_cast<int>(wxToupper(event.GetKeyCode())));
    if (found != targets_.end()) {
      found->second->SetFocus();
      return;
    }
  }
  // Without Skip, typing, Tab and the check boxes' own access keys would stop here and never reach
  // their controls.
  event.Skip();
}

// --- local filter edit window -------------------------------------------------------------

LocalFilterEditDialog::LocalFilterEditDialog(wxWindow* parent, Feedback& feedback,
                                             const std::string& title, const Json* filter)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title)), keys_(this) {
  // A null filter means a new one: the fields are read from an empty object, so the form opens
  // with its default values. The object must live as long as `values`, which may refer to it.
  const Json empty = Json::object();
  const Json& values = filter ? *filter : empty;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  name_ = keys_.text_field(sizer, "Filter &name", ferrow::text_field(values, "name"));
  enabled_ = check_box(this, sizer, "&Enabled", bool_field(values, "enabled", true));
  text_ = keys_.text_field(sizer, "Contains &text", ferrow::text_field(values, "contains_text"));
  sizer->Add(new wxStaticText(this, wxID_ANY, "Hide matching items"), 0, wxLEFT | wxRIGHT | wxTOP,
             MARGIN);
  const Json& chosen = object_field(values, "categories");
  // The boxes are stored in LOCAL_FILTER_CATEGORIES order, since get_filter() uses the same index
  // to get from a box back to its key.
  for (std::size_t i = 0; i < LOCAL_FILTER_CATEGORIES.size(); ++i)
    categories_.push_back(check_box(this, sizer, CATEGORY_CAPTIONS[i],
                                    bool_field(chosen, LOCAL_FILTER_CATEGORIES[i].key)));
  sizer->Add(ok_cancel_row(this, nullptr, MARGIN), 0, wxALIGN_RIGHT | wxALL, MARGIN);
  SetSizerAndFit(sizer);
  finish_dialog(this, feedback, name_);
}

// Reads the controls as they stand, with the name and text trimmed. Blank input comes back as an
// empty string; nothing is rejected here.
LocalFilterAnswer LocalFilterEditDialog::get_filter() const {
  LocalFilterAnswer answer;
  answer.name = utf8(name_);
  answer.enabled = enabled_->GetValue();
  answer.contains_text = utf8(text_);
  for (std::size_t i = 0; i < categories_.size(); ++i)
    if (categories_[i]->GetValue()) answer.categories.insert(LOCAL_FILTER_CATEGORIES[i].key);
  return answer;
}

// --- server filter edit window ------------------------------------------------------------

ServerFilterEditDialog::ServerFilterEditDialog(wxWindow* parent, Feedback& feedback)
    : wxDialog(parent, wxID_ANY, "New Server Filter"), keys_(this) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  name_ = keys_.text_field(sizer, "Filter &name", "");
  text_ = keys_.text_field(sizer, "Contains &text", "");
  whole_word_ = check_box(this, sizer, "&Whole word only", false);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Apply on server to"), 0, wxLEFT | wxRIGHT | wxTOP,
             MARGIN);
  // Access keys h, f, u, v, r: unused by the other controls.
  constexpr const char* context_captions[] = {"&Home timeline", "Noti&fications",
                                              "P&ublic timelines", "Con&versations", "P&rofiles"};
  // Captions and contexts are paired by index, so both must keep the same order and length. Only
  // the first box, the home timeline, starts checked.
  for (std::size_t i = 0; i < SERVER_FILTER_CONTEXTS.size(); ++i)
    contexts_.push_back(check_box(this, sizer, context_captions[i], i == 0));
  wxArrayString actions, durations;
  for (const ServerFilterAction& action : SERVER_FILTER_ACTIONS) actions.Add(action.label);
  for (const FilterDuration& duration : FILTER_DURATIONS) durations.Add(duration.label);
  // The choice entries are added in table order, which lets get_values() use the selected position
  // as an index into the same table.
  action_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, actions);
  action_->SetSelection(0);
  keys_.caption(sizer, "Server &action", action_);
  sizer->Add(action_, 0, wxEXPAND | wxLEFT | wxRIGHT, MARGIN);
  duration_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, durations);
  duration_->SetSelection(0);
  keys_.caption(sizer, "&Duration", duration_);
  sizer->Add(duration_, 0, wxEXPAND | wxLEFT | wxRIGHT, MARGIN);
  sizer->Add(ok_cancel_row(this, nullptr, MARGIN), 0, wxALIGN_RIGHT | wxALL, MARGIN);
  SetSizerAndFit(sizer);
  finish_dialog(this, feedback, name_);
}

// Turns positions in the form back into table entries. No context is required here, so the
// contexts list can come back empty.
ServerFilterAnswer ServerFilterEditDialog::get_values() const {
  ServerFilterAnswer values;
  values.name = utf8(name_);
  values.text = utf8(text_);
  values.whole_word = whole_word_->GetValue();
  for (std::size_t i = 0; i < contexts_.size(); ++i)
    if (contexts_[i]->GetValue()) values.contexts.push_back(SERVER_FILTER_CONTEXTS[i].key);
  // GetSelection() gives -1 when nothing is chosen. Using entry 0 then avoids converting -1 to a
  // huge index.
  const int action = action_->GetSelection();
  values.action = SERVER_FILTER_ACTIONS[action < 0 ? 0 : static_cast<std::size_t>(action)].key;
  const int duration = duration_->GetSelection();
  const std::int64_t seconds =
      FILTER_DURATIONS[duration < 0 ? 0 : static_cast<std::size_t>(duration)].seconds;
  // A duration of 0 seconds leaves expires_in as it was, so such a choice sends no expiry time;
  // 3600 seconds would be stored as 3600.
  if (seconds > 0) values.expires_in = seconds;
  return values;
}

// --- the manager window -------------------------------------------------------------------

namespace {
// The ends of a modal run that ask the main window for a server operation.
enum { END_ADD = wxID_HIGHEST + 1, END_DELETE, END_REFRESH };
}  // namespace

// The order of the steps matters: the notebook must exist before the pages, which use it as their
// parent, and the pages create the two lists that the later steps need.
FiltersManagerDialog::FiltersManagerDialog(wxWindow* parent, Feedback& feedback,
                                           FiltersManagerModel& model)
    : wxDialog(parent, wxID_ANY, "Filters Manager", wxDefaultPosition, wxSize(650, 520)),
      feedback_(feedback),
      model_(model) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  notebook_ = new wxNotebook(this, wxID_ANY);
  notebook_->AddPage(local_page(), "FerrowSocial");
  notebook_->AddPage(server_page(), "Server");
  set_accessible_name(notebook_, "Filter pages");
  sizer->Add(notebook_, 1, wxEXPAND | wxALL, MARGIN);
  auto* close = new wxButton(this, wxID_CLOSE, "&Close");
  sizer->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, MARGIN);
  SetSizer(sizer);
  SetSize(wxSize(650, 520));
  // Escape acts as a press of the Close button, so both ways out end the run with wxID_CLOSE.
  SetEscapeId(wxID_CLOSE);
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });

  // The lists must exist by now, because the model can write rows into them through the view
  // methods as soon as it knows this window.
  model_.attach(this);
  // The page kept in the model decides the first tab, and the matching list is passed on as the
  // window's starting control. A value other than 1 means the local page.
  notebook_->SetSelection(static_cast<std::size_t>(model_.page() == 1 ? 1 : 0));
  finish_dialog(this, feedback, model_.page() == 1 ? server_ : local_);
}

// The model outlives this window, so it is given null in place of a pointer to a destroyed view.
FiltersManagerDialog::~FiltersManagerDialog() { model_.attach(nullptr); }

wxWindow* FiltersManagerDialog::local_page() {
  auto* page = new wxPanel(notebook_);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  local_ = add_captioned_list(page, sizer, "FerrowSocial filters", MARGIN);
  // Each runs on the row selected now, then gives the list the focus again.
  auto act = [this](void (FiltersManagerModel::*action)()) {
    // `action` is captured by value because the returned function runs long after this call has
    // ended. The selection must be tracked first, since the model acts on the row it was last told
    // about.
    return [this, action] {
      track_selection();
      (model_.*action)();
      local_->SetFocus();
    };
  };
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  add_action_button(page, buttons, "&New", act(&FiltersManagerModel::on_new_local_filter), MARGIN);
  add_action_button(page, buttons, "&Edit", act(&FiltersManagerModel::on_edit_local_filter),
                    MARGIN);
  add_action_button(page, buttons, "&Delete", act(&FiltersManagerModel::on_delete_local_filter),
                    MARGIN);
  sizer->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, MARGIN);
  page->SetSizer(sizer);
  // The list shares its Edit and Delete actions with the buttons, so both routes track the
  // selection and return the focus in the same way.
  bind_list_actions(local_, act(&FiltersManagerModel::on_edit_local_filter),
                    act(&FiltersManagerModel::on_delete_local_filter));
  return page;
}

wxWindow* FiltersManagerDialog::server_page() {
  auto* page = new wxPanel(notebook_);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  server_ = add_captioned_list(page, sizer, "Server keyword filters", MARGIN);
  // The main window runs these between the window's modal runs.
  auto end_with = [this](int end) {
    // Nothing is done to the model's server filters here. Ending the run passes the code to run(),
    // and the caller decides what follows.
    return [this, end] {
      track_selection();
      EndModal(end);
    };
  };
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  add_action_button(page, buttons, "New Server &Filter", end_with(END_ADD), MARGIN);
  add_action_button(page, buttons, "&Delete Server Filter", end_with(END_DELETE), MARGIN);
  add_action_button(page, buttons, "&Refresh", end_with(END_REFRESH), MARGIN);
  sizer->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, MARGIN);
  page->SetSizer(sizer);
  // The empty first action is the place of Edit on the local page; server filters have no edit
  // action here.
  bind_list_actions(server_, {}, end_with(END_DELETE));
  return page;
}

// Stores both rows and the page, whichever page is showing. A notebook with no selection reports
// -1, which is stored as page 0.
void FiltersManagerDialog::track_selection() {
  model_.select_local(selected_row(local_));
  model_.select_server(selected_row(server_));
  model_.set_page(notebook_->GetSelection() == 1 ? 1 : 0);
}

// Tracks the selection once more after the modal loop, because Close and Escape end it without
// doing so. The controls can still be read, as the window is only hidden. A code other than the
// three server ones, such as wxID_CLOSE, becomes close.
FiltersWindowEnd FiltersManagerDialog::run() {
  const int end = ShowModal();
  track_selection();
  if (end == END_ADD) return FiltersWindowEnd::add_server_filter;
  if (end == END_DELETE) return FiltersWindowEnd::delete_server_filter;
  if (end == END_REFRESH) return FiltersWindowEnd::refresh;
  return FiltersWindowEnd::close;
}

void FiltersManagerDialog::show_local_rows(const std::vector<std::string>& rows,
                                           std::optional<std::size_t> selected) {
  show_list_rows(local_, rows, selected);
}

void FiltersManagerDialog::show_server_rows(const std::vector<std::string>& rows,
                                            std::optional<std::size_t> selected) {
  show_list_rows(server_, rows, selected);
}

// Opens the form on top of the manager, with a null `filter` for a new one. Cancelling gives
// nullopt, which differs from an answer whose fields are empty.
std::optional<LocalFilterAnswer> FiltersManagerDialog::edit_local_filter(const std::string& title,
                                                                         const Json* filter) {
  LocalFilterEditDialog dialog(this, feedback_, title, filter);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_filter();
}

void FiltersManagerDialog::show_information(const std::string& text) {
  information_box(this, text);
}

bool FiltersManagerDialog::confirm(const std::string& text, const std::string& title) {
  return confirmation_dialog(this, wxString::FromUTF8(text), wxString::FromUTF8(title));
}

// --- prompts ------------------------------------------------------------------------------

FiltersWindowEnd WxPrompts::run_filters_manager(FiltersManagerModel& model) {
  // Each call builds a new window on the caller's model, so whatever must survive from one run to
  // the next has to be kept in the model.
  FiltersManagerDialog dialog(parent_, feedback_, model);
  return dialog.run();
}

std::optional<ServerFilterAnswer> WxPrompts::ask_server_filter() {
  ServerFilterEditDialog dialog(parent_, feedback_);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_values();
}

// The busy cursor lasts until the last copy of the pointer is released. The caller needs no wx
// type for this, since a shared_ptr<void> made this way still runs the wxBusyCursor destructor.
std::shared_ptr<void> WxPrompts::busy_cursor() { return std::make_shared<wxBusyCursor>(); }

}  // namespace ferrow::ui
