#include "ui/dialog_where_am_i.hpp"

#include <wx/accel.h>

#include "output/dialog_where_am_i.hpp"
#include "ui/command_ids.hpp"

namespace ferrow::ui {

bool window_contains(const wxWindow* parent, const wxWindow* window) {
  // The walk goes on past top-level windows, so a control in a child dialog also counts as inside
  // the dialog that is its parent.
  for (const wxWindow* w = window; w != nullptr; w = w->GetParent())
    if (w == parent) return true;
  return false;
}

std::string focused_control_name(const wxWindow* dialog) {
  const wxWindow* focus = wxWindow::FindFocus();
  if (!focus || !window_contains(dialog, focus)) return {};
  return spoken_control_name(focus->GetName().utf8_string(), focus->GetLabel().utf8_string());
}

void speak_dialog_where_am_i(const wxDialog* dialog, Feedback& feedback) {
  feedback.speak(
      dialog_where_am_i_text(dialog->GetTitle().utf8_string(), focused_control_name(dialog)));
}

void bind_dialog_where_am_i(wxDialog* dialog, Feedback& feedback, std::function<void()> handler) {
  const int id = wxWindow::NewControlId();
  // The default handler keeps a reference to the feedback, which must therefore outlive the
  // dialog.
  if (!handler) handler = [dialog, &feedback] { speak_dialog_where_am_i(dialog, feedback); };
  dialog->Bind(
      wxEVT_MENU, [handler = std::move(handler)](wxCommandEvent&) { handler(); }, id);
  // The main window's Where Am I key.
  const CommandInfo& where_am_i = command_info(CommandId::ID_WHERE_AM_I);
  wxAcceleratorEntry keys[] = {
      accelerator_entry(parse_shortcut(where_am_i.shortcut, where_am_i.id), id)};
  dialog->SetAcceleratorTable(wxAcceleratorTable(1, keys));
}

}  // namespace ferrow::ui
