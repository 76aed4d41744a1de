#pragma once
// Questions about records that several layers ask, answered in one place.

#include <string>

#include "base/json.hpp"
#include "model/account.hpp"

namespace ferrow {

// A row item that pairs a notification record with the post it concerns, under "notification"
// and "status" (the status is the notification itself when it has no post). A pair whose
// status is not a record has no post to show.
bool is_pair_record(const Json& row);

// How the program names one of its own accounts in short texts: the display name, else the
// instance address.
std::string account_name(const Account& account);

}  // namespace ferrow
