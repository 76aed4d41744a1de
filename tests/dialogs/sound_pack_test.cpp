/*
 * Checks the sound pack editor and library on real folders with real audio files, without opening
 * a dialog. The fixture gives the Default pack one sound per event; an editor starts from those
 * paths with the edited pack's own files in their place, and saving copies the chosen files into
 * the pack's folder. Outcomes come back in a PackAnswer, whose error, information and speech texts
 * are compared word for word. The path passed to save() and select_event() stands for the text in
 * the path field of the currently selected event.
 */
#include <sndfile.h>

#include <fstream>

#include <gtest/gtest.h>

#include "dialogs/sound_packs.hpp"
#include "output/sound_manager.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {

namespace fs = std::filesystem;

// A short real sound: WAV (PCM) or OGG (Vorbis), as libsndfile writes them.
void make_sound(const fs::path& file, bool ogg = false) {
  // sf_open does not create folders, so the pack's folder has to exist first.
  fs::create_directories(file.parent_path());
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = ogg ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  SNDFILE* out = sf_open(file.string().c_str(), SFM_WRITE, &info);
  // A failed ASSERT leaves only this helper; the calling test goes on without the file.
  ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
  // 800 samples at 8000 per second make a tenth of a second.
  std::vector<float> samples(800);
  // A square wave: ten samples up and ten down, so 8000 / 20 = 400 Hz.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 20 < 10) ? 0.3f : -0.3f;
  sf_write_float(out, samples.data(), static_cast<sf_count_t>(samples.size()));
  // Closing completes the file on disk, so it must happen before anything decodes it.
  sf_close(out);
}

// An unknown name also gives 0, the same as the first event, so callers must pass one from the
// list.
std::size_t event_index(const std::string& event) {
  for (std::size_t i = 0; i < SOUND_EVENT_LABELS.size(); ++i)
    if (SOUND_EVENT_LABELS[i].first == event) return i;
  return 0;
}

class SoundPackTest : public ::testing::Test {
 protected:
  // Member initializers run before this body, so `sounds` already points into the temporary
  // folder.
  SoundPackTest() {
    for (const auto& [event, label] : SOUND_EVENT_LABELS)
      make_sound(sounds / "Default" / (sound_event_stem(event) + ".wav"));
  }
  testing::TempDir temp;
  // Built from `temp`, so it must stay declared after it.
  fs::path sounds = temp / "Sounds";
};

TEST(SoundPackNames, CleanedToAFolderName) {
  // In the first case the slash and the colon become spaces, then runs of spaces shrink to one and
  // the ends are trimmed, which leaves "My Pack two". A name of nothing but forbidden characters
  // ends up empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  My/Pack: two  ", "My Pack two"},
      {"a<>b", "a b"},
      {"\"quoted\"", "quoted"},
      {"???", ""},
      {"x \t\n y", "x y"},
      {"Ünï  cødé", "Ünï cødé"},
  };
  for (const auto& [typed, cleaned] : cases) EXPECT_EQ(clean_sound_pack_name(typed), cleaned);
  EXPECT_TRUE(is_default_sound_pack("dEFAULT"));
}

TEST_F(SoundPackTest, NewPackTakesEveryDefaultSound) {
  // An empty pack name means a new pack.
  SoundPackEditor editor(sounds, "");
  EXPECT_EQ(editor.title(), "Add Soundpack");
  PackAnswer answer;
  // The slash cannot be part of a folder name, so the pack is saved as "Night Owl". Passing
  // current_path() leaves the selected event as it is.
  ASSERT_TRUE(editor.save("Night/Owl", editor.current_path(), answer)) << answer.error;
  const std::string count = std::to_string(SOUND_EVENT_LABELS.size());
  EXPECT_EQ(answer.information, "Night Owl soundpack saved. " + count + " sounds configured.");
  EXPECT_EQ(answer.speech, "Night Owl soundpack saved");
  for (const auto& [event, label] : SOUND_EVENT_LABELS)
    EXPECT_TRUE(fs::exists(sounds / "Night Owl" / (sound_event_stem(event) + ".wav"))) << event;
  // No temporary file stays behind.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(sounds / "Night Owl")) ++files;
  // With each event's file found above, an equal count proves that nothing else is in the folder.
  EXPECT_EQ(files, SOUND_EVENT_LABELS.size());
}

TEST_F(SoundPackTest, MissingDefaultSoundStopsUntilTheEventIsEmptied) {
  const std::size_t like = event_index("like");
  // Removed before the editor is built, yet the editor still lists the path; the gap is reported
  // only on saving.
  fs::remove(sounds / "Default" / "like.wav");
  SoundPackEditor again(sounds, "");
  PackAnswer answer;
  EXPECT_FALSE(again.save("Mine", again.current_path(), answer));
  EXPECT_EQ(answer.error,
            "Sound file could not be found: " + (sounds / "Default" / "like.wav").string());
  // The second argument is the text of the field being left, so current_path() keeps the earlier
  // event unchanged.
  again.select_event(static_cast<int>(like), again.current_path());
  answer = {};
  // The empty path now belongs to "like", which is then left out instead of being reported as
  // missing.
  EXPECT_TRUE(again.save("Mine", "", answer)) << answer.error;
  EXPECT_FALSE(fs::exists(sounds / "Mine" / "like.wav"));
}

