/*
 * Runs the export commands against a real timeline engine, row renderer and settings store, and
 * reads back the text files they write. FakeHost stands in for the dialogs, the loader and both
 * lists. A test fills the timeline cache, sets the host's answers, calls an export command, and
 * then checks the file and the host's log, whose order shows which dialog or message came when.
 * The clock is fixed by may_first(), so suggested file names are exact.
 */
#include "dialogs/export.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.hpp"
#include "support/store_fixture.hpp"
#include "timelines/timeline_engine.hpp"

namespace ferrow {
namespace {
namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

Json post(const std::string& id, const std::string& html) {
  return Json{{"id", id},
              {"account", {{"id", "7"}, {"display_name", "Amy"}, {"acct", "amy"}}},
              {"content", html},
              {"visibility", "public"}};
}

// tm counts years from 1900 and months from 0, so 126 and 4 mean May 2026. With 9:05 the file
// names contain "2026-05-01 0905".
std::tm may_first() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 4;
  t.tm_mday = 1;
  t.tm_hour = 9;
  t.tm_min = 5;
  return t;
}

// One object plays all four interfaces, and the fixture hands it to the engine three times.
// Messages go into one log, each with a word for its kind, so their order can be checked across
// kinds.
class FakeHost : public ExportHost, public TimelineHost, public TimelinesList, public PostsList {
 public:
  // --- ExportHost
  bool has_client() override { return true; }
  void set_status_text(const std::string& text) override { log.push_back("status " + text); }
  void speak(const std::string& text) override { log.push_back("speak " + text); }
  void show_error(const std::string& text) override { log.push_back("error " + text); }
  std::optional<std::string> ask_save_file(const std::string& title, const std::string& name,
                                           const std::string& filter) override {
    log.push_back("save " + title + "|" + name + "|" + filter);
    return chosen;
  }
  bool ask_yes_no(const std::string& question, const std::string&) override {
    log.push_back("ask " + question);
    return replace;
  }
  std::tm local_time() override { return may_first(); }
  // --- TimelineHost and the lists
  TimelineLoader timeline_loader() override {
    // The loader reads `failing` and `answers` through `this` at each call, so a test may set them
    // long after the engine was built. An area with no answer gives an empty list, as operator[]
    // creates one.
    return [this](const std::string& area, int) {
      if (area == failing) throw std::runtime_error("Server down.");
      return answers[area];
    };
  }
  void update_window_title() override {}
  std::string row_text(const Json& row) override { return display_item_id(row); }
  bool is_item_filtered(const Json& row, const std::string&) override {
    return id_field(row, "id") == "hidden";
  }
  void set_timelines(const Texts&, std::optional<std::size_t>) override {}
  // The first row is selected at all times, so a test chooses the timeline to export by what it
  // puts first in timeline_order().
  std::optional<std::size_t> selected_timeline_row() const override { return 0; }
  void select_timeline_row(std::size_t) override {}
  void set_posts(const std::string&, const Texts&) override {}
  void insert_post_row(std::size_t, const std::string&) override {}
  void set_posts_name(const std::string&) override {}
  void select_post_row(std::size_t, bool) override {}
  std::optional<std::size_t> selected_post_row() const override { return std::nullopt; }
  std::size_t post_row_count() const override { return 0; }

  std::optional<std::string> chosen;
  bool replace = true;
  std::string failing;
  std::map<std::string, std::vector<Json>> answers;
  Texts log;
};

class ExportTest : public ::testing::Test {
 protected:
  ExportTest() {
    fixture_.add_account("1");
    store_.set_current_area("Home");
  }
  void show_home(const std::vector<Json>& items) {
    engine_.timeline_cache()["Home"] = make_records(items);
    engine_.show_statuses("Home", engine_.timeline_cache()["Home"], true, false);
    // Drops whatever showing the posts logged, so log.front() is the first message of the export.
    host_.log.clear();
  }

