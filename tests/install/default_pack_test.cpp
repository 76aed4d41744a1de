/*
 * Checks the sounds the program ships, how they reach a user's data folder, and the sound
 * preference written at first start. The pack tests walk the event tables in both directions: each
 * event must have a playable file, and each file must belong to an event. The install tests each
 * start from a temporary data folder, run the installer and then compare what is on disk with the
 * shipped folder. The preference test points the data root at a temporary folder before it calls
 * anything, because the preference file is found through that variable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

#include "app/sound_pack_install.hpp"
#include "output/sound_manager.hpp"
#include "platform/paths.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

const fs::path SHIPPED = FERROW_SHIPPED_SOUND_PACK;

double peak_db(const std::vector<float>& samples) {
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::abs(s));
  return 20 * std::log10(peak);
}

// Every event the program knows, audible or not, decodes from the shipped pack through the
// same loader that plays it, short enough and as loud as the others.
TEST(DefaultSoundPack, EveryEventHasAShortEvenlyLoudFileTheLoaderDecodes) {
  // The union of both tables, so an event listed in only one of them is still checked.
  std::set<std::string> events;
  for (const auto& [event, stem] : SOUND_EVENT_FILES) events.insert(event);
  for (const auto& [event, label] : SOUND_EVENT_LABELS) events.insert(event);
  // Without a lower bound the loop would pass on empty tables.
  ASSERT_GE(events.size(), 28u);
  for (const std::string& event : events) {
    SCOPED_TRACE(event);
    std::optional<fs::path> file = find_event_sound(SHIPPED, event);
    ASSERT_TRUE(file) << "no file for " << sound_event_stem(event);
    std::optional<platform::SoundSamples> sound = decode_sound_file(*file);
    ASSERT_TRUE(sound);
    ASSERT_FALSE(sound->samples.empty());
    EXPECT_TRUE(sound->sample_rate == 44100 || sound->sample_rate == 48000) << sound->sample_rate;
    // The sample count covers all channels together, so it is divided by them first: 38400 stereo
    // samples at 48000 Hz last 0.4 seconds, just too long for an ordinary event.
    const double seconds = double(sound->samples.size()) / sound->channels / sound->sample_rate;
    EXPECT_LT(seconds, event == "ready" ? 1.2 : 0.4);
    // Accepts peaks from -4 to -2 dB, an amplitude of about 0.63 to 0.79.
    EXPECT_NEAR(peak_db(sound->samples), -3.0, 1.0);
  }
}

// Only the name without its extension is compared, so a stray file such as a readme in the pack
// fails here.
TEST(DefaultSoundPack, ShipsNoFileTheProgramCannotPlay) {
  std::set<std::string> stems;
  for (const auto& [event, stem] : SOUND_EVENT_FILES) stems.insert(stem);
  for (const auto& [event, label] : SOUND_EVENT_LABELS) stems.insert(sound_event_stem(event));
  for (const auto& entry : fs::directory_iterator(SHIPPED))
    EXPECT_TRUE(stems.count(entry.path().stem().string())) << entry.path().filename();
}

// Replaces earlier content. The temporary stream closes at the end of the statement, so the file
// is complete when this returns.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty, so a missing copy differs from its non-empty
// original.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DefaultSoundPackInstall, CopiesTheShippedPackIntoAFreshDataFolder) {
  TempDir data;
  ASSERT_TRUE(install_default_sound_pack(data.path(), SHIPPED));
  SoundManager manager(data.path());
  EXPECT_EQ(manager.available_packs(), std::vector<std::string>{"Default"});
  const fs::path copied = data / "Sounds" / "Default";
  for (const auto& entry : fs::directory_iterator(SHIPPED))
    EXPECT_EQ(read(copied / entry.path().filename()), read(entry.path())) << entry.path();
  // Once there, it is the user's: a second start copies nothing.
  EXPECT_FALSE(install_default_sound_pack(data.path(), SHIPPED));
}

TEST(DefaultSoundPackInstall, NeverTouchesADefaultPackTheUserChanged) {
  TempDir data;
  const fs::path pack = data / "Sounds" / "Default";
  write(pack / "ready.wav", "mine");
  // The ".." puts this pack beside Default, inside Sounds.
  write(pack / ".." / "Other" / "home.ogg", "other");
  EXPECT_FALSE(install_default_sound_pack(data.path(), SHIPPED));
  EXPECT_EQ(read(pack / "ready.wav"), "mine");
  EXPECT_FALSE(fs::exists(pack / "ready.ogg"));
  // Exactly one entry shows that no shipped file was added next to the user's own.
  EXPECT_EQ(std::distance(fs::directory_iterator(pack), fs::directory_iterator()), 1);

  // An emptied pack is still the user's choice.
  fs::remove(pack / "ready.wav");
  // The folder's presence alone holds back the copy, whatever is in it.
  EXPECT_FALSE(install_default_sound_pack(data.path(), SHIPPED));
  EXPECT_TRUE(fs::is_empty(pack));
}

TEST(DefaultSoundPackInstall, AnInterruptedCopyIsRedoneAndAMissingPackIsNoError) {
  TempDir data;
  // A leftover partial folder must not count as an installed pack. After the install it is gone
  // and Default is usable.
  write(data / "Sounds" / ".Default.partial" / "home.ogg", "half");
  ASSERT_TRUE(install_default_sound_pack(data.path(), SHIPPED));
  EXPECT_FALSE(fs::exists(data / "Sounds" / ".Default.partial"));
  EXPECT_TRUE(find_event_sound(data / "Sounds" / "Default", "ready"));

  TempDir other;
  EXPECT_FALSE(install_default_sound_pack(other.path(), other / "no-such-pack"));
  EXPECT_FALSE(fs::exists(other / "Sounds"));
}

// Without a companion suite nothing else writes the sound preference: the first start turns
// sounds on once, and never overrides what the file says after that.
TEST(HostSoundPreference, WrittenOnceWhenMissingAndThenLeftToTheUser) {
  TempDir root;
  testing::ScopedEnv env("FERROW_DATA_ROOT", root.path().string());
  ASSERT_FALSE(ferrow_sounds_enabled());
  // True means the preference was written. With a companion suite present nothing is written, and
  // the rest of the test does not apply.
  EXPECT_EQ(provide_host_sound_preference(), !platform::companion_suite_present());
  if (platform::companion_suite_present()) return;
  EXPECT_TRUE(ferrow_sounds_enabled());

  write(FERROW_SOUND_PREFERENCE_INI(), "[Sound Preference Settings]\nSoundPreferenceSettings=0\n");
  EXPECT_FALSE(provide_host_sound_preference());
  EXPECT_FALSE(ferrow_sounds_enabled());
  // An empty file still counts as present, so no default is written and sounds stay off.
  write(FERROW_SOUND_PREFERENCE_INI(), "");
  EXPECT_FALSE(provide_host_sound_preference());
  EXPECT_FALSE(ferrow_sounds_enabled());
}

}  // namespace
}  // namespace ferrow
