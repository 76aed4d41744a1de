/*
 * Turns ISO 8601 text and clock readings into regional date text. A status date is parsed
 * strictly, taken through UTC to local time when it carries an offset, and then formatted; if
 * parsing or conversion fails, the caller gets the input text back. The overloads without a style
 * share one static style, built from the platform's pattern and month names on first use.
 */
#include "render/dates.hpp"

#include <cctype>
#include <charconv>
#include <optional>

#include "platform/locale.hpp"

namespace ferrow {
namespace {

const std::array<std::string, 12> ENGLISH_MONTHS = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// A cursor over the text. A failed take or digits leaves `at` where it was, so the parser can try
// an alternative at the same place.
struct Reader {
  std::string_view text;
  std::size_t at = 0;

  bool done() const { return at == text.size(); }
  bool peek(char c) const { return at < text.size() && text[at] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++at;
    return true;
  }
  // Wants exactly `count` digits, with no sign or space: with a count of 2, "07" gives 7 and "7:"
  // gives nullopt.
  std::optional<int> digits(std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      char c = text[at + i];
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    at += count;
    return value;
  }
};

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // So 2024 and 2000 are leap years, and 1900 is not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// Seconds since the epoch of `fields` read as UTC; the C library may normalise `fields`.
std::time_t utc_seconds(std::tm& fields) {
#ifdef _WIN32
  // The same conversion under the name Windows' C library gives it.
  return _mkgmtime(&fields);
#else
  return timegm(&fields);
#endif
}

struct ParsedTime {
  std::tm fields{};
  std::optional<int> offset_minutes;  // absent: the value is local time already
};

std::optional<ParsedTime> parse_iso_datetime(std::string_view text) {
  Reader in{text};
  auto year = in.digits(4);
  if (!year || !in.take('-')) return std::nullopt;
  auto month = in.digits(2);
  if (!month || !in.take('-')) return std::nullopt;
  auto day = in.digits(2);
  // The month's range must be tested before days_in_month, which uses it as a table index.
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month))
    return std::nullopt;
  ParsedTime parsed;
  parsed.fields.tm_year = *year - 1900;
  parsed.fields.tm_mon = *month - 1;
  parsed.fields.tm_mday = *day;
  // A date alone is accepted as midnight local time.
  if (in.done()) return parsed;
  if (!in.take('T') && !in.take('t') && !in.take(' ')) return std::nullopt;
  auto hour = in.digits(2);
  if (!hour || !in.take(':')) return std::nullopt;
  auto minute = in.digits(2);
  if (!minute || *hour > 23 || *minute > 59) return std::nullopt;
  parsed.fields.tm_hour = *hour;
  parsed.fields.tm_min = *minute;
  if (in.take(':')) {
    auto second = in.digits(2);
    if (!second || *second > 59) return std::nullopt;
    parsed.fields.tm_sec = *second;
    if (in.take('.') || in.take(',')) {
      // Fractional seconds are checked and dropped; a separator without a digit after it fails the
      // parse.
      std::size_t start = in.at;
      while (!in.done() && std::isdigit(static_cast<unsigned char>(in.text[in.at]))) ++in.at;
      if (in.at == start) return std::nullopt;
    }
  }
  if (in.done()) return parsed;
  if (in.take('Z') || in.take('z')) {
    parsed.offset_minutes = 0;
  } else {
    int sign = in.take('+') ? 1 : (in.take('-') ? -1 : 0);
    if (sign == 0) return std::nullopt;
    auto offset_hours = in.digits(2);
    if (!offset_hours) return std::nullopt;
    // The colon is optional: "+0530" and "+05:30" both give 330.
    in.take(':');
    auto offset_minutes = in.digits(2);
    if (!offset_minutes || *offset_hours > 23 || *offset_minutes > 59) return std::nullopt;
    // The sign covers hours and minutes together: "-03:30" gives -(3 * 60 + 30) = -210.
    parsed.offset_minutes = sign * (*offset_hours * 60 + *offset_minutes);
  }
  if (!in.done()) return std::nullopt;
  return parsed;
}

std::string zero_padded(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

}  // namespace

