/*
 * Shows the lists manager, the form for one list and the members window as separate modal runs.
 * The manager and the members window share RowsDialog, which changes no data and simply ends with
 * the id of the button or key used. The WxPrompts methods supply those ids and translate the one
 * that comes back, together with the selected row, into an answer. The caller then does the work
 * and can pass new rows and a row to select to the next run.
 */
#include "ui/dialogs/lists_dialogs.hpp"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/wrapsizer.h>

#include "base/strings.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialog_helpers.hpp"

namespace ferrow::ui {

namespace {

// Result ids of the manager's buttons, in the order they are shown.
constexpr int RESULT_BASE = wxID_HIGHEST + 700;
// This table both creates the buttons and translates their ids back in run_lists_manager(), so a
// result without an entry here can neither be offered nor returned by a button.
const std::vector<std::pair<ListsManagerResult, const char*>> MANAGER_BUTTONS = {
    {ListsManagerResult::new_list, "&New List"},
    {ListsManagerResult::edit, "&Edit"},
    {ListsManagerResult::remove, "&Delete"},
    {ListsManagerResult::add_account, "&Add Account"},
    {ListsManagerResult::members, "&Members"},
    {ListsManagerResult::open_timeline, "&Open Timeline"},
    {ListsManagerResult::refresh, "&Refresh"},
    {ListsManagerResult::close, "&Close"},
};

// The offset puts the ids above wxID_HIGHEST, so that none can equal a standard id such as
// wxID_CANCEL, with which Escape ends the window.
int result_id(ListsManagerResult result) { return RESULT_BASE + static_cast<int>(result); }

}  // namespace

ListEditDialog::ListEditDialog(wxWindow* parent, Feedback& feedback, const ListEditForm& form)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(form.title)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // Each caption is created just before its control, because on Windows a label's access key moves
  // the focus to the next control in creation order.
  sizer->Add(new wxStaticText(this, wxID_ANY, "&Name of List"), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  name_ = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(form.name), wxDefaultPosition,
                         wxSize(360, -1));
  sizer->Add(name_, 0, wxEXPAND | wxALL, 8);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Show &Replies to"), 0, wxLEFT | wxRIGHT, 8);
  policy_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                         to_wx(LIST_REPLY_POLICY_LABELS));
  const int count = static_cast<int>(LIST_REPLY_POLICY_LABELS.size());
  // A policy index outside the labels, such as -1, selects the first entry, so the choice does not
  // open blank.
  policy_->SetSelection(form.policy_index >= 0 && form.policy_index < count ? form.policy_index
                                                                            : 0);
  sizer->Add(policy_, 0, wxEXPAND | wxALL, 8);
  exclusive_ = new wxCheckBox(this, wxID_ANY, "&Hide list members from home timeline");
  exclusive_->SetValue(form.exclusive);
  sizer->Add(exclusive_, 0, wxALL, 8);
  sizer->Add(ok_cancel_row(this), 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(sizer);

  set_accessible_name(name_, "Name of List", true);
  set_accessible_name(policy_, "Show Replies to", true);
  set_accessible_name(exclusive_, "Hide list members from home timeline");
  finish_dialog(this, feedback, name_);
}

// The policy is found by position, so the values must stand in the same order as the labels shown.
// With no selection, or a position beyond the values, "list" is returned. The name is trimmed and
// may be empty.
ListEditValues ListEditDialog::get_values() const {
  ListEditValues values;
  values.name = trim(name_->GetValue().utf8_string());
  const int chosen = policy_->GetSelection();
  values.replies_policy = chosen >= 0 && chosen < static_cast<int>(LIST_REPLY_POLICY_VALUES.size())
                              ? LIST_REPLY_POLICY_VALUES[static_cast<std::size_t>(chosen)]
                              : "list";
  values.exclusive = exclusive_->GetValue();
  return values;
}

