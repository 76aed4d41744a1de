/*
 * Feeds fixed times, field values and limits to the compose rules and compares values and exact
 * sentences, with no dialog or server. Most tests run a table of cases through one function, while
 * the check_compose tests combine the schedule, poll and length checks and show which one speaks
 * first. The current time is passed in, so results do not depend on the day of the run. The date
 * choices are built from that same time, and a chosen label is looked up in that list, so both
 * must come from one clock value.
 */
#include "compose/compose_model.hpp"

#include <gtest/gtest.h>

namespace ferrow {
namespace {

// The 'd' puts the day before the month, as in "21 December 2026"; fixing it keeps the labels
// independent of the machine's regional settings.
DateStyle day_first() { return DateStyle{'d', {}}; }

LocalDateTime at(int y, int mo, int d, int h, int mi, int s = 0) { return {y, mo, d, h, mi, s}; }

TEST(ScheduleDefault, RoundsAnHourAheadUpToFiveMinutes) {
  // One hour is added, then the minutes go up to the next multiple of five. 10:01 gives 11:01 and
  // so 11:05, while 10:56 gives 11:56 and so 12:00. The 30 seconds in the first row are dropped,
  // or it would round to 11:05. The last two rows carry over into a new year and onto a leap day.
  struct Case {
    LocalDateTime now, expected;
  } cases[] = {
      {at(2026, 12, 21, 10, 0, 30), at(2026, 12, 21, 11, 0)},
      {at(2026, 12, 21, 10, 1), at(2026, 12, 21, 11, 5)},
      {at(2026, 12, 21, 10, 56), at(2026, 12, 21, 12, 0)},
      {at(2026, 12, 31, 23, 58), at(2027, 1, 1, 1, 0)},
      {at(2028, 2, 28, 23, 57), at(2028, 2, 29, 1, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(next_schedule_default(c.now), c.expected);
}

TEST(ScheduleDefault, At2358TheBoxesProposeOneAmTomorrow) {
  const LocalDateTime now = at(2026, 12, 21, 23, 58);
  const std::vector<ScheduleDate> dates = schedule_date_choices(now, day_first());
  // Today is the first of the 90 choices, so index 89 is 89 days on: 10 days left in December, 31
  // in January, 28 in February and 20 in March.
  ASSERT_EQ(dates.size(), 90u);
  EXPECT_EQ(dates[0].label, "Today, 21 December 2026");
  EXPECT_EQ(dates[1].label, "Tomorrow, 22 December 2026");
  EXPECT_EQ(dates[2].label, "23 December 2026");
  EXPECT_EQ(dates[89].iso, "2027-03-20");
  ComposeFields fields;
  // 23:58 plus an hour rounds to 1:00 the next day, so the date must move to the second choice
  // along with the time.
  set_default_schedule(fields, now, dates);
  EXPECT_EQ(fields.schedule_date, dates[1].label);
  EXPECT_EQ(fields.schedule_hour, "1");
  EXPECT_EQ(fields.schedule_minute, "00");
  EXPECT_EQ(fields.schedule_ampm, "AM");
  // 11:02 becomes 12:05, which the boxes show as 12 PM and not 0 PM. It also shows that a second
  // call overwrites the earlier defaults.
  set_default_schedule(fields, at(2026, 12, 21, 11, 2), dates);
  EXPECT_EQ(fields.schedule_hour, "12");
  EXPECT_EQ(fields.schedule_minute, "05");
  EXPECT_EQ(fields.schedule_ampm, "PM");
}

TEST(ScheduleTimestamp, TwelveHourClockAndTheFiveMinuteRule) {
  // The offset is in minutes, so 60 becomes +01:00. The 30 seconds matter for the five-minute rule
  // below.
  const ClockNow now{at(2026, 12, 21, 9, 0, 30), 60};
  const std::vector<ScheduleDate> dates = schedule_date_choices(now.local, day_first());
  // The first member is an index into dates. 12 AM is midnight at the start of the chosen day, so
  // it is valid for tomorrow but already past for today; 12 PM is noon. At 09:00:30 a post for
  // 9:05 is only four and a half minutes ahead and is refused, while 9:10 passes. A missing hour
  // or AM/PM asks for a time instead.
  struct Case {
    std::size_t date;
    const char *hour, *minute, *ampm, *expected, *error;
  } cases[] = {
      {1, "12", "00", "AM", "2026-12-22T00:00:00+01:00", ""},
      {0, "12", "00", "PM", "2026-12-21T12:00:00+01:00", ""},
      {0, "11", "55", "PM", "2026-12-21T23:55:00+01:00", ""},
      {0, "9", "05", "AM", "", "Scheduled posts must be at least five minutes in the future."},
      {0, "9", "10", "AM", "2026-12-21T09:10:00+01:00", ""},
      {0, "12", "00", "AM", "", "Scheduled posts must be at least five minutes in the future."},
      {0, "", "00", "AM", "", "Choose a schedule time."},
      {0, "3", "00", "", "", "Choose a schedule time."},
  };
  for (const Case& c : cases) {
    ComposeFields fields;
    fields.schedule = true;
    fields.schedule_date = dates[c.date].label;
    fields.schedule_hour = c.hour;
    fields.schedule_minute = c.minute;
    fields.schedule_ampm = c.ampm;
    Checked<std::string> result = schedule_timestamp(fields, dates, now);
    EXPECT_EQ(result.error, c.error) << c.hour << ":" << c.minute << " " << c.ampm;
    // Rows with an error expect an empty string here, which shows that a refused schedule yields
    // no timestamp.
    EXPECT_EQ(result.value.value_or(""), c.expected);
  }
  ComposeFields no_date;
  no_date.schedule = true;
  EXPECT_EQ(schedule_timestamp(no_date, dates, now).error, "Choose a schedule date.");
  no_date.schedule = false;
  // With scheduling off the missing date does not matter, and the result has no value.
  EXPECT_FALSE(schedule_timestamp(no_date, dates, now).value);
  // -330 minutes is five and a half hours behind, so the hour and minute parts are both taken from
  // the size of the offset and the sign is written once.
  EXPECT_EQ(mastodon_scheduled_at(at(2026, 1, 2, 3, 4), -330), "2026-01-02T03:04:00-05:30");
}

TEST(Poll, AssemblyAndLimits) {
  // Exactly at the default limit of 50 characters, so it passes, while one more letter does not.
  const std::string fifty(50, 'x');
  // Options are trimmed and blank ones dropped, then the text still in the option field is added
  // unless it is already listed: " no " becomes "no" and is not repeated, while "maybe" becomes a
  // third option. The limits are option count, option length, and shortest and longest run in
  // seconds: 5 minutes is 300 and falls under 600, 7 days is 604800 and exceeds 259200, and 1 hour
  // is 3600 and fits in 5400.
  struct Case {
    std::vector<std::string> list;
    std::string typed, duration, error;
    std::vector<std::string> options;
    PollLimits limits;
  } cases[] = {
      {{fifty, " "}, "", "5 minutes", "", {fifty}, {}},  // one real option
      {{fifty, fifty + "y"}, "", "5 minutes", "", {}, {}},
      {{" yes ", "no"}, "maybe", "5 minutes", "", {"yes", "no", "maybe"}, {}},
      {{"yes", "no"}, " no ", "1 day", "", {"yes", "no"}, {}},
      {{"a", "b", "c", "d"}, "e", "1 day", "", {}, {}},
      {{"a", "b"}, "", "5 minutes", "", {"a", "b"}, {3, 50, 600, 2629746}},
      {{"a", "b"}, "", "7 days", "", {"a", "b"}, {}},
      {{"a", "b"}, "", "7 days", "", {"a", "b"}, {4, 50, 300, 86400 * 3}},
      {{"a", "b"}, "", "1 hour", "", {"a", "b"}, {4, 50, 300, 5400}},
  };
  // Matched to the cases by index, so a row added above needs its sentence at the same place here.
  const char* errors[] = {
      "A poll needs at least two options.",
      "Poll options can contain a maximum of 50 characters.",
      "",
      "",
      "This instance allows a maximum of 4 poll options.",
      "This instance requires polls to run for at least 10 minutes.",
      "",
      "This instance allows polls to run for no more than 3 days.",
      "",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ComposeFields fields;
    fields.poll = true;
    fields.poll_options = cases[i].list;
    fields.option_text = cases[i].typed;
    fields.poll_duration = cases[i].duration;
    fields.poll_multiple = true;
    Checked<Json> poll = assemble_poll(fields, cases[i].limits);
    EXPECT_EQ(poll.error, errors[i]) << i;
    // A refused poll has no value, so its contents can be checked only for the rows that pass.
    if (!poll.value) continue;
    std::vector<std::string> options;
    for (const Json& o : (*poll.value)["options"]) options.push_back(o.get<std::string>());
    EXPECT_EQ(options, cases[i].options) << i;
    EXPECT_TRUE((*poll.value)["multiple"].get<bool>());
    EXPECT_FALSE((*poll.value)["hide_totals"].get<bool>());
  }
  ComposeFields two;
  two.poll = true;
  // Two equal entries in the list are both kept; only the typed text is compared with what is
  // already there.
  two.poll_options = {fifty, fifty};
  two.poll_duration = "5 minutes";
  ASSERT_TRUE(assemble_poll(two, {}).value);
  EXPECT_EQ((*assemble_poll(two, {}).value)["expires_in"].get<int>(), 300);
  // An empty duration falls back to one day, 86400 seconds.
  two.poll_duration = "";
  EXPECT_EQ((*assemble_poll(two, {}).value)["expires_in"].get<int>(), 86400);
}

TEST(Poll, LimitsRecordZeroMeansDefaultAndAddOptionChecks) {
  // Zero, null and an absent key each give the default, so an incomplete server record cannot set
  // a limit of nothing; only the 25 is taken over.
  PollLimits limits = poll_limits_from(Json::parse(
      R"({"max_options": 0, "max_characters_per_option": 25, "min_expiration": null})"));
  EXPECT_EQ(limits.max_options, 4);
  EXPECT_EQ(limits.max_characters_per_option, 25);
  EXPECT_EQ(limits.min_expiration, 300);
  EXPECT_EQ(limits.max_expiration, 2629746);
  EXPECT_EQ(add_option_error({"a", "b", "", "c", "d"}, "e", {}),
            "This instance allows a maximum of 4 poll options.");
  EXPECT_EQ(add_option_error({"a"}, std::string(26, 'z'), limits),
            "Poll options can contain a maximum of 25 characters.");
  // Adding a duplicate is not an error, and three options are still under the limit of four.
  EXPECT_EQ(add_option_error({"a", "a"}, "a", {}), "");
}

TEST(Duration, Words) {
  // The largest unit that divides evenly is used, so 5400 seconds is "90 minutes" and not an hour
  // and a half. Otherwise whole minutes are given, rounded down: 2629746 / 60 is 43829.1. Anything
  // under a minute still reads as one minute.
  struct Case {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{86400, "1 day"},   {172800, "2 days"},         {3600, "1 hour"},
               {10800, "3 hours"}, {300, "5 minutes"},         {60, "1 minute"},
               {30, "1 minute"},   {2629746, "43829 minutes"}, {5400, "90 minutes"}};
  for (const Case& c : cases) EXPECT_EQ(format_duration(c.seconds), c.text);
}

TEST(ComposeOk, ChecksInOrderThenValues) {
  const ClockNow now{at(2026, 12, 21, 9, 0), 0};
  const std::vector<ScheduleDate> dates = schedule_date_choices(now.local, day_first());
  ComposeShape shape;
  shape.show_visibility = true;
  ComposeFields fields;
  // The fields start with several conflicts at once. Each correction below removes the one just
  // reported and uncovers the next, which fixes the order: schedule time, poll contents, Thread
  // Mode with a schedule, then poll with media.
  fields.schedule = true;
  fields.schedule_date = dates[0].label;
  fields.schedule_hour = "9";
  fields.schedule_minute = "00";
  fields.schedule_ampm = "AM";
  fields.poll = true;
  fields.thread_mode = true;
  fields.media_path = " /tmp/a.png ";
  // Captures by reference, so each call checks the fields as they stand at that moment.
  auto error = [&] { return check_compose(fields, shape, {}, dates, now).error; };
  EXPECT_EQ(error(), "Scheduled posts must be at least five minutes in the future.");
  fields.schedule_hour = "10";
  EXPECT_EQ(error(), "A poll needs at least two options.");
  fields.poll_options = {"a", "b"};
  EXPECT_EQ(error(), "Thread Mode cannot be used with scheduled posts yet.");
  fields.schedule = false;
  EXPECT_EQ(error(), "Polls cannot be combined with media attachments.");
  fields.poll = false;
  fields.text = "  hello\n";
  // The label shown to the user must turn into the service's own word, "private".
  fields.visibility = "Followers only";
  fields.warning_text = " spoiler ";
  fields.alt_text = " a cat ";
  Checked<ComposeValues> values = check_compose(fields, shape, {}, dates, now);
  ASSERT_TRUE(values.ok());
  EXPECT_EQ(values.value->text, "hello");
  EXPECT_EQ(values.value->visibility, "private");
  EXPECT_EQ(values.value->spoiler_text, "");  // Content warning unchecked
  EXPECT_EQ(values.value->media_path.value_or(""), "/tmp/a.png");
  EXPECT_EQ(values.value->alt_text, "a cat");
  EXPECT_TRUE(values.value->thread_mode);
  EXPECT_FALSE(values.value->poll);

  // Without the boxes the values fall back; a hidden media field is not read.
  fields.content_warning = true;
  // The fields still hold "Followers only", a media path and Thread Mode, but the shape does not
  // offer them, so they must not leak into the values. The warning text is read now that its box
  // is ticked.
  ComposeShape bare{false, false, false, {}};
  values = check_compose(fields, bare, {}, dates, now);
  ASSERT_TRUE(values.ok());
  EXPECT_EQ(values.value->visibility, "public");
  EXPECT_EQ(values.value->spoiler_text, "spoiler");
  EXPECT_FALSE(values.value->media_path);
  EXPECT_FALSE(values.value->thread_mode);
}

TEST(ComposeCount, CodePointsAndLineBreaks) {
  EXPECT_EQ(character_count(""), 0u);
  EXPECT_EQ(character_count("abc"), 3u);
  EXPECT_EQ(character_count("a\nb"), 3u);
  // A carriage return and line feed count as one line break, so the result matches the plain "\n"
  // above.
  EXPECT_EQ(character_count("a\r\nb"), 3u);
  EXPECT_EQ(character_count("h\xc3\xa9llo \xe6\x97\xa5\xe6\x9c\xac"), 8u);  // héllo 日本
  EXPECT_EQ(character_count("\xf0\x9f\x98\x80!"), 2u);                      // emoji
  EXPECT_EQ(compose_title("New Post", 12, 500), "New Post - 12 of 500 characters");
}

TEST(ComposeCount, BlueskyCountsGraphemes) {
  // Family: man ZWJ woman ZWJ girl ZWJ boy, seven code points and 25 bytes.
  const std::string family =
      "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"
      "\xe2\x80\x8d\xf0\x9f\x91\xa6";
  struct Case {
    std::string text;
    std::size_t graphemes;
  };
  // Graphemes are what a reader sees as one character, however many code points it takes. Two
  // families side by side stay two, so with the "!" the last row gives 3.
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\r\nb", 3},
      {"e\xcc\x81", 1},                         // e and a combining acute accent
      {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", 1},  // a flag: two regional indicators
      {family + family + "!", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(grapheme_count(c.text), c.graphemes) << c.text;
  ComposeShape bluesky;
  bluesky.count_graphemes = true;
  // The shape's flag picks the counting method: the same text is one grapheme but seven code
  // points.
  EXPECT_EQ(compose_count(family, bluesky), 1u);
  EXPECT_EQ(compose_count(family, ComposeShape{}), 7u);
}

// A post of 120 family emoji is 120 of Bluesky's 300 but 3000 bytes: it passes, one more is
// refused with a sentence before the server sees it; so is a post over 300 graphemes.
TEST(ComposeOk, BlueskyRefusesPostsOverItsGraphemeAndByteLimits) {
  const ClockNow now{at(2026, 12, 21, 9, 0), 0};
  const std::vector<ScheduleDate> dates = schedule_date_choices(now.local, day_first());
  const std::string family =
      "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"
      "\xe2\x80\x8d\xf0\x9f\x91\xa6";
  ComposeShape shape;
  shape.count_graphemes = true;
  shape.grapheme_limit = 300;
  shape.byte_limit = 3000;
  ComposeFields fields;
  auto error = [&] { return check_compose(fields, shape, {}, dates, now).error; };
  // 120 times 25 bytes is exactly 3000, so a post at the limit is allowed; one more family makes
  // 3025.
  for (int i = 0; i < 120; ++i) fields.text += family;
  EXPECT_EQ(error(), "");
  fields.text += family;
  EXPECT_EQ(error(),
            "This post takes 3025 bytes; the service allows 3000. Shorten it or use Thread Mode.");
  fields.thread_mode = true;  // each part is checked as it is sent
  EXPECT_EQ(error(), "");
  fields.thread_mode = false;
  // Plain letters take one byte each, so 300 of them are far below the byte limit and only the
  // grapheme limit is tested.
  fields.text = std::string(300, 'a');
  EXPECT_EQ(error(), "");
  fields.text += "b";
  EXPECT_EQ(error(), "This post is 301 characters long; the limit is 300.");
  // Mastodon's server decides for itself.
  EXPECT_EQ(check_compose(fields, ComposeShape{}, {}, dates, now).error, "");
}

TEST(ComposeCount, LengthSoundOncePerOverrun) {
  LengthWarning warning;
  std::vector<bool> played;
  // The warning fires on passing from within the limit to over it. 11 fires, 12 is the same
  // overrun, 10 is exactly at the limit and so ends it, and the next 11 fires again.
  for (std::size_t count : {9, 10, 11, 12, 10, 11, 13}) played.push_back(warning.update(count, 10));
  EXPECT_EQ(played, (std::vector<bool>{false, false, true, false, false, true, false}));
}

TEST(Autocomplete, FragmentBeforeTheCursor) {
  // The position is that of the "@", and the name runs from there to the cursor. The last "@"
  // counts, so "@a@bob" gives "bob" at 2. Dots, hyphens, underscores and letters outside ASCII
  // belong to a name, while a space ends it. An "@" inside a word is accepted, but one with
  // nothing after it is not.
  struct Case {
    const char* text;
    bool found;
    std::size_t at;
    const char* name;
  } cases[] = {
      {"hi @al", true, 3, "al"},
      {"@", false, 0, ""},
      {"hi @", false, 0, ""},
      {"hi @al ", false, 0, ""},
      {"mail a@b.c-d_e", true, 6, "b.c-d_e"},
      {"@\xc3\xa9mile", true, 0, "\xc3\xa9mile"},  // émile
      {"x @\xd0\xb8\xd0\xb2\xd0\xb0\xd0\xbd", true, 2, "\xd0\xb8\xd0\xb2\xd0\xb0\xd0\xbd"},
      {"@a@bob", true, 2, "bob"},
      {"plain", false, 0, ""},
  };
  for (const Case& c : cases) {
    auto fragment = autocomplete_fragment(c.text);
    // Stops the test on a mismatch, since the lines below read the fragment's contents.
    ASSERT_EQ(fragment.has_value(), c.found) << c.text;
    if (!fragment) continue;
    EXPECT_EQ(fragment->first, c.at) << c.text;
    EXPECT_EQ(fragment->second, c.name) << c.text;
  }
  EXPECT_EQ(autocomplete_label(Json::parse(R"({"acct":"a@x.y","display_name":"Ann"})")),
            "Ann @a@x.y");
  // A display name equal to the account name would be said twice, so it is left out, as it is when
  // absent.
  EXPECT_EQ(autocomplete_label(Json::parse(R"({"acct":"a","display_name":"a"})")), "@a");
  EXPECT_EQ(autocomplete_label(Json::parse(R"({"acct":"a"})")), "@a");
}

TEST(ComposeWhereAmIText, CountsAndWhatIsBeingMade) {
  ComposeFields fields;
  fields.thread_mode = true;
  EXPECT_EQ(compose_where_am_i({"New Post", "Post text", 12, 500, &fields}),
            "New Post, Post text, 12 characters typed, 488 remaining, thread mode");
  fields = {};
  fields.schedule = true;
  fields.schedule_date = "Tomorrow, 22 December 2026";
  fields.schedule_hour = "1";
  fields.schedule_minute = "00";
  fields.schedule_ampm = "AM";
  fields.poll = true;
  fields.poll_options = {"a", " "};
  fields.option_text = "b";
  // 502 - 500 is read as 2 over instead of a negative remainder. The empty field label leaves no
  // stray comma, and the poll has 2 options: "a" and the typed "b", without the blank one.
  EXPECT_EQ(compose_where_am_i({"Reply", "", 502, 500, &fields}),
            "Reply, 502 characters typed, 2 over the limit, scheduling a post for Tomorrow, 22 "
            "December 2026 at 1:00 AM, creating a poll with 2 options");
  // With the minute missing, the date and time are left out altogether rather than read in part.
  // Clearing the typed option leaves one, which needs the singular "option".
  fields.schedule_minute.clear();
  fields.option_text.clear();
  EXPECT_EQ(compose_where_am_i({"Reply", "", 0, 500, &fields}),
            "Reply, 0 characters typed, 500 remaining, scheduling a post, creating a poll with 1 "
            "option");
}

}  // namespace
}  // namespace ferrow
