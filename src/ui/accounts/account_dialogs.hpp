#pragma once
// The dialogs of adding and managing accounts. They show and collect; AccountFlow decides.

#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/accounts/account_prompts.hpp"
#include "output/feedback.hpp"

namespace ferrow::ui {

class AddAccountDialog final : public wxDialog {
 public:
  AddAccountDialog(wxWindow* parent, Feedback& feedback, const AddAccountForm& form);
  // "bluesky" when Bluesky is chosen, "mastodon" otherwise.
  std::string get_account_type() const;
  // The address as typed.
  std::string get_instance() const;
  std::string get_bluesky_handle() const;
  std::string get_bluesky_password() const;
  AddAccountAnswer get_answer() const;

 private:
  // Shows the fields of the chosen type and fits the dialog to them.
  void on_type_changed();

  wxChoice* type_ = nullptr;
  wxStaticText* instance_label_ = nullptr;
  wxTextCtrl* instance_ = nullptr;
  wxStaticText* handle_label_ = nullptr;
  wxTextCtrl* handle_ = nullptr;
  wxStaticText* password_label_ = nullptr;
  wxTextCtrl* password_ = nullptr;
};

class CodeDialog final : public wxDialog {
 public:
  // `arrives_by_itself`: the browser comes back to the program with the code, so the text says
  // it will arrive by itself; otherwise it asks to paste it.
  CodeDialog(wxWindow* parent, Feedback& feedback, std::function<void()> open_again,
             bool arrives_by_itself);
  // The code trimmed.
  std::string get_code() const;
  // The browser brought the code: it is filled in and focused, so Enter is all that is left.
  void fill_code(const std::string& code);

 private:
  wxTextCtrl* code_ = nullptr;
};

class ManageAccountsDialog final : public wxDialog {
 public:
  ManageAccountsDialog(wxWindow* parent, Feedback& feedback,
                       const std::vector<std::string>& labels);
  // The list's selection, -1 without one.
  int selected_index() const;
  // What the dialog ended with, from the return code of ShowModal.
  static ManageAccountsAction action_of(int return_code);

 private:
  wxListBox* list_ = nullptr;
};

// A small window that stays up while a sign-in runs; its Cancel (or closing it) calls
// `on_cancel`.
class SignInBusyDialog final : public wxDialog {
 public:
  SignInBusyDialog(wxWindow* parent, Feedback& feedback, const std::string& title,
                   const std::string& text, std::function<void()> on_cancel);

 private:
  std::function<void()> on_cancel_;
};

}  // namespace ferrow::ui
