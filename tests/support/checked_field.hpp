#pragma once
// A scripted text prompt pressing OK as the real dialog does: the check the command handed over
// runs on the typed text, and a refusal is noted as "refuse ANSWER" and ends the prompt as if
// the user, told what is missing, then cancelled.

#include <optional>
#include <string>
#include <utility>

#include "base/answers.hpp"

namespace ferrow::testing {

template <typename Note>
std::optional<std::string> press_ok(const FieldCheck& check,
                                    const std::optional<std::string>& typed, Note&& note) {
  if (!typed || !check) return typed;
  if (std::optional<std::string> refused = check(*typed)) {
    std::forward<Note>(note)("refuse " + *refused);
    return std::nullopt;
  }
  return typed;
}

}  // namespace ferrow::testing
