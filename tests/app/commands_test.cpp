/*
 * Pins down the command table and what is built on it: the menu bar, the context menu, the
 * accelerators and the command palette, and finally the chain that decides whether a confirmation
 * box appears. The first tests compare these tables by command id, so a command added to one of
 * them usually needs a matching change in another and in the counts here. The palette tests then
 * go from query to matches to selection, and the confirmation test replaces both the policies and
 * the box with fakes.
 */
#include "app/commands.hpp"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "app/command_palette.hpp"
#include "app/prompts.hpp"

namespace ferrow {
namespace {

// Walks depth first and keeps menu order; a submenu adds its contents but not itself, and
// separators are dropped.
void collect(const std::vector<MenuEntry>& entries, std::vector<const MenuEntry*>& out) {
  for (const MenuEntry& entry : entries) {
    if (entry.kind == MenuEntry::Kind::submenu) collect(entry.entries, out);
    if (entry.kind == MenuEntry::Kind::command) out.push_back(&entry);
  }
}

// The pointers refer to entries inside menu_bar_menus(), so they hold only while that storage
// lives on after the loop.
std::vector<const MenuEntry*> menu_bar_items() {
  std::vector<const MenuEntry*> items;
  for (const Menu& menu : menu_bar_menus()) collect(menu.entries, items);
  return items;
}

TEST(CommandTable, EveryCommandHasOneRowAndTheNumberCommandsTheirRow) {
  const auto& table = command_table();
  ASSERT_EQ(table.size(), static_cast<std::size_t>(COMMAND_COUNT));
  std::set<std::string> names;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Each row sits at the index equal to its id. Together with the size check, this means no id
    // is missing or listed twice.
    EXPECT_EQ(static_cast<std::size_t>(table[i].id), i);
    EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name;
    // A command can stand for a numbered timeline or a numbered account; the timeline is tried
    // first, and a plain command gives an empty value.
    const auto row =
        timeline_row_of(table[i].id) ? timeline_row_of(table[i].id) : account_row_of(table[i].id);
    // A row handler must be present for exactly the numbered commands, neither missing on one nor
    // set on another.
    EXPECT_EQ(table[i].row_handler != nullptr, row.has_value()) << table[i].name;
    if (row) {
      EXPECT_EQ(table[i].row, *row) << table[i].name;
    }
  }
}

TEST(CommandTable, EveryMenuCommandAppearsOnceInTheMenuBarExceptContextOnlyOnes) {
  // A multiset keeps duplicates, so a command placed in two menus counts as 2 and fails; a plain
  // set would hide it.
  std::multiset<CommandId> seen;
  for (const MenuEntry* entry : menu_bar_items()) seen.insert(entry->id);
  for (const CommandInfo& info : command_table()) {
    const bool context_only = info.id == CommandId::ID_SEARCH ||
                              info.id == CommandId::ID_FOLLOW_USER ||
                              info.id == CommandId::ID_UNFOLLOW_USER || timeline_row_of(info.id) ||
                              account_row_of(info.id);
    EXPECT_EQ(seen.count(info.id), context_only ? 0u : 1u) << info.name;
  }
}

TEST(CommandTable, MenuBarShape) {
  const auto& menus = menu_bar_menus();
  std::vector<std::string> titles;
  for (const Menu& menu : menus) titles.push_back(menu.title);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"&File", "&Post", "&Navigate", "&Timelines", "&Tools"}));
  const auto& file = menus[0].entries;
  // Separators take up positions too: the ten entries include those at 4 and 7. The assertion ends
  // the test before a shorter list could be indexed past its end.
  ASSERT_EQ(file.size(), 10u);
  EXPECT_EQ(file[3].label, "Manage Accounts");
  EXPECT_EQ(file[4].kind, MenuEntry::Kind::separator);
  EXPECT_EQ(file[7].kind, MenuEntry::Kind::separator);
  EXPECT_EQ(file[8].label, "Options\tCtrl+,");
  EXPECT_EQ(file[9].label, "Exit");
  const MenuEntry& discover = menus[3].entries.back();
  // Stops here if the last entry is not a submenu, since front() below needs a non-empty list.
  ASSERT_EQ(discover.kind, MenuEntry::Kind::submenu);
  EXPECT_EQ(discover.title, "Discover");
  EXPECT_EQ(discover.entries.front().label, "Trending Posts");
  EXPECT_EQ(menus[2].entries[1].label, "Speak Context\tCtrl+Shift+Semicolon");
  EXPECT_EQ(menus[1].entries[13].kind, MenuEntry::Kind::separator);
}

