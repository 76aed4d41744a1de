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
static_assert(std::size(CATEGORY_CAPTIONS) == LOCAL_FILTER_CATEGORIES.size());

wxString plain(const wxString& caption) { return wxStripMenuCodes(caption); }

wxSizer* ok_cancel(wxDialog* dialog) {
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(dialog, wxID_OK, "&OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxRIGHT, MARGIN);
  buttons->Add(new wxButton(dialog, wxID_CANCEL, "&Cancel"));
  return buttons;
}

wxCheckBox* check_box(wxWindow* parent, wxSizer* sizer, const wxString& caption, bool value) {
  auto* box = new wxCheckBox(parent, wxID_ANY, caption);
  box->SetValue(value);
  set_accessible_name(box, plain(caption));
  sizer->Add(box, 0, wxLEFT | wxRIGHT | wxTOP, MARGIN);
  return box;
}

wxTextCtrl* labelled_field(wxDialog* dialog, AccessKeys& keys, wxSizer* sizer,
                           const wxString& caption, const std::string& value) {
  auto* field = new wxTextCtrl(dialog, wxID_ANY, wxString::FromUTF8(value), wxDefaultPosition,
                               wxSize(360, -1));
  keys.caption(sizer, caption, field);
  sizer->Add(field, 0, wxEXPAND | wxLEFT | wxRIGHT, MARGIN);
  return field;
}

std::string utf8(const wxTextCtrl* field) { return trim(field->GetValue().utf8_string()); }

void fill_list(wxListBox* list, const std::vector<std::string>& rows,
               std::optional<std::size_t> selected) {
  list->Set(to_wx(rows));
  if (selected && *selected < rows.size()) list->SetSelection(static_cast<int>(*selected));
}

std::optional<std::size_t> selection_of(const wxListBox* list) {
  const int row = list->GetSelection();
  if (row == wxNOT_FOUND) return std::nullopt;
  return static_cast<std::size_t>(row);
}

bool is_delete(const wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  return (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && !event.HasAnyModifiers();
}

}  // namespace

// --- access keys --------------------------------------------------------------------------

AccessKeys::AccessKeys(wxDialog* dialog) : dialog_(dialog) {
  dialog->Bind(wxEVT_CHAR_HOOK, &AccessKeys::on_key, this);
}

void AccessKeys::caption(wxSizer* sizer, const wxString& text, wxWindow* control) {
  // The label shows the caption without the marker: GTK would underline a key it cannot use.
  sizer->Add(new wxStaticText(dialog_, wxID_ANY, plain(text)), 0, wxLEFT | wxRIGHT | wxTOP, MARGIN);
  set_accessible_name(control, plain(text), true);
  const int at = text.Find('&');
  if (at != wxNOT_FOUND && static_cast<std::size_t>(at) + 1 < text.length())
    targets_[static_cast<int>(wxToupper(text[static_cast<std::size_t>(at) + 1]))] = control;
}

void AccessKeys::on_key(wxKeyEvent& event) {
  if (event.GetModifiers() == wxMOD_ALT) {
    auto found = targets_.find(static_cast<int>(wxToupper(event.GetKeyCode())));
    if (found != targets_.end()) {
      found->second->SetFocus();
      return;
    }
  }
  event.Skip();
}

// --- local filter edit window -------------------------------------------------------------

LocalFilterEditDialog::LocalFilterEditDialog(wxWindow* parent, Feedback& feedback,
                                             const std::string& title, const Json* filter)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title)), keys_(this) {
  const Json empty = Json::object();
  const Json& values = filter ? *filter : empty;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  name_ = labelled_field(this, keys_, sizer, "Filter &name", ferrow::text_field(values, "name"));
  enabled_ = check_box(this, sizer, "&Enabled", bool_field(values, "enabled", true));
  text_ = labelled_field(this, keys_, sizer, "Contains &text",
                         ferrow::text_field(values, "contains_text"));
  sizer->Add(new wxStaticText(this, wxID_ANY, "Hide matching items"), 0, wxLEFT | wxRIGHT | wxTOP,
             MARGIN);
  const Json& chosen = object_field(values, "categories");
  for (std::size_t i = 0; i < LOCAL_FILTER_CATEGORIES.size(); ++i)
    categories_.push_back(check_box(this, sizer, CATEGORY_CAPTIONS[i],
                                    bool_field(chosen, LOCAL_FILTER_CATEGORIES[i].key)));
  sizer->Add(ok_cancel(this), 0, wxALIGN_RIGHT | wxALL, MARGIN);
  SetSizerAndFit(sizer);

  make_accessible_dialog(this);
  bind_dialog_where_am_i(this, feedback);
  focus_when_shown(this, name_);
  CentreOnParent();
}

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
  name_ = labelled_field(this, keys_, sizer, "Filter &name", "");
  text_ = labelled_field(this, keys_, sizer, "Contains &text", "");
  whole_word_ = check_box(this, sizer, "&Whole word only", false);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Apply on server to"), 0, wxLEFT | wxRIGHT | wxTOP,
             MARGIN);
  // Access keys h, f, u, v, r: unused by the other controls.
  constexpr const char* context_captions[] = {"&Home timeline", "Noti&fications",
                                              "P&ublic timelines", "Con&versations", "P&rofiles"};
  for (std::size_t i = 0; i < SERVER_FILTER_CONTEXTS.size(); ++i)
    contexts_.push_back(check_box(this, sizer, context_captions[i], i == 0));
  wxArrayString actions, durations;
  for (const ServerFilterAction& action : SERVER_FILTER_ACTIONS) actions.Add(action.label);
  for (const FilterDuration& duration : FILTER_DURATIONS) durations.Add(duration.label);
  action_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, actions);
  action_->SetSelection(0);
  keys_.caption(sizer, "Server &action", action_);
  sizer->Add(action_, 0, wxEXPAND | wxLEFT | wxRIGHT, MARGIN);
  duration_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, durations);
  duration_->SetSelection(0);
  keys_.caption(sizer, "&Duration", duration_);
  sizer->Add(duration_, 0, wxEXPAND | wxLEFT | wxRIGHT, MARGIN);
  sizer->Add(ok_cancel(this), 0, wxALIGN_RIGHT | wxALL, MARGIN);
  SetSizerAndFit(sizer);

  make_accessible_dialog(this);
  bind_dialog_where_am_i(this, feedback);
  focus_when_shown(this, name_);
  CentreOnParent();
}

