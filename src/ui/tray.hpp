#pragma once
// The notification-area icon shown while the main window is hidden to the tray.

#include <functional>

#include <wx/taskbar.h>

namespace ferrow::ui {

class FerrowSocialTaskBarIcon final : public wxTaskBarIcon {
 public:
  // `restore` brings the main window back; `exit` closes it, which ends the program.
  FerrowSocialTaskBarIcon(std::function<void()> restore, std::function<void()> exit);

  void on_restore();
  void on_exit();

 protected:
  wxMenu* CreatePopupMenu() override;

 private:
  std::function<void()> restore_;
  std::function<void()> exit_;
};

}  // namespace ferrow::ui