TEST(CommandTable, ContextMenuShape) {
  const auto& entries = context_menu_entries();
  ASSERT_EQ(entries.size(), 21u);
  EXPECT_EQ(entries[0].label, "New Post\tCtrl+N");
  EXPECT_EQ(entries[1].label, "Commands\tCtrl+Shift+C");
  EXPECT_EQ(entries[18].label, "Remove Bookmark\tCtrl+Shift+K");
  EXPECT_EQ(entries[19].kind, MenuEntry::Kind::separator);
  const MenuEntry& more = entries[20];
  ASSERT_EQ(more.title, "More Actions");
  std::vector<std::string> labels;
  // Takes every entry whatever its kind, so the 26 below is a count of entries, not of commands
  // alone.
  for (const MenuEntry& entry : more.entries) labels.push_back(entry.label);
  EXPECT_EQ(labels.front(), "Edit Post\tAlt+E");
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Where Am I"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Search\tCtrl+/"), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Reauthenticate Bluesky Account"),
            labels.end());
  EXPECT_EQ(labels.size(), 26u);
}

TEST(CommandTable, AcceleratorsAreUniqueAndMatchTheMenuShortcuts) {
  // The modifiers are part of the key, so Ctrl+K and Ctrl+Shift+K can both exist; only the full
  // combination must be unique.
  std::set<std::tuple<bool, bool, bool, std::string>> keys;
  for (const Accelerator& key : accelerator_table()) {
    EXPECT_TRUE(keys.insert({key.ctrl, key.alt, key.shift, key.key}).second) << key.key;
    const std::string& shortcut = command_info(key.id).shortcut;
    EXPECT_FALSE(shortcut.empty()) << command_info(key.id).name;
    // Comparing each modifier as a boolean catches one that is missing from the text as well as
    // one too many. The key name itself is not compared.
    EXPECT_EQ(shortcut.find("Ctrl+") != std::string::npos, key.ctrl) << shortcut;
    EXPECT_EQ(shortcut.find("Shift+") != std::string::npos, key.shift) << shortcut;
    EXPECT_EQ(shortcut.find("Alt+") != std::string::npos, key.alt) << shortcut;
  }
  // 32 listed keys and the eighteen number keys; Delete works through the menu label only.
  EXPECT_EQ(accelerator_table().size(), 32u + 18u);
}

TEST(Palette, RowsNameExistingCommandsAndLeaveOutTheExcludedOnes) {
  const auto rows = command_palette_commands();
  // The fixed positions read below, up to row 17, rely on this size.
  ASSERT_EQ(rows.size(), 62u);
  std::set<CommandId> ids;
  for (const PaletteCommand& row : rows) {
    EXPECT_TRUE(ids.insert(row.id).second) << row.name;
    EXPECT_EQ(row.name, command_info(row.id).label);
  }
  for (CommandId excluded : {CommandId::ID_ADD_ACCOUNT, CommandId::ID_REAUTHENTICATE_BLUESKY,
                             CommandId::ID_EDIT_POST, CommandId::ID_DELETE_POST,
                             CommandId::ID_SEARCH, CommandId::ID_COMMANDS, CommandId::ID_EXIT})
    EXPECT_EQ(ids.count(excluded), 0u) << command_info(excluded).name;
  EXPECT_EQ(rows[6].aliases,
            (std::vector<std::string>{"favorite", "favourite", "favor", "favour", "like", "star"}));
  // The shortcut follows the name after a comma; a command without one, such as row 17, gives its
  // name alone.
  EXPECT_EQ(command_label(rows[0]), "New Post, Ctrl+N");
  EXPECT_EQ(command_label(rows[17]), "Mute Conversation");
  EXPECT_EQ(rows.back().shortcut, "Ctrl+Comma");
}

TEST(Palette, Matching) {
  const auto rows = command_palette_commands();
  // matching_rows gives indexes into rows; turning them into names keeps their order, so the
  // expectations check order as well.
  const auto names = [&](std::string_view query) {
    std::vector<std::string> found;
    for (std::size_t index : matching_rows(rows, query)) found.push_back(rows[index].name);
    return found;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names("fav"), (Names{"Favourite", "Unfavourite"}));
  // A shortcut can be searched as well as a name, and in lower case.
  EXPECT_EQ(names("ctrl+shift+k"), (Names{"Remove Bookmark"}));
  // The words need not stand together: "Unfavourite" contains "un" but not "like", yet it is
  // found, while Favourite is left out.
  EXPECT_EQ(names("un like"), (Names{"Unfavourite"}));
  EXPECT_EQ(names("  STREAM "), (Names{"Start Streaming", "Stop Streaming"}));
  EXPECT_EQ(names("zzz"), Names{});
  // A query of only blanks filters nothing.
  EXPECT_EQ(matching_rows(rows, " \t ").size(), rows.size());
}