ServerFilterAnswer ServerFilterEditDialog::get_values() const {
  ServerFilterAnswer values;
  values.name = utf8(name_);
  values.text = utf8(text_);
  values.whole_word = whole_word_->GetValue();
  for (std::size_t i = 0; i < contexts_.size(); ++i)
    if (contexts_[i]->GetValue()) values.contexts.push_back(SERVER_FILTER_CONTEXTS[i].key);
  const int action = action_->GetSelection();
  values.action = SERVER_FILTER_ACTIONS[action < 0 ? 0 : static_cast<std::size_t>(action)].value;
  const int duration = duration_->GetSelection();
  const std::int64_t seconds =
      FILTER_DURATIONS[duration < 0 ? 0 : static_cast<std::size_t>(duration)].seconds;
  if (seconds > 0) values.expires_in = seconds;
  return values;
}

// --- the manager window -------------------------------------------------------------------

namespace {
// The ends of a modal run that ask the main window for a server operation.
enum { END_ADD = wxID_HIGHEST + 1, END_DELETE, END_REFRESH };
}  // namespace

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
  SetEscapeId(wxID_CLOSE);
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });

  model_.attach(this);
  notebook_->SetSelection(static_cast<std::size_t>(model_.page() == 1 ? 1 : 0));
  make_accessible_dialog(this);
  bind_dialog_where_am_i(this, feedback);
  focus_when_shown(this, model_.page() == 1 ? server_ : local_);
  CentreOnParent();
}

FiltersManagerDialog::~FiltersManagerDialog() { model_.attach(nullptr); }

