#pragma once
// Sound packs and playing a sound event. A pack is a folder under the data folder's Sounds
// folder holding one file per event ("{stem}.wav", ".ogg" or ".mp3"). Every failure is silent:
// a missing pack, file or device, or an undecodable file, simply plays nothing.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio_output.hpp"

namespace ferrow {

// Event name to file stem; an event not listed uses its own name.
extern const std::map<std::string, std::string> SOUND_EVENT_FILES;
// The events a user can hear with their labels, in the order the options and the pack editor
// show them.
extern const std::vector<std::pair<std::string, std::string>> SOUND_EVENT_LABELS;

std::string sound_event_stem(const std::string& event);
// The event's file in `pack_dir`: the stem with .wav, then .ogg, then .mp3.
std::optional<std::filesystem::path> find_event_sound(const std::filesystem::path& pack_dir,
                                                      const std::string& event);

// JAWSFiles/Ferrow.ini under the companion data root.
std::filesystem::path FERROW_SOUND_PREFERENCE_INI();
// The companion suite's sound preference, read afresh: on when the file reads as UTF-8 and its
// "Sound Preference Settings" / "SoundPreferenceSettings" value is "1" or "2".
bool ferrow_sounds_enabled();

// A sound file decoded into float samples; nullopt when libsndfile cannot read it.
std::optional<platform::SoundSamples> decode_sound_file(const std::filesystem::path& file);

class SoundManager {
 public:
  // `output` defaults to the PortAudio device; tests pass one that records.
  explicit SoundManager(std::filesystem::path data_folder,
                        std::shared_ptr<platform::AudioOutput> output = nullptr);
  ~SoundManager();

  // Uses another data folder and forgets every decoded sound.
  void set_data_folder(std::filesystem::path data_folder);
  std::filesystem::path sounds_dir() const;
  // Names of the pack folders, sorted by character code; empty without a Sounds folder.
  std::vector<std::string> available_packs() const;

  // Plays the event's file of `pack` on its own background thread and returns at once. Nothing
  // plays for an empty pack, a missing file or, unless `force` (the options preview), while the
  // companion sound preference is off.
  void play(const std::string& event, const std::string& pack, int volume, bool force = false);
  // Plays one file at `volume` per cent (clamped to 0..100) on the calling thread and returns
  // when it has been played.
  void play_file(const std::filesystem::path& file, int volume);

  // Number of decoded sounds kept.
  std::size_t cache_size() const;

  // ferrow_sounds_enabled, read again only when the file's size or modification time changed.
  bool sounds_enabled();

 private:
  struct Shared;
  struct Preference;
  std::unique_ptr<Preference> preference_;
  std::filesystem::path data_folder_;
  // Shared with sounds still playing, which may outlive the manager.
  std::shared_ptr<Shared> shared_;
};

}  // namespace ferrow