TEST(Palette, AcceptSelectionAndWhereAmI) {
  CommandPalette palette(command_palette_commands());
  EXPECT_EQ(palette.match_count(), 62u);
  // A new palette starts with the first row selected, before any query.
  EXPECT_EQ(palette.selected_command_id(), CommandId::ID_NEW_POST);
  EXPECT_EQ(palette.where_am_i_text(CommandPalette::Focus::query),
            "Commands dialog, Command, 62 commands available");
  EXPECT_EQ(palette.where_am_i_text(CommandPalette::Focus::list),
            "Commands dialog, Matching commands, New Post, Ctrl+N, 1 of 62");

  // The blanks around the query are dropped from the spoken text too, as the expectation below
  // shows.
  palette.update_matches(" stream ");
  EXPECT_EQ(palette.labels(), (std::vector<std::string>{"Start Streaming", "Stop Streaming"}));
  EXPECT_EQ(palette.where_am_i_text(CommandPalette::Focus::query),
            "Commands dialog, Command, stream, 2 matching commands");
  palette.select(std::nullopt);
  EXPECT_EQ(palette.selected_command_id(), std::nullopt);
  // Without a selection the list reports its count in place of a name and position.
  EXPECT_EQ(palette.where_am_i_text(CommandPalette::Focus::list),
            "Commands dialog, Matching commands, 2 commands");
  // Two matches leave only 0 and 1 as valid positions; 7 must select nothing.
  palette.select(7);  // out of range
  EXPECT_EQ(palette.selected_command_id(), std::nullopt);
  // With matches but no selection, accepting takes the first match; with no matches, as below, it
  // returns false and selects nothing.
  EXPECT_TRUE(palette.accept());
  EXPECT_EQ(palette.selected_command_id(), CommandId::ID_START_STREAMING);

  palette.update_matches("nothing matches this");
  EXPECT_FALSE(palette.accept());
  EXPECT_EQ(palette.selected_command_id(), std::nullopt);
}

// Answers yes or no as built, or throws to play a policy whose settings cannot be read.
struct FakePolicy : ConfirmationPolicy {
  enum class Answer { yes, no, fail } answer;
  explicit FakePolicy(Answer a) : answer(a) {}
  bool should_provide_confirmations() override {
    if (answer == Answer::fail) throw std::runtime_error("no settings");
    return answer == Answer::yes;
  }
};

TEST(Confirmation, FirstPolicyUpTheChainDecides) {
  FakePolicy on(FakePolicy::Answer::yes), off(FakePolicy::Answer::no),
      failing(FakePolicy::Answer::fail);
  struct Case {
    // Ordered from the nearest policy outwards; a null entry is passed over. The pointers do not
    // own the policies declared above.
    std::vector<ConfirmationPolicy*> chain;
    bool user_says_yes;
    bool asked;
    bool result;
  };
  // In the first row the user's answer is false but the result is true, which shows that the box
  // was bypassed. In the fifth, going on to the second policy would have given true without
  // asking; the box and its No show that the walk ended at the exception.
  const std::vector<Case> cases = {
      {{nullptr, &off}, false, false, true},  // confirmations off: Yes, no box
      {{nullptr, &on}, false, true, false},   // the box decides
      {{&on}, true, true, true},
      {{&on, &off}, false, true, false},       // the nearest policy decides
      {{&failing, &off}, false, true, false},  // a failing policy stops the walk
      {{nullptr, nullptr}, true, true, true},  // no policy: the box
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    bool asked = false;
    // The lambda stands in for the box and records that it was called, so a skipped box can be
    // told from one answered Yes.
    const bool result = confirmation_dialog(cases[i].chain, [&] {
      asked = true;
      return cases[i].user_says_yes;
    });
    EXPECT_EQ(asked, cases[i].asked) << "case " << i;
    EXPECT_EQ(result, cases[i].result) << "case " << i;
  }
}

}  // namespace
}  // namespace ferrow
