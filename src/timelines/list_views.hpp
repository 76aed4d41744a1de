#pragma once
// The two lists the timelines fill, as the window offers them. Declared once: the window
// implements them, and the timeline engine and the main window's core use them directly.

#include <cstddef>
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

// The Posts list. Its accessible name (and tooltip) follows `name`. Selecting from here never
// raises the row-focus handling.
class PostsList {
 public:
  virtual ~PostsList() = default;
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
