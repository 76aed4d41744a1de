/*
 * Runs Options::on_options() against a host that writes its effects into one log, so the tests can
 * check their order as well as their content. The host receives the form, lets `answer` turn its
 * values into the user's choices, and returns them, or nothing for Cancel. On OK the options code
 * may move the data folder, saves the settings and asks the host to refresh itself. The tests then
 * read the log for the refresh steps and the settings file on disk for what was stored.
 */
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "dialogs/options.hpp"
#include "support/store_fixture.hpp"

namespace ferrow {
namespace {

namespace fs = std::filesystem;

struct Host : OptionsHost {
  // Current and default folder are the same here, and the resolvers below return their input
  // unchanged, so a path differs from the current one only when a test makes it differ.
  fs::path current_data_folder() override { return folder; }
  fs::path default_data_folder() override { return folder; }
  fs::path resolve_chosen_folder(const fs::path& f) override { return f; }
  fs::path resolve_typed_data_folder(const std::string& typed) override { return typed; }
  std::string active_account_label() override { return "Ann on Mastodon"; }
  std::optional<OptionsValues> ask_options(const OptionsForm& form) override {
    // A copy is kept because the tests inspect the form after on_options() has returned.
    seen = form;
    // Runs before the answer is given, which stands for something the user does while the dialog
    // is still open, even if it is cancelled later.
    if (during_dialog) during_dialog(form);
    // With no `answer` set the dialog counts as cancelled.
    if (!answer) return std::nullopt;
    return answer(form.values);
  }
  bool confirm(const std::string& question, const std::string&) override {
    log.push_back("ask " + question);
    return yes;
  }
  void show_information(const std::string& text) override { log.push_back("info " + text); }
  void change_data_folder(const fs::path& f) override {
    // Logged before the possible throw, so a failed move is still seen as attempted. `folder`
    // changes only when the move succeeds.
    log.push_back("move " + f.string());
    if (move_fails)
      throw std::runtime_error("Disk full. The data stays in " + folder.string() + ".");
    folder = f;
  }
  void create_client() override { log.push_back("client"); }
  void manage_accounts() override { log.push_back("accounts"); }
  void forget_timeline_cache(const std::string& t) override { log.push_back("forget " + t); }
  void reset_spoken_field() override { log.push_back("first field"); }
  void rebuild_posts_list() override { log.push_back("posts"); }
  void show_timeline_order(const std::vector<std::string>& order) override {
    std::string joined;
    // The comma goes in front of every name but the first, giving "Home,Sent" with none at either
    // end.
    for (const std::string& name : order) joined += (joined.empty() ? "" : ",") + name;
    log.push_back("order " + joined);
  }
  void reregister_global_shortcuts() override { log.push_back("hotkeys"); }
  void reload_current_timeline() override { log.push_back("reload"); }
  void preview_sound(const std::string& e, const std::string& p, int v) override {
    log.push_back("preview " + e + " " + p + " " + std::to_string(v));
  }
  fs::path sounds_dir() override { return folder / "Sounds"; }
  SoundManager* sound_player() override { return nullptr; }
  void set_status_text(const std::string& text) override { log.push_back("status " + text); }
  void speak(const std::string& text) override { log.push_back("speak " + text); }
  void show_error(const std::string& text) override { log.push_back("error " + text); }

  fs::path folder;
  std::function<OptionsValues(OptionsValues)> answer;
  std::function<void(const OptionsForm&)> during_dialog;
  OptionsForm seen;
  bool yes = true;
  bool move_fails = false;
  std::vector<std::string> log;
};

class OptionsApplyTest : public ::testing::Test {
 protected:
  OptionsApplyTest() {
    host.folder = f.temp.path();
    f.add_account("1", "Ann");
    f.store.save_settings();
  }
  // Saves may still be pending, so they are flushed before the file is read. Reading the file
  // rather than the store proves that the values reached the disk.
  Json saved() {
    f.store.flush_saves();
    return Json::parse(*read_file(f.store.settings_path()));
  }
  // Returns a reference into the given settings, so the caller has to keep that object alive while
  // using it.
  Json& account(Json& settings) { return settings["accounts"][f.store.active_account_key()]; }

