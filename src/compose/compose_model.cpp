/*
 * Turns the raw fields of a compose dialog into values ready to post, or into the sentence that
 * refuses them. check_compose ties the checks together: schedule first, then poll, then forbidden
 * combinations and length, stopping at the first error. Dates are wall-clock values turned into a
 * running count of seconds, so adding an hour or a day is integer arithmetic, and the UTC offset
 * enters only when the timestamp is written. The schedule fields hold display strings, so they
 * must be checked against a date list with the same labels that filled them.
 */
#include "compose/compose_model.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "base/pattern.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"

#include <utf8proc.h>

namespace ferrow {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // Years are counted from March so that a leap day falls at the end of its year: 2024-02-29
  // becomes day 365 of year 2023 and gives 19782.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down; that keeps
  // yoe within 0..399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of days_from_civil: the same shift to 1 March of year 0, then era, year and day are
// peeled off in turn.
void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The corrections take the leap days out before dividing by 365; without them the last days of a
  // cycle would spill into the next year.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March, so 0 to 9 are March to December, and 10 and 11 are January and February,
  // which belong to the next calendar year.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Rounds down where C++ truncates: -1 second over 86400 gives day -1, not day 0. b must not be
// zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::string two_digits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

// Accepts digits only, so the result is never negative, and four of them at most, so it cannot
// overflow. "07" gives 7; "+7" and " 7" are refused.
std::optional<int> parse_int(const std::string& text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Returns trimmed copies in their order; duplicates stay.
std::vector<std::string> non_blank_options(const std::vector<std::string>& options) {
  std::vector<std::string> out;
  for (const std::string& option : options) {
    std::string trimmed = trim(option);
    if (!trimmed.empty()) out.push_back(std::move(trimmed));
  }
  return out;
}

std::string plural(std::int64_t n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

}  // namespace

PollLimits poll_limits_from(const Json& record) {
  PollLimits limits;
  // A field keeps its PollLimits default unless the record holds a positive number. The generic
  // parameter lets one lambda fill both the int and the 64-bit fields.
  auto take = [&](const char* key, auto& field) {
    const std::int64_t value = int_field(record, key);
    if (value > 0) field = static_cast<std::remove_reference_t<decltype(field)>>(value);
  };
  take("max_options", limits.max_options);
  take("max_characters_per_option", limits.max_characters_per_option);
  take("min_expiration", limits.min_expiration);
  take("max_expiration", limits.max_expiration);
  return limits;
}

// Every day counts as 86400 seconds, with no daylight saving, so two wall-clock times can be
// compared or shifted by plain arithmetic.
std::int64_t local_seconds(const LocalDateTime& when) {
  return days_from_civil(when.year, when.month, when.day) * 86400 + when.hour * 3600 +
         when.minute * 60 + when.second;
}

LocalDateTime from_local_seconds(std::int64_t seconds) {
  LocalDateTime when;
  // Rounding down keeps rest within 0..86399 before 1970 too, so the hour, minute and second never
  // come out negative.
  const std::int64_t days = floor_div(seconds, 86400);
  const std::int64_t rest = seconds - days * 86400;
  civil_from_days(days, when.year, when.month, when.day);
  when.hour = static_cast<int>(rest / 3600);
  when.minute = static_cast<int>(rest % 3600 / 60);
  when.second = static_cast<int>(rest % 60);
  return when;
}

// This text is also a key: default_schedule_date_index compares it, and schedule_timestamp reads
// the date back out of it.
std::string iso_date(const LocalDateTime& when) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", when.year, when.month, when.day);
  return buffer;
}

ClockNow system_clock_now() {
  const LocalClock clock = local_clock_now();
  const std::tm& local = clock.local;
  // std::tm counts years from 1900 and months from 0.
  return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
           local.tm_sec},
          clock.utc_offset_minutes};
}

