/*
 * Exercises sound playback from a pack folder to the audio output: which file is picked, how
 * volume, caching and the host's sound preference act, and how events and success messages lead to
 * sounds. SoundTest supplies a data folder, an audio backend that records what it is given and a
 * preference file that permits sound; SoundEventsTest adds an account, settings and a filled pack.
 * Tests write real sound files with differing sample rates, play them by name and read back the
 * recorded rates or sample values. Worker bodies run inline here, so a result can be checked right
 * after the play call.
 */
#include "output/sound_manager.hpp"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <fstream>

#include "base/files.hpp"
#include "base/workers.hpp"
#include "model/settings_store.hpp"
#include "output/sound_events.hpp"
#include "output_fakes.hpp"
#include "platform/secret_store.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {
namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A short constant tone; the sample rate tells the tests which file played.
bool write_sound(const fs::path& file, int format, int sample_rate, float value = 0.5f,
                 int channels = 1) {
  fs::create_directories(file.parent_path());
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* sound = sf_open(file.string().c_str(), SFM_WRITE, &info);
  // A null handle can mean that libsndfile was built without this encoder; returning false lets
  // the caller choose between failing and skipping.
  if (!sound) return false;
  // A twentieth of a second of interleaved samples: 8000 Hz in stereo gives 400 frames and 800
  // floats. Dividing before multiplying keeps the buffer an exact multiple of the frame count
  // passed to sf_writef_float, even for 11025 Hz, which gives 551 frames.
  std::vector<float> samples(static_cast<std::size_t>(sample_rate / 20 * channels), value);
  sf_writef_float(sound, samples.data(), sample_rate / 20);
  sf_close(sound);
  return true;
}

constexpr int WAV = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
constexpr int OGG = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
constexpr int MP3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

class SoundTest : public testing::DataRootTest {
 protected:
  // The starter runs each body on the calling thread, so no test has to wait for a worker. The
  // previous starter is kept because the setting outlives the fixture and the destructor must put
  // it back. The preference is written as 1 because unforced sounds stay silent without it.
  SoundTest() {
    previous_starter_ = set_worker_starter([](std::function<void()> body) { body(); });
    set_preference("1");
  }
  ~SoundTest() override { set_worker_starter(previous_starter_); }

  void set_preference(const std::string& value) {
    write_file_atomically(root_ / "JAWSFiles" / "Ferrow.ini",
                          "[Sound Preference Settings]\nSoundPreferenceSettings=" + value + "\n");
  }
  fs::path pack_dir(const std::string& pack = "Pack") { return sounds_.sounds_dir() / pack; }
  // Rates come back in playback order, so one comparison checks which files played, how often and
  // in what sequence.
  std::vector<int> played_rates() const {
    std::vector<int> rates;
    for (const auto& sound : audio_->played()) rates.push_back(sound.sample_rate);
    return rates;
  }

  // Declaration order matters: sounds_ is built from data_ and audio_, so both must come before
  // it. The test keeps its own share of audio_ to read the recordings.
  testing::TempDir data_;
  std::shared_ptr<testing::CapturingAudio> audio_ = std::make_shared<testing::CapturingAudio>();
  SoundManager sounds_{data_.path(), audio_};
  WorkerStarter previous_starter_;
};

TEST_F(SoundTest, TheFirstOfWavOggMp3ThatExistsPlays) {
  // The result is kept instead of asserted because MP3 writing is optional in libsndfile; the WAV
  // and OGG part is still checked without it.
  const bool mp3 = write_sound(pack_dir() / "home.mp3", MP3, 24000);
  ASSERT_TRUE(write_sound(pack_dir() / "home.ogg", OGG, 16000));
  sounds_.play("home", "Pack", 100);
  // Adding the WAV after the OGG has played shows that the choice is made anew at each play: the
  // same name now gives 8000 instead of 16000.
  ASSERT_TRUE(write_sound(pack_dir() / "home.wav", WAV, 8000));
  sounds_.play("home", "Pack", 100);
  EXPECT_EQ(played_rates(), (std::vector<int>{16000, 8000}));
  if (!mp3) GTEST_SKIP() << "this libsndfile cannot write MP3";
  fs::remove(pack_dir() / "home.wav");
  fs::remove(pack_dir() / "home.ogg");
  sounds_.play("home", "Pack", 100);
  EXPECT_EQ(played_rates(), (std::vector<int>{16000, 8000, 24000}));
}

