#pragma once
// The profile window of any user and the edit window of the own profile.

#include <vector>

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "dialogs/profiles.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

class ProfileDialog final : public wxDialog {
 public:
  ProfileDialog(wxWindow* parent, Feedback& feedback, const ProfileViewForm& form);
  ProfileAction action() const { return action_; }

 private:
  ProfileAction action_ = ProfileAction::close;
};

class EditProfileDialog final : public wxDialog {
 public:
  EditProfileDialog(wxWindow* parent, Feedback& feedback, const ProfileEditForm& form);
  ProfileEditForm get_form() const;

 private:
  void choose_image(wxTextCtrl* target, const wxString& title);

  ProfileEditForm form_;
  wxTextCtrl* display_name_ = nullptr;
  wxTextCtrl* note_ = nullptr;
  std::vector<std::pair<wxTextCtrl*, wxTextCtrl*>> fields_;
  wxTextCtrl* avatar_ = nullptr;
  wxTextCtrl* header_ = nullptr;
};

}  // namespace ferrow::ui
