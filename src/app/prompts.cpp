#include "app/prompts.hpp"

namespace ferrow {

bool confirmation_dialog(const std::vector<ConfirmationPolicy*>& parents,
                         const std::function<bool()>& ask) {
  for (ConfirmationPolicy* policy : parents) {
    if (!policy) continue;
    try {
      if (!policy->should_provide_confirmations()) return true;
    } catch (...) {
      // A policy that cannot answer must not silence the question.
    }
    break;
  }
  return ask();
}

}  // namespace ferrow
