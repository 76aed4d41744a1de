/*
 * Stateless questions answered from a row's or account's own fields.
 */
#include "model/records.hpp"

namespace ferrow {

bool is_pair_record(const Json& row) { return member(row, "notification").is_object(); }

std::string account_name(const Account& account) {
  // Empty when both are.
  return account.display_name.empty() ? account.instance : account.display_name;
}

}  // namespace ferrow
