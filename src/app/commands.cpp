#include "app/commands.hpp"

#include <stdexcept>

#include "base/strings.hpp"
#include "base/utf8.hpp"

namespace ferrow {

namespace {

using C = CommandId;
using S = StandardCommand;

std::vector<CommandInfo> build_command_table() {
  std::vector<CommandInfo> table = {
      {C::ID_ADD_ACCOUNT, "ID_ADD_ACCOUNT", "Add Account", "", "prompt_add_account", S::add},
      {C::ID_REAUTHENTICATE_BLUESKY, "ID_REAUTHENTICATE_BLUESKY", "Reauthenticate Bluesky Account",
       "", "on_reauthenticate_bluesky"},
      {C::ID_EXPORT_TIMELINE, "ID_EXPORT_TIMELINE", "Export Current Timeline", "",
       "on_export_timeline"},
      {C::ID_EXPORT_ALL_TIMELINES, "ID_EXPORT_ALL_TIMELINES", "Export All Timelines", "",
       "on_export_all_timelines"},
      {C::ID_OPTIONS, "ID_OPTIONS", "Options", "Ctrl+,", "on_options", S::options},
      {C::ID_EXIT, "ID_EXIT", "Exit", "", "on_quit", S::exit},
      {C::ID_NEW_POST, "ID_NEW_POST", "New Post", "Ctrl+N", "on_new_post", S::new_item},
      {C::ID_REPLY, "ID_REPLY", "Reply", "Ctrl+R", "on_reply"},
      {C::ID_REPLY_ALL, "ID_REPLY_ALL", "Reply All", "Ctrl+Shift+R", "on_reply_all"},
      {C::ID_QUOTE, "ID_QUOTE", "Quote", "Ctrl+Q", "on_quote"},
      {C::ID_DIRECT_MESSAGE, "ID_DIRECT_MESSAGE", "Direct Message", "Ctrl+D", "on_direct_message"},
      {C::ID_EDIT_POST, "ID_EDIT_POST", "Edit Post", "Alt+E", "on_edit_post"},
      {C::ID_DELETE_POST, "ID_DELETE_POST", "Delete Post", "Delete", "on_delete_post", S::remove},
      {C::ID_BOOST, "ID_BOOST", "Boost", "Ctrl+B", "on_boost"},
      {C::ID_FAVOURITE, "ID_FAVOURITE", "Favourite", "Ctrl+Shift+F", "on_favourite"},
      {C::ID_UNFAVOURITE, "ID_UNFAVOURITE", "Unfavourite", "Ctrl+Alt+F", "on_unfavourite"},
      {C::ID_BOOKMARK, "ID_BOOKMARK", "Bookmark", "Ctrl+K", "on_bookmark"},
      {C::ID_UNBOOKMARK, "ID_UNBOOKMARK", "Remove Bookmark", "Ctrl+Shift+K", "on_unbookmark"},
      {C::ID_VOTE_POLL, "ID_VOTE_POLL", "Vote in Poll", "Ctrl+Shift+V", "on_vote_poll"},
      {C::ID_REPORT_POST, "ID_REPORT_POST", "Report Post", "", "on_report_post"},
      {C::ID_REPORT_USER, "ID_REPORT_USER", "Report User", "", "on_report_user"},
      {C::ID_CONVERSATION, "ID_CONVERSATION", "Conversation", "Ctrl+G", "on_conversation"},
      {C::ID_SPEAK_REFERENCE_POST, "ID_SPEAK_REFERENCE_POST", "Speak Context",
       "Ctrl+Shift+Semicolon", "on_speak_reference_post"},
      {C::ID_USER_TIMELINE, "ID_USER_TIMELINE", "User Timeline", "Ctrl+U", "on_user_timeline"},
      {C::ID_VIEW_PROFILE, "ID_VIEW_PROFILE", "View Profile", "Ctrl+Shift+P", "on_view_profile"},
      {C::ID_SPEAK_RELATIONSHIP, "ID_SPEAK_RELATIONSHIP", "Speak Relationship", "Ctrl+Shift+Y",
       "on_speak_relationship"},
      {C::ID_OPEN_LINKS, "ID_OPEN_LINKS", "Open Links", "Ctrl+O", "on_open_links"},
      {C::ID_PLAY_MEDIA, "ID_PLAY_MEDIA", "Play Media", "Ctrl+Enter", "on_play_media"},
      {C::ID_DESCRIBE_IMAGE, "ID_DESCRIBE_IMAGE", "Describe Image with ChatGPT", "",
       "on_describe_image"},
      {C::ID_OPEN_POST_WEB, "ID_OPEN_POST_WEB", "Open Post on Web", "", "on_open_web"},
      {C::ID_FIND, "ID_FIND", "Find", "Ctrl+F", "on_find"},
      {C::ID_FIND_NEXT, "ID_FIND_NEXT", "Find Again", "F3", "on_find_next"},
      {C::ID_FIND_PREVIOUS, "ID_FIND_PREVIOUS", "Find Previous", "Shift+F3", "on_find_previous"},
      {C::ID_COPY_POST, "ID_COPY_POST", "Copy Post", "Ctrl+C", "on_copy_post"},
      {C::ID_COMMANDS, "ID_COMMANDS", "Commands", "Ctrl+Shift+C", "on_commands"},
      {C::ID_WHERE_AM_I, "ID_WHERE_AM_I", "Where Am I", "Ctrl+Shift+I", "on_where_am_i"},
      {C::ID_REFRESH, "ID_REFRESH", "Refresh", "F5", "load_current_area", S::refresh},
      {C::ID_CLOSE_TIMELINE, "ID_CLOSE_TIMELINE", "Close Timeline", "Ctrl+W", "on_close_timeline"},
      {C::ID_LOCAL_INSTANCE, "ID_LOCAL_INSTANCE", "Recent Posts on This Instance", "",
       "on_local_instance_timeline"},
      {C::ID_INSTANCE_TIMELINE, "ID_INSTANCE_TIMELINE", "Recent Posts on Another Instance", "",
       "on_instance_timeline"},
      {C::ID_PINNED_POSTS, "ID_PINNED_POSTS", "Pinned Posts", "", "on_pinned_posts"},
      {C::ID_SCHEDULED_POSTS_TIMELINE, "ID_SCHEDULED_POSTS_TIMELINE", "Scheduled Posts", "",
       "on_scheduled_posts_timeline"},
      {C::ID_BLOCKED_USERS_TIMELINE, "ID_BLOCKED_USERS_TIMELINE", "Blocked Users", "",
       "on_blocked_users_timeline"},
      {C::ID_MUTED_USERS_TIMELINE, "ID_MUTED_USERS_TIMELINE", "Muted Users", "",
       "on_muted_users_timeline"},
      {C::ID_FOLLOWED_HASHTAGS_TIMELINE, "ID_FOLLOWED_HASHTAGS_TIMELINE", "Followed Hashtags", "",
       "on_followed_hashtags_timeline"},
      {C::ID_FOLLOWING_TIMELINE, "ID_FOLLOWING_TIMELINE", "People I Follow", "",
       "on_following_timeline"},
      {C::ID_FOLLOWERS_TIMELINE, "ID_FOLLOWERS_TIMELINE", "People Following Me", "",
       "on_followers_timeline"},
      {C::ID_FOLLOWING_NOT_FOLLOWERS_TIMELINE, "ID_FOLLOWING_NOT_FOLLOWERS_TIMELINE",
       "People I Follow Who Don't Follow Me", "", "on_following_not_followers_timeline"},
      {C::ID_FOLLOWERS_NOT_FOLLOWING_TIMELINE, "ID_FOLLOWERS_NOT_FOLLOWING_TIMELINE",
       "People Who Follow Me That I Don't Follow", "", "on_followers_not_following_timeline"},
      {C::ID_TRENDING_POSTS_TIMELINE, "ID_TRENDING_POSTS_TIMELINE", "Trending Posts", "",
       "on_trending_posts_timeline"},
      {C::ID_TRENDING_HASHTAGS_TIMELINE, "ID_TRENDING_HASHTAGS_TIMELINE", "Trending Hashtags", "",
       "on_trending_hashtags_timeline"},
      {C::ID_TRENDING_LINKS_TIMELINE, "ID_TRENDING_LINKS_TIMELINE", "Trending Links", "",
       "on_trending_links_timeline"},
      {C::ID_HASHTAG_TIMELINE, "ID_HASHTAG_TIMELINE", "Open Hashtag Timeline", "",
       "on_hashtag_timeline"},
      {C::ID_BLUESKY_SUGGESTED_FOLLOWS, "ID_BLUESKY_SUGGESTED_FOLLOWS", "Bluesky Suggested Follows",
       "", "on_bluesky_suggested_follows"},
      {C::ID_LISTS_MANAGER, "ID_LISTS_MANAGER", "Lists Manager", "Ctrl+Shift+S",
       "on_lists_manager"},
      {C::ID_FILTERS_MANAGER, "ID_FILTERS_MANAGER", "Filters Manager", "", "on_filters_manager"},
      {C::ID_NICKNAMES_MANAGER, "ID_NICKNAMES_MANAGER", "Nicknames Manager", "",
       "on_nicknames_manager"},
      {C::ID_PIN_POST, "ID_PIN_POST", "Pin Post to Profile", "", "on_pin_post"},
      {C::ID_UNPIN_POST, "ID_UNPIN_POST", "Unpin Post from Profile", "", "on_unpin_post"},
      {C::ID_MUTE_CONVERSATION, "ID_MUTE_CONVERSATION", "Mute Conversation", "",
       "on_mute_conversation"},
      {C::ID_MUTE_USER, "ID_MUTE_USER", "Mute User", "", "on_mute_user"},
      {C::ID_UNMUTE_USER, "ID_UNMUTE_USER", "Unmute User", "", "on_unmute_user"},
      {C::ID_BLOCK_USER, "ID_BLOCK_USER", "Block User", "", "on_block_user"},
      {C::ID_UNBLOCK_USER, "ID_UNBLOCK_USER", "Unblock User", "", "on_unblock_user"},
      {C::ID_START_STREAMING, "ID_START_STREAMING", "Start Streaming", "", "start_streaming"},
      {C::ID_STOP_STREAMING, "ID_STOP_STREAMING", "Stop Streaming", "", "stop_streaming", S::stop},
      {C::ID_SEARCH, "ID_SEARCH", "Search", "Ctrl+/", "on_search"},
      {C::ID_FOLLOW_USER, "ID_FOLLOW_USER", "Follow User", "Ctrl+L", "on_follow_user_command"},
      {C::ID_UNFOLLOW_USER, "ID_UNFOLLOW_USER", "Unfollow User", "Ctrl+Shift+L",
       "on_unfollow_user_command"},
  };
  // The number commands have no menu entry; their names and shortcuts are built here.
  static const char* const timeline_names[9] = {
      "ID_SELECT_TIMELINE_1", "ID_SELECT_TIMELINE_2", "ID_SELECT_TIMELINE_3",
      "ID_SELECT_TIMELINE_4", "ID_SELECT_TIMELINE_5", "ID_SELECT_TIMELINE_6",
      "ID_SELECT_TIMELINE_7", "ID_SELECT_TIMELINE_8", "ID_SELECT_TIMELINE_9"};
  static const char* const account_names[9] = {
      "ID_SELECT_ACCOUNT_1", "ID_SELECT_ACCOUNT_2", "ID_SELECT_ACCOUNT_3",
      "ID_SELECT_ACCOUNT_4", "ID_SELECT_ACCOUNT_5", "ID_SELECT_ACCOUNT_6",
      "ID_SELECT_ACCOUNT_7", "ID_SELECT_ACCOUNT_8", "ID_SELECT_ACCOUNT_9"};
  static const char* const ctrl_keys[9] = {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5",
                                           "Ctrl+6", "Ctrl+7", "Ctrl+8", "Ctrl+9"};
  static const char* const alt_keys[9] = {"Alt+1", "Alt+2", "Alt+3", "Alt+4", "Alt+5",
                                          "Alt+6", "Alt+7", "Alt+8", "Alt+9"};
  for (int row = 0; row < 9; ++row)
    table.push_back(
        {select_timeline_command(row), timeline_names[row], "", ctrl_keys[row], "select_timeline"});
  for (int row = 0; row < 9; ++row)
    table.push_back({select_account_command(row), account_names[row], "", alt_keys[row],
                     "select_account_by_number"});
  for (std::size_t i = 0; i < table.size(); ++i)
    if (static_cast<std::size_t>(table[i].id) != i)
      throw std::logic_error(std::string("command table out of order at ") + table[i].name);
  return table;
}

MenuEntry item(CommandId id) {
  MenuEntry entry;
  entry.id = id;
  entry.label = menu_label(id);
  return entry;
}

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

std::vector<Menu> build_menu_bar() {
  std::vector<Menu> menus;
  menus.push_back({"&File",
                   {item(C::ID_ADD_ACCOUNT), item(C::ID_REAUTHENTICATE_BLUESKY), separator(),
                    item(C::ID_EXPORT_TIMELINE), item(C::ID_EXPORT_ALL_TIMELINES), separator(),
                    item(C::ID_OPTIONS), item(C::ID_EXIT)}});
  Menu post{"&Post",
            items({C::ID_NEW_POST, C::ID_REPLY, C::ID_REPLY_ALL, C::ID_QUOTE, C::ID_DIRECT_MESSAGE,
                   C::ID_EDIT_POST, C::ID_DELETE_POST, C::ID_BOOST, C::ID_FAVOURITE,
                   C::ID_UNFAVOURITE, C::ID_BOOKMARK, C::ID_UNBOOKMARK, C::ID_VOTE_POLL})};
  post.entries.push_back(separator());
  post.entries.push_back(item(C::ID_REPORT_POST));
  post.entries.push_back(item(C::ID_REPORT_USER));
  menus.push_back(std::move(post));
  menus.push_back(
      {"&Navigate",
       items({C::ID_CONVERSATION, C::ID_SPEAK_REFERENCE_POST, C::ID_USER_TIMELINE,
              C::ID_VIEW_PROFILE, C::ID_SPEAK_RELATIONSHIP, C::ID_OPEN_LINKS, C::ID_PLAY_MEDIA,
              C::ID_DESCRIBE_IMAGE, C::ID_OPEN_POST_WEB, C::ID_FIND, C::ID_FIND_NEXT,
              C::ID_FIND_PREVIOUS, C::ID_COPY_POST, C::ID_COMMANDS, C::ID_WHERE_AM_I})});
  Menu timelines{
      "&Timelines",
      items({C::ID_REFRESH, C::ID_CLOSE_TIMELINE, C::ID_LOCAL_INSTANCE, C::ID_INSTANCE_TIMELINE,
             C::ID_PINNED_POSTS, C::ID_SCHEDULED_POSTS_TIMELINE, C::ID_BLOCKED_USERS_TIMELINE,
             C::ID_MUTED_USERS_TIMELINE, C::ID_FOLLOWED_HASHTAGS_TIMELINE, C::ID_FOLLOWING_TIMELINE,
             C::ID_FOLLOWERS_TIMELINE, C::ID_FOLLOWING_NOT_FOLLOWERS_TIMELINE,
             C::ID_FOLLOWERS_NOT_FOLLOWING_TIMELINE})};
  timelines.entries.push_back(
      submenu("Discover", items({C::ID_TRENDING_POSTS_TIMELINE, C::ID_TRENDING_HASHTAGS_TIMELINE,
                                 C::ID_TRENDING_LINKS_TIMELINE, C::ID_HASHTAG_TIMELINE,
                                 C::ID_BLUESKY_SUGGESTED_FOLLOWS})));
  menus.push_back(std::move(timelines));
  menus.push_back(
      {"&Tools",
       items({C::ID_LISTS_MANAGER, C::ID_FILTERS_MANAGER, C::ID_NICKNAMES_MANAGER, C::ID_PIN_POST,
              C::ID_UNPIN_POST, C::ID_MUTE_CONVERSATION, C::ID_MUTE_USER, C::ID_UNMUTE_USER,
              C::ID_BLOCK_USER, C::ID_UNBLOCK_USER, C::ID_START_STREAMING, C::ID_STOP_STREAMING})});
  return menus;
}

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

Accelerator key(bool ctrl, bool alt, bool shift, std::string key, CommandId id) {
  return Accelerator{ctrl, alt, shift, std::move(key), id};
}

std::vector<Accelerator> build_accelerators() {
  std::vector<Accelerator> keys = {
      key(true, false, false, ",", C::ID_OPTIONS),
      key(true, false, false, "N", C::ID_NEW_POST),
      key(true, false, false, "R", C::ID_REPLY),
      key(true, false, true, "R", C::ID_REPLY_ALL),
      key(true, false, false, "Q", C::ID_QUOTE),
      key(false, true, false, "E", C::ID_EDIT_POST),
      key(true, false, false, "O", C::ID_OPEN_LINKS),
      key(true, false, false, "/", C::ID_SEARCH),
      key(true, false, false, "B", C::ID_BOOST),
      key(true, false, true, "F", C::ID_FAVOURITE),
      key(true, true, false, "F", C::ID_UNFAVOURITE),
      key(true, false, false, "K", C::ID_BOOKMARK),
      key(true, false, true, "K", C::ID_UNBOOKMARK),
      key(true, false, false, "G", C::ID_CONVERSATION),
      key(true, false, false, "U", C::ID_USER_TIMELINE),
      key(true, false, true, "I", C::ID_WHERE_AM_I),
      key(true, false, true, "S", C::ID_LISTS_MANAGER),
      key(true, false, false, "L", C::ID_FOLLOW_USER),
      key(true, false, true, "L", C::ID_UNFOLLOW_USER),
      key(true, false, true, "Y", C::ID_SPEAK_RELATIONSHIP),
      key(true, false, false, "F", C::ID_FIND),
      key(false, false, false, "F3", C::ID_FIND_NEXT),
      key(false, false, true, "F3", C::ID_FIND_PREVIOUS),
      key(true, false, false, "C", C::ID_COPY_POST),
      key(true, false, true, "C", C::ID_COMMANDS),
      key(true, false, true, "P", C::ID_VIEW_PROFILE),
      key(true, false, true, ";", C::ID_SPEAK_REFERENCE_POST),
      key(true, false, false, "D", C::ID_DIRECT_MESSAGE),
      key(true, false, true, "V", C::ID_VOTE_POLL),
      key(true, false, false, "W", C::ID_CLOSE_TIMELINE),
      key(true, false, false, "Enter", C::ID_PLAY_MEDIA),
      key(false, false, false, "F5", C::ID_REFRESH),
  };
  for (int row = 0; row < 9; ++row)
    keys.push_back(key(true, false, false, std::to_string(row + 1), select_timeline_command(row)));
  for (int row = 0; row < 9; ++row)
    keys.push_back(key(false, true, false, std::to_string(row + 1), select_account_command(row)));
  return keys;
}

PaletteCommand row(CommandId id, std::string shortcut, std::string_view aliases) {
  return PaletteCommand{id, command_info(id).label, std::move(shortcut), split_words(aliases)};
}

}  // namespace

const std::vector<CommandInfo>& command_table() {
  static const std::vector<CommandInfo> table = build_command_table();
  return table;
}

const CommandInfo& command_info(CommandId id) {
  return command_table().at(static_cast<std::size_t>(id));
}

CommandId select_timeline_command(int row) {
  return static_cast<CommandId>(static_cast<int>(C::ID_SELECT_TIMELINE_1) + row);
}

CommandId select_account_command(int row) {
  return static_cast<CommandId>(static_cast<int>(C::ID_SELECT_ACCOUNT_1) + row);
}

std::optional<int> timeline_row_of(CommandId id) {
  int row = static_cast<int>(id) - static_cast<int>(C::ID_SELECT_TIMELINE_1);
  if (row < 0 || row >= 9) return std::nullopt;
  return row;
}

std::optional<int> account_row_of(CommandId id) {
  int row = static_cast<int>(id) - static_cast<int>(C::ID_SELECT_ACCOUNT_1);
  if (row < 0 || row >= 9) return std::nullopt;
  return row;
}

std::string menu_label(CommandId id) {
  const CommandInfo& info = command_info(id);
  std::string label = info.label;
  if (*info.shortcut) label += std::string("\t") + info.shortcut;
  return label;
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

std::vector<PaletteCommand> command_palette_commands() {
  return {
      row(C::ID_NEW_POST, "Ctrl+N", "compose toot status write"),
      row(C::ID_REPLY, "Ctrl+R", "respond"),
      row(C::ID_REPLY_ALL, "Ctrl+Shift+R", "respond all"),
      row(C::ID_QUOTE, "Ctrl+Q", "quote post"),
      row(C::ID_DIRECT_MESSAGE, "Ctrl+D", "dm private message"),
      row(C::ID_BOOST, "Ctrl+B", "repost reblog"),
      row(C::ID_FAVOURITE, "Ctrl+Shift+F", "favorite favourite favor favour like star"),
      row(C::ID_UNFAVOURITE, "Ctrl+Alt+F",
          "unfavorite unfavourite unfavor unfavour unlike remove like"),
      row(C::ID_BOOKMARK, "Ctrl+K", "save mark"),
      row(C::ID_UNBOOKMARK, "Ctrl+Shift+K", "unsave unmark"),
      row(C::ID_CONVERSATION, "Ctrl+G", "thread"),
      row(C::ID_SPEAK_REFERENCE_POST, "Ctrl+Shift+Semicolon", "previous reply context"),
      row(C::ID_USER_TIMELINE, "Ctrl+U", "user posts"),
      row(C::ID_VIEW_PROFILE, "Ctrl+Shift+P", "profile account bio"),
      row(C::ID_SPEAK_RELATIONSHIP, "Ctrl+Shift+Y",
          "following follows follow relationship diagnostic"),
      row(C::ID_FOLLOW_USER, "Ctrl+L", "follow"),
      row(C::ID_UNFOLLOW_USER, "Ctrl+Shift+L", "unfollow"),
      row(C::ID_MUTE_CONVERSATION, "", "silence thread"),
      row(C::ID_MUTE_USER, "", "silence user"),
      row(C::ID_UNMUTE_USER, "", "unsilence"),
      row(C::ID_BLOCK_USER, "", "block"),
      row(C::ID_UNBLOCK_USER, "", "unblock"),
      row(C::ID_REPORT_POST, "", "report abuse"),
      row(C::ID_REPORT_USER, "", "report abuse account"),
      row(C::ID_OPEN_LINKS, "Ctrl+O", "links urls"),
      row(C::ID_PLAY_MEDIA, "Ctrl+Enter", "play media audio"),
      row(C::ID_DESCRIBE_IMAGE, "", "image alt describe"),
      row(C::ID_OPEN_POST_WEB, "", "browser web"),
      row(C::ID_VOTE_POLL, "Ctrl+Shift+V", "poll vote"),
      row(C::ID_FIND, "Ctrl+F", "search current list"),
      row(C::ID_FIND_NEXT, "F3", "next search"),
      row(C::ID_FIND_PREVIOUS, "Shift+F3", "previous search"),
      row(C::ID_COPY_POST, "Ctrl+C", "clipboard"),
      row(C::ID_REFRESH, "F5", "reload"),
      row(C::ID_CLOSE_TIMELINE, "Ctrl+W", "dismiss remove timeline"),
      row(C::ID_LOCAL_INSTANCE, "", "local instance"),
      row(C::ID_INSTANCE_TIMELINE, "", "browse instance remote"),
      row(C::ID_PINNED_POSTS, "", "profile pins"),
      row(C::ID_SCHEDULED_POSTS_TIMELINE, "", "scheduled"),
      row(C::ID_BLOCKED_USERS_TIMELINE, "", "blocked accounts"),
      row(C::ID_MUTED_USERS_TIMELINE, "", "muted accounts"),
      row(C::ID_FOLLOWED_HASHTAGS_TIMELINE, "", "tags"),
      row(C::ID_TRENDING_POSTS_TIMELINE, "", "discover trends"),
      row(C::ID_TRENDING_HASHTAGS_TIMELINE, "", "discover tags trends"),
      row(C::ID_TRENDING_LINKS_TIMELINE, "", "discover links trends"),
      row(C::ID_HASHTAG_TIMELINE, "", "tag hashtag"),
      row(C::ID_BLUESKY_SUGGESTED_FOLLOWS, "", "discover bluesky people"),
      row(C::ID_FOLLOWING_TIMELINE, "", "following"),
      row(C::ID_FOLLOWERS_TIMELINE, "", "followers"),
      row(C::ID_FOLLOWING_NOT_FOLLOWERS_TIMELINE, "", "not followers"),
      row(C::ID_FOLLOWERS_NOT_FOLLOWING_TIMELINE, "", "not following"),
      row(C::ID_LISTS_MANAGER, "Ctrl+Shift+S", "lists"),
      row(C::ID_FILTERS_MANAGER, "", "filters"),
      row(C::ID_NICKNAMES_MANAGER, "", "nicknames speech dictionary"),
      row(C::ID_PIN_POST, "", "pin"),
      row(C::ID_UNPIN_POST, "", "unpin"),
      row(C::ID_EXPORT_TIMELINE, "", "save text"),
      row(C::ID_EXPORT_ALL_TIMELINES, "", "save all text"),
      row(C::ID_START_STREAMING, "", "stream"),
      row(C::ID_STOP_STREAMING, "", "stream"),
      row(C::ID_WHERE_AM_I, "Ctrl+Shift+I", "location"),
      row(C::ID_OPTIONS, "Ctrl+Comma", "settings preferences"),
  };
}

std::string command_label(const PaletteCommand& row) {
  if (row.shortcut.empty()) return row.name;
  return row.name + ", " + row.shortcut;
}

std::vector<std::size_t> matching_rows(const std::vector<PaletteCommand>& rows,
                                       std::string_view query) {
  const std::vector<std::string> words = split_words(utf8::fold_case(trim(query)));
  std::vector<std::size_t> matches;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PaletteCommand& row = rows[i];
    const std::string search =
        utf8::fold_case(row.name + " " + row.shortcut + " " + join(row.aliases, " "));
    bool all = true;
    for (const std::string& word : words)
      if (search.find(word) == std::string::npos) {
        all = false;
        break;
      }
    if (all) matches.push_back(i);
  }
  return matches;
}

}  // namespace ferrow