wxWindow* FiltersManagerDialog::local_page() {
  auto* page = new wxPanel(notebook_);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(page, wxID_ANY, "FerrowSocial filters"), 0, wxLEFT | wxRIGHT | wxTOP,
             MARGIN);
  local_ = new wxListBox(page, wxID_ANY);
  make_accessible_list(local_);
  set_accessible_name(local_, "FerrowSocial filters");
  sizer->Add(local_, 1, wxEXPAND | wxALL, MARGIN);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto button = [&](const char* caption, void (FiltersManagerModel::*action)()) {
    auto* b = new wxButton(page, wxID_ANY, caption);
    set_accessible_name(b, plain(caption));
    b->Bind(wxEVT_BUTTON, [this, action](wxCommandEvent&) {
      track_selection();
      (model_.*action)();
      local_->SetFocus();
    });
    buttons->Add(b, 0, wxRIGHT, MARGIN);
  };
  button("&New", &FiltersManagerModel::on_new_local_filter);
  button("&Edit", &FiltersManagerModel::on_edit_local_filter);
  button("&Delete", &FiltersManagerModel::on_delete_local_filter);
  sizer->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, MARGIN);
  page->SetSizer(sizer);
  local_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
    track_selection();
    model_.on_edit_local_filter();
    local_->SetFocus();
  });
  local_->Bind(wxEVT_KEY_DOWN, &FiltersManagerDialog::on_local_key, this);
  return page;
}

wxWindow* FiltersManagerDialog::server_page() {
  auto* page = new wxPanel(notebook_);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(page, wxID_ANY, "Server keyword filters"), 0,
             wxLEFT | wxRIGHT | wxTOP, MARGIN);
  server_ = new wxListBox(page, wxID_ANY);
  make_accessible_list(server_);
  set_accessible_name(server_, "Server keyword filters");
  sizer->Add(server_, 1, wxEXPAND | wxALL, MARGIN);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto button = [&](const char* caption, int end) {
    auto* b = new wxButton(page, wxID_ANY, caption);
    set_accessible_name(b, plain(caption));
    b->Bind(wxEVT_BUTTON, [this, end](wxCommandEvent&) {
      track_selection();
      EndModal(end);
    });
    buttons->Add(b, 0, wxRIGHT, MARGIN);
  };
  button("New Server &Filter", END_ADD);
  button("&Delete Server Filter", END_DELETE);
  button("&Refresh", END_REFRESH);
  sizer->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, MARGIN);
  page->SetSizer(sizer);
  server_->Bind(wxEVT_KEY_DOWN, &FiltersManagerDialog::on_server_key, this);
  return page;
}

void FiltersManagerDialog::track_selection() {
  model_.select_local(selection_of(local_));
  model_.select_server(selection_of(server_));
  model_.set_page(notebook_->GetSelection() == 1 ? 1 : 0);
}

void FiltersManagerDialog::on_local_key(wxKeyEvent& event) {
  if (!is_delete(event)) return event.Skip();
  track_selection();
  model_.on_delete_local_filter();
  local_->SetFocus();
}

void FiltersManagerDialog::on_server_key(wxKeyEvent& event) {
  if (!is_delete(event)) return event.Skip();
  track_selection();
  EndModal(END_DELETE);
}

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
  fill_list(local_, rows, selected);
}

void FiltersManagerDialog::show_server_rows(const std::vector<std::string>& rows,
                                            std::optional<std::size_t> selected) {
  fill_list(server_, rows, selected);
}

std::optional<LocalFilterAnswer> FiltersManagerDialog::edit_local_filter(const std::string& title,
                                                                         const Json* filter) {
  LocalFilterEditDialog dialog(this, feedback_, title, filter);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_filter();
}

void FiltersManagerDialog::show_information(const std::string& text) {
  wxMessageBox(wxString::FromUTF8(text), APP_NAME, wxOK | wxICON_INFORMATION, this);
}

bool FiltersManagerDialog::confirm(const std::string& text, const std::string& title) {
  return confirmation_dialog(this, wxString::FromUTF8(text), wxString::FromUTF8(title));
}

// --- prompts ------------------------------------------------------------------------------

FiltersWindowEnd WxPrompts::run_filters_manager(FiltersManagerModel& model) {
  FiltersManagerDialog dialog(parent_, feedback_, model);
  return dialog.run();
}

std::optional<ServerFilterAnswer> WxPrompts::ask_server_filter() {
  ServerFilterEditDialog dialog(parent_, feedback_);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_values();
}

std::shared_ptr<void> WxPrompts::busy_cursor() { return std::make_shared<wxBusyCursor>(); }

}  // namespace ferrow::ui
