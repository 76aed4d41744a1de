/*
 * Drives the global shortcut logic without a desktop. One fake window plays the timeline host, the
 * lists, the reading view and the tray, so the row, speech, status line, sounds and tray icon that
 * result from a shortcut can be read from one object. Tests put key texts into the store and
 * register them, then press an id through on_global_hotkey or run an action by name with
 * perform_global_shortcut. Hiding on minimise is queued, so those tests must run fixture_.ui
 * before they look at the window.
 */
#include "output/global_shortcuts.hpp"

#include <gtest/gtest.h>

#include "support/store_fixture.hpp"
#include "support/worker_queue.hpp"

namespace ferrow {
namespace {
using Texts = std::vector<std::string>;

// The content carries the id, so the spoken text tells which row was read: with show(3), row 1
// speaks "post 1".
Json post(const std::string& id) { return Json::object({{"id", id}, {"content", "post " + id}}); }

// The window's lists, its output and its tray, in memory.
class FakeWindow : public TimelineHost,
                   public TimelinesList,
                   public PostsList,
                   public ReadingHost,
                   public ReadingView,
                   public GlobalShortcutsHost,
                   public TrayWindow {
 public:
  TimelineLoader timeline_loader() override {
    return [](const std::string&, int) { return std::vector<Json>{}; };
  }
  void set_status_text(const std::string& text) override { statuses.push_back(text); }
  void speak(const std::string& text) override { spoken.push_back(text); }
  void show_error(const std::string& text) override { statuses.push_back("error: " + text); }
  void update_window_title() override {}
  std::string row_text(const Json& row) override { return text_field(row, "content"); }

  void set_timelines(const Texts&, std::optional<std::size_t> row) override { timeline = row; }
  void select_timeline_row(std::size_t row) override { timeline = row; }
  std::optional<std::size_t> selected_timeline_row() const override { return timeline; }
  void set_posts(const std::string&, const Texts& rows) override { posts = rows; }
  void insert_post_row(std::size_t, const std::string&) override {}
  void set_posts_name(const std::string&) override {}
  // Only records the move and reports no focus change back, unlike a real list might. Sounds heard
  // after a move therefore come from the code under test and not from a list event.
  void select_post_row(std::size_t row, bool focus) override {
    selected = row;
    // Sticky on purpose: a single move that asks for the focus stays visible to a check made after
    // many moves.
    took_focus |= focus;
  }
  std::optional<std::size_t> selected_post_row() const override { return selected; }
  std::size_t post_row_count() const override { return posts.size(); }

  void play_timeline_sound_event(const std::string& event) override { sounds.push_back(event); }
  double monotonic_seconds() override { return 0; }
  std::function<void(const std::string&)> home_marker_saver() override { return {}; }
  std::function<Json(const std::string&)> status_loader() override { return {}; }
  bool has_image_attachments(const Json& p) override { return bool_field(p, "image"); }
  bool has_audio_attachments(const Json&) override { return false; }
  std::vector<std::string> status_columns(const Json&) override { return {}; }
  std::string copyable_post_text(const Json&, const Json*) override { return {}; }
  std::optional<std::string> ask_find_text(const std::string&, const FieldCheck&) override {
    return {};
  }
  bool put_on_clipboard(const std::string&) override { return true; }
  FocusPlace focus_place() const override { return FocusPlace::Elsewhere; }
  std::string focused_control_name() const override { return {}; }
  std::string selected_account_row_text() const override { return {}; }

  bool tray_available() const override { return has_tray; }
  void ensure_taskbar_icon() override { icon = true; }
  void remove_taskbar_icon() override { icon = false; }
  bool window_visible() const override { return visible; }
  void hide_window() override { visible = false; }
  void restore_window() override { visible = true; }

  Texts statuses, spoken, posts, sounds;
  std::optional<std::size_t> timeline, selected;
  bool took_focus = false, has_tray = true, icon = false, visible = true;
};

// Registration as the desktop answers it: combinations in `held` belong to another program.
class FakeHotkeys : public platform::GlobalHotkeys {
 public:
  std::string unavailable_reason() const override { return reason; }
  // A held pair is refused before anything is stored, so `grabbed` lists successes only. Two ids
  // with the same pair would both be accepted here, which means that duplicates must be caught by
  // the caller for the tests to pass.
  bool register_hotkey(int id, unsigned modifiers, int key) override {
    if (held.count({modifiers, key})) return false;
    grabbed[id] = {modifiers, key};
    return true;
  }
  void unregister_hotkey(int id) override { grabbed.erase(id); }

