/*
 * Holds one table of commands and derives the menus, the keyboard shortcuts and the palette rows
 * from it. The table is built on first use and checked so that a command's id is also its index,
 * which makes command_info() a plain lookup. The menu bar follows table order, while the context
 * menu and the palette have their own hand-written orders and take only labels and shortcuts from
 * the table. The menu bar, context menu and accelerators are each built once and kept; palette
 * rows are made anew on each call. The palette search at the end works on the rows it is handed.
 */
#include "app/commands.hpp"

#include <stdexcept>
#include <utility>

#include "app/main_frame.hpp"

#include "base/strings.hpp"
#include "base/utf8.hpp"

namespace ferrow {

namespace {

using C = CommandId;
using S = StandardCommand;

// Menu order within each menu is table order.
struct TableBuilder {
  std::vector<CommandInfo> table;
  // Stays in force for each add() until in_menu() changes it. "Timelines/Discover" means the
  // Discover submenu of Timelines, and an empty name keeps a command out of the menu bar.
  std::string menu;
  // Applies to the next add() only, which clears it again.
  bool separator = false;

  void in_menu(std::string name) { menu = std::move(name); }
  void separate() { separator = true; }
  // Appends a command to the current menu and returns it so that the caller can set the rarer
  // fields. The reference points into the vector, so it must not be used after another add(),
  // which may move the elements.
  CommandInfo& add(C id, std::string name, std::string label, std::string shortcut,
                   CommandHandler handler = nullptr, S standard = S::none) {
    CommandInfo info{id, std::move(name), std::move(label), std::move(shortcut), menu};
    // Reads the flag and resets it in one step, so the line appears before this command and not
    // before those that follow.
    info.separator_before = std::exchange(separator, false);
    info.standard = standard;
    info.handler = handler;
    table.push_back(std::move(info));
    return table.back();
  }
};

}  // namespace

// The order of the calls matters twice: it must equal the order of the CommandId values, which the
// check at the end enforces, and it is the order in which the menu bar shows menus and commands.
// To add a command, put its enum value and its add() call at the same position.
std::vector<CommandInfo> detail::build_command_table() {
  TableBuilder b;
  b.in_menu("File");
  b.add(C::ID_ADD_ACCOUNT, "ID_ADD_ACCOUNT", "Add Account", "", &MainFrame::on_add_account, S::add);
  b.add(C::ID_REAUTHENTICATE_BLUESKY, "ID_REAUTHENTICATE_BLUESKY", "Reauthenticate Bluesky Account",
        "", &MainFrame::on_reauthenticate_bluesky);
  b.add(C::ID_REAUTHENTICATE_MASTODON, "ID_REAUTHENTICATE_MASTODON",
        "Reauthenticate Mastodon Account", "", &MainFrame::on_reauthenticate_mastodon);
  b.add(C::ID_MANAGE_ACCOUNTS, "ID_MANAGE_ACCOUNTS", "Manage Accounts", "",
        &MainFrame::on_manage_accounts);
  // Puts the line above Export Current Timeline, the next command added.
  b.separate();
  b.add(C::ID_EXPORT_TIMELINE, "ID_EXPORT_TIMELINE", "Export Current Timeline", "",
        &MainFrame::on_export_timeline);
  b.add(C::ID_EXPORT_ALL_TIMELINES, "ID_EXPORT_ALL_TIMELINES", "Export All Timelines", "",
        &MainFrame::on_export_all_timelines);
  b.separate();
  b.add(C::ID_OPTIONS, "ID_OPTIONS", "Options", "Ctrl+,", &MainFrame::on_options, S::options);
  b.add(C::ID_EXIT, "ID_EXIT", "Exit", "", &MainFrame::on_quit, S::exit);

  b.in_menu("Post");
  b.add(C::ID_NEW_POST, "ID_NEW_POST", "New Post", "Ctrl+N", &MainFrame::on_new_post, S::new_item);
  b.add(C::ID_REPLY, "ID_REPLY", "Reply", "Ctrl+R", &MainFrame::on_reply);
  b.add(C::ID_REPLY_ALL, "ID_REPLY_ALL", "Reply All", "Ctrl+Shift+R", &MainFrame::on_reply_all);
  b.add(C::ID_QUOTE, "ID_QUOTE", "Quote", "Ctrl+Q", &MainFrame::on_quote);
  b.add(C::ID_DIRECT_MESSAGE, "ID_DIRECT_MESSAGE", "Direct Message", "Ctrl+D",
        &MainFrame::on_direct_message);
  // ID_DELETE_POST, added next, has its in_accelerators cleared through the returned reference.
  // Its menu label still shows "Delete", but build_accelerators() makes no key for it.
  b.add(C::ID_EDIT_POST, "ID_EDIT_POST", "Edit Post", "Alt+E", &MainFrame::on_edit_post);
  b.add(C::ID_DELETE_POST, "ID_DELETE_POST", "Delete Post", "Delete",
        &MainFrame::on_delete_post_command, S::remove)
      .in_accelerators = false;
  b.add(C::ID_BOOST, "ID_BOOST", "Boost", "Ctrl+B", &MainFrame::on_boost);
  b.add(C::ID_FAVOURITE, "ID_FAVOURITE", "Favourite", "Ctrl+Shift+F", &MainFrame::on_favourite);
  b.add(C::ID_UNFAVOURITE, "ID_UNFAVOURITE", "Unfavourite", "Ctrl+Alt+F",
        &MainFrame::on_unfavourite);
  b.add(C::ID_BOOKMARK, "ID_BOOKMARK", "Bookmark", "Ctrl+K", &MainFrame::on_bookmark);
  b.add(C::ID_UNBOOKMARK, "ID_UNBOOKMARK", "Remove Bookmark", "Ctrl+Shift+K",
        &MainFrame::on_unbookmark);
  b.add(C::ID_VOTE_POLL, "ID_VOTE_POLL", "Vote in Poll", "Ctrl+Shift+V", &MainFrame::on_vote_poll);
  b.separate();
  b.add(C::ID_REPORT_POST, "ID_REPORT_POST", "Report Post", "", &MainFrame::on_report_post);
  b.add(C::ID_REPORT_USER, "ID_REPORT_USER", "Report User", "", &MainFrame::on_report_user);

  b.in_menu("Navigate");
  b.add(C::ID_CONVERSATION, "ID_CONVERSATION", "Conversation", "Ctrl+G",
        &MainFrame::on_conversation);
  // The key is spelled out as a word here; parse_shortcut() turns it into ";", while menus and the
  // palette show the text as written.
  b.add(C::ID_SPEAK_REFERENCE_POST, "ID_SPEAK_REFERENCE_POST", "Speak Context",
        "Ctrl+Shift+Semicolon", &MainFrame::on_speak_reference_post);
  b.add(C::ID_USER_TIMELINE, "ID_USER_TIMELINE", "User Timeline", "Ctrl+U",
        &MainFrame::on_user_timeline);
  b.add(C::ID_VIEW_PROFILE, "ID_VIEW_PROFILE", "View Profile", "Ctrl+Shift+P",
        &MainFrame::on_view_profile);
  b.add(C::ID_SPEAK_RELATIONSHIP, "ID_SPEAK_RELATIONSHIP", "Speak Relationship", "Ctrl+Shift+Y",
        &MainFrame::on_speak_relationship);
  b.add(C::ID_OPEN_LINKS, "ID_OPEN_LINKS", "Open Links", "Ctrl+O", &MainFrame::on_open_links);
  b.add(C::ID_PLAY_MEDIA, "ID_PLAY_MEDIA", "Play Media", "Ctrl+Enter",
        &MainFrame::on_play_media_command);
  b.add(C::ID_DESCRIBE_IMAGE, "ID_DESCRIBE_IMAGE", "Describe Image with ChatGPT", "",
        &MainFrame::on_describe_image);
  b.add(C::ID_OPEN_POST_WEB, "ID_OPEN_POST_WEB", "Open Post on Web", "", &MainFrame::on_open_web);
  b.add(C::ID_FIND, "ID_FIND", "Find", "Ctrl+F", &MainFrame::on_find);
  b.add(C::ID_FIND_NEXT, "ID_FIND_NEXT", "Find Again", "F3", &MainFrame::on_find_next);
  b.add(C::ID_FIND_PREVIOUS, "ID_FIND_PREVIOUS", "Find Previous", "Shift+F3",
        &MainFrame::on_find_previous);
  b.add(C::ID_COPY_POST, "ID_COPY_POST", "Copy Post", "Ctrl+C", &MainFrame::on_copy_post);
  b.add(C::ID_COMMANDS, "ID_COMMANDS", "Commands", "Ctrl+Shift+C", &MainFrame::on_commands);
  b.add(C::ID_WHERE_AM_I, "ID_WHERE_AM_I", "Where Am I", "Ctrl+Shift+I", &MainFrame::on_where_am_i);

  b.in_menu("Timelines");
  b.add(C::ID_REFRESH, "ID_REFRESH", "Refresh", "F5", &MainFrame::on_refresh, S::refresh);
  b.add(C::ID_CLOSE_TIMELINE, "ID_CLOSE_TIMELINE", "Close Timeline", "Ctrl+W",
        &MainFrame::on_close_timeline);
  b.add(C::ID_LOCAL_INSTANCE, "ID_LOCAL_INSTANCE", "Recent Posts on This Instance", "",
        &MainFrame::on_local_instance_timeline);
  b.add(C::ID_INSTANCE_TIMELINE, "ID_INSTANCE_TIMELINE", "Recent Posts on Another Instance", "",
        &MainFrame::on_instance_timeline);
  b.add(C::ID_PINNED_POSTS, "ID_PINNED_POSTS", "Pinned Posts", "", &MainFrame::on_pinned_posts);
  b.add(C::ID_SCHEDULED_POSTS_TIMELINE, "ID_SCHEDULED_POSTS_TIMELINE", "Scheduled Posts", "",
        &MainFrame::on_scheduled_posts);
  b.add(C::ID_BLOCKED_USERS_TIMELINE, "ID_BLOCKED_USERS_TIMELINE", "Blocked Users", "",
        &MainFrame::on_blocked_users);
  b.add(C::ID_MUTED_USERS_TIMELINE, "ID_MUTED_USERS_TIMELINE", "Muted Users", "",
        &MainFrame::on_muted_users);
  b.add(C::ID_FOLLOWED_HASHTAGS_TIMELINE, "ID_FOLLOWED_HASHTAGS_TIMELINE", "Followed Hashtags", "",
        &MainFrame::on_followed_hashtags);
  b.add(C::ID_FOLLOWING_TIMELINE, "ID_FOLLOWING_TIMELINE", "People I Follow", "",
        &MainFrame::on_following);
  b.add(C::ID_FOLLOWERS_TIMELINE, "ID_FOLLOWERS_TIMELINE", "People Following Me", "",
        &MainFrame::on_followers);
  b.add(C::ID_FOLLOWING_NOT_FOLLOWERS_TIMELINE, "ID_FOLLOWING_NOT_FOLLOWERS_TIMELINE",
        "People I Follow Who Don't Follow Me", "", &MainFrame::on_following_not_followers);
  b.add(C::ID_FOLLOWERS_NOT_FOLLOWING_TIMELINE, "ID_FOLLOWERS_NOT_FOLLOWING_TIMELINE",
        "People Who Follow Me That I Don't Follow", "", &MainFrame::on_followers_not_following);
  // The slash makes build_menu_bar() open a submenu at the end of Timelines. These commands must
  // directly follow the other Timelines commands, or a second Timelines menu would be started.
  b.in_menu("Timelines/Discover");
  b.add(C::ID_TRENDING_POSTS_TIMELINE, "ID_TRENDING_POSTS_TIMELINE", "Trending Posts", "",
        &MainFrame::on_trending_posts);
  b.add(C::ID_TRENDING_HASHTAGS_TIMELINE, "ID_TRENDING_HASHTAGS_TIMELINE", "Trending Hashtags", "",
        &MainFrame::on_trending_hashtags);
  b.add(C::ID_TRENDING_LINKS_TIMELINE, "ID_TRENDING_LINKS_TIMELINE", "Trending Links", "",
        &MainFrame::on_trending_links);
  b.add(C::ID_HASHTAG_TIMELINE, "ID_HASHTAG_TIMELINE", "Open Hashtag Timeline", "",
        &MainFrame::on_hashtag_timeline);
  b.add(C::ID_BLUESKY_SUGGESTED_FOLLOWS, "ID_BLUESKY_SUGGESTED_FOLLOWS",
        "Bluesky Suggested Follows", "", &MainFrame::on_bluesky_suggested_follows);

  b.in_menu("Tools");
  b.add(C::ID_LISTS_MANAGER, "ID_LISTS_MANAGER", "Lists Manager", "Ctrl+Shift+S",
        &MainFrame::on_lists_manager);
  b.add(C::ID_FILTERS_MANAGER, "ID_FILTERS_MANAGER", "Filters Manager", "",
        &MainFrame::on_filters_manager);
  b.add(C::ID_NICKNAMES_MANAGER, "ID_NICKNAMES_MANAGER", "Nicknames Manager", "",
        &MainFrame::on_nicknames_manager);
  b.add(C::ID_PIN_POST, "ID_PIN_POST", "Pin Post to Profile", "", &MainFrame::on_pin_post);
  b.add(C::ID_UNPIN_POST, "ID_UNPIN_POST", "Unpin Post from Profile", "",
        &MainFrame::on_unpin_post);
  b.add(C::ID_MUTE_CONVERSATION, "ID_MUTE_CONVERSATION", "Mute Conversation", "",
        &MainFrame::on_mute_conversation);
  b.add(C::ID_MUTE_USER, "ID_MUTE_USER", "Mute User", "", &MainFrame::on_mute_user);
  b.add(C::ID_UNMUTE_USER, "ID_UNMUTE_USER", "Unmute User", "", &MainFrame::on_unmute_user);
  b.add(C::ID_BLOCK_USER, "ID_BLOCK_USER", "Block User", "", &MainFrame::on_block_user);
  b.add(C::ID_UNBLOCK_USER, "ID_UNBLOCK_USER", "Unblock User", "", &MainFrame::on_unblock_user);
  b.add(C::ID_START_STREAMING, "ID_START_STREAMING", "Start Streaming", "",
        &MainFrame::on_start_streaming);
  b.add(C::ID_STOP_STREAMING, "ID_STOP_STREAMING", "Stop Streaming", "",
        &MainFrame::on_stop_streaming, S::stop);

  // Only the context menu and the keys reach these.
  b.in_menu("");
  b.add(C::ID_SEARCH, "ID_SEARCH", "Search", "Ctrl+/", &MainFrame::on_search);
  b.add(C::ID_FOLLOW_USER, "ID_FOLLOW_USER", "Follow User", "Ctrl+L",
        &MainFrame::on_follow_user_command);
  b.add(C::ID_UNFOLLOW_USER, "ID_UNFOLLOW_USER", "Unfollow User", "Ctrl+Shift+L",
        &MainFrame::on_unfollow_user_command);
  // Adds nine commands that share one handler and differ by row. Row 0 becomes
  // ID_SELECT_TIMELINE_1 with Ctrl+1, and row 8 becomes ID_SELECT_TIMELINE_9 with Ctrl+9. They
  // have no label and leave the plain handler null; row_handler together with row says what to
  // run.
  for (int row = 0; row < 9; ++row) {
    const std::string number = std::to_string(row + 1);
    CommandInfo& info =
        b.add(select_timeline_command(row), "ID_SELECT_TIMELINE_" + number, "", "Ctrl+" + number);
    info.row_handler = &MainFrame::select_timeline;
    info.row = row;
  }
  // The same pattern for accounts, with Alt in place of Ctrl: row 2 is ID_SELECT_ACCOUNT_3 on
  // Alt+3.
  for (int row = 0; row < 9; ++row) {
    const std::string number = std::to_string(row + 1);
    CommandInfo& info =
        b.add(select_account_command(row), "ID_SELECT_ACCOUNT_" + number, "", "Alt+" + number);
    info.row_handler = &MainFrame::select_account_by_number;
    info.row = row;
  }
  // command_info() uses the id as an index, so a command at the wrong position would silently give
  // another command's label and handler. Throwing here names the first entry that doesn't fit, at
  // the first use of the table.
  for (std::size_t i = 0; i < b.table.size(); ++i)
    if (static_cast<std::size_t>(b.table[i].id) != i)
      throw std::logic_error("command table out of order at " + b.table[i].name);
  // The table is a member of b and not a local variable itself, so without the move it would be
  // copied.
  return std::move(b.table);
}

namespace {

// An entry with its shortcut in the label, as the menu bar and most of the context menu use it.
// The kind keeps its default.
MenuEntry item(CommandId id) {
  MenuEntry entry;
  entry.id = id;
  entry.label = menu_label(id);
  return entry;
}

// Like item(), but with the bare label, for an entry that should not show its shortcut.
MenuEntry plain_item(CommandId id) {
  MenuEntry entry;
  entry.id = id;
  entry.label = command_info(id).label;
  return entry;
}

MenuEntry separator() {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::separator;
  return entry;
}

MenuEntry submenu(std::string title, std::vector<MenuEntry> entries) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::submenu;
  entry.title = std::move(title);
  entry.entries = std::move(entries);
  return entry;
}

std::vector<MenuEntry> items(std::initializer_list<CommandId> ids) {
  std::vector<MenuEntry> entries;
  for (CommandId id : ids) entries.push_back(item(id));
  return entries;
}

// Walks the table once and starts a new menu whenever the title differs from the last one. Only
// the last menu is compared, so the commands of one menu have to stand together in the table.
// Commands with an empty menu name are skipped.
std::vector<Menu> build_menu_bar() {
  std::vector<Menu> menus;
  for (const CommandInfo& info : command_table()) {
    if (info.menu.empty()) continue;
    const std::size_t slash = info.menu.find('/');
    std::string title = "&";
    // Copies up to the slash, or the whole name when there is none, since find() then returns
    // npos. "Timelines/Discover" has its slash at 9 and gives "&Timelines", the same title as
    // plain "Timelines", so both land in one menu.
    title.append(info.menu, 0, slash);
    if (menus.empty() || menus.back().title != title) menus.push_back({title, {}});
    std::vector<MenuEntry>* entries = &menus.back().entries;
    if (slash != std::string::npos) {
      const std::string sub = info.menu.substr(slash + 1);
      // The submenu is reused only while it is the last entry of its menu. The first Discover
      // command creates it and the next four find it there.
      if (entries->empty() || entries->back().kind != MenuEntry::Kind::submenu ||
          entries->back().title != sub)
        entries->push_back(submenu(sub, {}));
      // From here on the separator and the item go into the submenu. The pointer holds for the
      // rest of this pass because nothing more is added to the menu list or to the outer entries;
      // the next pass sets it afresh.
      entries = &entries->back().entries;
    }
    if (info.separator_before) entries->push_back(separator());
    entries->push_back(item(info.id));
  }
  return menus;
}

// Lists the frequent commands directly and the rest under More Actions. The order is written out
// here, so moving a command in the table does not move it in this menu, and a new command appears
// only when it is added to one of these lists.
std::vector<MenuEntry> build_context_menu() {
  std::vector<MenuEntry> entries = items(
      {C::ID_NEW_POST, C::ID_COMMANDS, C::ID_REPLY, C::ID_REPLY_ALL, C::ID_QUOTE, C::ID_OPEN_LINKS,
       C::ID_PLAY_MEDIA, C::ID_COPY_POST, C::ID_DIRECT_MESSAGE, C::ID_VOTE_POLL, C::ID_CONVERSATION,
       C::ID_USER_TIMELINE, C::ID_VIEW_PROFILE, C::ID_LISTS_MANAGER, C::ID_BOOST, C::ID_FAVOURITE,
       C::ID_UNFAVOURITE, C::ID_BOOKMARK, C::ID_UNBOOKMARK});
  entries.push_back(separator());
  std::vector<MenuEntry> more = items({C::ID_EDIT_POST,
                                       C::ID_DELETE_POST,
                                       C::ID_DESCRIBE_IMAGE,
                                       C::ID_SEARCH,
                                       C::ID_FIND,
                                       C::ID_FIND_NEXT,
                                       C::ID_FIND_PREVIOUS,
                                       C::ID_SPEAK_REFERENCE_POST,
                                       C::ID_FOLLOW_USER,
                                       C::ID_UNFOLLOW_USER,
                                       C::ID_SPEAK_RELATIONSHIP,
                                       C::ID_REPORT_POST,
                                       C::ID_REPORT_USER,
                                       C::ID_PIN_POST,
                                       C::ID_UNPIN_POST,
                                       C::ID_MUTE_CONVERSATION,
                                       C::ID_MUTE_USER,
                                       C::ID_UNMUTE_USER,
                                       C::ID_BLOCK_USER,
                                       C::ID_UNBLOCK_USER,
                                       C::ID_OPEN_POST_WEB,
                                       C::ID_REFRESH,
                                       C::ID_CLOSE_TIMELINE});
  more.push_back(plain_item(C::ID_WHERE_AM_I));
  more.push_back(item(C::ID_OPTIONS));
  more.push_back(item(C::ID_REAUTHENTICATE_BLUESKY));
  entries.push_back(submenu("More Actions", std::move(more)));
  return entries;
}

// Makes one key for each command that has a shortcut and has not opted out through
// in_accelerators. Commands outside the menu bar count too, so Ctrl+1 to Ctrl+9 are included. A
// misspelt modifier in the table makes parse_shortcut() throw while this list is built.
std::vector<Accelerator> build_accelerators() {
  std::vector<Accelerator> keys;
  for (const CommandInfo& info : command_table())
    if (!info.shortcut.empty() && info.in_accelerators)
      keys.push_back(parse_shortcut(info.shortcut, info.id));
  return keys;
}

// The palette's rows in palette order, with their aliases; names and shortcuts come from the
// command table.
struct PaletteRow {
  CommandId id;
  // Extra search words separated by spaces. They point at string literals, which live as long as
  // the program.
  std::string_view aliases;
};
// Only commands listed here can be found in the palette; ID_COMMANDS, for one, is not. The aliases
// are searched but not shown, so "toot" finds New Post.
constexpr PaletteRow PALETTE_ROWS[] = {
    {C::ID_NEW_POST, "compose toot status write"},
    {C::ID_REPLY, "respond"},
    {C::ID_REPLY_ALL, "respond all"},
    {C::ID_QUOTE, "quote post"},
    {C::ID_DIRECT_MESSAGE, "dm private message"},
    {C::ID_BOOST, "repost reblog"},
    {C::ID_FAVOURITE, "favorite favourite favor favour like star"},
    {C::ID_UNFAVOURITE, "unfavorite unfavourite unfavor unfavour unlike remove like"},
    {C::ID_BOOKMARK, "save mark"},
    {C::ID_UNBOOKMARK, "unsave unmark"},
    {C::ID_CONVERSATION, "thread"},
    {C::ID_SPEAK_REFERENCE_POST, "previous reply context"},
    {C::ID_USER_TIMELINE, "user posts"},
    {C::ID_VIEW_PROFILE, "profile account bio"},
    {C::ID_SPEAK_RELATIONSHIP, "following follows follow relationship diagnostic"},
    {C::ID_FOLLOW_USER, "follow"},
    {C::ID_UNFOLLOW_USER, "unfollow"},
    {C::ID_MUTE_CONVERSATION, "silence thread"},
    {C::ID_MUTE_USER, "silence user"},
    {C::ID_UNMUTE_USER, "unsilence"},
    {C::ID_BLOCK_USER, "block"},
    {C::ID_UNBLOCK_USER, "unblock"},
    {C::ID_REPORT_POST, "report abuse"},
    {C::ID_REPORT_USER, "report abuse account"},
    {C::ID_OPEN_LINKS, "links urls"},
    {C::ID_PLAY_MEDIA, "play media audio"},
    {C::ID_DESCRIBE_IMAGE, "image alt describe"},
    {C::ID_OPEN_POST_WEB, "browser web"},
    {C::ID_VOTE_POLL, "poll vote"},
    {C::ID_FIND, "search current list"},
    {C::ID_FIND_NEXT, "next search"},
    {C::ID_FIND_PREVIOUS, "previous search"},
    {C::ID_COPY_POST, "clipboard"},
    {C::ID_REFRESH, "reload"},
    {C::ID_CLOSE_TIMELINE, "dismiss remove timeline"},
    {C::ID_LOCAL_INSTANCE, "local instance"},
    {C::ID_INSTANCE_TIMELINE, "browse instance remote"},
    {C::ID_PINNED_POSTS, "profile pins"},
    {C::ID_SCHEDULED_POSTS_TIMELINE, "scheduled"},
    {C::ID_BLOCKED_USERS_TIMELINE, "blocked accounts"},
    {C::ID_MUTED_USERS_TIMELINE, "muted accounts"},
    {C::ID_FOLLOWED_HASHTAGS_TIMELINE, "tags"},
    {C::ID_TRENDING_POSTS_TIMELINE, "discover trends"},
    {C::ID_TRENDING_HASHTAGS_TIMELINE, "discover tags trends"},
    {C::ID_TRENDING_LINKS_TIMELINE, "discover links trends"},
    {C::ID_HASHTAG_TIMELINE, "tag hashtag"},
    {C::ID_BLUESKY_SUGGESTED_FOLLOWS, "discover bluesky people"},
    {C::ID_FOLLOWING_TIMELINE, "following"},
    {C::ID_FOLLOWERS_TIMELINE, "followers"},
    {C::ID_FOLLOWING_NOT_FOLLOWERS_TIMELINE, "not followers"},
    {C::ID_FOLLOWERS_NOT_FOLLOWING_TIMELINE, "not following"},
    {C::ID_LISTS_MANAGER, "lists"},
    {C::ID_FILTERS_MANAGER, "filters"},
    {C::ID_NICKNAMES_MANAGER, "nicknames speech dictionary"},
    {C::ID_PIN_POST, "pin"},
    {C::ID_UNPIN_POST, "unpin"},
    {C::ID_EXPORT_TIMELINE, "save text"},
    {C::ID_EXPORT_ALL_TIMELINES, "save all text"},
    {C::ID_START_STREAMING, "stream"},
    {C::ID_STOP_STREAMING, "stream"},
    {C::ID_WHERE_AM_I, "location"},
    {C::ID_OPTIONS, "settings preferences"},
};

}  // namespace

