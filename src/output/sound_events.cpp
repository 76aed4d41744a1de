/*
 * Turns a finished action's message or a timeline's event into a call on the sound manager. A
 * success message is case-folded and run through an ordered rule table to get an event name, while
 * timeline events first pass that timeline's switch. Both paths meet in play_sound_event, which
 * reads pack and volume from the account's settings at the time of the call, so a changed setting
 * applies to the next sound. Loosely typed JSON values are turned into a usable volume or switch
 * here.
 */
#include "output/sound_events.hpp"

#include <algorithm>
#include <charconv>

#include "base/strings.hpp"
#include "base/utf8.hpp"

namespace ferrow {
namespace {
// The pieces are matched as substrings of case-folded text, so they must be written in lower case.
// The views point at string literals, which outlive the table.
struct ActionSoundRule {
  std::vector<std::string_view> any_of;
  std::string_view also;  // must be present as well, when not empty
  std::string_view event;
};

const std::vector<ActionSoundRule>& action_sound_rules() {
  // Order matters because matching is by substring: "unfollowed" contains "followed", so the
  // narrower rule has to come first. Likewise "Bookmark removed" must meet the "removed" rule
  // before the plain "bookmark" one.
  static const std::vector<ActionSoundRule> rules = {
      {{"reply"}, {}, "send_reply"},
      {{"direct message"}, {}, "send_message"},
      {{"boost", "quoted"}, {}, "send_repost"},
      {{"unfavourite", "unfavorite"}, {}, "unlike"},
      {{"favourite", "favorite"}, {}, "like"},
      {{"unfollowed"}, {}, "unfollow"},
      {{"followed"}, {}, "follow"},
      {{"deleted"}, {}, "delete"},
      {{"removed"}, "bookmark", "unbookmark"},
      {{"bookmark"}, {}, "bookmark"},
      {{"unpinned"}, {}, "unpinned"},
      {{"pinned"}, {}, "pinned"},
      {{"sent", "scheduled"}, {}, "send_tweet"},
  };
  return rules;
}

// The stored volume as a whole number: a number (a fraction cut off) or a text of digits;
// anything else, and 0, counts as the default.
int stored_volume(const Json& value) {
  long long volume = 0;
  if (value.is_number_integer()) {
    volume = value.get<long long>();
  } else if (value.is_number_float()) {
    const double number = value.get<double>();
    // Casting a double outside the integer's range is undefined, so the range is tested first; NaN
    // fails both comparisons and gives 0.
    volume = number > -1e6 && number < 1e6 ? static_cast<long long>(number) : 0;
  } else if (value.is_string()) {
    const std::string text = trim(value.get<std::string>());
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), volume);
    // The whole text must be consumed: "70%" stops at the percent sign and falls back to the
    // default.
    if (error != std::errc() || end != text.data() + text.size()) volume = 0;
  }
  if (volume == 0) return DEFAULT_SOUND_VOLUME;
  // Clamped before narrowing to int. A negative volume stays -1 rather than becoming the default,
  // and SoundManager later raises it to 0.
  return static_cast<int>(std::clamp(volume, -1LL, 1000LL));
}

// A switch counts as on unless it reads as false: false, 0, null, "" or an empty container.
bool switch_is_on(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_null()) return false;
  // Only emptiness counts, so the text "false" is on.
  if (value.is_string()) return !value.get<std::string>().empty();
  return !value.empty();
}
}  // namespace

std::string action_sound_event(std::string_view message) {
  const std::string folded = utf8::fold_case(message);
  for (const auto& rule : action_sound_rules()) {
    const bool any = std::any_of(rule.any_of.begin(), rule.any_of.end(),
                                 [&](std::string_view piece) { return contains(folded, piece); });
    if (any && (rule.also.empty() || contains(folded, rule.also))) return std::string(rule.event);
  }
  return {};
}

SoundEvents::SoundEvents(SettingsStore& settings, SoundManager& sounds)
    : settings_(settings), sounds_(sounds) {}

Json& SoundEvents::sound_settings(std::string_view key) { return settings_.sound_settings(key); }

void SoundEvents::play_sound_event(const std::string& event, std::string_view key) {
  const Json& sounds = sound_settings(key);
  sounds_.play(event, trim(text_field(sounds, "pack")), stored_volume(member(sounds, "volume")));
}

bool SoundEvents::should_play_timeline_sound(const std::string& timeline, std::string_view key) {
  const Json& timelines = member(sound_settings(key), "timelines");
  // Without a "timelines" object no timeline is switched off.
  if (!timelines.is_object()) return true;
  auto it = timelines.find(timeline);
  return it == timelines.end() || switch_is_on(*it);
}

void SoundEvents::play_timeline_sound_event(const std::string& event, const std::string& timeline,
                                            std::string_view key) {
  if (should_play_timeline_sound(timeline, key)) play_sound_event(event, key);
}

void SoundEvents::play_success_sound(const std::string& message) {
  const std::string event = action_sound_event(message);
  // No key is passed, so the active account's pack and volume apply.
  if (!event.empty()) play_sound_event(event);
}

}  // namespace ferrow
