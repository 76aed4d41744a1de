#pragma once
// The command vocabulary of the main window. One table gives each command its id, name, label,
// shortcut, place in the menu bar and handler; the menu bar, the context menu, the accelerator
// table and the command palette rows are derived from it and name commands by id only, so each
// command reaches one handler whichever way it is chosen.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow {

enum class CommandId : int {
  ID_ADD_ACCOUNT,  // standard Add
  ID_REAUTHENTICATE_BLUESKY,
  ID_REAUTHENTICATE_MASTODON,
  ID_MANAGE_ACCOUNTS,
  ID_EXPORT_TIMELINE,
  ID_EXPORT_ALL_TIMELINES,
  ID_OPTIONS,   // standard Options
  ID_EXIT,      // standard Exit
  ID_NEW_POST,  // standard New
  ID_REPLY,
  ID_REPLY_ALL,
  ID_QUOTE,
  ID_DIRECT_MESSAGE,
  ID_EDIT_POST,
  ID_DELETE_POST,  // standard Delete
  ID_BOOST,
  ID_FAVOURITE,
  ID_UNFAVOURITE,
  ID_BOOKMARK,
  ID_UNBOOKMARK,
  ID_VOTE_POLL,
  ID_REPORT_POST,
  ID_REPORT_USER,
  ID_CONVERSATION,
  ID_SPEAK_REFERENCE_POST,
  ID_USER_TIMELINE,
  ID_VIEW_PROFILE,
  ID_SPEAK_RELATIONSHIP,
  ID_OPEN_LINKS,
  ID_PLAY_MEDIA,
  ID_DESCRIBE_IMAGE,
  ID_OPEN_POST_WEB,
  ID_FIND,
  ID_FIND_NEXT,
  ID_FIND_PREVIOUS,
  ID_COPY_POST,
  ID_COMMANDS,
  ID_WHERE_AM_I,
  ID_REFRESH,  // standard Refresh
  ID_CLOSE_TIMELINE,
  ID_LOCAL_INSTANCE,
  ID_INSTANCE_TIMELINE,
  ID_PINNED_POSTS,
  ID_SCHEDULED_POSTS_TIMELINE,
  ID_BLOCKED_USERS_TIMELINE,
  ID_MUTED_USERS_TIMELINE,
  ID_FOLLOWED_HASHTAGS_TIMELINE,
  ID_FOLLOWING_TIMELINE,
  ID_FOLLOWERS_TIMELINE,
  ID_FOLLOWING_NOT_FOLLOWERS_TIMELINE,
  ID_FOLLOWERS_NOT_FOLLOWING_TIMELINE,
  ID_TRENDING_POSTS_TIMELINE,
  ID_TRENDING_HASHTAGS_TIMELINE,
  ID_TRENDING_LINKS_TIMELINE,
  ID_HASHTAG_TIMELINE,
  ID_BLUESKY_SUGGESTED_FOLLOWS,
  ID_LISTS_MANAGER,
  ID_FILTERS_MANAGER,
  ID_NICKNAMES_MANAGER,
  ID_PIN_POST,
  ID_UNPIN_POST,
  ID_MUTE_CONVERSATION,
  ID_MUTE_USER,
  ID_UNMUTE_USER,
  ID_BLOCK_USER,
  ID_UNBLOCK_USER,
  ID_START_STREAMING,
  ID_STOP_STREAMING,  // standard Stop
  ID_SEARCH,
  ID_FOLLOW_USER,
  ID_UNFOLLOW_USER,
  ID_SELECT_TIMELINE_1,                            // ... nine in a row
  ID_SELECT_ACCOUNT_1 = ID_SELECT_TIMELINE_1 + 9,  // ... nine in a row
  END = ID_SELECT_ACCOUNT_1 + 9,
};

inline constexpr int COMMAND_COUNT = static_cast<int>(CommandId::END);

// The toolkit's stock command a command stands for, when it has one.
enum class StandardCommand { none, add, options, exit, new_item, remove, refresh, stop };

class MainFrame;
using CommandHandler = void (MainFrame::*)();
using RowCommandHandler = void (MainFrame::*)(int row);

struct CommandInfo {
  CommandId id;
  std::string name;      // the program's name for the id, "ID_REPLY"
  std::string label;     // menu label without the shortcut
  std::string shortcut;  // shortcut text as the menu shows it; may be empty
  // The menu bar's menu, "File", or menu and sub-menu, "Timelines/Discover"; empty: none.
  std::string menu;
  bool separator_before = false;  // a separator comes before it in its menu
  // False for a shortcut that only the menu label carries (Delete, which the lists and text
  // fields need for themselves).
  bool in_accelerators = true;
  StandardCommand standard = StandardCommand::none;
  // What the command runs; both null while the feature is not built, and the command says so.
  CommandHandler handler = nullptr;
  RowCommandHandler row_handler = nullptr;  // the number commands: called with `row`
  int row = -1;
};

// Every command, indexed by its id.
const std::vector<CommandInfo>& command_table();
namespace detail {
// Builds the table once for command_table(); it names MainFrame's handlers.
std::vector<CommandInfo> build_command_table();
}  // namespace detail
const CommandInfo& command_info(CommandId id);
CommandId select_timeline_command(int row);  // row 0..8
CommandId select_account_command(int row);   // row 0..8
// Row 0..8 of a number command, or nullopt for other commands.
std::optional<int> timeline_row_of(CommandId id);
std::optional<int> account_row_of(CommandId id);

// A menu: entries in order; an entry is a command, a separator or a sub-menu.
struct MenuEntry {
  enum class Kind { command, separator, submenu } kind = Kind::command;
  CommandId id = CommandId::ID_EXIT;
  std::string label;  // the label as shown, a tab and the shortcut text when it has one
  std::string title;  // sub-menu title
  std::vector<MenuEntry> entries;  // sub-menu entries
};
struct Menu {
  std::string title;  // "&File"
  std::vector<MenuEntry> entries;
};

// The label with "\t" and the shortcut when the command has one.
std::string menu_label(CommandId id);

const std::vector<Menu>& menu_bar_menus();
// The context menu's entries (first level, with the "More Actions" sub-menu).
const std::vector<MenuEntry>& context_menu_entries();

// A key of the accelerator table.
struct Accelerator {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  // A printable key as its character ("N", ",", "/", ";", "1"), or a named key: "F3", "F5",
  // "Enter", "Delete".
  std::string key;
  CommandId id;
};
const std::vector<Accelerator>& accelerator_table();

// One row of the command palette.
struct PaletteCommand {
  CommandId id;
  std::string name;
  std::string shortcut;
  std::vector<std::string> aliases;
};
std::vector<PaletteCommand> command_palette_commands();

// The shortcut as the palette shows it: the comma key spelled out, so it does not read as the
// comma between name and shortcut.
std::string palette_shortcut(const std::string& shortcut);
// A shortcut text parsed into its key: "Ctrl+Shift+Semicolon" is Ctrl, Shift and ";".
Accelerator parse_shortcut(const std::string& shortcut, CommandId id);

// "{name}, {shortcut}", or the name alone without a shortcut.
std::string command_label(const PaletteCommand& row);
// Indexes of the rows that match a typed query, in palette order.
std::vector<std::size_t> matching_rows(const std::vector<PaletteCommand>& rows,
                                       std::string_view query);

}  // namespace ferrow