// Every control ends the modal run with a code the caller chose, so the caller must give codes it
// can tell apart from each other and from wxID_CANCEL.
RowsDialog::RowsDialog(wxWindow* parent, Feedback& feedback, const std::string& title, wxSize size,
                       const std::string& caption, const std::vector<std::string>& rows,
                       int selected, const std::vector<std::pair<int, std::string>>& buttons,
                       int delete_result, int activate_result)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, size,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const wxString label = wxString::FromUTF8(caption);
  sizer->Add(new wxStaticText(this, wxID_ANY, label), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, to_wx(rows), wxLB_SINGLE);
  // With 3 rows, a `selected` of 2 is kept, while 5 or -1 falls back to row 0. An empty list gets
  // no selection, and selected_row() then gives wxNOT_FOUND.
  if (!rows.empty())
    list_->SetSelection(selected >= 0 && selected < static_cast<int>(rows.size()) ? selected : 0);
  sizer->Add(list_, 1, wxEXPAND | wxALL, 8);
  auto* row = new wxWrapSizer(wxHORIZONTAL);
  for (const auto& [id, text] : buttons) {
    auto* button = new wxButton(this, id, wxString::FromUTF8(text));
    // `id = id` makes a copy of its own, since a structured binding cannot be captured by name
    // before C++20.
    button->Bind(wxEVT_BUTTON, [this, id = id](wxCommandEvent&) { EndModal(id); });
    row->Add(button, 0, wxRIGHT | wxBOTTOM, 8);
  }
  sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  SetSizer(sizer);
  SetSize(size);
  // No button carries the cancel id, so Escape is answered here: it ends the window as Close.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    // Only plain Escape ends the window; with a modifier the key is passed on.
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) return EndModal(wxID_CANCEL);
    event.Skip();
  });

  list_->Bind(wxEVT_KEY_DOWN, [this, delete_result](wxKeyEvent& event) {
    // This does not look at the selection, so Delete in an empty list also ends the window and the
    // answer then carries row -1.
    if (event.GetKeyCode() == WXK_DELETE && !event.HasAnyModifiers())
      return EndModal(delete_result);
    event.Skip();
  });
  // An `activate_result` of 0 means that a double click does nothing, as in the members window.
  if (activate_result != 0)
    list_->Bind(wxEVT_LISTBOX_DCLICK,
                [this, activate_result](wxCommandEvent&) { EndModal(activate_result); });

  make_accessible_list(list_);
  set_accessible_name(list_, label);
  finish_dialog(this, feedback, list_);
}

// Runs the manager once. Delete in the list gives the same result as the Delete button, and a
// double click the same as Open Timeline.
ListsManagerAnswer WxPrompts::run_lists_manager(const std::vector<std::string>& rows,
                                                int selected) {
  std::vector<std::pair<int, std::string>> buttons;
  for (const auto& [result, label] : MANAGER_BUTTONS)
    buttons.emplace_back(result_id(result), label);
  RowsDialog dialog(parent_, feedback_, "Lists Manager", wxSize(680, 420), "Lists", rows, selected,
                    buttons, result_id(ListsManagerResult::remove),
                    result_id(ListsManagerResult::open_timeline));
  const int ended = dialog.ShowModal();
  ListsManagerAnswer answer;
  answer.selected = dialog.selected_row() == wxNOT_FOUND ? -1 : dialog.selected_row();
  // Escape ends with wxID_CANCEL, which matches no entry, so the result then keeps the value that
  // ListsManagerAnswer starts with.
  for (const auto& [result, label] : MANAGER_BUTTONS)
    if (ended == result_id(result)) answer.result = result;
  return answer;
}

// Cancelling gives nullopt, so the caller can tell it from a form accepted with an empty name.
std::optional<ListEditValues> WxPrompts::ask_list_edit(const ListEditForm& form) {
  ListEditDialog dialog(parent_, feedback_, form);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_values();
}

ListMembersAnswer WxPrompts::run_list_members(const std::string& title,
                                              const std::vector<std::string>& rows, int selected) {
  // These two ids only have to differ from each other and from the standard ids, as they are
  // compared within this run alone.
  const int remove = RESULT_BASE + 50;
  const int close = RESULT_BASE + 51;
  RowsDialog dialog(parent_, feedback_, title, wxSize(620, 380), "Members", rows, selected,
                    {{remove, "&Remove"}, {close, "&Close"}}, remove, 0);
  const int ended = dialog.ShowModal();
  ListMembersAnswer answer;
  answer.selected = dialog.selected_row() == wxNOT_FOUND ? -1 : dialog.selected_row();
  // Whatever is not Remove counts as close, Escape included.
  answer.result = ended == remove ? ListMembersResult::remove : ListMembersResult::close;
  return answer;
}

}  // namespace ferrow::ui
