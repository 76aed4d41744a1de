#pragma once
// The unsent post of each account, kept in the data folder while a compose dialog is open, so
// a crash or a failed send never loses what was written.

#include <filesystem>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "compose/compose_model.hpp"

namespace ferrow {

inline constexpr int DRAFT_SAVE_DELAY_MS = 1000;

struct Draft {
  ComposeFields fields;
  std::string saved_at;  // as the user reads it ("21 December 2026 14:05")
};

Json draft_to_json(const Draft& draft);
// Missing or wrong-typed members read as empty.
Draft draft_from_json(const Json& value);

class DraftStore {
 public:
  explicit DraftStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // Atomic: a crash leaves the old draft or the new one. Throws when it cannot be written.
  void save(const std::string& account_key, const Draft& draft);
  // None when there is no draft or it holds no text, no media and no poll.
  std::optional<Draft> load(const std::string& account_key) const;
  void remove(const std::string& account_key);
  std::filesystem::path file(const std::string& account_key) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace ferrow