  std::string reason;
  // The whole pair is the key, so holding Ctrl+Alt+Up leaves Up free with other modifiers.
  std::set<std::pair<unsigned, int>> held;
  std::map<int, std::pair<unsigned, int>> grabbed;
};

class GlobalShortcutsTest : public ::testing::Test {
 protected:
  // The body runs after the member initialisers, so the engine, the reading and the shortcuts
  // already exist when the account is added.
  GlobalShortcutsTest() { fixture_.add_account("1", "zoe"); }
  void show(int rows) {
    std::vector<Json> items;
    for (int i = 0; i < rows; ++i) items.push_back(post(std::to_string(i)));
    // Whatever filling the list says or plays is cleared below, so a test sees the output of its
    // own shortcut alone. The selected row is not reset.
    engine_.show_statuses("Home", items, false, false);
    window_.spoken.clear();
    window_.statuses.clear();
    window_.sounds.clear();
  }
  void assign(const std::string& action, const std::string& text) {
    // Writes the text as given, with no normalising, and grabs nothing: the key counts from the
    // next register_global_hotkeys or on_options_saved.
    store_.global_shortcuts()[action] = text;
  }
  // The id the shortcut of `action` was registered under.
  int id_of(const std::string& action) {
    for (const auto& [id, name] : shortcuts_.registered_hotkeys())
      if (name == action) return id;
    // No action of that name is registered, for instance because its key was refused.
    return -1;
  }

