#pragma once
// The state of the command palette dialog: the query, the matching rows and the selection.

#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"

namespace ferrow {

class CommandPalette {
 public:
  explicit CommandPalette(std::vector<PaletteCommand> rows);

  // The matching rows become the list; the first is selected when there is any.
  void update_matches(const std::string& query);
  const std::string& query() const { return query_; }
  // Labels of the listed rows.
  std::vector<std::string> labels() const;
  std::size_t match_count() const { return matches_.size(); }

  std::optional<std::size_t> selection() const { return selection_; }
  void select(std::optional<std::size_t> row) { selection_ = row; }
  // With at least one match: selects the first row when none is selected and answers true (the
  // dialog closes with OK). With no match: false, nothing changes.
  bool accept();
  // The command of the selected row, or nullopt when none (or an out-of-range row) is selected.
  std::optional<CommandId> selected_command_id() const;

  enum class Focus { list, query, elsewhere };
  // The where-am-I text; empty for `elsewhere` (the general dialog text applies there).
  std::string where_am_i_text(Focus focus) const;

 private:
  std::vector<PaletteCommand> rows_;
  std::vector<std::size_t> matches_;
  std::optional<std::size_t> selection_;
  std::string query_;
};

}  // namespace ferrow
