/*
 * Tests the options logic that needs no window: reordering and removing list entries, the model
 * that gathers the dialog's values, shortcut conflicts, and the helpers for texts and start
 * values. The model tests follow one path: build it from values, select an entry by setting an
 * index, call an action, then compare the returned speech or information with the lists and with
 * result(). Indexes start at 0, and -1 means that nothing is selected.
 */
#include "dialogs/options.hpp"

#include <gtest/gtest.h>

namespace ferrow {
namespace {

// Starts with all post columns so that tests about other pages have a valid column list.
OptionsValues values_with(std::vector<std::string> order) {
  OptionsValues v;
  v.timeline_order = std::move(order);
  v.post_columns = POST_COLUMNS;
  return v;
}

TEST(OrderedEntries, MovesAtTheEndsAndWithoutSelection) {
  struct Case {
    int selected;
    int direction;
    std::vector<std::string> after;
    int selected_after;
    std::string speech;
  };
  // The first three rows cannot move: the top entry up, the bottom entry down, and no selection.
  // They change nothing and say nothing, and there is no wrapping round. In the others the
  // selection travels with the moved entry, and the speech names the neighbour it passed.
  const std::vector<Case> cases = {
      {0, -1, {"A", "B", "C"}, 0, ""},
      {2, +1, {"A", "B", "C"}, 2, ""},
      {-1, +1, {"A", "B", "C"}, -1, ""},
      {1, -1, {"B", "A", "C"}, 0, "B moved above A"},
      {1, +1, {"A", "C", "B"}, 2, "B moved below C"},
      {0, +1, {"B", "A", "C"}, 1, "A moved below B"},
  };
  for (const Case& c : cases) {
    // A new list for each case, so no move builds on an earlier one.
    OrderedEntries list{{"A", "B", "C"}, c.selected};
    EXPECT_EQ(list.move(c.direction).speech, c.speech) << c.selected << c.direction;
    EXPECT_EQ(list.entries, c.after);
    EXPECT_EQ(list.selected, c.selected_after);
  }
}

TEST(OptionsModel, RequiredTimelinesStayAndOthersGoWithTheirFlags) {
  OptionsModel model(
      values_with({"Home", "Messages", "Mentions", "Notifications", "Sent", "Local"}));
  // Gives "Local" a flag of its own, so that its absence from the result shows that removal drops
  // the flag too.
  model.set_speech_flag("Local", false);
  int messages_marked = 0;
  // Counts how often removal reports that Messages went. It stays at 1 because the refused removal
  // of Home comes before the check.
  const auto marked = [&] { ++messages_marked; };

  model.timelines().selected = 0;
  EditAnswer refused = model.remove_timeline(marked);
  EXPECT_EQ(refused.information, "Home is required and cannot be removed.");
  EXPECT_EQ(refused.speech, "Home cannot be removed");
  EXPECT_EQ(model.timelines().entries.size(), 6u);

  model.timelines().selected = 1;
  EXPECT_EQ(model.remove_timeline(marked).speech, "Messages removed");
  EXPECT_EQ(messages_marked, 1);
  EXPECT_EQ(model.timelines().entries[1], "Mentions");
  // The index does not change, but it now points to the entry that moved up into the gap.
  EXPECT_EQ(model.timelines().selected, 1);

  // The last entry: the new last one is selected.
  model.timelines().selected = 4;
  // Five entries are left after Messages went, so "Local" is at index 4; once it is gone the
  // selection falls back to 3.
  EXPECT_EQ(model.remove_timeline(marked).speech, "Local removed");
  EXPECT_EQ(model.timelines().selected, 3);
  model.timelines().selected = -1;
  EXPECT_TRUE(model.remove_timeline(marked).speech.empty());

  const OptionsValues out = model.result();
  EXPECT_EQ(out.timeline_order,
            (std::vector<std::string>{"Home", "Mentions", "Notifications", "Sent"}));
  EXPECT_FALSE(out.speech.contains("Local"));
  EXPECT_FALSE(out.speech.contains("Messages"));
  // One flag for each of the four timelines that remain.
  EXPECT_EQ(out.speech.size(), 4u);
}

TEST(OptionsModel, RestoreDefaultsFollowsTheServiceAndTicksEverything) {
  OptionsValues v = values_with({"Home", "Mentions", "Notifications", "Sent", "#cats"});
  // This flag decides which default order is restored.
  v.bluesky = true;
  v.speech["Home"] = false;
  v.sound_timelines["Sent"] = false;
  OptionsModel model(v);
  EXPECT_EQ(model.restore_timelines().speech, "Timeline defaults restored");
  EXPECT_EQ(model.timelines().entries, BLUESKY_TIMELINE_ORDER);
  EXPECT_EQ(model.timelines().selected, 0);
  const OptionsValues out = model.result();
  // Both maps must be true for every default timeline, whatever was switched off before.
  for (const std::string& name : BLUESKY_TIMELINE_ORDER) {
    EXPECT_TRUE(out.speech[name].get<bool>()) << name;
    EXPECT_TRUE(out.sound_timelines[name].get<bool>()) << name;
  }
}

TEST(OptionsModel, PostFieldsKeepOneAndRestore) {
  OptionsValues v = values_with({"Home"});
  v.post_columns = {"Nonsense"};
  OptionsModel model(v);
  EXPECT_EQ(model.columns().entries, POST_COLUMNS);  // nothing valid: all five
  // Removing the first entry four times leaves only the last of the five, "Status", which the next
  // attempt must refuse to remove.
  for (int i = 0; i < 4; ++i) {
    model.columns().selected = 0;
    model.remove_column();
  }
  model.columns().selected = 0;
  const EditAnswer last = model.remove_column();
  EXPECT_EQ(last.information, "At least one post field must remain.");
  EXPECT_EQ(model.columns().entries, std::vector<std::string>{"Status"});
  EXPECT_EQ(model.restore_columns().speech, "Column defaults restored");
  EXPECT_EQ(model.result().post_columns, POST_COLUMNS);
}

TEST(OptionsModel, ShortcutsAreNormalisedOrEmptied) {
  OptionsModel model(values_with({"Home"}));
  // The model keeps the text as typed; result() is where a known key gets its standard spelling
  // and an unknown one becomes empty.
  model.values().global_shortcuts[0] = "control-alt-right";
  model.values().global_shortcuts[1] = "banana";
  const OptionsValues out = model.result();
  EXPECT_EQ(out.global_shortcuts[0], "Ctrl+Alt+Right");
  EXPECT_EQ(out.global_shortcuts[1], "");
  EXPECT_EQ(model.unassign_shortcuts().speech, "All keystrokes unassigned");
  for (const std::string& text : model.result().global_shortcuts) EXPECT_EQ(text, "");
}

// The position in the list stands for the action, so index 0 is reported as "Next timeline" and
// index 1 as "Previous timeline". The first two texts spell the same key differently, and each
// one's message names the other.
TEST(ShortcutConflicts, SameKeyInAnySpellingAndKeysThatAreNone) {
  const std::vector<std::string> texts = {
      "Ctrl+Alt+Up", "control-alt-up", "", "banana", "Ctrl+Alt+Down", "", ""};
  EXPECT_EQ(shortcut_conflict(texts, 0), "Ctrl+Alt+Up is also assigned to Previous timeline.");
  EXPECT_EQ(shortcut_conflict(texts, 1), "Ctrl+Alt+Up is also assigned to Next timeline.");
  EXPECT_EQ(shortcut_conflict(texts, 2), "");
  // Text that is not a key gets a message of its own, while an empty field is accepted as
  // unassigned.
  EXPECT_EQ(shortcut_conflict(texts, 3), "Down in current timeline: no key is assigned.");
  EXPECT_EQ(shortcut_conflict(texts, 4), "");
  // Two empty fields do not conflict.
  EXPECT_EQ(shortcut_conflict(texts, 5), "");
}

TEST(OptionsTexts, WhereAmIAndStartValues) {
  EXPECT_EQ(options_where_am_i("Shortcut keys", "Ann on Mastodon", "Next timeline"),
            "Configuring shortcut key settings for Ann on Mastodon, Next timeline");
  EXPECT_EQ(options_where_am_i("Sounds", "No account", ""),
            "Configuring sounds settings for No account");
  // An empty page name is replaced by "Options", and an empty last part leaves out its comma as
  // well.
  EXPECT_EQ(options_where_am_i("", "No account", ""),
            "Configuring Options settings for No account");

  // Zero, negative, null and non-numeric values open as 70, while 150 is cut to 100 and 35 is
  // kept.
  const std::vector<std::pair<Json, int>> volumes = {{Json(0), 70},    {Json(), 70},
                                                     {Json(150), 100}, {Json(-5), 70},
                                                     {Json(35), 35},   {Json("x"), 70}};
  for (const auto& [stored, shown] : volumes) EXPECT_EQ(initial_sound_volume(stored), shown);
  // 120 is not among the choices and lands on the row for 100; 160 is a choice and keeps its own
  // row.
  EXPECT_EQ(TIMELINE_LIMIT_CHOICES[timeline_limit_row(120)], "100");
  EXPECT_EQ(TIMELINE_LIMIT_CHOICES[timeline_limit_row(160)], "160");
  EXPECT_EQ(content_warning_row("warning_only"), 2);
  EXPECT_EQ(content_warning_row("nope"), 0);
}

}  // namespace
}  // namespace ferrow
