/*
 * Turns a double click on the tray icon, or a choice from its menu, into one of the two callbacks
 * handed to the constructor. Both routes to a callback go through CallAfter, so it runs from the
 * event loop.
 */
#include "ui/tray.hpp"

#include <utility>

#include <wx/menu.h>

namespace ferrow::ui {

namespace {
enum { ID_TRAY_RESTORE = wxID_HIGHEST + 1, ID_TRAY_EXIT };
}  // namespace

FerrowSocialTaskBarIcon::FerrowSocialTaskBarIcon(std::function<void()> restore,
                                                 std::function<void()> exit)
    : restore_(std::move(restore)), exit_(std::move(exit)) {
  Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) { on_restore(); });
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { on_restore(); }, ID_TRAY_RESTORE);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { on_exit(); }, ID_TRAY_EXIT);
}

void FerrowSocialTaskBarIcon::on_restore() {
  // Restoring destroys this icon: leave the toolkit's handler first.
  CallAfter([restore = restore_] { restore(); });
}

void FerrowSocialTaskBarIcon::on_exit() {
  // The lambda owns a copy of the callback, so it does not reach back into the icon's members.
  CallAfter([exit = exit_] { exit(); });
}

wxMenu* FerrowSocialTaskBarIcon::CreatePopupMenu() {
  auto* menu = new wxMenu;
  menu->Append(ID_TRAY_RESTORE, "Restore");
  menu->AppendSeparator();
  menu->Append(ID_TRAY_EXIT, "Exit");
  return menu;
}

}  // namespace ferrow::ui
