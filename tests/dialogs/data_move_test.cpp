/*
 * Moves a small data folder between two places in a temporary directory and checks what both sides
 * hold afterwards. The fixture writes the old folder and records its files in `before`; a test
 * then calls move_data_folder and compares tree() of either side with that record. The switch
 * callback marks the turning point: the old files must still be whole at that moment and are
 * removed only after it. Refusals and failures must surface as DataMoveError with the old folder
 * unchanged.
 */
#include "dialogs/data_move.hpp"

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <fstream>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {

namespace fs = std::filesystem;

// ofstream creates no folders, so the parents come first. The stream is a temporary, so the file
// is flushed and closed when the statement ends and can be read straight away.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Every regular file below `root`, relative, with its content.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  // A missing folder counts as empty, since the iterator would throw on it. Tests can therefore
  // compare a destination that was never created.
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).generic_string()] = *read_file(entry.path());
  return files;
}

class DataMoveTest : public ::testing::Test {
 protected:
  DataMoveTest() {
    write(old_dir / "Settings" / "settings.json", "{\"a\": 1}");
    write(old_dir / "Settings" / "accounts.json", "[]");
    write(old_dir / "Sounds" / "Default" / "home.wav", std::string(3000, 'w'));
    write(old_dir / "Drafts" / "one.json", "{}");
    // An empty folder never shows up in tree(), so its copy needs a check of its own.
    fs::create_directories(old_dir / "Cache");
    // Taken last, so it covers the four files above. A test that adds files to old_dir has to take
    // it again before comparing.
    before = tree(old_dir);
  }
  testing::TempDir temp;
  fs::path old_dir = temp / "Old" / "FerrowData" / "FerrowSocial";
  fs::path new_dir = temp / "New" / "FerrowData" / "FerrowSocial";
  std::map<std::string, std::string> before;
  int switched = 0;
  std::function<void()> on_switch = [this] { ++switched; };
};

TEST_F(DataMoveTest, CopiesVerifiesSwitchesThenRemovesTheOld) {
  // The old files are still there when the program switches.
  std::map<std::string, std::string> at_switch;
  // Had the callback not run, at_switch would stay empty and differ from `before`.
  move_data_folder(old_dir, new_dir, [&] { at_switch = tree(old_dir); });
  EXPECT_EQ(at_switch, before);
  EXPECT_EQ(tree(new_dir), before);
  EXPECT_TRUE(fs::is_directory(new_dir / "Cache"));
  EXPECT_FALSE(fs::exists(old_dir));
}

TEST_F(DataMoveTest, KeepsModificationTimesAndTheKeptPointer) {
  // Five hours back, so a copy stamped with the time of the move could not match by chance.
  const auto stamp = fs::last_write_time(old_dir / "Drafts" / "one.json") - std::chrono::hours(5);
  fs::last_write_time(old_dir / "Drafts" / "one.json", stamp);
  write(old_dir / "Settings" / "ferrow_social_location.json", "{}");
  DataMoveOptions options;
  options.keep.insert(old_dir / "Settings" / "ferrow_social_location.json");
  move_data_folder(old_dir, new_dir, on_switch, options);
  EXPECT_EQ(fs::last_write_time(new_dir / "Drafts" / "one.json"), stamp);
  EXPECT_EQ(tree(old_dir),
            (std::map<std::string, std::string>{{"Settings/ferrow_social_location.json", "{}"}}));
}

TEST_F(DataMoveTest, InsideTheOldFolderIsRefusedUntouched) {
  for (const fs::path& inside : {old_dir / "FerrowData" / "FerrowSocial",
                                 old_dir / "Sounds" / "x" / "FerrowData" / "FerrowSocial"}) {
    try {
      move_data_folder(old_dir, inside, on_switch);
      ADD_FAILURE() << "moved into " << inside;
    } catch (const DataMoveError& error) {
      EXPECT_NE(std::string(error.what()).find("lies inside the current one"), std::string::npos);
      EXPECT_NE(std::string(error.what()).find("The data stays in " + old_dir.string()),
                std::string::npos);
    }
    EXPECT_EQ(switched, 0);
    EXPECT_EQ(tree(old_dir), before);
    EXPECT_FALSE(fs::exists(inside));
  }
  EXPECT_TRUE(folder_inside(old_dir / "a", old_dir.string() + "/"));
  // Old2 starts with the letters of Old but lies beside it, so a plain prefix comparison of the
  // strings would be wrong here.
  EXPECT_FALSE(folder_inside(temp / "Old2", temp / "Old"));
}

