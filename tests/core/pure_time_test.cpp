// The calendar and window arithmetic against values pandas gives, at the
// edges where integer arithmetic goes wrong: before 1970, leap days, the
// ends of the nanosecond range.
#include "plixa/pure/time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plixa {
namespace {

constexpr std::int64_t kSecond = kNanosPerSecond;

// Builds a stamp for the tests and reports a failure if the time is refused. It uses EXPECT_EQ
// because ASSERT_EQ cannot be used in a function that returns a value.
std::int64_t stamp(std::int64_t y, std::int64_t m, std::int64_t d, std::int64_t h = 0,
                   std::int64_t mi = 0, std::int64_t s = 0) {
    std::int64_t value = 0;
    EXPECT_EQ(timestamp_ns({y, m, d, h, mi, s}, value), StampError::none);
    return value;
}

// 1 March 1900 is a day off if 1900 is taken for a leap year. The last two are the outermost whole
// seconds that fit: a signed 64-bit count of nanoseconds reaches about 9223372036.85 seconds
// either way.
TEST(CivilTime, StampsMatchPandas) {
    EXPECT_EQ(stamp(1970, 1, 1), 0);
    EXPECT_EQ(stamp(2020, 2, 29, 12, 30, 15), 1582979415 * kSecond);
    EXPECT_EQ(stamp(1900, 3, 1), -2203891200 * kSecond);
    EXPECT_EQ(stamp(1677, 9, 21, 0, 12, 44), -9223372036 * kSecond);
    EXPECT_EQ(stamp(2262, 4, 11, 23, 47, 16), 9223372036 * kSecond);
}

// 1900 divides by 100 but not by 400, so it has no 29 February. The two out-of-bounds times are
// one second beyond the outermost ones accepted above.
TEST(CivilTime, RefusesWhatTimestampRefuses) {
    std::int64_t value;
    EXPECT_EQ(timestamp_ns({2021, 2, 29, 0, 0, 0}, value), StampError::day_range);
    EXPECT_EQ(timestamp_ns({2020, 2, 30, 0, 0, 0}, value), StampError::day_range);
    EXPECT_EQ(timestamp_ns({1900, 2, 29, 0, 0, 0}, value), StampError::day_range);
    EXPECT_EQ(timestamp_ns({2020, 13, 1, 0, 0, 0}, value), StampError::month_range);
    EXPECT_EQ(timestamp_ns({0, 1, 1, 0, 0, 0}, value), StampError::year_range);
    EXPECT_EQ(timestamp_ns({1677, 9, 21, 0, 12, 43}, value), StampError::out_of_bounds);
    EXPECT_EQ(timestamp_ns({2262, 4, 11, 23, 47, 17}, value), StampError::out_of_bounds);
    // The text pads month, day and time to two digits but leaves the year 99 as it is.
    EXPECT_EQ(stamp_error_text(StampError::out_of_bounds, {99, 1, 1, 0, 0, 0}),
              "Out of bounds nanosecond timestamp: 99-01-01 00:00:00");
}

// The month moves first and the day is then cut to that month's length: 31 January plus one month
// is 29 February in 2020. Going back 13 months lands in December 2018, where day 31 exists and is
// kept.
TEST(CivilTime, AddingMonthsClampsTheDay) {
    std::int64_t result;
    CivilTime parts;
    ASSERT_EQ(add_months(stamp(2020, 1, 31, 6), 1, result, parts), StampError::none);
    EXPECT_EQ(result, stamp(2020, 2, 29, 6));
    ASSERT_EQ(add_months(stamp(2020, 1, 31, 6), -13, result, parts), StampError::none);
    EXPECT_EQ(result, stamp(2018, 12, 31, 6));
    // The 7 nanoseconds must survive, also before 1970 where stamps are negative.
    ASSERT_EQ(add_months(stamp(1960, 5, 15) + 7, 0, result, parts), StampError::none);
    EXPECT_EQ(result, stamp(1960, 5, 15) + 7);
    EXPECT_EQ(add_months(stamp(2262, 1, 31), 12, result, parts), StampError::out_of_bounds);
    // A month count this large has to be refused, not wrapped into a year that looks valid.
    EXPECT_EQ(add_months(0, std::numeric_limits<std::int64_t>::max() / 2, result, parts),
              StampError::out_of_bounds);
}

// The window's last stamp is inclusive, so an end at midnight becomes the final nanosecond of that
// day. For 31 December 1969 that is -1, which also shows that midnight is recognised in negative
// stamps.
TEST(DateWindow, MidnightEndCoversTheDayATimeOfDayStopsThere) {
    const std::int64_t end = stamp(2020, 1, 31);
    EXPECT_EQ(date_window(0, end).last, stamp(2020, 2, 1) - 1);
    EXPECT_EQ(date_window(0, end + 12 * 3600 * kSecond).last, end + 12 * 3600 * kSecond);
    const std::int64_t before_1970 = stamp(1969, 12, 31);
    EXPECT_EQ(date_window(0, before_1970).last, -1);

    // A missing time is never in the window, and midnight of 1 February is one nanosecond past its
    // end, so one of the three is kept.
    const std::int64_t times[] = {kNaT, stamp(2020, 1, 1), stamp(2020, 2, 1)};
    bool keep[3];
    EXPECT_EQ(select_in_window(times, 3, date_window(stamp(2020, 1, 1), end), keep), 1u);
    EXPECT_FALSE(keep[0]);
    EXPECT_TRUE(keep[1]);
    EXPECT_FALSE(keep[2]);
}

TEST(CivilTime, PartsAndTextOfStamps) {
    struct Case {
        std::int64_t stamp;
        const char* text;
    };
    // The smallest integer is left out because pandas uses it for NaT. The one after it reads
    // 00:12:43, a second that is refused when given whole: it starts before the range, but its
    // later part lies inside.
    const Case cases[] = {
        {0, "1970-01-01 00:00:00"},
        {-1, "1969-12-31 23:59:59"},  // the fraction is cut towards the earlier second
        {stamp(2020, 2, 29, 23, 59, 59) + 999'999'999, "2020-02-29 23:59:59"},
        {std::numeric_limits<std::int64_t>::min() + 1, "1677-09-21 00:12:43"},
        {std::numeric_limits<std::int64_t>::max(), "2262-04-11 23:47:16"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_date_time(c.stamp), c.text) << c.stamp;
    const CivilTime parts = civil_time_from_ns(stamp(1969, 7, 20, 20, 17, 40) + 5);
    EXPECT_EQ(parts.year, 1969);
    EXPECT_EQ(parts.month, 7);
    EXPECT_EQ(parts.day, 20);
    EXPECT_EQ(parts.hour, 20);
    EXPECT_EQ(parts.minute, 17);
    EXPECT_EQ(parts.second, 40);
    // Rounds down where C++ division rounds towards zero: -7 is -3 * 3 + 2, while -7 / 3 gives -2
    // and a remainder of -1.
    EXPECT_EQ(floor_mod(-7, 3), 2);
    EXPECT_EQ(floor_div(-7, 3), -3);
}

// Missing times are skipped in the comparison, but if all are missing there is nothing to call
// identical and the answer is false.
TEST(Times, IdenticalAndMeanStep) {
    const std::int64_t same[] = {kNaT, 5, 5, kNaT};
    const std::int64_t differ[] = {5, 5, 6};
    const std::int64_t missing[] = {kNaT, kNaT};
    EXPECT_TRUE(all_times_identical(same, 4));
    EXPECT_FALSE(all_times_identical(differ, 3));
    EXPECT_FALSE(all_times_identical(missing, 2));
    // Steps count only between neighbours that are both present: 0 to 1 h and 4 to 5 h, a mean of
    // 3600 s. Bridging the gap would give 5 h over three steps, 6000 s.
    const std::int64_t hourly[] = {0, 3600 * kSecond, kNaT, 4 * 3600 * kSecond, 5 * 3600 * kSecond};
    EXPECT_DOUBLE_EQ(mean_step_seconds(hourly, 5), 3600.0);
    EXPECT_TRUE(std::isnan(mean_step_seconds(missing, 2)));
    // A missing time does not spoil the answer, and a midnight before 1970 counts as one.
    const std::int64_t days[] = {kNaT, -kNanosPerDay, 0, stamp(2020, 3, 1)};
    EXPECT_TRUE(all_at_midnight(days, 4));
    const std::int64_t noon[] = {stamp(2020, 3, 1, 12)};
    EXPECT_FALSE(all_at_midnight(noon, 1));
}

}  // namespace
}  // namespace plixa