LocalDateTime next_schedule_default(const LocalDateTime& now) {
  LocalDateTime base = now;
  base.second = 0;
  // Working in whole minutes since 1970 lets the hour, day and year carry by themselves: 23:58
  // becomes 00:58 the next day, then 01:00.
  std::int64_t minutes = local_seconds(base) / 60 + 60;
  // Adding 4 before the division rounds up, while an exact multiple of 5 stays as it is.
  minutes = (minutes + 4) / 5 * 5;
  return from_local_seconds(minutes * 60);
}

std::vector<ScheduleDate> schedule_date_choices(const LocalDateTime& today,
                                                const DateStyle& style) {
  std::vector<ScheduleDate> dates;
  const std::int64_t first = days_from_civil(today.year, today.month, today.day);
  for (int i = 0; i < SCHEDULE_DAYS; ++i) {
    // Adding to the day number and converting back handles the ends of months and years.
    LocalDateTime day = from_local_seconds((first + i) * 86400);
    std::tm tm{};
    tm.tm_year = day.year - 1900;
    tm.tm_mon = day.month - 1;
    tm.tm_mday = day.day;
    std::string label = format_regional_date(tm, style);
    // The prefix becomes part of the label, which is what ComposeFields stores and
    // schedule_timestamp looks up.
    if (i == 0) label = "Today, " + label;
    if (i == 1) label = "Tomorrow, " + label;
    dates.push_back({std::move(label), iso_date(day)});
  }
  return dates;
}

// Returns 0 for an empty list as well, so a caller must check for that before indexing.
std::size_t default_schedule_date_index(const std::vector<ScheduleDate>& dates,
                                        const LocalDateTime& when) {
  const std::string iso = iso_date(when);
  for (std::size_t i = 0; i < dates.size(); ++i)
    if (dates[i].iso == iso) return i;
  return 0;
}

int hour_24(int hour_12, bool pm) {
  // The remainder turns 12 into 0 first, so 12 PM gives 12 and not 24.
  const int hour = hour_12 % 12;
  return pm ? hour + 12 : hour;
}

std::string mastodon_scheduled_at(const LocalDateTime& when, int utc_offset_minutes) {
  char buffer[48];
  // The sign is written separately, because dividing a negative offset would put a minus into both
  // parts: -210 is written as "-03:30".
  const int offset = utc_offset_minutes < 0 ? -utc_offset_minutes : utc_offset_minutes;
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", when.year,
                when.month, when.day, when.hour, when.minute, when.second,
                utc_offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return buffer;
}

void set_default_schedule(ComposeFields& fields, const LocalDateTime& now,
                          const std::vector<ScheduleDate>& dates) {
  // The date is taken from the default time, not from now: at 23:30 the fields get tomorrow's
  // label with 12:30 AM.
  const LocalDateTime when = next_schedule_default(now);
  if (!dates.empty()) fields.schedule_date = dates[default_schedule_date_index(dates, when)].label;
  const int hour_12 = when.hour % 12 == 0 ? 12 : when.hour % 12;
  fields.schedule_hour = std::to_string(hour_12);
  fields.schedule_minute = two_digits(when.minute);
  fields.schedule_ampm = when.hour >= 12 ? "PM" : "AM";
}