std::string windows_short_date_pattern() { return platform::short_date_pattern(); }

char date_order_from_pattern(std::string_view pattern) {
  // Case matters: only a capital M counts as the month. "yyyy-MM-dd" gives 'y' and "M/d/yyyy"
  // gives 'M'.
  std::size_t first = pattern.find_first_of("Mdy");
  return first == std::string_view::npos ? 'd' : pattern[first];
}

char regional_date_order() { return regional_date_style().order; }

const DateStyle& regional_date_style() {
  // Initialised on the first call only, so regional settings changed later do not show until the
  // program restarts.
  static const DateStyle style = [] {
    DateStyle made;
    made.order = date_order_from_pattern(windows_short_date_pattern());
    made.months = platform::month_names();
    for (std::size_t i = 0; i < made.months.size(); ++i)
      if (made.months[i].empty()) made.months[i] = ENGLISH_MONTHS[i];
    return made;
  }();
  return style;
}

std::string format_regional_date(const std::tm& local, const DateStyle& style) {
  // A month outside 0 to 11 falls back to January, which keeps the index inside both arrays.
  int month_index = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
  // A caller's own style may have blank names, as a default DateStyle does; those read in English.
  const std::string& month =
      style.months[month_index].empty() ? ENGLISH_MONTHS[month_index] : style.months[month_index];
  std::string day = std::to_string(local.tm_mday);
  std::string year = std::to_string(local.tm_year + 1900);
  // For 5 March 2024, 'M' gives "March 5 2024", 'y' gives "2024 March 5" and any other order "5
  // March 2024".
  if (style.order == 'M') return month + " " + day + " " + year;
  if (style.order == 'y') return year + " " + month + " " + day;
  return day + " " + month + " " + year;
}

std::string format_regional_date(const std::tm& local) {
  return format_regional_date(local, regional_date_style());
}

bool to_local_time(std::time_t instant, std::tm& local) {
#ifdef _WIN32
  // Windows takes the destination first and returns zero on success, whereas localtime_r takes it
  // second and returns null on failure.
  return localtime_s(&local, &instant) == 0;
#else
  return localtime_r(&instant, &local) != nullptr;
#endif
}

std::tm local_time_now() { return local_clock_now().local; }

int utc_offset_minutes(std::time_t instant, const std::tm& local) {
  // A copy, since utc_seconds may rewrite its argument. Local fields read as UTC run ahead of the
  // instant by the offset: 14:00 local at 12:00 UTC differs by 7200 seconds, giving 120.
  std::tm fields = local;
  return static_cast<int>((utc_seconds(fields) - instant) / 60);
}

LocalClock local_clock_now() {
  const std::time_t now = std::time(nullptr);
  LocalClock clock;
  // If the conversion fails, the offset stays 0.
  if (to_local_time(now, clock.local))
    clock.utc_offset_minutes = utc_offset_minutes(now, clock.local);
  return clock;
}

std::string format_regional_datetime(const std::tm& local, const DateStyle& style) {
  return format_regional_date(local, style) + " " + zero_padded(local.tm_hour) + ":" +
         zero_padded(local.tm_min);
}

std::string format_regional_datetime(const std::tm& local) {
  return format_regional_datetime(local, regional_date_style());
}

std::string format_status_date(std::string_view text, const DateStyle& style) {
  if (text.empty()) return {};
  auto parsed = parse_iso_datetime(text);
  if (!parsed) return std::string(text);
  // Without an offset the fields are local already and are shown unconverted.
  if (!parsed->offset_minutes) return format_regional_datetime(parsed->fields, style);
  std::tm utc = parsed->fields;
  // Offsets count minutes east, so they are subtracted: 12:00 at +02:00 is 120 minutes earlier in
  // UTC, 10:00.
  std::time_t instant = utc_seconds(utc) - static_cast<std::time_t>(*parsed->offset_minutes) * 60;
  std::tm local{};
  if (!to_local_time(instant, local)) return std::string(text);
  return format_regional_datetime(local, style);
}

std::string format_status_date(std::string_view text) {
  return format_status_date(text, regional_date_style());
}

}  // namespace ferrow
