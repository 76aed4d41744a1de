/*
 * Gives dialogs their common parts: initial focus, button rows, captioned lists, confirmations and
 * message boxes, plus simple prompts of WxPrompts. A dialog builds its controls first and calls
 * finish_dialog last, which hands the first control to focus_when_shown. Texts come in as UTF-8
 * and are converted to wxString where they meet the toolkit.
 */
#include "ui/dialog_helpers.hpp"

#include <cstdio>
#include <memory>

#include <wx/button.h>
#include <wx/init.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "app/data_folder.hpp"
#include "ui/access_keys.hpp"
#include "ui/accessibility.hpp"
#include "ui/command_palette_dialog.hpp"
#include "ui/dialog_where_am_i.hpp"
#include "ui/single_field_dialog.hpp"

namespace ferrow::ui {

wxArrayString to_wx(const std::vector<std::string>& texts) {
  wxArrayString items;
  for (const std::string& text : texts) items.Add(wxString::FromUTF8(text));
  return items;
}

namespace {

class RepeatFocusTimer final : public wxTimer {
 public:
  void focus_later(wxWindow* control) {
    control_ = control;
    StartOnce(FOCUS_REPEAT_MS);
  }
  void Notify() override { focus_unless_there(control_); }
  // Focusing a text field again selects all it holds, so a letter typed before this would be
  // replaced by the next: the control that has the focus already keeps it as it is.
  static void focus_unless_there(wxWindow* control) {
    if (control && wxWindow::FindFocus() != control) control->SetFocus();
  }

 private:
  // Weak, because the control may be destroyed during the delay; it then reads as null and
  // focus_unless_there does nothing.
  wxWeakRef<wxWindow> control_;
};

long icon_style(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::information:
      return wxICON_INFORMATION;
    case MessageIcon::warning:
      return wxICON_WARNING;
    case MessageIcon::error:
      return wxICON_ERROR;
    case MessageIcon::question:
      return wxICON_QUESTION;
  }
  // Reached only by a value without a case above, which is then shown as information.
  return wxICON_INFORMATION;
}

}  // namespace

// Must be called before the dialog is shown, as all the work hangs on its show event. The handlers
// share ownership of the timer, so it lives as long as they stay bound.
void focus_when_shown(wxWindow* dialog, wxWindow* control) {
  auto timer = std::make_shared<RepeatFocusTimer>();
  wxWeakRef<wxWindow> target(control);
  dialog->Bind(wxEVT_SHOW, [dialog, target, timer](wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) return;
    assign_window_access_keys(dialog);
    dialog->CallAfter([target] { RepeatFocusTimer::focus_unless_there(target); });
    if (target) timer->focus_later(target.get());
  });
  // Once the user presses a key, the focus is theirs: a late repeat (a busy event loop) must not
  // take it back from the control they moved to.
  dialog->Bind(wxEVT_CHAR_HOOK, [timer](wxKeyEvent& event) {
    timer->Stop();
    event.Skip();
  });
  dialog->Bind(wxEVT_DESTROY, [dialog, timer](wxWindowDestroyEvent& event) {
    event.Skip();
    // Destroy events of child windows travel up to the dialog too; only the dialog's own one stops
    // the timer.
    if (event.GetEventObject() == dialog) timer->Stop();
  });
}

bool confirmation_dialog(wxWindow* parent, const wxString& message, const wxString& title,
                         long style) {
  std::vector<ConfirmationPolicy*> chain;
  // One entry for each window, nearest first, and null for a window that takes no part in
  // confirmations: a plain dialog over a deciding window gives null, then that window.
  for (wxWindow* window = parent; window; window = window->GetParent())
    chain.push_back(dynamic_cast<ConfirmationPolicy*>(window));
  // The box is built inside the callback, so it appears only if the policy check calls for it. Any
  // result but Yes counts as No.
  return ferrow::confirmation_dialog(chain, [&] {
    wxMessageDialog box(parent, message, title, style);
    return box.ShowModal() == wxID_YES;
  });
}

void show_startup_error(const std::string& message) {
  // Shuts the toolkit down in its destructor, so the box below has to be closed before this
  // function returns.
  wxInitializer toolkit;
  if (!toolkit.IsOk()) {
    // No display to show a box on (started from a console): the refusal still gets said.
    std::fprintf(stderr, "%s\n", message.c_str());
    return;
  }
  wxMessageBox(wxString::FromUTF8(message), APP_NAME, wxOK | wxICON_ERROR);
}