Checked<std::string> schedule_timestamp(const ComposeFields& fields,
                                        const std::vector<ScheduleDate>& dates,
                                        const ClockNow& now) {
  // No value and no error means not scheduled. ok() looks only at the error, so a caller must
  // still test the value.
  if (!fields.schedule) return {};
  auto date = std::find_if(dates.begin(), dates.end(),
                           [&](const ScheduleDate& d) { return d.label == fields.schedule_date; });
  if (fields.schedule_date.empty() || date == dates.end())
    return {std::nullopt, "Choose a schedule date."};
  const std::optional<int> hour = parse_int(fields.schedule_hour);
  const std::optional<int> minute = parse_int(fields.schedule_minute);
  const bool am = fields.schedule_ampm == "AM", pm = fields.schedule_ampm == "PM";
  // The tests for a missing number come first because the later ones dereference it. A minute
  // below zero needs no test, as parse_int cannot return one.
  if (!hour || !minute || *hour < 1 || *hour > 12 || *minute > 59 || (!am && !pm))
    return {std::nullopt, "Choose a schedule time."};
  LocalDateTime when;
  if (std::sscanf(date->iso.c_str(), "%d-%d-%d", &when.year, &when.month, &when.day) != 3)
    return {std::nullopt, "Choose a schedule date."};
  when.hour = hour_24(*hour, pm);
  when.minute = *minute;
  // One offset for both sides: the zone's offset now, as the server is told.
  if (local_seconds(when) < local_seconds(now.local) + 5 * 60)
    return {std::nullopt, "Scheduled posts must be at least five minutes in the future."};
  // Exactly five minutes ahead is enough: at 10:00:00 a choice of 10:05 passes, at 10:00:01 it is
  // refused.
  return {mastodon_scheduled_at(when, now.utc_offset_minutes), {}};
}

// Uses the largest unit that divides evenly: 90000 is "25 hours" and 5400 is "90 minutes".
// Otherwise leftover seconds are dropped, and anything under a minute reads "1 minute".
std::string format_duration(std::int64_t seconds) {
  if (seconds > 0 && seconds % 86400 == 0) return plural(seconds / 86400, "day");
  if (seconds > 0 && seconds % 3600 == 0) return plural(seconds / 3600, "hour");
  return plural(std::max<std::int64_t>(1, seconds / 60), "minute");
}

std::string add_option_error(const std::vector<std::string>& options, const std::string& option,
                             const PollLimits& limits) {
  // The new option would come on top of these, so a list already at the maximum refuses it.
  if (static_cast<int>(non_blank_options(options).size()) >= limits.max_options)
    return "This instance allows a maximum of " + std::to_string(limits.max_options) +
           " poll options.";
  if (static_cast<int>(utf8::length(option)) > limits.max_characters_per_option)
    return "Poll options can contain a maximum of " +
           std::to_string(limits.max_characters_per_option) + " characters.";
  return {};
}

Checked<Json> assemble_poll(const ComposeFields& fields, const PollLimits& limits) {
  if (!fields.poll) return {};
  std::vector<std::string> options = non_blank_options(fields.poll_options);
  const std::string typed = trim(fields.option_text);
  // Text still in the option box counts as an option unless it repeats one: "Yes" and "No" with "
  // No " typed stay two.
  if (!typed.empty() && std::find(options.begin(), options.end(), typed) == options.end())
    options.push_back(typed);
  if (options.size() < 2) return {std::nullopt, "A poll needs at least two options."};
  // The limit is tested again here because the typed text may have added one more option.
  if (static_cast<int>(options.size()) > limits.max_options)
    return {std::nullopt, "This instance allows a maximum of " +
                              std::to_string(limits.max_options) + " poll options."};
  for (const std::string& option : options)
    if (static_cast<int>(utf8::length(option)) > limits.max_characters_per_option)
      return {std::nullopt, "Poll options can contain a maximum of " +
                                std::to_string(limits.max_characters_per_option) + " characters."};
  // A duration label that matches no choice leaves the poll at one day.
  std::int64_t seconds = 86400;
  for (const PollDurationChoice& choice : POLL_DURATION_CHOICES)
    if (fields.poll_duration == choice.label) seconds = choice.seconds;
  // Both bounds are inclusive; a poll of exactly the minimum or maximum length passes.
  if (seconds < limits.min_expiration)
    return {std::nullopt, "This instance requires polls to run for at least " +
                              format_duration(limits.min_expiration) + "."};
  if (seconds > limits.max_expiration)
    return {std::nullopt, "This instance allows polls to run for no more than " +
                              format_duration(limits.max_expiration) + "."};
  Json poll = Json::object();
  poll["options"] = Json::array();
  for (const std::string& option : options) poll["options"].push_back(option);
  // This is a length of time in seconds, not a moment.
  poll["expires_in"] = seconds;
  poll["multiple"] = fields.poll_multiple;
  poll["hide_totals"] = fields.poll_hide_totals;
  return {std::move(poll), {}};
}

