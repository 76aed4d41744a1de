#include "ui/dialog_helpers.hpp"

#include <cstdio>
#include <memory>

#include <wx/init.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "app/data_folder.hpp"
#include "ui/access_keys.hpp"
#include "ui/command_palette_dialog.hpp"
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
  void Notify() override {
    if (control_) control_->SetFocus();
  }

 private:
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
  return wxICON_INFORMATION;
}

}  // namespace

void focus_when_shown(wxWindow* dialog, wxWindow* control) {
  auto timer = std::make_shared<RepeatFocusTimer>();
  wxWeakRef<wxWindow> target(control);
  dialog->Bind(wxEVT_SHOW, [dialog, target, timer](wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) return;
    assign_window_access_keys(dialog);
    dialog->CallAfter([target] {
      if (target) target->SetFocus();
    });
    if (target) timer->focus_later(target.get());
  });
  dialog->Bind(wxEVT_DESTROY, [dialog, timer](wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() == dialog) timer->Stop();
  });
}

bool confirmation_dialog(wxWindow* parent, const wxString& message, const wxString& title,
                         long style) {
  std::vector<ConfirmationPolicy*> chain;
  for (wxWindow* window = parent; window; window = window->GetParent())
    chain.push_back(dynamic_cast<ConfirmationPolicy*>(window));
  return ferrow::confirmation_dialog(chain, [&] {
    wxMessageDialog box(parent, message, title, style);
    return box.ShowModal() == wxID_YES;
  });
}

void show_startup_error(const std::string& message) {
  wxInitializer toolkit;
  if (!toolkit.IsOk()) {
    // No display to show a box on (started from a console): the refusal still gets said.
    std::fprintf(stderr, "%s\n", message.c_str());
    return;
  }
  wxMessageBox(wxString::FromUTF8(message), APP_NAME, wxOK | wxICON_ERROR);
}

void WxPrompts::show_message(const std::string& text, const std::string& caption,
                             MessageIcon icon) {
  wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | icon_style(icon),
               parent_);
}

bool WxPrompts::ask_yes_no(const std::string& text, const std::string& caption) {
  wxMessageDialog box(parent_, wxString::FromUTF8(text), wxString::FromUTF8(caption),
                      wxYES_NO | wxICON_QUESTION | wxYES_DEFAULT);
  return box.ShowModal() == wxID_YES;
}

std::optional<std::string> WxPrompts::ask_single_field(const std::string& title,
                                                       const std::string& label,
                                                       const std::string& initial) {
  SingleFieldDialog dialog(parent_, feedback_, title, label, initial);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_value();
}

std::optional<CommandId> WxPrompts::run_command_palette(const std::vector<PaletteCommand>& rows) {
  CommandPaletteDialog dialog(parent_, rows, feedback_);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.selected_command_id();
}

}  // namespace ferrow::ui