// Built on the first call and kept until the program ends, so references to the table and its
// entries can be held. If building throws, nothing is kept and the next call tries again.
const std::vector<CommandInfo>& command_table() {
  static const std::vector<CommandInfo> table = detail::build_command_table();
  return table;
}

// Works because the table is checked to have each id at its own index. An id beyond the table
// makes at() throw std::out_of_range.
const CommandInfo& command_info(CommandId id) {
  return command_table().at(static_cast<std::size_t>(id));
}

// Expects a row from 0 to 8 and doesn't check it. It relies on the nine enum values being
// consecutive, which the table check confirms, as the loop adds them one after another.
CommandId select_timeline_command(int row) {
  return static_cast<CommandId>(static_cast<int>(C::ID_SELECT_TIMELINE_1) + row);
}

CommandId select_account_command(int row) {
  return static_cast<CommandId>(static_cast<int>(C::ID_SELECT_ACCOUNT_1) + row);
}

// The reverse of select_timeline_command(). The id of Ctrl+1 gives 0 and that of Ctrl+9 gives 8;
// ids before or after that range give nullopt.
std::optional<int> timeline_row_of(CommandId id) {
  int row = static_cast<int>(id) - static_cast<int>(C::ID_SELECT_TIMELINE_1);
  if (row < 0 || row >= 9) return std::nullopt;
  return row;
}