  // The order of these members matters: store_ refers into fixture_, engine_ takes host_ and
  // store_, and export_ takes the host, engine, rows and store. Each must be declared after what
  // it uses.
  testing::StoreFixture fixture_;
  SettingsStore& store_ = fixture_.store;
  FakeHost host_;
  TimelineEngine engine_{host_, host_, host_, store_, fixture_.ui};
  RowRenderer rows_{store_, [] { return true; }};
  TimelineExport export_{host_, engine_, rows_, store_};
  fs::path folder_ = fixture_.temp.path() / "exports";
};

TEST_F(ExportTest, EmojiRightToLeftTextAndLineBreaksRoundTrip) {
  show_home({post("1", "<p>שלום עולם 👋🏽</p><p>second line</p>"),
             post("hidden", "<p>x</p>"), post("2", "<p>Zweite ✓</p>")});
  fs::create_directories(folder_);
  // The dialog answers in UTF-8, which Windows' narrow paths do not read as such.
  const fs::path file = folder_ / fs::u8path("Home ✓.txt");
  host_.chosen = folder_.string() + "/Home ✓.txt";
  export_.on_export_timeline();
  EXPECT_EQ(host_.log.front(),
            "save Export timeline|FerrowSocial Home 2026-05-01 0905.txt|Text files (*.txt)|*.txt");
  const std::optional<std::string> written = read_file(file);
  ASSERT_TRUE(written);
  // The expected rows come from the same renderer, so only the check below on the Hebrew text
  // proves that it survives. The hidden post is left out and not counted: post 2 gets number 2.
  const std::string first = export_item_text(rows_.row_columns(engine_.current_statuses()[0]));
  EXPECT_NE(first.find("שלום עולם 👋🏽"), std::string::npos) << first;
  EXPECT_EQ(*written, "Home\r\n====\r\n1. " + first + "\r\n2. " +
                          export_item_text(rows_.row_columns(engine_.current_statuses()[1])));
  // In "Home\r\n" the line feed is at 5 and the pair at 4, so 5 = 4 + 1. A bare line feed earlier
  // on would break this.
  EXPECT_EQ(written->find('\n'), written->find("\r\n") + 1) << "lines end in CR LF";
  EXPECT_EQ(host_.log.back(), "status Timeline exported to " + *host_.chosen);
  EXPECT_EQ(host_.log[host_.log.size() - 2], "speak Timeline exported");
}

TEST_F(ExportTest, SectionsNumberItemsAndSayWhenThereAreNone) {
  // Empty texts are dropped but still use up their number: the second is missing, so 3 follows 1.
  // The underline is as long as the name.
  EXPECT_EQ(timeline_export_text("Home", {"a", "", "c"}), "Home\r\n====\r\n1. a\r\n3. c");
  EXPECT_EQ(timeline_export_text("Sent", {"", ""}), "Sent\r\n====\r\nNo items.");
  // Labels go by column position, and an empty column vanishes with its label: the fifth is Status
  // although just two texts come before it.
  EXPECT_EQ(export_item_text({"Amy", "Hi", "", "", "Public"}),
            "Author: Amy, Post: Hi, Status: Public");
}

TEST_F(ExportTest, FileNamesAreSafeOnEveryFileSystem) {
  // Forbidden characters become spaces, runs of them shrink to one and the ends are trimmed, so
  // "c*<d>" gives "c d". When nothing is left the program name steps in, and "con", a device name
  // on Windows, gets it as a prefix.
  struct Case {
    std::string name, file;
  } cases[] = {
      {"FerrowSocial #C/C++:news?", "FerrowSocial #C C++ news 2026-05-01 0905.txt"},
      {"FerrowSocial a\\b|c*<d>\"e\"", "FerrowSocial a b c d e 2026-05-01 0905.txt"},
      {"two\nlines\t", "two lines 2026-05-01 0905.txt"},
      {"/:?", "FerrowSocial 2026-05-01 0905.txt"},
      {"con", "FerrowSocial con 2026-05-01 0905.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_file_name(c.name, may_first()), c.file) << c.name;
}

TEST_F(ExportTest, AHashtagTimelineThatIsNotShownExportsFromItsCache) {
  // The Timelines list selects the hashtag (the first row) while the Posts list shows Home.
  const std::string area = "#c/c++";
  store_.timeline_order().insert(store_.timeline_order().begin(), area);
  engine_.timeline_cache()[area] = make_records({post("hidden", "<p>cached</p>")});
  host_.chosen = (fixture_.temp.path() / "tag.txt").string();
  export_.on_export_timeline();
  EXPECT_EQ(
      host_.log.front(),
      "save Export timeline|FerrowSocial #c c++ 2026-05-01 0905.txt|Text files (*.txt)|*.txt");
  // The heading keeps the slash that the file name had to lose, with six signs for six characters.
  EXPECT_EQ(read_file(*host_.chosen),
            "#c/c++\r\n======\r\n1. Author: Amy, Post: cached, Status: Public")
      << "filters do not apply to cached items";
}

TEST_F(ExportTest, AFailedWriteLeavesNoPartialFileAndAnExistingFileNeedsAYes) {
  show_home({post("1", "<p>new</p>")});
  fs::create_directories(folder_);
  const fs::path file = folder_ / "old.txt";
  write_file_atomically(file, "old");
  host_.chosen = file.string();
  host_.replace = false;
  export_.on_export_timeline();
  // The question is the last entry, so a No ends the export without an error or status.
  EXPECT_EQ(host_.log.back(), "ask old.txt already exists. Do you want to replace it?");
  EXPECT_EQ(read_file(file), "old");

  // A folder in the way: the write fails after the text went to a temporary file.
  const fs::path blocked = folder_ / "blocked.txt";
  fs::create_directories(blocked / "inside");
  host_.chosen = blocked.string();
  host_.replace = true;
  host_.log.clear();
  export_.on_export_timeline();
  ASSERT_FALSE(host_.log.empty());
  EXPECT_EQ(host_.log.back().rfind("error Could not export timeline. ", 0), 0u) << host_.log.back();
  Texts left;
  for (const auto& entry : fs::directory_iterator(folder_))
    left.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no fixed order, so they are sorted for the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (Texts{"blocked.txt", "old.txt"})) << "no temporary file stays behind";
}

TEST_F(ExportTest, ExportAllLoadsWhatWasNeverLoadedAndStopsAtAFailure) {
  // Home comes from the cache, while Mentions has no entry and must go through the loader.
  store_.timeline_order() = {"Home", "Mentions"};
  engine_.timeline_cache()["Home"] = make_records({post("1", "<p>one</p>")});
  host_.answers["Mentions"] = {
      Json{{"id", "n1"}, {"type", "follow"}, {"account", {{"display_name", "Bob"}}}}};
  host_.chosen = (fixture_.temp.path() / "all.txt").string();
  export_.on_export_all_timelines();
  const std::optional<std::string> written = read_file(*host_.chosen);
  ASSERT_TRUE(written) << host_.log.back();
  EXPECT_EQ(written->rfind("Home\r\n====\r\n1. Author: Amy, Post: one", 0), 0u) << *written;
  EXPECT_NE(written->find("\r\n\r\nMentions\r\n========\r\n1. "), std::string::npos) << *written;
  EXPECT_NE(host_.log.front().find("|FerrowSocial All Timelines 2026-05-01 0905.txt|"),
            std::string::npos);

  // Without an entry Mentions has to be loaded again, and the loader throws this time. The error
  // shown carries the exception's text.
  engine_.timeline_cache().erase("Mentions");
  host_.failing = "Mentions";
  export_.on_export_all_timelines();
  EXPECT_EQ(host_.log.back(), "error Could not export all timelines. Server down.");

  engine_.timeline_cache().clear();
  store_.timeline_order() = {"Home"};
  store_.set_current_area("Home");
  // One empty timeline is refused with an error, whereas timeline_export_text writes "No items."
  // under a heading.
  engine_.show_statuses("Home", std::vector<Record>{}, true, false);
  export_.on_export_timeline();
  EXPECT_EQ(host_.log.back(), "error There are no items to export.");
}

}  // namespace
}  // namespace ferrow
