// CF "since" units and their decoding against the dates netCDF4.num2date
// gives for the same units, calendars and values.
#include "plixa/pure/cf_time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plixa/pure/time.hpp"

namespace plixa {
namespace {

// 30 years of 365 days plus 7 leap days are 10957 days, times 86400.
constexpr std::int64_t kY2000 = 946'684'800;  // 2000-01-01 in seconds since 1970

// The defaults let a refused row give only its text and false; its unit and reference are never
// compared.
struct ParseCase {
    const char* units;
    bool parsed;
    CfTimeUnit unit = CfTimeUnit::seconds;
    CfReference reference = {};
};

// The arguments follow the order of the fields: civil time, microseconds, then the offset from UTC
// in minutes. Left out, they mean midnight UTC.
CfReference at(std::int64_t y, std::int64_t m, std::int64_t d, std::int64_t h = 0,
               std::int64_t mi = 0, std::int64_t s = 0, std::int64_t us = 0,
               std::int64_t offset = 0) {
    return {{y, m, d, h, mi, s}, us, offset};
}

TEST(CfUnits, FormsDecodedHere) {
    // Unit words match in any case and with extra blanks. Offsets become signed minutes: +0130 is
    // 1 * 60 + 30 = 90 and -01 is -60. A fraction is read as microseconds, so .25 is 250000, and
    // digits past the sixth are cut, not rounded: .123456789 gives 123456.
    const ParseCase cases[] = {
        {"hours since 2000-01-01", true, CfTimeUnit::hours, at(2000, 1, 1)},
        {"Days Since 2000-1-1", true, CfTimeUnit::days, at(2000, 1, 1)},
        {"  secs \t since  1990-01-01T06:30:15Z ", true, CfTimeUnit::seconds,
         at(1990, 1, 1, 6, 30, 15)},
        {"hours since 2000-01-01 00:00:00 UTC", true, CfTimeUnit::hours, at(2000, 1, 1)},
        {"h since 2000-01-01 00:00:00 +0130", true, CfTimeUnit::hours,
         at(2000, 1, 1, 0, 0, 0, 0, 90)},
        {"hrs since 2000-01-01 1:2:3-01", true, CfTimeUnit::hours, at(2000, 1, 1, 1, 2, 3, 0, -60)},
        {"msec since 2000-01-01 00:00:00.25", true, CfTimeUnit::milliseconds,
         at(2000, 1, 1, 0, 0, 0, 250'000)},
        {"microsecs since 2000-01-01 00:00:00.123456789", true, CfTimeUnit::microseconds,
         at(2000, 1, 1, 0, 0, 0, 123'456)},
        {"d since 0000-01-01 06:00", true, CfTimeUnit::days, at(0, 1, 1, 6)},
        // Read by netCDF4 in other ways, or refused by it: not decoded here.
        {"hours since 2000-01-01 12", false},
        {"hours since 2000-01-01x12:30", false},
        {"hours since 2000-01-01 00:00:00 GMT", false},
        {"hours since +2000-01-01", false},
        {"hours since 2000", false},
        {"hours since", false},
        {"hours after 2000-01-01", false},
        {"months since 2000-01-01", false},
        {"weeks since 2000-01-01", false},
        {"us since 2000-01-01", false},
        {"hours since 2000-01-01 00:00:00.", false},
    };
    for (const ParseCase& c : cases) {
        const std::optional<CfSinceUnits> parsed = parse_cf_since_units(c.units);
        ASSERT_EQ(parsed.has_value(), c.parsed) << c.units;
        if (!parsed) continue;
        EXPECT_EQ(parsed->unit, c.unit) << c.units;
        const CfReference& r = parsed->reference;
        const CfReference& e = c.reference;
        // All eight fields go into one vector, so a failure prints the whole reference and not
        // just the first field that differs.
        EXPECT_EQ((std::vector<std::int64_t>{r.time.year, r.time.month, r.time.day, r.time.hour,
                                             r.time.minute, r.time.second, r.microsecond,
                                             r.utc_offset_minutes}),
                  (std::vector<std::int64_t>{e.time.year, e.time.month, e.time.day, e.time.hour,
                                             e.time.minute, e.time.second, e.microsecond,
                                             e.utc_offset_minutes}))
            << c.units;
    }
}

TEST(CfUnits, CalendarNamesAndUnitWords) {
    // Calendar names are matched without regard to case, and the day-count names are aliases:
    // 365_day is noleap and 366_DAY is all_leap.
    EXPECT_EQ(cf_calendar("Gregorian"), CfCalendar::standard);
    EXPECT_EQ(cf_calendar("365_day"), CfCalendar::noleap);
    EXPECT_EQ(cf_calendar("366_DAY"), CfCalendar::all_leap);
    EXPECT_EQ(cf_calendar("360_day"), CfCalendar::days_360);
    EXPECT_EQ(cf_calendar("none"), std::nullopt);
    for (const char* word : {"microsecond", "millisecs", "ms", "s", "min", "hr", "d"})
        EXPECT_TRUE(cf_time_unit(word).has_value()) << word;
    // 24 * 3600 * 1000000 microseconds.
    EXPECT_EQ(microseconds_per(CfTimeUnit::days), 86'400'000'000);
}

// An empty result stands for two things, units that do not parse and values that decode_cf_times
// refuses, so a test expecting std::nullopt does not tell them apart. On refusal the output buffer
// is dropped, whatever was written to it.
std::optional<std::vector<std::int64_t>> decode(
    const char* units, CfCalendar calendar, std::vector<double> values,
    CfPrecision precision = CfPrecision::whole_seconds) {
    const std::optional<CfSinceUnits> parsed = parse_cf_since_units(units);
    if (!parsed) return std::nullopt;
    std::vector<std::int64_t> out(values.size());
    if (!decode_cf_times(values.data(), values.size(), *parsed, calendar, precision, out.data()))
        return std::nullopt;
    return out;
}

std::vector<std::int64_t> seconds(std::vector<std::int64_t> values) {
    // NaT is a marker, not a time, and scaling it to nanoseconds would destroy it.
    for (std::int64_t& v : values) v = v == kNaT ? kNaT : v * kNanosPerSecond;
    return values;
}

TEST(CfDecoding, RealWorldCalendars) {
    // 1.5 hours are 5400 seconds and -24 hours one day back. NaN becomes NaT in its own place and
    // does not fail the buffer.
    EXPECT_EQ(decode("hours since 2000-01-01", CfCalendar::standard, {0, 1.5, -24, NAN}),
              seconds({kY2000, kY2000 + 5'400, kY2000 - 86'400, kNaT}));
    // Cut to the whole second towards the earlier one, before 1970 too.
    EXPECT_EQ(decode("seconds since 1970-01-01", CfCalendar::proleptic_gregorian, {-0.5, 59.9}),
              seconds({-1, 59}));
    // A reference at +01:00 is an hour ahead of UTC, so the UTC time is 3600 seconds earlier.
    EXPECT_EQ(decode("hours since 2000-01-01 00:00:00+01:00", CfCalendar::standard, {0}),
              seconds({kY2000 - 3'600}));
    // The half second of the reference is added to the value: 0.5 + 0.25 gives 750000000
    // nanoseconds. This needs microsecond precision, since whole_seconds would cut the fraction.
    EXPECT_EQ(decode("seconds since 2000-01-01 00:00:00.5", CfCalendar::standard, {0, 0.25},
                     CfPrecision::microseconds),
              (std::vector<std::int64_t>{kY2000 * kNanosPerSecond + 500'000'000,
                                         kY2000 * kNanosPerSecond + 750'000'000}));
    // The proleptic calendar accepts a reference in 1500, which the standard calendar refuses
    // further down.
    EXPECT_EQ(
        decode("days since 1500-01-01", CfCalendar::proleptic_gregorian,
               {static_cast<double>(days_from_civil(2000, 1, 1) - days_from_civil(1500, 1, 1))}),
        seconds({kY2000}));
}

// netCDF4 scales in extended precision: a double product would be a few
// microseconds off for offsets of centuries, and cut to the next second.
TEST(CfDecoding, ExtendedPrecisionAsNetcdf4) {
    const std::int64_t jul15_1917 = days_from_civil(1917, 7, 15) * 86'400;
    // 0.08 of a day is 6912 seconds, but the double nearest 699999.08 lies slightly below it, so
    // the exact result falls just short and is cut to 6911. The offset is about 6e16 microseconds,
    // where neighbouring doubles are 8 apart, so a double product could land on 6912.
    EXPECT_EQ(decode("days since 0001-01-01", CfCalendar::proleptic_gregorian, {699'999.08}),
              seconds({jul15_1917 + 6'911}));  // 01:55:11.999996
    // Whole values are exact in any precision.
    EXPECT_EQ(decode("days since 0001-01-01", CfCalendar::proleptic_gregorian, {699'999.0}),
              seconds({jul15_1917}));
    // proleptic_gregorian has a year 0 (ISO 8601), a leap year.
    EXPECT_EQ(decode("days since 0000-01-01", CfCalendar::proleptic_gregorian, {730'000.5}),
              seconds({(days_from_civil(0, 1, 1) + 730'000) * 86'400 + 43'200}));
}

// netCDF4 rounds to whole microseconds, and for units of a second or longer
// takes a result one microsecond off a whole second onto that second.
TEST(CfDecoding, MicrosecondRoundingAsNetcdf4) {
    // Six tenths of a microsecond past one day: it rounds to 1 microsecond over and is then drawn
    // back onto the second. The value -0.6 rounds to -1 and is drawn up to the second in the same
    // way.
    const double just_over_a_day = 86'400'000'000.6 / 86'400e6;
    EXPECT_EQ(decode("days since 2000-01-01", CfCalendar::standard,
                     {just_over_a_day, -0.6 / 86'400e6}, CfPrecision::microseconds),
              seconds({kY2000 + 86'400, kY2000}));
    // Units below a second get the rounding alone: 0.6 gives 1 and -0.6 gives -1, and the tie 2.5
    // goes to the even 2. Each microsecond is 1000 nanoseconds.
    EXPECT_EQ(decode("microseconds since 2000-01-01", CfCalendar::standard, {0.6, 2.5, -0.6},
                     CfPrecision::microseconds),
              (std::vector<std::int64_t>{kY2000 * kNanosPerSecond + 1'000,
                                         kY2000 * kNanosPerSecond + 2'000,
                                         kY2000 * kNanosPerSecond - 1'000}));
}

// The value is counted in the model calendar, and the date it reaches is then stamped as the same
// date of the standard calendar. Elapsed time is therefore not kept: 11009 noleap days after 1970
// come out 11017 standard days after it, the 8 extra being the leap days that noleap skips.
TEST(CfDecoding, ModelCalendars) {
    // 30 years of 365 days after 1970, then 59 days: 1 March 2000.
    EXPECT_EQ(decode("days since 1970-01-01", CfCalendar::noleap, {365.0 * 30 + 59}),
              seconds({kY2000 + 60 * 86'400}));
    // 60 days are two months of 30, so 1 March, which is 31 + 29 = 60 real days into 2000. The
    // value 29.5 is noon on 30 January.
    EXPECT_EQ(decode("days since 2000-01-01", CfCalendar::days_360, {60, 29.5}),
              seconds({kY2000 + 60 * 86'400, kY2000 + 29 * 86'400 + 43'200}));
    EXPECT_EQ(decode("days since 0000-01-01", CfCalendar::noleap, {2000.0 * 365}),
              seconds({kY2000}));
    // Dates no time stamp can hold are left to netCDF4 (and its error).
    EXPECT_EQ(decode("days since 2000-01-01", CfCalendar::days_360, {59}), std::nullopt);
    // Day 59 after 1 January is 29 February, which all_leap has in 2001 and the standard calendar
    // does not.
    EXPECT_EQ(decode("days since 2001-01-01", CfCalendar::all_leap, {59}), std::nullopt);
}

// Counted, the dates a model calendar has and the standard one lacks are
// NaT; every other failure still leaves the buffer to netCDF4.
TEST(CfDecoding, DatesTheStandardCalendarLacksCounted) {
    // Passing the address of a count changes how absent dates are treated: they become NaT and are
    // counted, where without it the whole call fails as in the test above. The units are
    // dereferenced unchecked, so only strings that parse may be passed.
    auto counted = [](const char* units, CfCalendar calendar, std::vector<double> values,
                      std::size_t& absent) -> std::optional<std::vector<std::int64_t>> {
        std::vector<std::int64_t> out(values.size());
        // Cleared for every call, so a count cannot carry over from the check before.
        absent = 0;
        if (!decode_cf_times(values.data(), values.size(), *parse_cf_since_units(units), calendar,
                             CfPrecision::whole_seconds, out.data(), &absent))
            return std::nullopt;
        return out;
    };
    // 2000 has 366 days and 28 February is 58 days after 1 January 2001. Value 2.5 is noon on 30
    // February, so a time within an absent day is absent too.
    std::size_t absent = 0;
    // 29 and 30 February 2001 of 360_day; 29 February 2001 of all_leap.
    EXPECT_EQ(counted("days since 2001-02-28", CfCalendar::days_360, {0, 1, 2.5, 3}, absent),
              seconds({kY2000 + (366 + 58) * 86'400, kNaT, kNaT, kY2000 + (366 + 59) * 86'400}));
    EXPECT_EQ(absent, 2u);
    EXPECT_EQ(counted("days since 2001-02-28", CfCalendar::all_leap, {1, NAN}, absent),
              seconds({kNaT, kNaT}));
    EXPECT_EQ(absent, 1u);  // a missing value is no date
    // The count does not rescue these: one date is out of range, the other calendar is not decoded
    // at all.
    EXPECT_EQ(counted("days since 2000-01-01", CfCalendar::days_360, {1e9}, absent), std::nullopt);
    EXPECT_EQ(counted("days since 2000-01-01", CfCalendar::julian, {0}, absent), std::nullopt);
}

TEST(CfDecoding, LeftToNetcdf4) {
    EXPECT_EQ(decode("days since 2000-01-01", CfCalendar::julian, {0}), std::nullopt);
    // The standard calendar changes from Julian to Gregorian dates in October 1582, and this
    // reference lies before that.
    EXPECT_EQ(decode("days since 1500-01-01", CfCalendar::standard, {0}), std::nullopt);
    EXPECT_EQ(decode("days since 2000-02-30", CfCalendar::standard, {0}), std::nullopt);
    EXPECT_EQ(decode("days since 0000-01-01", CfCalendar::standard, {730'000}), std::nullopt);
    // A million days reach past the year 4700, while 64-bit nanoseconds since 1970 end in 2262.
    EXPECT_EQ(decode("days since 2000-01-01", CfCalendar::standard, {1e6}), std::nullopt);
    // Unlike NaN, infinity does not count as a missing value and fails the buffer.
    EXPECT_EQ(decode("days since 2000-01-01", CfCalendar::standard, {INFINITY}), std::nullopt);

    const CfSinceUnits units = *parse_cf_since_units("days since 2000-01-01");
    // The number itself fits 64 bits, but as days it overflows once scaled to microseconds, and
    // that has to end in false, not in a wrapped date.
    const std::int64_t huge[] = {std::numeric_limits<std::int64_t>::max() / 1000};
    std::int64_t out[1];
    EXPECT_FALSE(
        decode_cf_times(huge, 1, units, CfCalendar::standard, CfPrecision::whole_seconds, out));
    const std::int64_t minutes[] = {0, 90, -1};
    std::int64_t decoded[3];
    // An ASSERT, because the array is uninitialised and may only be read after a successful call.
    // Integer input keeps its sign: -1 minute is -60 seconds.
    ASSERT_TRUE(decode_cf_times(minutes, 3, *parse_cf_since_units("minutes since 1970-01-01"),
                                CfCalendar::standard, CfPrecision::whole_seconds, decoded));
    EXPECT_EQ(std::vector<std::int64_t>(decoded, decoded + 3), seconds({0, 5'400, -60}));
}

}  // namespace
}  // namespace plixa