// The reverse of select_account_command(), with the same range of 0 to 8.
std::optional<int> account_row_of(CommandId id) {
  int row = static_cast<int>(id) - static_cast<int>(C::ID_SELECT_ACCOUNT_1);
  if (row < 0 || row >= 9) return std::nullopt;
  return row;
}

// Joins label and shortcut with a tab, as in "Reply", tab, "Ctrl+R". Without a shortcut the tab is
// left out as well.
std::string menu_label(CommandId id) {
  const CommandInfo& info = command_info(id);
  return info.shortcut.empty() ? info.label : info.label + "\t" + info.shortcut;
}

const std::vector<Menu>& menu_bar_menus() {
  static const std::vector<Menu> menus = build_menu_bar();
  return menus;
}

const std::vector<MenuEntry>& context_menu_entries() {
  static const std::vector<MenuEntry> entries = build_context_menu();
  return entries;
}

const std::vector<Accelerator>& accelerator_table() {
  static const std::vector<Accelerator> keys = build_accelerators();
  return keys;
}

// Combines the palette's order and aliases with the table's labels and shortcuts. The rows are
// returned by value, so each caller owns its own set.
std::vector<PaletteCommand> command_palette_commands() {
  std::vector<PaletteCommand> rows;
  for (const PaletteRow& row : PALETTE_ROWS) {
    const CommandInfo& info = command_info(row.id);
    rows.push_back({row.id, info.label, palette_shortcut(info.shortcut), split_words(row.aliases)});
  }
  return rows;
}

