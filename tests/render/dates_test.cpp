/*
 * Checks the path from a regional date pattern to the part written first, and from a server's
 * timestamp or an instant to local text and offset. A fixed English style keeps the expected texts
 * free of the machine's month names. The time zone is state of the whole process: a test that
 * needs one sets TZ, calls tzset, and calls it again once the variable is restored.
 */
#include "render/dates.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/locale.hpp"
#include "support/temp_dir.hpp"

namespace ferrow {
namespace {

// `order` names the part written first: 'd' gives "5 March 2024", 'M' gives "March 5 2024" and 'y'
// gives "2024 March 5".
DateStyle english(char order) {
  return DateStyle{order,
                   {"January", "February", "March", "April", "May", "June", "July", "August",
                    "September", "October", "November", "December"}};
}

// A pattern with no day, month or year letter, empty or "gg", falls back on 'd'.
TEST(Dates, OrderFromPattern) {
  struct Case {
    const char* pattern;
    char order;
  } cases[] = {{"M/d/yyyy", 'M'}, {"dd.MM.yyyy", 'd'}, {"yyyy-MM-dd", 'y'},
               {"", 'd'},         {"gg", 'd'},         {"ddd yyyy", 'd'}};
  for (const auto& c : cases) EXPECT_EQ(date_order_from_pattern(c.pattern), c.order) << c.pattern;
}

TEST(Dates, RegionalDateTimeFollowsTheOrder) {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 7;
  local.tm_min = 3;
  EXPECT_EQ(format_regional_date(local, english('d')), "5 March 2024");
  EXPECT_EQ(format_regional_datetime(local, english('M')), "March 5 2024 07:03");
  EXPECT_EQ(format_regional_datetime(local, english('y')), "2024 March 5 07:03");
}

TEST(Dates, PlatformPatternAndMonthsFollowTheEnvironment) {
  testing::ScopedEnv all("LC_ALL", "C");
  EXPECT_EQ(platform::short_date_pattern(), "MM/dd/yy");
  EXPECT_EQ(date_order_from_pattern(platform::short_date_pattern()), 'M');
  // %F and %D stand for whole dates, %e is the unpadded day and %Ey reads as %y; %x gives an empty
  // pattern, for which the order is 'd'.
  struct Case {
    const char* format;
    const char* pattern;
  } cases[] = {{"%d.%m.%Y", "dd.MM.yyyy"}, {"%Y-%m-%d", "yyyy-MM-dd"}, {"%F", "yyyy-MM-dd"},
               {"%D", "MM/dd/yy"},         {"%e/%m/%Ey", "d/MM/yy"},   {"%x", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(platform::short_date_pattern_from_strftime(c.format), c.pattern) << c.format;
  auto months = platform::month_names();
  EXPECT_EQ(months[0], "January");
  EXPECT_EQ(months[11], "December");
}

class StatusDates : public ::testing::Test {
 protected:
  // Central European time with its summer rule, spelled out so no zone database is needed.
  void SetUp() override {
    // POSIX counts offsets westward, so CET-1 is UTC+1; summer time lasts from the last Sunday of
    // March to the last of October.
    env_.emplace("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
  }
  void TearDown() override {
    // The variable goes back first; tzset before that would read the test's zone again.
    env_.reset();
    tzset();
  }
  std::optional<testing::ScopedEnv> env_;
};

// 14:07 at +05:30 is 08:37 UTC, so 09:37 in winter, while July adds two hours. Text that is no
// valid date comes back unchanged.
TEST_F(StatusDates, ZonesAreConvertedToLocalTime) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"2024-03-05T14:07:09.000Z", "5 March 2024 15:07"},
      {"2024-07-01T23:30:00Z", "2 July 2024 01:30"},
      {"2024-03-05T14:07:09+05:30", "5 March 2024 09:37"},
      {"2024-03-05T14:07:09-0100", "5 March 2024 16:07"},
      // No offset: already local time.
      {"2024-03-05T14:07:09", "5 March 2024 14:07"},
      {"2024-03-05 14:07", "5 March 2024 14:07"},
      {"2024-03-05", "5 March 2024 00:00"},
      {"yesterday", "yesterday"},
      {"2024-02-30T10:00:00Z", "2024-02-30T10:00:00Z"},
      {"2024-03-05T25:00:00Z", "2024-03-05T25:00:00Z"},
      {"2024-03-05T14:07:09Zjunk", "2024-03-05T14:07:09Zjunk"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_status_date(c.text, english('d')), c.shown) << c.text;
}

// Instants as seconds since the epoch: 2024-03-05 14:07:09, 2024-07-01 00:00 and 2024-12-31 23:00
// UTC.
constexpr std::time_t MARCH_5_2024 = 1709647629;
constexpr std::time_t JULY_1_2024 = 1719792000;
constexpr std::time_t DEC_31_2024_2300Z = 1735686000;

// 23:00 UTC on 31 December plus 5:30 is already 2025; two hours later, 01:00 UTC on 1 January less
// 3:30 is still 2024. Subtracting hours and minutes alone would be a day out.
TEST(LocalOffsets, OffsetIsTheLocalTimeLessUtcAcrossDaysAndYears) {
  struct Case {
    const char* zone;
    std::time_t instant;
    int minutes;
    int local_year;
  } cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", MARCH_5_2024, 60, 2024},
      {"CET-1CEST,M3.5.0,M10.5.0/3", JULY_1_2024, 120, 2024},
      // Half-hour zones either side of UTC, where the local date is a day ahead or behind.
      {"IST-5:30", DEC_31_2024_2300Z, 330, 2025},
      {"NST3:30", DEC_31_2024_2300Z + 7200, -210, 2024},
      {"UTC0", DEC_31_2024_2300Z, 0, 2024},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv zone("TZ", c.zone);
    tzset();
    std::tm local{};
    ASSERT_TRUE(to_local_time(c.instant, local)) << c.zone;
    EXPECT_EQ(local.tm_year + 1900, c.local_year) << c.zone;
    EXPECT_EQ(utc_offset_minutes(c.instant, local), c.minutes) << c.zone;
  }
  tzset();
}

TEST(LocalOffsets, TheClockGivesTheZonesOffset) {
  for (auto [zone, minutes] : {std::pair{"IST-5:30", 330}, std::pair{"NST3:30", -210}}) {
    testing::ScopedEnv env("TZ", zone);
    tzset();
    // Neither zone has a summer rule, so the offset holds on whatever day this runs.
    EXPECT_EQ(local_clock_now().utc_offset_minutes, minutes) << zone;
  }
  tzset();
}

}  // namespace
}  // namespace ferrow
