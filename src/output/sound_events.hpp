#pragma once
// The main window's side of sounds: each account's pack and volume, the per-timeline switches,
// the start-up sound and the sound an action's success message selects. MainFrame owns one.

#include <string>
#include <string_view>

#include "base/json.hpp"
#include "model/settings_store.hpp"
#include "output/sound_manager.hpp"

namespace ferrow {

inline constexpr int READY_SOUND_DELAY_MS = 1200;
inline constexpr int DEFAULT_SOUND_VOLUME = 70;

// The sound event an action's success message selects (compared without regard to case, first
// matching rule wins), or "" for none. A name inside the message takes part in the test.
std::string action_sound_event(std::string_view message);

class SoundEvents {
 public:
  SoundEvents(SettingsStore& settings, SoundManager& sounds);
  SoundEvents(const SoundEvents&) = delete;
  SoundEvents& operator=(const SoundEvents&) = delete;

  // An empty key means the active account.
  Json& sound_settings(std::string_view key = {});
  // The account's pack (trimmed) and volume (0, empty or unreadable: 70), not forced.
  void play_sound_event(const std::string& event, std::string_view key = {});
  // A timeline not listed in "timelines" counts as on.
  bool should_play_timeline_sound(const std::string& timeline, std::string_view key = {});
  void play_timeline_sound_event(const std::string& event, const std::string& timeline,
                                 std::string_view key = {});
  // The sound chosen by action_sound_event, if any.
  void play_success_sound(const std::string& message);

 private:
  SettingsStore& settings_;
  SoundManager& sounds_;
};

}  // namespace ferrow
