/*
 * Checks how a data folder is chosen, remembered, created and copied, and how JSON files are
 * loaded and saved, mostly against real files in temporary folders. A chosen or typed path is
 * first normalised as text. The pointer file then carries that choice: save_data_folder_pointer
 * writes or deletes it, read_data_folder follows it, and ensure_data_folder creates the folder it
 * names. The remaining tests cover merging an old folder into a new one, and JSON reads and writes
 * that fail.
 */
#include "app/data_folder.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <fstream>

#include "base/files.hpp"
#include "model/json_files.hpp"
#include "platform/paths.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {
namespace fs = std::filesystem;
using testing::DataRootTest;
using testing::ScopedEnv;
using testing::TempDir;

// Missing parent folders are made first, so a test can name a deep path at once. Binary mode keeps
// the bytes exactly as given, and the unnamed stream closes at the end of its statement, so the
// file is complete when the next line reads it.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Only the missing tail is added: "/media/Stuff/ferrowdata" gains just FerrowSocial, while
// "/media/FerrowSocial" gains both parts because no FerrowData stands above it. The match ignores
// case, yet the user's own spelling is kept.
TEST(DataFolder, CustomFoldersEndInFerrowDataFerrowSocial) {
  struct Case {
    std::string chosen, expected;
  } cases[] = {
      {"/media/Stuff", "/media/Stuff/FerrowData/FerrowSocial"},
      {"/media/Stuff/", "/media/Stuff/FerrowData/FerrowSocial"},
      {"/media/Stuff/ferrowdata", "/media/Stuff/ferrowdata/FerrowSocial"},
      {"/media/Stuff/FerrowData/FerrowSocial", "/media/Stuff/FerrowData/FerrowSocial"},
      {"/media/Stuff/FERRowDATA/ferrowsocial", "/media/Stuff/FERRowDATA/ferrowsocial"},
      {"/media/FerrowSocial", "/media/FerrowSocial/FerrowData/FerrowSocial"},
      {"/media/a/../Stuff", "/media/Stuff/FerrowData/FerrowSocial"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolve_custom_data_folder(c.chosen).string(), c.expected) << c.chosen;
  EXPECT_TRUE(resolve_custom_data_folder("relative").is_absolute());
}

// Outer blanks and nested quotes go before expansion, so "'~/z'" inside double quotes still
// becomes /home/zoe/z. A tilde counts only at the start, and a lone percent sign stays as typed.
TEST(DataFolder, TypedPathsAreUnquotedAndExpanded) {
  // Both variables get the same value, so each way of writing the home folder has one expected
  // result.
  ScopedEnv home("HOME", "/home/zoe");
  ScopedEnv profile("USERPROFILE", "/home/zoe");
  // An unset variable must keep its written form; replacing it with nothing would turn the path
  // into a different one.
  ScopedEnv unset("FERROW_SURELY_UNSET", std::nullopt);
  struct Case {
    std::string typed, expected;
  } cases[] = {
      {"  \"%USERPROFILE%/Documents\"  ", "/home/zoe/Documents"},
      {"'$HOME/x'", "/home/zoe/x"},
      {"${HOME}/y", "/home/zoe/y"},
      {"\"'~/z'\"", "/home/zoe/z"},
      {"~", "/home/zoe"},
      {"%FERROW_SURELY_UNSET%/a/$FERROW_SURELY_UNSET",
       "%FERROW_SURELY_UNSET%/a/$FERROW_SURELY_UNSET"},
      {"/a/~b", "/a/~b"},
      {"100%/x", "100%/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_typed_path(c.typed).string(), c.expected) << c.typed;
  // The quoted profile-variable form ends as a normal custom folder.
  EXPECT_EQ(resolve_custom_data_folder(clean_typed_path("\"%USERPROFILE%\\..\"")).filename(),
            "FerrowSocial");
}

TEST(DataFolder, SamePathComparesNormalisedAbsolutePathsCaseSensitively) {
  EXPECT_TRUE(same_path("/a/b/../c/", "/a/c"));
  EXPECT_TRUE(same_path("/a/./c", "/a/c"));
  EXPECT_FALSE(same_path("/a/C", "/a/c"));
  EXPECT_EQ(normalized_path_text("/x/y/"), "/x/y");
}

// The base fixture's root_ is where both the default data folder and the pointer file are
// expected.
class DataFolderFiles : public DataRootTest {};

TEST_F(DataFolderFiles, PointerFileChoosesTheFolderAndBadPointersFallBack) {
  const fs::path pointer = LOCAL_POINTER_FILE();
  EXPECT_EQ(pointer, root_.path() / "FerrowSocial" / "Settings" / "ferrow_social_location.json");
  EXPECT_EQ(read_data_folder(), DEFAULT_DATA_DIR());
  EXPECT_EQ(DEFAULT_DATA_DIR(), root_.path() / "FerrowSocial");

  // In turn: an array instead of an object, an empty path, a number, broken syntax and bytes that
  // are not UTF-8. Each must give the default folder rather than throw.
  for (const char* bad : {"[\"/elsewhere\"]", "{\"data_folder\": \"\"}", "{\"data_folder\": 5}",
                          "{broken", "\xff\xfe"}) {
    write(pointer, bad);
    EXPECT_EQ(read_data_folder(), DEFAULT_DATA_DIR()) << bad;
  }

  const fs::path custom = root_ / "Elsewhere" / "FerrowData" / "FerrowSocial";
  save_data_folder_pointer(custom);
  EXPECT_EQ(read_data_folder(), custom);
  // The exact text is compared, two-space indent and no final newline included. The path is pasted
  // in unescaped, so it must hold no character that JSON would escape.
  EXPECT_EQ(*read_file(pointer), "{\n  \"data_folder\": \"" + custom.string() + "\"\n}");

  // Moving back to the default deletes the pointer.
  save_data_folder_pointer(DEFAULT_DATA_DIR() / ".");
  // The saved path ended in "/.", so it equals the default only after normalising.
  EXPECT_FALSE(fs::exists(pointer));
  EXPECT_EQ(read_data_folder(), DEFAULT_DATA_DIR());
  // No folder also means the default, and the pointer is already gone here, so deleting it twice
  // must do no harm.
  save_data_folder_pointer(std::nullopt);
  EXPECT_FALSE(fs::exists(pointer));
}

TEST_F(DataFolderFiles, EnsureCreatesSubfoldersOrSaysWhichFolderFailed) {
  fs::path folder = ensure_data_folder();
  EXPECT_TRUE(fs::is_directory(folder / "Cache"));
  EXPECT_TRUE(fs::is_directory(folder / "Settings"));
  EXPECT_FALSE(fs::exists(folder / "Sounds"));

  // A file where the data folder should be: start-up cannot go on and says why.
  write(root_ / "blocker", "x");
  // Nothing can be created below a regular file, so this pointer makes ensure_data_folder fail.
  save_data_folder_pointer(root_ / "blocker" / "Data");
  try {
    ensure_data_folder();
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find((root_ / "blocker" / "Data").string()), std::string::npos)
        << e.what();
  }
}

TEST(CopyDataContents, BacksUpFilesMergesFoldersAndKeepsTimes) {
  TempDir temp;
  const fs::path from = temp / "old", to = temp / "new";
  write(from / "Settings" / "settings.json", "new settings");
  write(from / "top.json", "top");
  write(from / "Sounds" / "Pack" / "home.wav", "wav");
  write(to / "top.json", "older top");
  write(to / "Sounds" / "Pack" / "home.wav", "older wav");
  // Two days back, so a copy stamped with the present time could not pass. It is set after the
  // file is written, since writing renews the time.
  auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(from / "top.json", old_time);

  copy_data_contents(from, to);
  EXPECT_EQ(*read_file(to / "top.json"), "top");
  EXPECT_EQ(fs::last_write_time(to / "top.json"), old_time);
  EXPECT_EQ(*read_file(to / "Settings" / "settings.json"), "new settings");
  EXPECT_EQ(*read_file(to / "Sounds" / "Pack" / "home.wav"), "wav");

  int top_backups = 0, other_backups = 0;
  for (const auto& entry : fs::recursive_directory_iterator(to)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("top.json.backup-", 0) == 0) {
      ++top_backups;
      EXPECT_EQ(*read_file(entry.path()), "older top");
      // The prefix "top.json.backup-" is 16 characters long, so the rest of the name must start
      // with a number.
      EXPECT_GT(std::stoll(name.substr(16)), 1700000000);
    } else if (name.find(".backup-") != std::string::npos) {
      ++other_backups;
    }
  }
  EXPECT_EQ(top_backups, 1);
  EXPECT_EQ(other_backups, 0);  // files inside merged folders are overwritten without backup
  EXPECT_EQ(*read_file(from / "top.json"), "top");  // the source is left as it was
}

// The destination lies inside the source, once under a folder of its own and once deep in
// Settings, which is itself being copied. A plain recursive copy would meet its own output.
TEST(CopyDataContents, NeverCopiesTheDestinationIntoItself) {
  for (const fs::path& inside : {fs::path("FerrowData") / "FerrowSocial",
                                 fs::path("Settings") / "deeper" / "FerrowData" / "FerrowSocial"}) {
    TempDir temp;
    const fs::path from = temp / "old", to = from / inside;
    write(from / "Settings" / "settings.json", "s");
    copy_data_contents(from, to);
    EXPECT_EQ(*read_file(to / "Settings" / "settings.json"), "s");
    for (const auto& entry : fs::recursive_directory_iterator(to))
      EXPECT_EQ(entry.path().string().find(to.string(), to.string().size()), std::string::npos)
          << entry.path();
    EXPECT_FALSE(fs::exists(to / "FerrowData"));
    EXPECT_FALSE(fs::exists(to / "Settings" / "deeper" / "FerrowData" / "FerrowSocial" /
                            "Settings" / "deeper"));
  }
  TempDir temp;
  // A missing source is no error: the destination is still created, empty.
  copy_data_contents(temp / "missing", temp / "made");
  EXPECT_TRUE(fs::is_directory(temp / "made"));
}

TEST(JsonFiles, LoadReturnsTheDefaultForAnythingUnreadable) {
  TempDir temp;
  const Json fallback = Json::object({{"default", true}});
  EXPECT_EQ(load_json(temp / "missing.json", fallback), fallback);
  // Empty, cut short, a misspelt literal, and an invalid byte inside a string.
  for (const char* bad : {"", "{", "nul", "{\"a\": \"\xff\"}"}) {
    write(temp / "bad.json", bad);
    EXPECT_EQ(load_json(temp / "bad.json", fallback), fallback) << bad;
  }
  fs::create_directories(temp / "folder.json");
  EXPECT_EQ(load_json(temp / "folder.json", fallback), fallback);
  save_json(temp / "made" / "deep" / "ok.json", Json::object({{"k", "\u00e9"}}));
  // Non-ASCII text is stored as an escape, and reading it back must give the same character.
  EXPECT_EQ(*read_file(temp / "made" / "deep" / "ok.json"), "{\n  \"k\": \"\\u00e9\"\n}");
  EXPECT_EQ(load_json(temp / "made" / "deep" / "ok.json", fallback),
            Json::object({{"k", "\u00e9"}}));
}

TEST(JsonFiles, AFailedWriteLeavesThePreviousFileWhole) {
  TempDir temp;
  const fs::path file = temp / "settings.json";
  save_json(file, Json::object({{"kept", true}}));
  const std::string before = *read_file(file);

  // A file-size limit makes the write fail part-way, as a full disk would.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Only the soft limit is lowered, so it can be raised again without privileges. The value of
  // 100000 characters is far beyond 1024 bytes.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Json big = Json::object({{"big", std::string(100000, 'x')}});
  EXPECT_THROW(save_json(file, big), std::runtime_error);
  // The limit holds for the whole process, so it is lifted before anything else runs.
  setrlimit(RLIMIT_FSIZE, &old_limit);

  EXPECT_EQ(*read_file(file), before);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.path())) ++entries;
  EXPECT_EQ(entries, 1);  // no temporary file is left behind
}

}  // namespace
}  // namespace ferrow
