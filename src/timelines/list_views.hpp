#pragma once
// The two lists the timelines fill, as the window offers them. Declared once: the window
// implements them, and the timeline engine and the main window's core use them directly.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ferrow {

class TimelinesList {
 public:
  virtual ~TimelinesList() = default;
  virtual void set_timelines(const std::vector<std::string>& names,
                             std::optional<std::size_t> selected) = 0;
  virtual void select_timeline_row(std::size_t row) = 0;
  virtual std::optional<std::size_t> selected_timeline_row() const = 0;
};

// The text of the Posts list's row at a place in the list. The list asks for it when it first
// needs the row (to paint it, to name its cell for the screen reader, to read the selection) and
// keeps it until the rows are replaced.
using PostRowTexts = std::function<std::string(std::size_t row)>;

// The texts of the `count` rows from `first` on, asked for at once: for a list that holds them.
inline std::vector<std::string> row_texts_now(const PostRowTexts& texts, std::size_t first,
                                              std::size_t count) {
  std::vector<std::string> rows;
  rows.reserve(count);
  for (std::size_t row = first; row < first + count; ++row) rows.push_back(texts(row));
  return rows;
}

// The Posts list. Its accessible name (and tooltip) follows `name`. Selecting from here never
// raises the row-focus handling.
class PostsList {
 public:
  virtual ~PostsList() = default;
  // Replaces every row with `count` rows whose texts `texts` gives when the list needs them.
  // A list that cannot wait asks for them all at once.
  virtual void fill_posts(const std::string& name, std::size_t count, const PostRowTexts& texts) {
    set_posts(name, row_texts_now(texts, 0, count));
  }
  // Inserts `count` rows before `index`; `texts` gives the texts by the rows' places in the list
  // as it is afterwards.
  virtual void insert_posts(std::size_t index, std::size_t count, const PostRowTexts& texts) {
    insert_post_rows(index, row_texts_now(texts, index, count));
  }
  virtual void set_posts(const std::string& name, const std::vector<std::string>& rows) = 0;
  virtual void insert_post_row(std::size_t index, const std::string& text) = 0;
  virtual void set_posts_name(const std::string& name) = 0;
  virtual void select_post_row(std::size_t row, bool focus) = 0;
  virtual std::optional<std::size_t> selected_post_row() const = 0;
  virtual std::size_t post_row_count() const = 0;
  // Several rows at once from `index` on, in order (a burst of live updates).
  virtual void insert_post_rows(std::size_t index, const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) insert_post_row(index + i, texts[i]);
  }
};

}  // namespace ferrow
