/*
 * Declares the window that lists nicknames and the form that edits one. The manager is the view of
 * a NicknamesManagerModel, which drives it through the overridden methods, while the form only
 * collects two texts.
 */
#pragma once
// The Nicknames Manager window and its edit window.

#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "dialogs/nicknames_manager.hpp"
#include "output/feedback.hpp"
#include "ui/dialogs/filters_dialogs.hpp"

namespace ferrow::ui {

class NicknameEditDialog : public wxDialog {
 public:
  NicknameEditDialog(wxWindow* parent, Feedback& feedback, const std::string& title,
                     const NicknameAnswer& initial);
  NicknameAnswer get_nickname() const;

 private:
  // Built after the wxDialog base, so it can bind to a finished dialog, and destroyed before it.
  AccessKeys keys_;
  // The dialog, as their wx parent, deletes the fields; these pointers do not own them.
  wxTextCtrl* original_;
  wxTextCtrl* substitute_;
};

class NicknamesManagerDialog : public wxDialog, public NicknamesManagerView {
 public:
  NicknamesManagerDialog(wxWindow* parent, Feedback& feedback, NicknamesManagerModel& model);
  ~NicknamesManagerDialog() override;

  void show_rows(const std::vector<std::string>& rows,
                 std::optional<std::size_t> selected) override;
  std::optional<NicknameAnswer> edit_nickname(const std::string& title,
                                              const NicknameAnswer& initial) override;
  void show_information(const std::string& text) override;
  bool confirm(const std::string& text, const std::string& title) override;
  void speak(const std::string& text) override { feedback_.speak(text); }

 private:
  // Runs a button's action on the row selected now, then gives the list the focus again.
  void act(void (NicknamesManagerModel::*action)());

  // Both are held by reference and must outlive the window, whose destructor still calls the
  // model.
  Feedback& feedback_;
  NicknamesManagerModel& model_;
  wxListBox* list_;
};

}  // namespace ferrow::ui
