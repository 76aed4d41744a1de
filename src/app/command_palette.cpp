/*
 * Keeps the matches as indexes into a row list that stays as it was given, so a listed row is
 * reached in two steps: the selection indexes matches_, and that entry indexes rows_. Each new
 * query replaces the matches and moves the selection to the first. Callers may set any selection,
 * so it is compared with the match count before use.
 */
#include "app/command_palette.hpp"

#include "base/strings.hpp"

namespace ferrow {

CommandPalette::CommandPalette(std::vector<PaletteCommand> rows) : rows_(std::move(rows)) {
  update_matches("");
}

void CommandPalette::update_matches(const std::string& query) {
  query_ = query;
  matches_ = matching_rows(rows_, query);
  selection_ = matches_.empty() ? std::nullopt : std::optional<std::size_t>(0);
}

std::vector<std::string> CommandPalette::labels() const {
  std::vector<std::string> labels;
  labels.reserve(matches_.size());
  for (std::size_t index : matches_) labels.push_back(command_label(rows_[index]));
  return labels;
}

bool CommandPalette::accept() {
  if (matches_.empty()) return false;
  // select() stores what it is given, so a missing or too large row is replaced here by the first.
  if (!selection_ || *selection_ >= matches_.size()) selection_ = 0;
  return true;
}

std::optional<CommandId> CommandPalette::selected_command_id() const {
  if (!selection_ || *selection_ >= matches_.size()) return std::nullopt;
  return rows_[matches_[*selection_]].id;
}

std::string CommandPalette::where_am_i_text(Focus focus) const {
  const std::string count = std::to_string(matches_.size());
  switch (focus) {
    case Focus::list:
      // Positions are told from 1: selection 0 among 12 matches reads "1 of 12".
      if (selection_ && *selection_ < matches_.size())
        return "Commands dialog, Matching commands, " +
               command_label(rows_[matches_[*selection_]]) + ", " +
               std::to_string(*selection_ + 1) + " of " + count;
      return "Commands dialog, Matching commands, " + count + " commands";
    case Focus::query: {
      const std::string query = trim(query_);
      if (!query.empty())
        return "Commands dialog, Command, " + query + ", " + count + " matching commands";
      return "Commands dialog, Command, " + count + " commands available";
    }
    case Focus::elsewhere:
      break;
  }
  return {};
}

}  // namespace ferrow