TEST_F(SoundTest, EventsUseTheirFileStems) {
  ASSERT_TRUE(write_sound(pack_dir() / "FocusOverMention.ogg", OGG, 16000));
  ASSERT_TRUE(write_sound(pack_dir() / "send_message.wav", WAV, 8000));
  // An event name is translated to a file stem first, so "message" opens send_message.wav. A name
  // without an entry is its own stem, which is why other tests can play "boundary" directly.
  sounds_.play("focus_over_mention", "Pack", 100);
  sounds_.play("message", "Pack", 100);
  sounds_.play("focus_over_mention.ogg", "Pack", 100);  // not an event, and no such file
  EXPECT_EQ(played_rates(), (std::vector<int>{16000, 8000}));
  EXPECT_EQ(sound_event_stem("not_listed"), "not_listed");
}

TEST_F(SoundTest, VolumeScalesTheSamples) {
  ASSERT_TRUE(write_sound(pack_dir() / "like.wav", WAV, 8000, 0.5f, 2));
  // The volume is a percentage applied to each sample: 0.5 * 40 / 100 = 0.2. The files hold
  // floats, so no rounding to integer samples disturbs the comparison.
  sounds_.play("like", "Pack", 40);
  sounds_.play("like", "Pack", 250);  // clamped to 100
  sounds_.play("like", "Pack", -5);   // clamped to 0
  auto played = audio_->played();
  // Three recordings are expected, since volume 0 still hands a buffer of zeros to the audio
  // output instead of skipping the call.
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[0].channels, 2);
  EXPECT_FLOAT_EQ(played[0].samples.front(), 0.2f);
  EXPECT_FLOAT_EQ(played[0].samples.back(), 0.2f);
  // 8000 / 20 = 400 frames for each of the two channels; scaling must not change the length.
  EXPECT_EQ(played[0].samples.size(), 2u * 400u);
  EXPECT_FLOAT_EQ(played[1].samples.front(), 0.5f);
  EXPECT_FLOAT_EQ(played[2].samples.front(), 0.0f);
}

TEST_F(SoundTest, AReplacedFileIsDecodedAgain) {
  const fs::path file = pack_dir() / "boundary.wav";
  ASSERT_TRUE(write_sound(file, WAV, 8000));
  sounds_.play("boundary", "Pack", 100);
  sounds_.play("boundary", "Pack", 100);
  // Two plays of an unchanged file share one cache entry.
  EXPECT_EQ(sounds_.cache_size(), 1u);
  const auto first_time = fs::last_write_time(file);
  ASSERT_TRUE(write_sound(file, WAV, 11025));
  // The time is moved on by three seconds so that the rewritten file differs even where the file
  // system keeps coarse times.
  fs::last_write_time(file, first_time + std::chrono::seconds(3));
  sounds_.play("boundary", "Pack", 100);
  EXPECT_EQ(played_rates(), (std::vector<int>{8000, 8000, 11025}));
  // The entry for the replaced file stays beside the new one, hence two entries for one path.
  EXPECT_EQ(sounds_.cache_size(), 2u);
  // Setting the data folder empties the cache even when the path is the same as before.
  sounds_.set_data_folder(data_.path());
  EXPECT_EQ(sounds_.cache_size(), 0u);
}