TEST_F(DataMoveTest, NonEmptyDestinationKeepsItsFilesAsBackups) {
  write(new_dir / "Settings" / "settings.json", "{\"theirs\": true}");
  write(new_dir / "Sounds" / "Mine" / "home.wav", "mine");
  DataMoveOptions options;
  options.backup_suffix = ".backup-42";
  move_data_folder(old_dir, new_dir, on_switch, options);
  // The four old files arrive under their own names. The clashing settings.json moves aside under
  // the suffix, while Sounds/Mine/home.wav keeps its name, as the old one is in Sounds/Default:
  // six files in all.
  auto expected = before;
  expected["Settings/settings.json.backup-42"] = "{\"theirs\": true}";
  expected["Sounds/Mine/home.wav"] = "mine";
  EXPECT_EQ(tree(new_dir), expected);
}

TEST_F(DataMoveTest, FailureHalfWayLeavesTheOldWholeAndUndoesTheCopy) {
  write(new_dir / "Settings" / "settings.json", "{\"theirs\": true}");
  const auto destination_before = tree(new_dir);
  struct Case {
    const char* what;
    std::function<void(const fs::path&, const fs::path&)> copy;
    std::function<void()> on_switch;
  };
  // Shared by reference with the first copier and set back to 0 for each case. Files one and two
  // are copied whole and the third is left holding "half", so the undo has to remove finished and
  // partial files alike.
  int copies = 0;
  const std::vector<Case> cases = {
      {"disk full on the third file",
       [&](const fs::path& from, const fs::path& to) {
         if (++copies == 3) {
           std::ofstream(to) << "half";
           throw fs::filesystem_error("No space left on device", from, to,
                                      std::make_error_code(std::errc::no_space_on_device));
         }
         fs::copy_file(from, to);
       },
       [] {}},
      {"a copy that differs",
       [](const fs::path&, const fs::path& to) { std::ofstream(to) << "garbled"; }, [] {}},
      {"the switch fails", {}, [] { throw std::runtime_error("Could not write the pointer"); }},
  };
  for (const Case& c : cases) {
    DataMoveOptions options;
    options.copy_file = c.copy;
    copies = 0;
    EXPECT_THROW(move_data_folder(old_dir, new_dir, c.on_switch, options), DataMoveError) << c.what;
    EXPECT_EQ(tree(old_dir), before) << c.what;
    EXPECT_EQ(tree(new_dir), destination_before) << c.what;
  }
}

#ifndef _WIN32
// A real full disk: a tiny tmpfs (needs the right to mount, as root in the test container).
TEST_F(DataMoveTest, FullTmpfsLeavesTheOldWhole) {
  const fs::path mount_point = temp / "small";
  fs::create_directories(mount_point);
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here; the failing copier above covers the case";
  // The 64 KiB file cannot fit into 16k. The snapshot is taken again below because the fixture's
  // one predates big.wav.
  write(old_dir / "Sounds" / "Default" / "big.wav", std::string(64 * 1024, 'b'));
  before = tree(old_dir);
  const fs::path target = mount_point / "FerrowData" / "FerrowSocial";
  try {
    move_data_folder(old_dir, target, on_switch);
    ADD_FAILURE() << "the copy fitted";
  } catch (const DataMoveError& error) {
    EXPECT_NE(std::string(error.what()).find("The data stays in"), std::string::npos);
  }
  // These checks are EXPECT, not ASSERT, so a failed one still reaches the unmount below.
  EXPECT_EQ(switched, 0);
  EXPECT_EQ(tree(old_dir), before);
  EXPECT_TRUE(tree(target).empty());
  ::umount(mount_point.c_str());
}
#endif

}  // namespace
}  // namespace ferrow
