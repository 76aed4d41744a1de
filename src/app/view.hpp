#pragma once
// What the main window's core needs from the window that shows it: one narrow interface per
// list and surface, and the window itself. Subsystems take only the slice they use (the
// timeline engine the Timelines and Posts lists, reading its ReadingView).

#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "output/post_reading.hpp"
#include "timelines/list_views.hpp"

namespace ferrow {

class AccountsList {
 public:
  virtual ~AccountsList() = default;
  // Fills the list, selects `selected`, and shows the label and list only when `shown`.
  virtual void set_accounts(const std::vector<std::string>& labels, std::size_t selected,
                            bool shown) = 0;
};

class StatusBar {
 public:
  virtual ~StatusBar() = default;
  virtual void set_status_text(const std::string& text) = 0;
};

class MainView : public AccountsList,
                 public TimelinesList,
                 public PostsList,
                 public StatusBar,
                 public ReadingView {
 public:
  // Builds the menu bar of menu_bar_menus() and binds every command to MainFrame::run_command.
  virtual void create_menu_bar() = 0;
  // Builds the lists, labels, buttons and status bar.
  virtual void build_ui() = 0;
  // Installs accelerator_table().
  virtual void install_accelerators() = 0;

  virtual void set_title(const std::string& title) = 0;

  // True when the keyboard focus is anywhere in the main window.
  virtual bool focus_in_window() const = 0;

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
