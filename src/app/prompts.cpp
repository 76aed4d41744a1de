/*
 * Gives the account prompts their cancelled or empty default answers, and decides whether a
 * confirmation question is asked or taken as Yes.
 */
#include "app/prompts.hpp"

namespace ferrow {

std::optional<AddAccountAnswer> Prompts::ask_add_account(const AddAccountForm&) {
  return std::nullopt;
}
std::optional<std::string> Prompts::ask_authorization_code(const std::function<void()>&,
                                                           CodeArrival&) {
  return std::nullopt;
}
ManageAccountsAnswer Prompts::run_manage_accounts(const std::vector<std::string>&) { return {}; }
std::optional<std::string> Prompts::ask_password(const std::string&, const std::string&) {
  return std::nullopt;
}
std::unique_ptr<BusyIndicator> Prompts::show_busy(const std::string&, const std::string&,
                                                  std::function<void()>) {
  // Callers have to accept null here and run without an indicator.
  return nullptr;
}

bool confirmation_dialog(const std::vector<ConfirmationPolicy*>& parents,
                         const std::function<bool()>& ask) {
  for (ConfirmationPolicy* policy : parents) {
    if (!policy) continue;
    try {
      if (!policy->should_provide_confirmations()) return true;
    } catch (...) {
      // A policy that cannot answer must not silence the question.
    }
    // Only the first non-null policy counts: with {nullptr, A, B}, A decides and B is not
    // consulted.
    break;
  }
  // Also reached when the chain is empty or holds only nulls.
  return ask();
}

}  // namespace ferrow