// The two arrays are paired by position, so their order must change together: "Followers only"
// gives "private". An unknown label gives "public".
std::string visibility_value(const std::string& label) {
  for (std::size_t i = 0; i < VISIBILITY_LABELS.size(); ++i)
    if (label == VISIBILITY_LABELS[i]) return VISIBILITY_VALUES[i];
  return "public";
}

Checked<ComposeValues> check_compose(const ComposeFields& fields, const ComposeShape& shape,
                                     const PollLimits& limits,
                                     const std::vector<ScheduleDate>& dates, const ClockNow& now) {
  Checked<std::string> schedule = schedule_timestamp(fields, dates, now);
  if (!schedule.ok()) return {std::nullopt, schedule.error};
  Checked<Json> poll = assemble_poll(fields, limits);
  if (!poll.ok()) return {std::nullopt, poll.error};
  // A ticked box counts only where the dialog offers Thread Mode, so a leftover tick elsewhere is
  // ignored.
  const bool thread_mode = shape.allow_thread_mode && fields.thread_mode;
  if (thread_mode && fields.schedule)
    return {std::nullopt, "Thread Mode cannot be used with scheduled posts yet."};
  const std::string typed_path = trim(fields.media_path);
  if (fields.poll && shape.allow_media && !typed_path.empty())
    return {std::nullopt, "Polls cannot be combined with media attachments."};

  ComposeValues values;
  values.text = trim(fields.text);
  // A thread is checked part by part as its parts are sent.
  if (!thread_mode) {
    // Length is measured on the trimmed text, and a limit of 0 skips its check.
    if (shape.grapheme_limit > 0) {
      const std::size_t count = grapheme_count(values.text);
      if (count > static_cast<std::size_t>(shape.grapheme_limit))
        return {std::nullopt, "This post is " + std::to_string(count) +
                                  " characters long; the limit is " +
                                  std::to_string(shape.grapheme_limit) + "."};
    }
    // Bytes need their own check because one grapheme can be long: a family of four emoji joined
    // together is one grapheme but 25 bytes.
    if (shape.byte_limit > 0 && values.text.size() > shape.byte_limit)
      return {std::nullopt, "This post takes " + std::to_string(values.text.size()) +
                                " bytes; the service allows " + std::to_string(shape.byte_limit) +
                                ". Shorten it or use Thread Mode."};
  }
  values.visibility = shape.show_visibility ? visibility_value(fields.visibility) : "public";
  // Warning text typed while the box is unticked is left out.
  if (fields.content_warning) values.spoiler_text = trim(fields.warning_text);
  // clean_path is given the field as typed, not the trimmed copy. Without a path, media_path stays
  // absent.
  if (!fields.poll && shape.allow_media && !typed_path.empty())
    values.media_path = shape.clean_path ? shape.clean_path(fields.media_path) : typed_path;
  if (shape.allow_media) values.alt_text = trim(fields.alt_text);
  values.thread_mode = thread_mode;
  // Both optionals are empty here when their boxes were unticked, and so reach the caller as
  // absent.
  values.scheduled_at = std::move(schedule.value);
  values.poll = std::move(poll.value);
  return {std::move(values), {}};
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  const std::vector<char32_t> points = utf8::decode(text);
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Skipping the "\r" of a pair leaves its "\n" to be counted, so "a\r\nb" is 3; a lone "\r"
    // still counts.
    if (points[i] == U'\r' && i + 1 < points.size() && points[i + 1] == U'\n') continue;
    ++count;
  }
  return count;
}