  // A timeline switch starts a load; on a real thread it would post into fixture_.ui after
  // the fixture is gone, which the program's worker holder prevents but this fixture has none.
  testing::WorkerQueue workers_;
  // Members are built from top to bottom and destroyed in reverse. The store, window and hotkeys
  // must stay above the engine, reading and shortcuts, which are constructed with references or
  // pointers to them.
  testing::StoreFixture fixture_;
  SettingsStore& store_ = fixture_.store;
  FakeWindow window_;
  FakeHotkeys hotkeys_;
  TimelineEngine engine_{window_, window_, window_, store_, fixture_.ui};
  PostReading reading_{window_, window_, engine_, store_, fixture_.ui};
  GlobalShortcuts shortcuts_{window_, engine_,     reading_,  window_,
                             store_,  fixture_.ui, &hotkeys_, &window_};
};

// Five texts are assigned and two keys result. Right goes to next_timeline and Down to
// timeline_down; the duplicate and the held key fail, and F5 and the empty text are passed over.
TEST_F(GlobalShortcutsTest, ConflictsAndHeldKeysFailWithOneMessageAndTheRestStillWork) {
  assign("next_timeline", "Ctrl+Alt+Right");
  assign("previous_timeline", "ctrl+alt+right");  // the same pair: the first action keeps it
  assign("timeline_up", "Ctrl+Alt+Up");           // held by another program
  assign("timeline_down", "Ctrl+Alt+Down");
  assign("timeline_start", "F5");  // no modifier: never registered
  assign("timeline_end", "");
  hotkeys_.held = {
      {platform::HOTKEY_MOD_CONTROL | platform::HOTKEY_MOD_ALT, platform::HOTKEY_KEY_UP}};
  shortcuts_.register_global_hotkeys();
  // Two failures, one message. The status line ends with a full stop and the speech does not, so
  // the two texts are compared separately.
  EXPECT_EQ(window_.statuses, Texts{"Some global shortcut keys could not be registered."});
  EXPECT_EQ(window_.spoken, Texts{"Some global shortcut keys could not be registered"});
  std::map<std::string, int> registered;
  for (const auto& [id, action] : shortcuts_.registered_hotkeys()) ++registered[action];
  // Counting per action, and not just collecting names, would show an action that was registered
  // under two ids.
  EXPECT_EQ(registered, (std::map<std::string, int>{{"next_timeline", 1}, {"timeline_down", 1}}));
  EXPECT_EQ(hotkeys_.grabbed.size(), 2u);

  // Registering again (the Options dialog closed with OK) gives every key back first.
  window_.statuses.clear();
  window_.spoken.clear();
  assign("previous_timeline", "");
  assign("timeline_up", "");
  const int old_id = id_of("next_timeline");
  shortcuts_.register_global_hotkeys();
  // F5 is still assigned at this point, so the silence also shows that a key without a modifier is
  // skipped and not counted as a failure.
  EXPECT_TRUE(window_.spoken.empty());
  // Ids are fresh each time, so old grabs that were not given back would stay beside the new ones
  // and make this 4.
  EXPECT_EQ(hotkeys_.grabbed.size(), 2u);
  EXPECT_NE(id_of("next_timeline"), old_id);  // a fresh id per registration

  shortcuts_.unregister_global_hotkeys();
  EXPECT_TRUE(hotkeys_.grabbed.empty());
  EXPECT_TRUE(shortcuts_.registered_hotkeys().empty());
}

// The reason is reported only if there is something to register: the first call, with no keys
// assigned, stays silent, and the second reports it once in the status line and once in speech.
TEST_F(GlobalShortcutsTest, ADesktopWithoutHotkeysSaysSoOnlyWhenKeysAreAssigned) {
  hotkeys_.reason = "Global shortcut keys are not available under Wayland without X11.";
  shortcuts_.register_global_hotkeys();
  EXPECT_TRUE(window_.statuses.empty());
  assign("toggle_tray", "Win+T");
  shortcuts_.register_global_hotkeys();
  EXPECT_EQ(window_.statuses, Texts{hotkeys_.reason});
  EXPECT_EQ(window_.spoken, Texts{hotkeys_.reason});
  // The fake does not look at `reason` when registering and would have taken Win+T, so an empty
  // map shows that registration was not even tried.
  EXPECT_TRUE(hotkeys_.grabbed.empty());
}

TEST_F(GlobalShortcutsTest, PressesRunTheirActionAndUnknownIdsAreIgnored) {
  assign("timeline_down", "Ctrl+Alt+Down");
  shortcuts_.register_global_hotkeys();
  show(3);
  window_.selected = 0;
  // One key is registered, so its id plus 100 belongs to nothing and the row must stay at 0.
  shortcuts_.on_global_hotkey(id_of("timeline_down") + 100);
  EXPECT_EQ(window_.selected, 0u);
  shortcuts_.on_global_hotkey(id_of("timeline_down"));
  EXPECT_EQ(window_.selected, 1u);
  EXPECT_EQ(window_.spoken, Texts{"post 1"});
}

TEST_F(GlobalShortcutsTest, TimelineMovesWrapAtBothEnds) {
  const std::size_t last = store_.timeline_order().size() - 1;
  // At least three timelines are needed. With two, the last index would be 1, and a wrap from 0
  // backwards would look the same as a step forwards.
  ASSERT_GT(last, 1u);
  window_.timeline = 0;
  shortcuts_.perform_global_shortcut("previous_timeline");
  EXPECT_EQ(window_.timeline, last);
  // The move must reach the store as well as the list; the current area has to name the timeline
  // of the selected row.
  EXPECT_EQ(store_.current_area(), store_.timeline_order()[last]);
  EXPECT_EQ(window_.statuses.at(0), store_.timeline_order()[last]);
  shortcuts_.perform_global_shortcut("next_timeline");
  EXPECT_EQ(window_.timeline, 0u);
  window_.timeline.reset();  // none selected counts as the first
  shortcuts_.perform_global_shortcut("next_timeline");
  EXPECT_EQ(window_.timeline, 1u);
  EXPECT_TRUE(window_.spoken.empty());  // the switch itself is not spoken
}

TEST_F(GlobalShortcutsTest, RowMovesSpeakTheRowAndSoundAtTheEndsWithoutTakingTheFocus) {
  show(3);
  window_.selected.reset();  // none selected counts as the first
  // From no selection the four calls give rows 1, 2, 2 and 2. Row 1 is in the middle and silent;
  // arriving at row 2 and the two pushes against it give three boundary sounds, while the row is
  // spoken every time.
  shortcuts_.perform_global_shortcut("timeline_down");
  shortcuts_.perform_global_shortcut("timeline_down");  // arrives at the end: one sound
  shortcuts_.perform_global_shortcut("timeline_down");  // pushes against it: again
  shortcuts_.perform_global_shortcut("timeline_down");
  EXPECT_EQ(window_.spoken, (Texts{"post 1", "post 2", "post 2", "post 2"}));
  EXPECT_EQ(window_.statuses, window_.spoken);
  EXPECT_EQ(window_.sounds, (Texts{"boundary", "boundary", "boundary"}));

  window_.sounds.clear();
  // Starting at row 2, the rows are 0, 0, 0 and 2. Each call arrives at an end or pushes against
  // one, hence four sounds.
  shortcuts_.perform_global_shortcut("timeline_start");
  shortcuts_.perform_global_shortcut("timeline_start");
  shortcuts_.perform_global_shortcut("timeline_up");
  shortcuts_.perform_global_shortcut("timeline_end");
  EXPECT_EQ(window_.selected, 2u);
  EXPECT_EQ(window_.spoken.back(), "post 2");
  EXPECT_EQ(window_.sounds, (Texts{"boundary", "boundary", "boundary", "boundary"}));
  EXPECT_FALSE(window_.took_focus);
}

TEST_F(GlobalShortcutsTest, RowMovesDoNotPlayRowSounds) {
  Json image = post("1");
  image["image"] = true;
  // The image post sits between two others, so moving to it touches no end. A boundary sound
  // cannot hide the result, and an image sound would be the only one possible.
  engine_.show_statuses("Home", {post("0"), image, post("2")}, false, false);
  window_.selected = 0;
  window_.sounds.clear();
  shortcuts_.perform_global_shortcut("timeline_down");
  EXPECT_TRUE(window_.sounds.empty());
}

TEST_F(GlobalShortcutsTest, EveryRowMoveInAnEmptyTimelineSaysNoPosts) {
  show(0);
  window_.statuses.clear();
  for (const char* action : {"timeline_up", "timeline_down", "timeline_start", "timeline_end"})
    shortcuts_.perform_global_shortcut(action);
  // Four copies, one for each action in the loop. An empty timeline has no ends to push against,
  // so no boundary sound goes with the message.
  EXPECT_EQ(window_.spoken, Texts(4, "No posts"));
  EXPECT_EQ(window_.statuses, Texts(4, "No posts."));
  EXPECT_TRUE(window_.sounds.empty());
  EXPECT_FALSE(window_.selected);
}

TEST_F(GlobalShortcutsTest, TheTrayToggleWorksWithMinimizeToTrayOff) {
  store_.settings()["minimize_to_tray"] = false;
  EXPECT_FALSE(shortcuts_.on_iconize());  // minimising keeps the window on the taskbar
  // Hiding would be queued, not done at once. Without this call the window would still be visible
  // even if a hide had wrongly been posted.
  fixture_.ui.run_pending();
  EXPECT_TRUE(window_.visible);

  // The shortcut hides the window directly, with no UI loop run needed and whatever the minimise
  // setting says.
  shortcuts_.perform_global_shortcut("toggle_tray");
  EXPECT_FALSE(window_.visible);
  EXPECT_TRUE(window_.icon);
  EXPECT_EQ(window_.spoken, Texts{"FerrowSocial minimized to system tray"});
  shortcuts_.perform_global_shortcut("toggle_tray");
  EXPECT_TRUE(window_.visible);
  EXPECT_FALSE(window_.icon);
  EXPECT_EQ(window_.spoken.back(), "FerrowSocial restored");
}

TEST_F(GlobalShortcutsTest, MinimisingGoesToTheTrayAfterTheEventWhenChosen) {
  store_.settings()["minimize_to_tray"] = true;
  EXPECT_TRUE(shortcuts_.on_iconize());
  // True is returned while the window still shows; the hiding waits for the UI loop, so it happens
  // after the minimise event has been handled.
  EXPECT_TRUE(window_.visible);
  fixture_.ui.run_pending();
  EXPECT_FALSE(window_.visible);
  EXPECT_TRUE(window_.icon);
}

TEST_F(GlobalShortcutsTest, SavedOptionsRegisterAgainAndDropTheIconOfAShownWindow) {
  // Three saves cover the icon rule: it stays while the setting is on, stays while the window is
  // hidden, and goes when the setting is off and the window is shown.
  store_.settings()["minimize_to_tray"] = true;
  window_.icon = true;  // left over while the window is shown
  assign("timeline_end", "Alt+End");
  shortcuts_.on_options_saved();
  EXPECT_EQ(hotkeys_.grabbed.size(), 1u);
  EXPECT_TRUE(window_.icon);
  store_.settings()["minimize_to_tray"] = false;
  window_.visible = false;  // in the tray: the icon is its way back
  shortcuts_.on_options_saved();
  EXPECT_TRUE(window_.icon);
  window_.visible = true;
  shortcuts_.on_options_saved();
  EXPECT_FALSE(window_.icon);
  // Still one after three saves, since each save gives the earlier grab back before it registers
  // again.
  EXPECT_EQ(hotkeys_.grabbed.size(), 1u);
}

// Hiding without an icon would leave the user no way back to the window, so the refusal must come
// before anything changes.
TEST_F(GlobalShortcutsTest, WithoutATrayHidingIsRefusedAndTheWindowStays) {
  window_.has_tray = false;
  shortcuts_.perform_global_shortcut("toggle_tray");
  EXPECT_TRUE(window_.visible);
  EXPECT_FALSE(window_.icon);
  EXPECT_EQ(window_.statuses, Texts{NO_TRAY_TEXT});
  EXPECT_EQ(window_.spoken, Texts{NO_TRAY_TEXT});
}

}  // namespace
}  // namespace ferrow
