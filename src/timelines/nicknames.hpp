#pragma once
// Nicknames: a user's own names for other users, shown wherever the original text occurs.

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace ferrow {

struct Nickname {
  std::string original;
  std::string substitute;
};

// The usable entries of a stored list (both texts non-empty after trimming), longest original
// first; equal lengths keep their stored order. Build once per list, apply to many texts.
std::vector<Nickname> nickname_rules(const Json& nicknames);
// Each rule in turn replaces every occurrence of its original, ignoring letter case and taken
// literally, also inside longer words.
std::string apply_nickname_rules(std::string_view text, const std::vector<Nickname>& rules);
std::string apply_nicknames(std::string_view text, const Json& nicknames);

}  // namespace ferrow
