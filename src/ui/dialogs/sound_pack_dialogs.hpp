/*
 * Declares two modal windows that share one Feedback and one SoundManager, which the manager hands
 * on to each editor it opens. Both are held by reference, as is the library, so they must outlive
 * the windows. The editor window owns its SoundPackEditor, and its saved name is how a result gets
 * back to the manager.
 */
#pragma once
// The Soundpacks Manager and the Soundpack editor over the sound pack logic.

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "dialogs/sound_packs.hpp"
#include "output/feedback.hpp"

namespace ferrow {
class SoundManager;
}

namespace ferrow::ui {

class SoundpacksManagerDialog final : public wxDialog {
 public:
  SoundpacksManagerDialog(wxWindow* parent, Feedback& feedback, SoundPackLibrary& library,
                          SoundManager& sounds);

 private:
  void refresh(const std::string& select);
  std::string selected_pack() const;
  void on_add();
  void on_edit();
  void on_delete();

  Feedback& feedback_;
  SoundPackLibrary& library_;
  SoundManager& sounds_;
  wxListBox* list_ = nullptr;
};

class SoundpackEditorDialog final : public wxDialog {
 public:
  // `pack` empty: a new pack.
  SoundpackEditorDialog(wxWindow* parent, Feedback& feedback,
                        const std::filesystem::path& sounds_dir, SoundManager& sounds,
                        const std::string& pack);
  // Refers into editor_, so the name must be used or copied before the dialog is destroyed.
  const std::string& saved_name() const { return editor_.saved_name(); }

 private:
  void show_current();
  void on_event_changed();
  void on_browse();
  void on_preview();
  void on_save();
  void where_am_i();

  Feedback& feedback_;
  SoundManager& sounds_;
  // Built from the folder and pack name in the constructor's initializer list, before the controls
  // that read from it.
  SoundPackEditor editor_;
  wxTextCtrl* name_ = nullptr;
  wxListBox* events_ = nullptr;
  wxTextCtrl* file_name_ = nullptr;
  wxTextCtrl* path_ = nullptr;
};

}  // namespace ferrow::ui
