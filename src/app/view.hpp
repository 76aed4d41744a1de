#pragma once
// What the main window's core needs from the window that shows it.

#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"

namespace ferrow {

class MainView {
 public:
  virtual ~MainView() = default;

  // Builds the menu bar of menu_bar_menus() and binds every command to MainFrame::run_command.
  virtual void create_menu_bar() = 0;
  // Builds the lists, labels, buttons and status bar.
  virtual void build_ui() = 0;
  // Installs accelerator_table().
  virtual void install_accelerators() = 0;

  virtual void set_title(const std::string& title) = 0;
  virtual void set_status_text(const std::string& text) = 0;
  // Fills the Accounts list, selects `selected`, and shows the label and list only when `shown`.
  virtual void set_accounts(const std::vector<std::string>& labels, std::size_t selected,
                            bool shown) = 0;
  virtual void set_timelines(const std::vector<std::string>& names,
                             std::optional<std::size_t> selected) = 0;
  virtual void select_timeline_row(std::size_t row) = 0;
  virtual std::optional<std::size_t> selected_timeline_row() const = 0;

  // The Posts list. Its accessible name (and tooltip) follows `name`. Selecting from here never
  // raises the row-focus handling.
  virtual void set_posts(const std::string& name, const std::vector<std::string>& rows) = 0;
  virtual void insert_post_row(std::size_t index, const std::string& text) = 0;
  virtual void set_posts_name(const std::string& name) = 0;
  virtual void select_post_row(std::size_t row, bool focus) = 0;
  virtual std::optional<std::size_t> selected_post_row() const = 0;
  virtual std::size_t post_row_count() const = 0;

  // Where the keyboard focus is.
  enum class Focus { accounts, timelines, posts, elsewhere_in_window, outside };
  virtual Focus focus() const = 0;
  // The focused control's name as the toolkit reports it.
  virtual std::string focused_control_name() const = 0;
  virtual std::string selected_account_row_text() const = 0;

  // Plain text on the clipboard, kept after the program ends; false when it cannot be opened.
  virtual bool put_on_clipboard(const std::string& text) = 0;

  // Builds, shows and discards the context menu of context_menu_entries().
  virtual void show_context_menu() = 0;
  // Sends a command to the window as a menu event posted after the current one, so it runs
  // once whatever is open now has closed.
  virtual void post_command(CommandId id) = 0;
  // Closes the window the way its close button does (which reaches MainFrame::on_close).
  virtual void close() = 0;
  // Destroys the window, which ends the event loop.
  virtual void destroy() = 0;
};

}  // namespace ferrow