TEST_F(SoundTest, NoPackOrPreferenceOffIsSilentWhileAForcedPreviewPlays) {
  ASSERT_TRUE(write_sound(pack_dir() / "ready.wav", WAV, 8000));
  sounds_.play("ready", "", 100);
  // Forcing overrides the preference but cannot make up for an empty pack name, so this stays
  // silent too.
  sounds_.play("ready", "", 100, /*force=*/true);
  set_preference("0");
  sounds_.play("ready", "Pack", 100);
  // A missing preference file counts as off, just like the value 0.
  fs::remove(root_ / "JAWSFiles" / "Ferrow.ini");
  sounds_.play("ready", "Pack", 100);
  EXPECT_TRUE(audio_->played().empty());
  sounds_.play("ready", "Pack", 100, /*force=*/true);
  EXPECT_EQ(played_rates(), std::vector<int>{8000});
}

TEST_F(SoundTest, ThePreferenceFileIsReadAgainOnlyWhenItChanges) {
  ASSERT_TRUE(write_sound(pack_dir() / "ready.wav", WAV, 8000));
  const fs::path ini = root_ / "JAWSFiles" / "Ferrow.ini";
  sounds_.play("ready", "Pack", 100);
  ASSERT_EQ(audio_->played().size(), 1u);
  // Same size, same modification time: the file is not read again, so the change goes unseen.
  const auto modified = fs::last_write_time(ini);
  // Replacing "1" with "0" keeps the byte count. The temporary stream is closed at the end of the
  // statement, so the write is finished before the old time is put back.
  std::ofstream(ini, std::ios::binary | std::ios::trunc)
      << "[Sound Preference Settings]\nSoundPreferenceSettings=0\n";
  fs::last_write_time(ini, modified);
  sounds_.play("ready", "Pack", 100);
  EXPECT_EQ(audio_->played().size(), 2u);
  // Any change of size or time is read.
  fs::last_write_time(ini, modified + std::chrono::seconds(1));
  // The new time makes the file be read again, the value 0 is found, and the count stays at 2.
  sounds_.play("ready", "Pack", 100);
  EXPECT_EQ(audio_->played().size(), 2u);
  set_preference("2");
  sounds_.play("ready", "Pack", 100);
  EXPECT_EQ(audio_->played().size(), 3u);
  // Removal has to be noticed as well: the last value read was 2, which would still allow the
  // sound.
  fs::remove(ini);
  sounds_.play("ready", "Pack", 100);
  EXPECT_EQ(audio_->played().size(), 3u);
}

TEST_F(SoundTest, UndecodableAndMissingFilesAreSilent) {
  // The file exists and has a fitting extension, so it gets as far as decoding. A failed decode
  // must leave no cache entry behind.
  write_file_atomically(pack_dir() / "error.wav", "RIFF but not really a sound");
  sounds_.play("error", "Pack", 100);
  sounds_.play("error", "Missing pack", 100);
  // play_file takes a full path and so skips the lookup by pack and stem.
  sounds_.play_file(pack_dir() / "nothing.ogg", 100);
  EXPECT_TRUE(audio_->played().empty());
  EXPECT_EQ(sounds_.cache_size(), 0u);
}

TEST_F(SoundTest, AvailablePacksAreTheSubfoldersSortedByCharacterCode) {
  // The sounds folder does not exist yet; that gives an empty list, not an error.
  EXPECT_TRUE(sounds_.available_packs().empty());
  for (const char* name : {"default", "Default", "\xC3\x89t\xC3\xA9", "Zeta"})
    fs::create_directories(sounds_.sounds_dir() / name);
  write_file_atomically(sounds_.sounds_dir() / "loose.wav", "not a pack");
  // The order follows the bytes, not a locale: "D" is 0x44, "Z" 0x5A, "d" 0x64, and the accented
  // name starts with 0xC3. The loose file is left out.
  EXPECT_EQ(sounds_.available_packs(),
            (std::vector<std::string>{"Default", "Zeta", "default", "\xC3\x89t\xC3\xA9"}));
}