// Writes a final comma key as a word, because command_label() uses a comma as its divider:
// "Ctrl+," becomes "Ctrl+Comma". Other shortcuts, such as "Ctrl+/", come back unchanged.
std::string palette_shortcut(const std::string& shortcut) {
  if (shortcut.size() >= 2 && shortcut.compare(shortcut.size() - 2, 2, "+,") == 0)
    return shortcut.substr(0, shortcut.size() - 1) + "Comma";
  return shortcut;
}

// Takes modifiers off the front until only the key is left. "Ctrl+Shift+Semicolon" sets ctrl, then
// shift, and leaves "Semicolon"; "F5" has no plus and is the key at once. Modifier names must
// match exactly, including case, or it throws std::logic_error with the whole shortcut in the
// message.
Accelerator parse_shortcut(const std::string& shortcut, CommandId id) {
  Accelerator key{};
  key.id = id;
  std::string rest = shortcut;
  for (;;) {
    const std::size_t plus = rest.find('+');
    // A "+" that ends the text is the key itself.
    if (plus == std::string::npos || plus + 1 == rest.size()) break;
    const std::string modifier = rest.substr(0, plus);
    if (modifier == "Ctrl")
      key.ctrl = true;
    else if (modifier == "Alt")
      key.alt = true;
    else if (modifier == "Shift")
      key.shift = true;
    else
      throw std::logic_error("unknown modifier in shortcut " + shortcut);
    // With "Ctrl++" this leaves "+", whose plus ends the text, so the loop stops and keeps it as
    // the key.
    rest = rest.substr(plus + 1);
  }
  // Both spellings of the comma are accepted: "Comma" is translated, and a plain "," passes
  // through as it is.
  key.key = rest == "Semicolon" ? ";" : rest == "Comma" ? "," : rest;
  return key;
}

