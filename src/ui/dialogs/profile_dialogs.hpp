#pragma once
// The profile window of any user and the edit window of the own profile.

#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "dialogs/profiles.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

// Its buttons act while it stays open; what they change is shown in place.
class ProfileDialog final : public wxDialog, public ProfileWindow {
 public:
  ProfileDialog(wxWindow* parent, Feedback& feedback, const ProfileViewRequest& request);
  void show_form(const ProfileViewForm& form) override;

  wxTextCtrl* text_field() const { return text_; }
  // The action buttons shown, in order, without Close.
  std::vector<wxButton*> action_buttons() const;

 private:
  struct ActionButton {
    wxButton* button;
    ProfileAction action;
  };
  // The button for `entry` at `index` of the row, made when there is none there yet.
  void place_button(std::size_t index, const ProfileButton& entry);

  const ProfileViewRequest& request_;
  wxTextCtrl* text_ = nullptr;
  wxBoxSizer* row_ = nullptr;
  std::vector<ActionButton> buttons_;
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