TEST_F(SoundPackTest, OnlyFilesThatDecodeAreTaken) {
  const fs::path fake = temp / "not_really.wav";
  // Has the right extension and opening letters, so only real decoding can refuse it.
  std::ofstream(fake) << "RIFF but not a sound";
  const fs::path ogg = temp / "chirp.ogg";
  make_sound(ogg, true);
  // Makes sure that the OGG decodes by itself, so a refusal further down would come from the
  // editor.
  ASSERT_TRUE(decode_sound_file(ogg));

  SoundPackEditor editor(sounds, "");
  editor.select_event(static_cast<int>(event_index("home")), editor.current_path());
  PackAnswer answer;
  // Paths may come in quotes. The error repeats the text as typed, quotes included.
  EXPECT_FALSE(editor.save("Mine", "\"" + fake.string() + "\"", answer));
  EXPECT_EQ(answer.error, "This file cannot be played as a sound: \"" + fake.string() + "\"");

  // A pack that had home.wav gets the OGG instead, and the WAV no longer hides it.
  make_sound(sounds / "Mine" / "home.wav");
  answer = {};
  EXPECT_TRUE(editor.save("Mine", ogg.string(), answer)) << answer.error;
  EXPECT_TRUE(fs::exists(sounds / "Mine" / "home.ogg"));
  EXPECT_FALSE(fs::exists(sounds / "Mine" / "home.wav"));
  // The lookup has to find the new file, not merely have it on disk.
  EXPECT_EQ(*find_event_sound(sounds / "Mine", "home"), sounds / "Mine" / "home.ogg");
  // The copy keeps the time of its source file.
  EXPECT_EQ(fs::last_write_time(sounds / "Mine" / "home.ogg"), fs::last_write_time(ogg));
}

TEST_F(SoundPackTest, EditorStartsFromThePackAndRefusesDefaultNames) {
  // Owl has a single sound of its own, so the other events have to fall back to Default.
  make_sound(sounds / "Owl" / "mentions.ogg", true);
  SoundPackEditor editor(sounds, "Owl");
  EXPECT_EQ(editor.title(), "Edit Owl");
  EXPECT_EQ(editor.event_paths()[event_index("mentions")],
            (sounds / "Owl" / "mentions.ogg").string());
  EXPECT_EQ(editor.event_paths()[event_index("home")], (sounds / "Default" / "home.wav").string());
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"  ", "Enter a soundpack name."},
      {"DEFAULT", "The Default soundpack cannot be changed here."}};
  for (const auto& [name, text] : refusals) {
    PackAnswer answer;
    EXPECT_FALSE(editor.save(name, editor.current_path(), answer));
    // These refusals arrive as information, not as an error.
    EXPECT_EQ(answer.information, text);
  }
  PackAnswer answer;
  EXPECT_FALSE(editor.preview_file("  ", answer));
  EXPECT_EQ(answer.information, "No sound file is selected for this event.");
  EXPECT_EQ(sound_editor_where_am_i(editor, "Path to sound file", 0),
            "Edit Owl dialog, Path to sound file for Startup sound");
  // The index counts from 0 and the spoken position from 1, so event 1 is read as "2 of" the
  // total.
  EXPECT_EQ(sound_editor_where_am_i(editor, "Sound events", 1),
            "Edit Owl dialog, Sound events, New home post, 2 of " +
                std::to_string(SOUND_EVENT_LABELS.size()));
}

TEST_F(SoundPackTest, ManagerDeletesOnlyAfterYes) {
  make_sound(sounds / "Owl" / "home.wav");
  // The library gets its names through this callback, so the test decides how the folder is
  // listed.
  SoundPackLibrary library(sounds, [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(sounds))
      names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting puts Default before Owl, so Owl is at index 1 below.
    std::sort(names.begin(), names.end());
    return names;
  });
  EXPECT_EQ(library.refresh("Owl"), 1);
  EXPECT_EQ(library.edit_refusal("default"), "The Default soundpack cannot be edited here.");
  // Refused even though the question would be answered with yes.
  EXPECT_EQ(library.delete_pack("Default", [](const std::string&) { return true; }).information,
            "The Default soundpack cannot be deleted.");
  std::string asked;
  const PackAnswer no = library.delete_pack("Owl", [&](const std::string& q) {
    asked = q;
    return false;
  });
  EXPECT_EQ(asked, "Delete the Owl soundpack?");
  // A declined deletion has nothing to say and leaves the files alone.
  EXPECT_TRUE(no.speech.empty());
  EXPECT_TRUE(fs::exists(sounds / "Owl" / "home.wav"));
  const PackAnswer yes = library.delete_pack("Owl", [](const std::string&) { return true; });
  EXPECT_EQ(yes.speech, "Owl soundpack deleted");
  EXPECT_FALSE(fs::exists(sounds / "Owl"));
  // The list is already up to date after the deletion, with no refresh() by the caller.
  EXPECT_EQ(library.packs(), std::vector<std::string>{"Default"});
  EXPECT_EQ(sound_packs_where_am_i(library.packs(), 0),
            "Soundpacks Manager dialog, Soundpacks, Default, 1 of 1");
  // -1 stands for no selection, so only the number of packs is given.
  EXPECT_EQ(sound_packs_where_am_i(library.packs(), -1),
            "Soundpacks Manager dialog, Soundpacks, 1 soundpacks");
}

}  // namespace
}  // namespace ferrow