// Gives "Reply, Ctrl+R", or the name alone when there is no shortcut, so no comma is left hanging.
std::string command_label(const PaletteCommand& row) {
  if (row.shortcut.empty()) return row.name;
  return row.name + ", " + row.shortcut;
}

// Returns the indexes of the rows that contain every word of the query, in the order of the rows
// and without any ranking. Words may be parts of words and come in any order: "book rem" finds
// Remove Bookmark. When the query yields no words, no row can fail and all of them are returned.
std::vector<std::size_t> matching_rows(const std::vector<PaletteCommand>& rows,
                                       std::string_view query) {
  const std::vector<std::string> words = split_words(utf8::fold_case(trim(query)));
  std::vector<std::size_t> matches;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PaletteCommand& row = rows[i];
    // Name, shortcut and aliases are searched as one text, folded like the query so that case
    // doesn't matter. The shortcut is in its palette form, so "comma" finds Options.
    const std::string search =
        utf8::fold_case(row.name + " " + row.shortcut + " " + join(row.aliases, " "));
    bool all = true;
    for (const std::string& word : words)
      if (search.find(word) == std::string::npos) {
        // One missing word rules the row out, so the remaining words need no search.
        all = false;
        break;
      }
    if (all) matches.push_back(i);
  }
  return matches;
}

}  // namespace ferrow