wxBoxSizer* ok_cancel_row(wxWindow* parent, wxWindow* first, int margin, const wxString& ok_label) {
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  if (first) buttons->Add(first, 0, wxRIGHT, margin);
  // The standard ids let wxDialog end itself with wxID_OK or wxID_CANCEL without handlers here,
  // and Escape acts as Cancel.
  auto* ok = new wxButton(parent, wxID_OK, ok_label);
  ok->SetDefault();
  buttons->Add(ok, 0, wxRIGHT, margin);
  buttons->Add(new wxButton(parent, wxID_CANCEL, "&Cancel"));
  return buttons;
}

// Call it when all controls exist and the dialog has its final size, since centring uses that
// size.
void finish_dialog(wxDialog* dialog, Feedback& feedback, wxWindow* focus) {
  make_accessible_dialog(dialog);
  bind_dialog_where_am_i(dialog, feedback);
  focus_when_shown(dialog, focus);
  dialog->CentreOnParent();
}

std::optional<std::size_t> selected_row(const wxListBox* list) {
  const int row = list->GetSelection();
  // wxNOT_FOUND is negative and would turn into a huge index in the cast.
  if (row == wxNOT_FOUND) return std::nullopt;
  return static_cast<std::size_t>(row);
}

void show_list_rows(wxListBox* list, const std::vector<std::string>& rows,
                    std::optional<std::size_t> selected) {
  list->Set(to_wx(rows));
  // A stale index is ignored: after the last of four rows is removed, index 3 no longer fits three
  // rows and nothing is selected.
  if (selected && *selected < rows.size()) list->SetSelection(static_cast<int>(*selected));
}

bool is_delete_key(const wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  return (key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && !event.HasAnyModifiers();
}

wxListBox* add_captioned_list(wxWindow* parent, wxSizer* sizer, const wxString& caption,
                              int margin) {
  sizer->Add(new wxStaticText(parent, wxID_ANY, caption), 0, wxLEFT | wxRIGHT | wxTOP, margin);
  auto* list = new wxListBox(parent, wxID_ANY);
  make_accessible_list(list);
  set_accessible_name(list, caption);
  sizer->Add(list, 1, wxEXPAND | wxALL, margin);
  return list;
}

wxButton* add_action_button(wxWindow* parent, wxSizer* row, const wxString& caption,
                            std::function<void()> action, int margin) {
  auto* button = new wxButton(parent, wxID_ANY, caption);
  // The access key mark would otherwise be part of the spoken name: "E&dit" is named "Edit".
  set_accessible_name(button, wxStripMenuCodes(caption));
  button->Bind(wxEVT_BUTTON, [action = std::move(action)](wxCommandEvent&) { action(); });
  row->Add(button, 0, wxRIGHT, margin);
  return button;
}

// `edit` may be empty and is then not bound. `remove` is called without a test, so it must hold a
// function.
void bind_list_actions(wxListBox* list, std::function<void()> edit, std::function<void()> remove) {
  if (edit) list->Bind(wxEVT_LISTBOX_DCLICK, [edit](wxCommandEvent&) { edit(); });
  list->Bind(wxEVT_KEY_DOWN, [remove = std::move(remove)](wxKeyEvent& event) {
    // Other keys are passed on, so arrows and letters still move through the list.
    if (!is_delete_key(event)) return event.Skip();
    remove();
  });
}

void information_box(wxWindow* parent, const std::string& text) {
  wxMessageBox(wxString::FromUTF8(text), APP_NAME, wxOK | wxICON_INFORMATION, parent);
}

void WxPrompts::show_message(const std::string& text, const std::string& caption,
                             MessageIcon icon) {
  wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | icon_style(icon),
               parent_);
}

// Shows the box every time; unlike confirmation_dialog it does not ask the parent windows for a
// ConfirmationPolicy.
bool WxPrompts::ask_yes_no(const std::string& text, const std::string& caption) {
  wxMessageDialog box(parent_, wxString::FromUTF8(text), wxString::FromUTF8(caption),
                      wxYES_NO | wxICON_QUESTION | wxYES_DEFAULT);
  return box.ShowModal() == wxID_YES;
}

// Nullopt means the dialog ended without OK, which keeps a cancelled prompt apart from any entered
// value.
std::optional<std::string> WxPrompts::ask_single_field(const std::string& title,
                                                       const std::string& label,
                                                       const std::string& initial,
                                                       const FieldCheck& check) {
  SingleFieldDialog dialog(parent_, feedback_, title, label, initial, check);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_value();
}

// Only returns the chosen id. The palette is destroyed on return, so the caller acts on the
// command after it has gone.
std::optional<CommandId> WxPrompts::run_command_palette(const std::vector<PaletteCommand>& rows) {
  CommandPaletteDialog dialog(parent_, rows, feedback_);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.selected_command_id();
}

}  // namespace ferrow::ui
