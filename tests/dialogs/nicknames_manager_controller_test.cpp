/*
 * Drives the nicknames manager through whole sessions with a scripted window in place of a real
 * one. A test puts its user steps in `act` and the edit dialog's answers in `edits`; run() then
 * starts a manager, which hands its model to the host, and the host attaches the window, plays the
 * steps and detaches. Afterwards the test compares what the window showed and said, what the store
 * holds and how often the host reloaded. The last test stands apart and checks which name an
 * account record yields.
 */
#include "dialogs/nicknames_manager.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "dialogs/manager_window_fake.hpp"
#include "support/store_fixture.hpp"

namespace ferrow {
namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON.
Json record(const char* text) { return *parse_json(text); }

class FakeWindow : public testing::SayingWindow<NicknamesManagerView> {
 public:
  // Each call replaces the previous rows, so a test sees the list as it was last shown.
  void show_rows(const std::vector<std::string>& shown, std::optional<std::size_t> row) override {
    rows = shown;
    selected = row;
  }
  std::optional<NicknameAnswer> edit_nickname(const std::string& title,
                                              const NicknameAnswer& initial) override {
    // Logged before the script is consulted, so a cancelled dialog still counts as opened.
    opened.push_back(title + ": " + initial.original + "/" + initial.substitute);
    // An exhausted script acts as Cancel, which lets a test cancel simply by queuing no answer.
    if (edits.empty()) return std::nullopt;
    auto answer = edits.front();
    edits.pop_front();
    return answer;
  }

  std::vector<std::string> rows, opened;
  std::optional<std::size_t> selected;
  std::deque<NicknameAnswer> edits;
};

class Host : public NicknamesManagerHost {
 public:
  void speak(const std::string& text) override { spoken.push_back(text); }
  void set_status_text(const std::string&) override {}
  void load_current_area() override { ++reloads; }
  std::string focused_nickname_source() override { return source; }
  // Returns only when the script is done, like a modal window, so work the manager does after
  // closing comes after every step of `act`.
  void run_nicknames_window(NicknamesManagerModel& model) override {
    model.attach(&window);
    if (act) act(model);
    model.attach(nullptr);
  }

  FakeWindow window;
  std::function<void(NicknamesManagerModel&)> act;
  std::string source;
  // Kept apart from window.said: this holds what is spoken through the host, not through the open
  // window.
  std::vector<std::string> spoken;
  int reloads = 0;
};

class NicknamesManagerTest : public ::testing::Test {
 protected:
  NicknamesManagerTest() { fixture_.add_account("1", "me"); }
  // Every run builds a new manager, so a second run starts from what the first left in the store.
  void run() { NicknamesManager(host_, fixture_.store).on_nicknames_manager(); }

  testing::StoreFixture fixture_;
  Host host_;
};

TEST_F(NicknamesManagerTest, AddEditDeleteAndApplyOnClose) {
  host_.source = "Ada Lovelace";
  // The second answer is only spaces and is refused; the third is accepted and stored trimmed, as
  // "Bob" and "Robert".
  host_.window.edits = {{"Ada Lovelace", "Countess"}, {"Bob", "   "}, {" Bob ", " Robert "}};
  host_.act = [](NicknamesManagerModel& m) {
    m.on_new();
    m.on_new();  // a blank substitute: refused
    m.on_new();
    m.select(0);
    m.on_edit();  // cancelled: no edit left in the script
  };
  run();
  EXPECT_EQ(host_.window.opened,
            (std::vector<std::string>{"New Nickname: Ada Lovelace/", "New Nickname: Ada Lovelace/",
                                      "New Nickname: Ada Lovelace/",
                                      "Edit Nickname: Ada Lovelace/Countess"}));
  EXPECT_EQ(host_.window.said,
            (std::vector<std::string>{"Nickname added", "info: Both fields are required.",
                                      "Nickname added"}));
  EXPECT_EQ(host_.window.rows,
            (std::vector<std::string>{"Ada Lovelace becomes Countess", "Bob becomes Robert"}));
  EXPECT_EQ(fixture_.store.nicknames(),
            record(R"([{"original": "Ada Lovelace", "substitute": "Countess"},
                       {"original": "Bob", "substitute": "Robert"}])"));
  // Two nicknames were added but the area is reloaded once, for the session and not for each
  // change.
  EXPECT_EQ(host_.reloads, 1);
  EXPECT_EQ(host_.spoken, std::vector<std::string>{"Nicknames updated"});

  // Edit the second, then delete the first: the remaining row stays selected.
  host_.spoken.clear();
  host_.window.said.clear();
  host_.window.edits = {{"Bob", "Bobby"}};
  host_.act = [](NicknamesManagerModel& m) {
    m.select(1);
    m.on_edit();
    m.select(0);
    m.on_delete();
  };
  run();
  EXPECT_EQ(
      host_.window.said,
      (std::vector<std::string>{"Nickname updated", "ask: Delete Ada Lovelace? | Delete Nickname",
                                "Nickname deleted"}));
  EXPECT_EQ(host_.window.rows, std::vector<std::string>{"Bob becomes Bobby"});
  // Deleting row 0 moves the remaining row from index 1 to 0, and the selection follows it.
  EXPECT_EQ(host_.window.selected, std::optional<std::size_t>(0));
  // The counter was not reset, so this is one reload from each run.
  EXPECT_EQ(host_.reloads, 2);
}

TEST_F(NicknamesManagerTest, ClosingWithoutChangesSaysNothing) {
  fixture_.store.set_nicknames(record(R"([{"original": "a", "substitute": ""}])"));
  // Assigning through the returned reference replaces the list directly, without going through
  // set_nicknames().
  fixture_.store.nicknames() = record(R"([{"original": "", "substitute": "b"}])");
  host_.act = [](NicknamesManagerModel& m) {
    m.on_edit();  // the blank record is listed and editable, but the edit is cancelled
  };
  run();
  EXPECT_EQ(host_.window.rows, std::vector<std::string>{"Blank becomes b"});
  EXPECT_EQ(host_.window.opened, std::vector<std::string>{"Edit Nickname: /b"});
  EXPECT_EQ(host_.reloads, 0);
  EXPECT_TRUE(host_.spoken.empty());
}

// Each of the two calls gives the same message, and no delete question is asked.
TEST_F(NicknamesManagerTest, EditAndDeleteInAnEmptyListSaySoAndOpenNothing) {
  host_.act = [](NicknamesManagerModel& m) {
    m.on_edit();
    m.on_delete();
  };
  run();
  EXPECT_EQ(host_.window.said, std::vector<std::string>(2, "No nickname is selected."));
  EXPECT_TRUE(host_.window.opened.empty());
  EXPECT_EQ(host_.reloads, 0);
}

// A null record gives an empty name, the display name is trimmed, and an empty one falls back to
// the handle.
TEST(NicknameSource, DisplayNameElseHandle) {
  EXPECT_EQ(nickname_source(nullptr), "");
  Json named = record(R"({"display_name": " Ada ", "acct": "ada@x"})");
  Json bare = record(R"({"display_name": "", "acct": "bob@y"})");
  EXPECT_EQ(nickname_source(&named), "Ada");
  EXPECT_EQ(nickname_source(&bare), "bob@y");
}

}  // namespace
}  // namespace ferrow