std::size_t grapheme_count(std::string_view text) {
  std::size_t count = 0;
  // utf8proc carries its progress through longer sequences, such as flags and joined emoji, in
  // this state, so it must last for the whole text.
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;
  for (const char32_t point : utf8::decode(text)) {
    const auto current = static_cast<utf8proc_int32_t>(point);
    // The first code point always opens a cluster; later ones count only at a break, so "e"
    // followed by a combining accent is 1.
    if (previous < 0 || utf8proc_grapheme_break_stateful(previous, current, &state)) ++count;
    previous = current;
  }
  return count;
}

// count_graphemes governs only this count; check_compose applies grapheme_limit whatever the flag
// says.
std::size_t compose_count(std::string_view text, const ComposeShape& shape) {
  return shape.count_graphemes ? grapheme_count(text) : character_count(text);
}

std::string compose_title(const std::string& base, std::size_t count, int limit) {
  return base + " - " + std::to_string(count) + " of " + std::to_string(limit) + " characters";
}

// Fires once, then stays quiet until the count is back within the limit. With a limit of 500, the
// counts 501, 502, 500, 501 give true, false, false, true.
bool LengthWarning::update(std::size_t count, int limit) {
  if (static_cast<std::int64_t>(count) <= limit) {
    played_ = false;
    return false;
  }
  if (played_) return false;
  played_ = true;
  return true;
}

std::optional<std::pair<std::size_t, std::string>> autocomplete_fragment(
    std::string_view before_cursor) {
  // Compiled on the first call and kept. \z demands that the name touch the cursor: "hi @ann"
  // gives offset 3 and "ann", while "@ann " or a bare "@" gives nothing.
  static const Pattern fragment(R"(@([\p{L}\p{M}\p{N}_.\-]+)\z)");
  const Pattern::Match match = fragment.match(before_cursor);
  if (!match.found) return std::nullopt;
  return std::make_pair(match.groups[0].first, std::string(match.group(before_cursor, 1)));
}

std::string autocomplete_label(const Json& account) {
  const std::string acct = text_field(account, "acct");
  const std::string name = trim(text_field(account, "display_name"));
  if (name.empty() || name == acct) return "@" + acct;
  return name + " @" + acct;
}

std::string compose_where_am_i(const ComposeWhereAmI& state) {
  std::vector<std::string> parts{state.title};
  if (!state.focused_name.empty()) parts.push_back(state.focused_name);
  // Signed, so that the difference from the limit can be taken without unsigned wraparound.
  const std::int64_t count = static_cast<std::int64_t>(state.count);
  std::string counts = std::to_string(count) + " characters typed, ";
  if (count > state.limit)
    counts += std::to_string(count - state.limit) + " over the limit";
  else
    counts += std::to_string(state.limit - count) + " remaining";
  parts.push_back(std::move(counts));
  // fields may be null; the answer then ends after the counts.
  if (const ComposeFields* f = state.fields) {
    if (f->schedule) {
      // The time is spoken only when all four parts are chosen, so no sentence has gaps.
      if (!f->schedule_date.empty() && !f->schedule_hour.empty() && !f->schedule_minute.empty() &&
          !f->schedule_ampm.empty())
        parts.push_back("scheduling a post for " + f->schedule_date + " at " + f->schedule_hour +
                        ":" + f->schedule_minute + " " + f->schedule_ampm);
      else
        parts.push_back("scheduling a post");
    }
    if (f->poll) {
      // Blank options are not counted, just as assemble_poll drops them.
      std::size_t n = non_blank_options(f->poll_options).size();
      if (!trim(f->option_text).empty()) ++n;
      parts.push_back("creating a poll with " + plural(static_cast<std::int64_t>(n), "option"));
    }
    if (f->thread_mode) parts.push_back("thread mode");
  }
  return join(parts, ", ");
}

}  // namespace ferrow
