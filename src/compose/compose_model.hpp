#pragma once
// What the compose dialog decides, without the dialog: choices, the schedule and poll checks,
// the count, auto-complete's fragment and where am I. The dialog only shows these.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "render/dates.hpp"

namespace ferrow {

inline constexpr std::array<const char*, 4> VISIBILITY_LABELS = {"Public", "Unlisted",
                                                                 "Followers only", "Direct"};
inline constexpr std::array<const char*, 4> VISIBILITY_VALUES = {"public", "unlisted", "private",
                                                                 "direct"};

struct PollDurationChoice {
  const char* label;
  int seconds;
};
inline constexpr std::array<PollDurationChoice, 14> POLL_DURATION_CHOICES = {{
    {"5 minutes", 300},
    {"15 minutes", 900},
    {"30 minutes", 1800},
    {"1 hour", 3600},
    {"3 hours", 10800},
    {"6 hours", 21600},
    {"12 hours", 43200},
    {"1 day", 86400},
    {"2 days", 172800},
    {"3 days", 259200},
    {"4 days", 345600},
    {"5 days", 432000},
    {"6 days", 518400},
    {"7 days", 604800},
}};
inline constexpr const char* DEFAULT_POLL_DURATION = "1 day";
inline constexpr int SCHEDULE_DAYS = 90;

struct PollLimits {
  int max_options = 4;
  int max_characters_per_option = 50;
  std::int64_t min_expiration = 300;
  std::int64_t max_expiration = 2629746;
};
// Absent, zero or unreadable fields take the defaults.
PollLimits poll_limits_from(const Json& record);

// A local date and time on the wall clock, no time zone.
struct LocalDateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  auto operator<=>(const LocalDateTime&) const = default;
};
// Seconds since 1970-01-01 00:00 of the same wall clock (no zone applied).
std::int64_t local_seconds(const LocalDateTime& when);
LocalDateTime from_local_seconds(std::int64_t seconds);
std::string iso_date(const LocalDateTime& when);

// The moment the dialog asks about: the local wall clock and the zone's UTC offset now.
struct ClockNow {
  LocalDateTime local;
  int utc_offset_minutes = 0;
};
ClockNow system_clock_now();

// Now plus one hour, the minute rounded up to a multiple of 5, seconds zero.
LocalDateTime next_schedule_default(const LocalDateTime& now);

struct ScheduleDate {
  std::string label;
  std::string iso;  // year-month-day
};
// Today and the 89 days after it, the first two labelled "Today, " and "Tomorrow, ".
std::vector<ScheduleDate> schedule_date_choices(const LocalDateTime& today, const DateStyle& style);
// The entry whose date is the default's, else 0.
std::size_t default_schedule_date_index(const std::vector<ScheduleDate>& dates,
                                        const LocalDateTime& when);
// 12 AM is 0, 12 PM is 12.
int hour_24(int hour_12, bool pm);
// "2026-12-22T01:00:00+01:00".
std::string mastodon_scheduled_at(const LocalDateTime& when, int utc_offset_minutes);

// Every field of the dialog as the user left it, so a dialog can be shown again unchanged.
struct ComposeFields {
  std::string text;
  std::string visibility = "Public";
  bool content_warning = false;
  std::string warning_text;
  bool thread_mode = false;
  bool schedule = false;
  std::string schedule_date;    // the label; empty: no selection
  std::string schedule_hour;    // "1".."12"
  std::string schedule_minute;  // "00".."55"
  std::string schedule_ampm;    // "AM" / "PM"
  bool poll = false;
  std::vector<std::string> poll_options;
  std::string option_text;
  std::string poll_duration = DEFAULT_POLL_DURATION;
  bool poll_multiple = false;
  bool poll_hide_totals = false;
  std::string media_path;
  std::string alt_text;
  bool operator==(const ComposeFields&) const = default;
};

// The schedule fields' defaults for a dialog opened at `now`.
void set_default_schedule(ComposeFields& fields, const LocalDateTime& now,
                          const std::vector<ScheduleDate>& dates);

// A value or the sentence that refuses it.
template <typename T>
struct Checked {
  std::optional<T> value;
  std::string error;
  bool ok() const { return error.empty(); }
};

// The schedule timestamp (absent when Schedule post is unchecked).
Checked<std::string> schedule_timestamp(const ComposeFields& fields,
                                        const std::vector<ScheduleDate>& dates,
                                        const ClockNow& now);
// The poll record (absent when Poll is unchecked).
Checked<Json> assemble_poll(const ComposeFields& fields, const PollLimits& limits);
// "1 day", "3 hours", "43829 minutes".
std::string format_duration(std::int64_t seconds);
// Why Add Option refuses `option` (already trimmed, not empty), or empty.
std::string add_option_error(const std::vector<std::string>& options, const std::string& option,
                             const PollLimits& limits);

// What the dialog was opened with that decides its getters.
struct ComposeShape {
  bool show_visibility = false;
  bool allow_thread_mode = true;
  bool allow_media = true;
  // The path clean-up of typed paths (quotes, variables, home); empty: trimmed only.
  std::function<std::string(const std::string&)> clean_path;
  // Bluesky counts a post in graphemes (a family emoji is one) and also caps its bytes; OK
  // refuses a post over either limit. 0: the server alone decides.
  bool count_graphemes = false;
  int grapheme_limit = 0;
  std::size_t byte_limit = 0;
};

inline constexpr std::size_t BLUESKY_BYTE_LIMIT = 3000;

// The values read after OK, checked at that moment.
struct ComposeValues {
  std::string text;
  std::string visibility;
  std::string spoiler_text;
  std::optional<std::string> media_path;
  std::string alt_text;
  bool thread_mode = false;
  std::optional<std::string> scheduled_at;
  std::optional<Json> poll;
};
std::string visibility_value(const std::string& label);
// The OK checks in order; the first error, or the values.
Checked<ComposeValues> check_compose(const ComposeFields& fields, const ComposeShape& shape,
                                     const PollLimits& limits,
                                     const std::vector<ScheduleDate>& dates, const ClockNow& now);

// Characters as the user counts them: code points, a line break ("\r\n" too) one.
std::size_t character_count(std::string_view text);
// User-perceived characters (extended grapheme clusters): a family emoji or a letter with its
// accents is one, and so is "\r\n".
std::size_t grapheme_count(std::string_view text);
// The count the compose counter shows for `shape`'s account: graphemes or characters.
std::size_t compose_count(std::string_view text, const ComposeShape& shape);
std::string compose_title(const std::string& base, std::size_t count, int limit);

// Plays the length sound once per overrun.
class LengthWarning {
 public:
  // True when this change is the one that goes over the limit.
  bool update(std::size_t count, int limit);

 private:
  bool played_ = false;
};

// The "@name" fragment that ends `before_cursor` (letters of any script, digits, _ . -):
// the byte offset of its "@" and the name without it.
std::optional<std::pair<std::size_t, std::string>> autocomplete_fragment(
    std::string_view before_cursor);
// "{display_name} @{acct}", or "@{acct}" when the name is empty or the acct itself.
std::string autocomplete_label(const Json& account);

struct ComposeWhereAmI {
  std::string title;
  std::string focused_name;
  std::size_t count = 0;
  int limit = 0;
  const ComposeFields* fields = nullptr;
};
std::string compose_where_am_i(const ComposeWhereAmI& state);

}  // namespace ferrow