TEST_F(SoundTest, TheHostPreferenceIsOnFor1Or2Only) {
  const fs::path ini = root_ / "JAWSFiles" / "Ferrow.ini";
  struct Case {
    std::string text;
    bool on;
  };
  // The reader accepts a byte order mark, CR LF, spaces around the value and a key in another
  // letter case. The value is compared whole, so 12 is off although it begins with 1. The key
  // counts only in its own section, and a byte that is not valid UTF-8 turns the result off.
  const std::vector<Case> cases = {
      {"[Sound Preference Settings]\nSoundPreferenceSettings=1\n", true},
      {"[Sound Preference Settings]\nSoundPreferenceSettings = 2 \n", true},
      {"\xEF\xBB\xBF[Sound Preference Settings]\r\nsoundpreferencesettings=2\r\n", true},
      {"[Sound Preference Settings]\nSoundPreferenceSettings=0\n", false},
      {"[Sound Preference Settings]\nSoundPreferenceSettings=12\n", false},
      {"[Sound Preference Settings]\nSoundPreferenceSettings=\n", false},
      {"[Other]\nSoundPreferenceSettings=1\n", false},
      {"[Sound Preference Settings]\nVolume=1\n", false},
      {"[Sound Preference Settings]\nSoundPreferenceSettings=1\xFF\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    write_file_atomically(ini, c.text);
    EXPECT_EQ(ferrow_sounds_enabled(), c.on) << c.text;
  }
  fs::remove(ini);
  EXPECT_FALSE(ferrow_sounds_enabled());
}

TEST(SoundEventLabels, NameEveryHearableEventInOrderWithAStem) {
  ASSERT_EQ(SOUND_EVENT_LABELS.size(), 28u);
  EXPECT_EQ(SOUND_EVENT_LABELS.front(),
            (std::pair<std::string, std::string>{"ready", "Startup sound"}));
  EXPECT_EQ(SOUND_EVENT_LABELS[4].second, "Focused home post mentions you");
  EXPECT_EQ(SOUND_EVENT_LABELS.back(),
            (std::pair<std::string, std::string>{"send_tweet", "New post sent"}));
  // A label without an entry in SOUND_EVENT_FILES would be offered by name with no file stem
  // listed for it.
  for (const auto& [event, label] : SOUND_EVENT_LABELS)
    EXPECT_TRUE(SOUND_EVENT_FILES.count(event)) << event;
}

TEST(ActionSoundEvent, TheFirstMatchingRuleDecides) {
  // Order decides where one word contains another: "unfavourited" contains "favourited" and
  // "Unfollowed" contains "followed", so the undoing forms must be tested first. "Sent" alone is
  // the weakest match, since replies and direct messages contain it too. An empty result means
  // that no sound belongs to the message.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Reply sent", "send_reply"},
      {"Boosted Replyguy", "send_reply"},  // the name takes part in the test
      {"Direct message sent", "send_message"},
      {"Post boosted", "send_repost"},
      {"Quoted Ann", "send_repost"},
      {"Post unfavourited", "unlike"},
      {"Post UNFAVORITED", "unlike"},
      {"Post favourited", "like"},
      {"Liked: favorite", "like"},
      {"Unfollowed @ann", "unfollow"},
      {"Followed @ann", "follow"},
      {"Post deleted", "delete"},
      {"Bookmark removed", "unbookmark"},
      {"Removed from bookmarks", "unbookmark"},
      {"Post bookmarked", "bookmark"},
      {"Post unpinned", "unpinned"},
      {"Post pinned", "pinned"},
      {"Report sent", "send_tweet"},
      {"Post scheduled", "send_tweet"},
      {"Post sent", "send_tweet"},
      {"User muted", ""},
      {"Removed from list", ""},
      {"", ""},
  };
  for (const auto& [message, event] : cases)
    EXPECT_EQ(action_sound_event(message), event) << message;
}

