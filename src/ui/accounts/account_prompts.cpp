// The account dialogs behind WxPrompts.
#include <wx/weakref.h>

#include "ui/accounts/account_dialogs.hpp"
#include "ui/dialog_helpers.hpp"
#include "ui/single_field_dialog.hpp"

namespace ferrow::ui {
namespace {

// Ties the sign-in window to the life of the indicator that show_busy returns: when the caller
// drops the indicator, the window goes.
class BusyWindow final : public BusyIndicator {
 public:
  explicit BusyWindow(SignInBusyDialog* dialog) : dialog_(dialog) {}
  ~BusyWindow() override {
    if (dialog_) dialog_->Destroy();
  }

 private:
  // Weak because wx can destroy the dialog earlier, for example together with its parent. The
  // reference is then null and the destructor leaves it alone.
  wxWeakRef<SignInBusyDialog> dialog_;
};

}  // namespace

std::optional<AddAccountAnswer> WxPrompts::ask_add_account(const AddAccountForm& form) {
  AddAccountDialog dialog(parent_, feedback_, form);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_answer();
}

std::optional<std::string> WxPrompts::ask_authorization_code(
    const std::function<void()>& open_again, CodeArrival& arrival) {
  CodeDialog dialog(parent_, feedback_, open_again, arrival.expected_from_browser());
  arrival.listen([&dialog](const std::string& code) { dialog.fill_code(code); });
  // Ends the listening on each way out of the function. It is declared after the dialog and so
  // destroyed before it; the listener, which holds a reference to the dialog, is removed while the
  // dialog still exists.
  struct StopListening {
    CodeArrival& arrival;
    ~StopListening() { arrival.listen(nullptr); }
  } stop{arrival};
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_code();
}

ManageAccountsAnswer WxPrompts::run_manage_accounts(const std::vector<std::string>& labels) {
  ManageAccountsDialog dialog(parent_, feedback_, labels);
  const int code = dialog.ShowModal();
  // The index is read whatever the action is, and can be -1 even with remove when the list is
  // empty.
  return {ManageAccountsDialog::action_of(code), dialog.selected_index()};
}

std::optional<std::string> WxPrompts::ask_password(const std::string& title,
                                                   const std::string& label) {
  SingleFieldDialog dialog(parent_, feedback_, title, label, {}, {}, true);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.get_value();
}

std::unique_ptr<BusyIndicator> WxPrompts::show_busy(const std::string& title,
                                                    const std::string& text,
                                                    std::function<void()> on_cancel) {
  // Created on the heap and shown without blocking, since the window has to outlast this call
  // while the sign-in goes on.
  auto* dialog = new SignInBusyDialog(parent_, feedback_, title, text, std::move(on_cancel));
  dialog->Show();
  return std::make_unique<BusyWindow>(dialog);
}

}  // namespace ferrow::ui