  testing::StoreFixture f;
  Host host;
  // Declared last because it is built from the host and the store, which must exist before it and
  // outlive it.
  Options options{host, f.store};
};

TEST_F(OptionsApplyTest, OkWithoutChangesRedoesEverythingInOrder) {
  // Hands the values back untouched, as when the user opens the dialog and presses OK.
  host.answer = [](OptionsValues v) { return v; };
  options.on_options();
  const std::vector<std::string> expected = {
      "client",
      "first field",
      "posts",
      "order Home,Mentions,Notifications,Messages,Sent,Local,Federated,Bookmarks,Favourites",
      "hotkeys",
      "status Options saved.",
      "speak Options saved",
      "reload"};
  // The whole log is compared, so this also shows that an unchanged data folder leads to no
  // question and no move.
  EXPECT_EQ(host.log, expected);
  EXPECT_EQ(host.seen.values.account_label, "Ann on Mastodon");
  EXPECT_EQ(host.seen.values.data_folder, f.temp.path().string());
}

TEST_F(OptionsApplyTest, EveryPageIsSavedWhereItBelongs) {
  host.answer = [](OptionsValues v) {
    v.reverse_timelines = v.condense_mentions = v.minimize_to_tray = true;
    v.play_startup_sound = v.provide_confirmations = false;
    // Slot 0 is stored under "next_timeline". The slot behind "toggle_tray" is left alone and is
    // stored as an empty string, not omitted.
    v.global_shortcuts[0] = "Ctrl+Alt+Right";
    v.timeline_limit = 160;
    // Timelines left out here also have to be missing from the speech and sound maps, which are
    // expected to hold exactly these four names.
    v.timeline_order = {"Home", "Sent", "Mentions", "Notifications"};
    v.speech["Sent"] = false;
    v.sound_timelines["Mentions"] = false;
    v.sound_pack = "Loud";
    v.sound_volume = 35;
    v.content_warning_mode = "warning_only";
    v.remove_unicode = v.ctrl_enter_to_send = v.sync_home_position = true;
    v.post_columns = {"Post", "Author"};
    return v;
  };
  options.on_options();
  Json s = saved();
  EXPECT_TRUE(s["reverse_timelines"].get<bool>());
  EXPECT_TRUE(s["condense_mentions"].get<bool>());
  EXPECT_TRUE(s["minimize_to_tray"].get<bool>());
  EXPECT_FALSE(s["play_startup_sound"].get<bool>());
  EXPECT_FALSE(s["provide_confirmations"].get<bool>());
  EXPECT_EQ(s["timeline_limit"], 160);
  EXPECT_EQ(s["global_shortcuts"]["next_timeline"], "Ctrl+Alt+Right");
  EXPECT_EQ(s["global_shortcuts"]["toggle_tray"], "");
  Json& a = account(s);
  EXPECT_EQ(a["timeline_order"], Json::parse(R"(["Home","Sent","Mentions","Notifications"])"));
  // Only "Sent" was switched off; names the user did not touch are written out as true.
  EXPECT_EQ(a["speech_timelines"],
            Json::parse(R"({"Home":true,"Sent":false,"Mentions":true,"Notifications":true})"));
  EXPECT_EQ(a["sounds"], Json::parse(R"({"pack":"Loud","volume":35,"timelines":
            {"Home":true,"Sent":true,"Mentions":false,"Notifications":true}})"));
  EXPECT_EQ(a["reading"], Json::parse(R"({"content_warning_mode":"warning_only",
            "remove_unicode":true,"ctrl_enter_to_send":true,"sync_home_position":true})"));
  EXPECT_EQ(a["post_columns"], Json::parse(R"(["Post","Author"])"));
  // Without Messages in the order it must not come back at the next start.
  EXPECT_TRUE(a["messages_timeline_seen"].get<bool>());
}

// Three outcomes of choosing another folder: the move succeeds, the user declines, or the move
// throws. Declining gives up only the move, and the other options are still saved. A failure ends
// with the error and saves none of them.
TEST_F(OptionsApplyTest, DataLocationAskedMovedOrKept) {
  struct Case {
    bool yes;
    bool fails;
    std::vector<std::string> expected_tail;
  };
  const fs::path target = f.temp / "Elsewhere";
  const std::vector<Case> cases = {
      {true, false, {"status Data location changed.", "speak Data location changed", "reload"}},
      {false, false, {"status Options saved.", "speak Options saved", "reload"}},
      {true,
       true,
       {"error Could not change data location. Disk full. The data stays in " +
        f.temp.path().string() + "."}},
  };
  for (const Case& c : cases) {
    host.log.clear();
    // The host is shared by all cases and a successful move changes its folder, so it is put back.
    // Otherwise the target would already be the current folder in the next case.
    host.folder = f.temp.path();
    host.yes = c.yes;
    host.move_fails = c.fails;
    host.answer = [&](OptionsValues v) {
      v.data_folder = target.string();
      v.reverse_timelines = true;
      return v;
    };
    options.on_options();
    ASSERT_GE(host.log.size(), 2u);
    EXPECT_EQ(host.log[0], std::string("ask ") + CHANGE_DATA_QUESTION);
    // This holds for the failing case too, because the fake logs the move before it throws.
    if (c.yes) {
      EXPECT_EQ(host.log[1], "move " + target.string());
    }
    // Only the end of the log differs in a way that matters here, so the refresh steps before it
    // are not compared.
    const std::vector<std::string> tail(host.log.end() - c.expected_tail.size(), host.log.end());
    EXPECT_EQ(tail, c.expected_tail) << c.yes << c.fails;
    // A failed move applies nothing else.
    EXPECT_EQ(bool_field(saved(), "reverse_timelines"), !c.fails);
    // Reset on disk as well, so that a true left by this case cannot decide the check in the next
    // one.
    f.store.settings()["reverse_timelines"] = false;
    f.store.save_settings();
  }
}

// "#cats" is dropped and "@bob" stays, so the test shows both that the removed timeline's traces
// go and that its neighbour's are untouched.
TEST_F(OptionsApplyTest, DroppedExtraTimelinesLeaveMapCacheAndPositions) {
  Json& a = f.store.account_settings();
  a["timeline_order"] = Json::parse(R"(["Home","Mentions","Notifications","Sent","#cats","@bob"])");
  a["dynamic_timelines"] = Json::parse(R"({"#cats":{"kind":"hashtag"},"@bob":{"kind":"user"}})");
  f.store.timeline_positions()["#cats"] = "9";
  f.store.timeline_positions()["@bob"] = "7";
  f.store.save_settings();
  // The order was written straight into the settings, so it has to be loaded and applied before
  // the dialog opens.
  f.store.apply_timeline_order(f.store.load_timeline_order());
  host.answer = [](OptionsValues v) {
    // Erasing needs a valid position, so this relies on "#cats" being among the timelines the form
    // offers.
    v.timeline_order.erase(std::find(v.timeline_order.begin(), v.timeline_order.end(), "#cats"));
    return v;
  };
  options.on_options();
  EXPECT_NE(std::find(host.log.begin(), host.log.end(), "forget #cats"), host.log.end());
  EXPECT_EQ(std::find(host.log.begin(), host.log.end(), "forget @bob"), host.log.end());
  Json s = saved();
  EXPECT_EQ(account(s)["dynamic_timelines"], Json::parse(R"({"@bob":{"kind":"user"}})"));
  EXPECT_FALSE(account(s)["timeline_positions"].contains("#cats"));
  EXPECT_EQ(account(s)["timeline_positions"]["@bob"], "7");
}

// Removing Messages is recorded at once through the form's callback, so it survives Cancel. The
// missing "minimize_to_tray" key shows that the options themselves were not written.
TEST_F(OptionsApplyTest, CancelKeepsEverythingButRemovedMessages) {
  host.during_dialog = [](const OptionsForm& form) { form.messages_removed(); };
  options.on_options();
  EXPECT_TRUE(host.log.empty());
  Json s = saved();
  EXPECT_TRUE(account(s)["messages_timeline_seen"].get<bool>());
  EXPECT_FALSE(s.contains("minimize_to_tray"));
}

TEST_F(OptionsApplyTest, StoredOddValuesOpenAsTheDialogShowsThem) {
  f.store.settings()["timeline_limit"] = 120;
  f.store.sound_settings()["volume"] = 0;
  f.store.reading_settings()["content_warning_mode"] = "shout";
  // The values pass through the model, whose result() turns what was stored into choices the
  // dialog has: a limit of 120 is saved as 100, and the mode "shout" as "text_only".
  host.answer = [](OptionsValues v) { return OptionsModel(v).result(); };
  options.on_options();
  // The volume is already corrected when the form is built: a stored 0 opens as 70.
  EXPECT_EQ(host.seen.values.sound_volume, 70);
  EXPECT_EQ(TIMELINE_LIMIT_CHOICES[timeline_limit_row(host.seen.values.timeline_limit)], "100");
  Json s = saved();
  EXPECT_EQ(s["timeline_limit"], 100);
  EXPECT_EQ(account(s)["sounds"]["volume"], 70);
  EXPECT_EQ(account(s)["reading"]["content_warning_mode"], "text_only");
}

TEST(OptionsWithoutAccount, SavesWithoutLoadingATimeline) {
  testing::StoreFixture f;
  Host host;
  host.folder = f.temp.path();
  host.answer = [](OptionsValues v) { return v; };
  Options options(host, f.store);
  options.on_options();
  // The spoken text is the last entry, so no "reload" follows it as it does when an account
  // exists.
  EXPECT_EQ(host.log.back(), "speak Options saved");
}

}  // namespace
}  // namespace ferrow