class SoundEventsTest : public SoundTest {
 protected:
  // Each file has its own rate, so a rate names the sound: home 8000, error 11025, ready 16000,
  // like 22050. The spaces around the pack name check that it is trimmed before the folder is
  // looked up.
  void SetUp() override {
    Account account;
    account.instance = "https://social.example";
    account.access_token = "t";
    account.account_id = "1";
    settings_.accounts().push_back(account);
    ASSERT_TRUE(write_sound(pack_dir() / "home.wav", WAV, 8000));
    ASSERT_TRUE(write_sound(pack_dir() / "error.wav", WAV, 11025));
    ASSERT_TRUE(write_sound(pack_dir() / "ready.wav", WAV, 16000));
    ASSERT_TRUE(write_sound(pack_dir() / "like.wav", WAV, 22050));
    events_.sound_settings()["pack"] = " Pack ";
  }

  // These members are declared in the order they depend on each other: the settings take the loop
  // and the secret store, and the events take the settings and the inherited sounds_.
  testing::ManualUiLoop loop_;
  std::unique_ptr<platform::SecretStore> secrets_ =
      platform::make_file_secret_store(data_ / "Settings" / "secrets.json");
  SettingsStore settings_{loop_, *secrets_, data_.path()};
  SoundEvents events_{settings_, sounds_};
};

TEST_F(SoundEventsTest, StoredVolumeZeroEmptyOrUnreadablePlaysAt70) {
  // Samples are 0.5, so the fallback of 70 gives 0.35 and 40 gives 0.2. The fraction in 40.9 is
  // dropped; keeping it would give 0.2045.
  const std::vector<std::pair<Json, float>> cases = {
      {0, 0.35f}, {"", 0.35f},  {nullptr, 0.35f}, {"loud", 0.35f},
      {40, 0.2f}, {40.9, 0.2f}, {100, 0.5f},
  };
  for (const auto& [volume, expected] : cases) {
    events_.sound_settings()["volume"] = volume;
    events_.play_sound_event("home");
    ASSERT_FALSE(audio_->played().empty());
    EXPECT_FLOAT_EQ(audio_->played().back().samples.front(), expected) << volume.dump();
  }
  EXPECT_EQ(audio_->played().size(), cases.size());
}

TEST_F(SoundEventsTest, ATimelineSwitchedOffIsSilentButOtherSoundsPlay) {
  events_.sound_settings()["timelines"] = Json{{"Home", false}, {"Mentions", true}};
  EXPECT_FALSE(events_.should_play_timeline_sound("Home"));
  EXPECT_TRUE(events_.should_play_timeline_sound("Mentions"));
  EXPECT_TRUE(events_.should_play_timeline_sound("Local"));  // not listed: on
  // The switch is looked up by timeline name, not by event: the same "home" sound is silent for
  // Home and plays for Local.
  events_.play_timeline_sound_event("home", "Home");
  events_.play_timeline_sound_event("home", "Local");
  events_.play_sound_event("error");
  EXPECT_EQ(played_rates(), (std::vector<int>{8000, 11025}));
}

TEST_F(SoundEventsTest, NoPackMeansSilence) {
  // A name made of spaces is trimmed to nothing and then acts like no pack at all.
  events_.sound_settings()["pack"] = "  ";
  events_.play_sound_event("error");
  events_.play_success_sound("Post favourited");
  EXPECT_TRUE(audio_->played().empty());
}

TEST_F(SoundEventsTest, SuccessMessagesPlayTheirActionSound) {
  events_.play_success_sound("Post favourited");
  // This message maps to no event, so only the 22050 Hz like sound is recorded.
  events_.play_success_sound("User muted");
  EXPECT_EQ(played_rates(), std::vector<int>{22050});
}

TEST_F(SoundEventsTest, SoundsFollowTheNamedAccount) {
  // Sound settings are held per account key. The pack named here has no folder, so that account is
  // silent, while the call without a key still uses the settings filled in SetUp.
  events_.sound_settings("other@elsewhere")["pack"] = "Missing";
  events_.play_sound_event("home", "other@elsewhere");
  EXPECT_TRUE(audio_->played().empty());
  events_.play_sound_event("home");
  EXPECT_EQ(played_rates(), std::vector<int>{8000});
}

}  // namespace
}  // namespace ferrow
