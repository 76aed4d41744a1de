// The save-file chooser of the export commands.
#include <wx/filedlg.h>

#include "ui/dialog_helpers.hpp"

namespace ferrow::ui {

std::optional<std::string> WxPrompts::ask_save_file(const std::string& title,
                                                    const std::string& file_name,
                                                    const std::string& filter) {
  // Replacing an existing file is asked by the caller, so the chooser does not ask again.
  wxFileDialog dialog(parent_, wxString::FromUTF8(title), wxString(), wxString::FromUTF8(file_name),
                      wxString::FromUTF8(filter), wxFD_SAVE);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  const std::string path = dialog.GetPath().utf8_string();
  if (path.empty()) return std::nullopt;
  return path;
}

}  // namespace ferrow::ui
