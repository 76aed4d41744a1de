#pragma once
// Dates as rows and the schedule choices show them: day, full month name and year in the order
// of the user's short-date pattern, then 24-hour time.

#include <array>
#include <ctime>
#include <string>
#include <string_view>

namespace ferrow {

// The platform's short-date pattern ("dd/MM/yyyy" style), or empty text.
std::string windows_short_date_pattern();
// 'M', 'd' or 'y': the first of those letters in the pattern; 'd' when none.
char date_order_from_pattern(std::string_view pattern);
// The user's order, computed once for the life of the process.
char regional_date_order();

struct DateStyle {
  char order = 'd';
  std::array<std::string, 12> months;
};
// The user's order and month names, read once.
const DateStyle& regional_date_style();

// The current time as a broken-down local time.
std::tm local_time_now();
// `instant` as a broken-down local time into `local`; false when the platform cannot convert it.
bool to_local_time(std::time_t instant, std::tm& local);
// The offset from UTC, in minutes east, of `local`, the broken-down local time of `instant`.
int utc_offset_minutes(std::time_t instant, const std::tm& local);

struct LocalClock {
  std::tm local{};
  int utc_offset_minutes = 0;
};
// The current local time with the offset from UTC in force now.
LocalClock local_clock_now();

// `local` is a broken-down local time (tm_year since 1900, tm_mon from 0).
std::string format_regional_date(const std::tm& local);
std::string format_regional_date(const std::tm& local, const DateStyle& style);
std::string format_regional_datetime(const std::tm& local);
std::string format_regional_datetime(const std::tm& local, const DateStyle& style);

// An ISO 8601 date-time ("Z" or an offset; none means local time) as local date-time text;
// empty stays empty and text that does not parse is returned unchanged.
std::string format_status_date(std::string_view text);
std::string format_status_date(std::string_view text, const DateStyle& style);

}  // namespace ferrow
