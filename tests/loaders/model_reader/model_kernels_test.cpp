// Forecast steps, valid times, the base time of a time axis and the period
// cut, at the edges where the arithmetic goes wrong: unit words and sizes,
// missing values, the ends of the nanosecond range, midnight ends.
#include "model_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace plixa::model_reader {
namespace {

constexpr std::int64_t kHour = 3'600 * kNanosPerSecond;
// This is 18'262 whole days after 1970, so hours added to it read directly as times of day.
constexpr std::int64_t kJan1 = 1'577'836'800 * kNanosPerSecond;  // 2020-01-01 00:00

TEST(StepUnits, WordsOfTheUnitsAttributeInOrder) {
    EXPECT_EQ(step_unit_from_text("hours"), StepUnit::hours);
    EXPECT_EQ(step_unit_from_text("hours since start"), StepUnit::hours);
    EXPECT_EQ(step_unit_from_text("days"), StepUnit::days);
    EXPECT_EQ(step_unit_from_text("seconds"), StepUnit::seconds);
    EXPECT_EQ(step_unit_from_text("minutes"), StepUnit::minutes);
    EXPECT_EQ(step_unit_from_text("hour of day"), StepUnit::hours);  // "hour" before "day"
    // An abbreviation gives no unit at all, not a default one.
    EXPECT_FALSE(step_unit_from_text("h").has_value());
    EXPECT_FALSE(step_unit_from_text("").has_value());
}

TEST(StepUnits, GuessedFromTheLargestValue) {
    // The reason is checked besides the unit because hours can come from small values or from no
    // rule applying.
    struct Case {
        std::vector<double> values;
        StepUnit unit;
        StepGuess reason;
    };
    // A largest value of 72 reads as hours, 7200 as seconds and 3.6e12 as nanoseconds, while 21600
    // and 1e9 match no rule and fall back to hours. NaN is passed over, so {NAN, 6} is judged by
    // the 6 alone; a list with no number in it is undetermined.
    const Case cases[] = {
        {{0, 24, 72}, StepUnit::hours, StepGuess::small_values},
        {{0, 3600, 7200}, StepUnit::seconds, StepGuess::medium_values},
        {{0, 10800, 21600}, StepUnit::hours, StepGuess::undetermined},
        {{0, 1e9}, StepUnit::hours, StepGuess::undetermined},  // 1e9 is not above 1e9
        {{0, 3.6e12}, StepUnit::nanoseconds, StepGuess::huge_values},
        {{NAN, 6}, StepUnit::hours, StepGuess::small_values},
        {{NAN}, StepUnit::hours, StepGuess::undetermined},
        {{}, StepUnit::hours, StepGuess::undetermined},
    };
    for (const Case& c : cases) {
        GuessedStepUnit guess = guess_step_unit(c.values.data(), c.values.size());
        EXPECT_EQ(guess.unit, c.unit) << c.values.size();
        EXPECT_EQ(guess.reason, c.reason) << c.values.size();
    }
}

TEST(StepUnits, HoursOfEachUnit) {
    const std::vector<double> values{0, 1.5, 3600};
    // The caller sizes the output, and each call below overwrites all three values.
    std::vector<double> hours(3);
    step_hours(values.data(), 3, StepUnit::days, hours.data());
    EXPECT_EQ(hours, (std::vector<double>{0, 36, 86400}));
    step_hours(values.data(), 3, StepUnit::seconds, hours.data());
    // The vectors are compared exactly, so the expected value is written as the division 1.5 /
    // 3600 and not as a rounded decimal.
    EXPECT_EQ(hours, (std::vector<double>{0, 1.5 / 3600, 1}));
    step_hours(values.data(), 3, StepUnit::minutes, hours.data());
    EXPECT_EQ(hours, (std::vector<double>{0, 0.025, 60}));

    // Durations are whole nanoseconds, where a missing value is the integer kNaT. It has to become
    // NaN, or it would be read as a huge negative number of hours.
    const std::vector<std::int64_t> durations{0, 3 * kHour, kNaT, 90 * 60 * kNanosPerSecond};
    std::vector<double> duration(4);
    duration_hours(durations.data(), 4, duration.data());
    EXPECT_EQ(duration[1], 3.0);
    EXPECT_TRUE(std::isnan(duration[2]));
    EXPECT_EQ(duration[3], 1.5);
}

TEST(ValidTimes, BaseTimesOuterStepsInnerRepeatsKept) {
    const std::vector<std::int64_t> base{kJan1, kJan1 + 12 * kHour};
    const std::vector<double> hours{0, 12, 24};
    // One slot for each pair of base and step, with step s of base b at b * 3 + s. The time 12
    // hours after the first base appears in slots 1 and 3 and is not merged, so a slot still tells
    // its base and step.
    std::vector<std::int64_t> out(6);
    valid_times(base.data(), 2, hours.data(), 3, out.data());
    EXPECT_EQ(out, (std::vector<std::int64_t>{kJan1, kJan1 + 12 * kHour, kJan1 + 24 * kHour,
                                              kJan1 + 12 * kHour, kJan1 + 24 * kHour,
                                              kJan1 + 36 * kHour}));
}

TEST(ValidTimes, MissingValuesAndTheEndsOfTheRange) {
    const std::vector<std::int64_t> base{kNaT, kJan1};
    const std::vector<double> hours{NAN, 0.25, 1.0 / 6};
    std::vector<std::int64_t> out(6);
    valid_times(base.data(), 2, hours.data(), 3, out.data());
    // A missing base and a missing step each make the result missing: slot 0 has both, slot 3 has
    // a good base but a NaN step.
    EXPECT_EQ(out[0], kNaT);
    EXPECT_EQ(out[3], kNaT);
    EXPECT_EQ(out[4], kJan1 + 15 * 60 * kNanosPerSecond);
    EXPECT_EQ(out[5], kJan1 + 10 * 60 * kNanosPerSecond);  // rounded, not truncated

    // Half an hour before the largest instant, one more hour no longer fits. The sum must throw,
    // since a wrapped value would look like a valid time far in the past.
    const std::int64_t near_end = std::numeric_limits<std::int64_t>::max() - kHour / 2;
    const double one = 1.0;
    std::int64_t single;
    EXPECT_THROW(valid_times(&near_end, 1, &one, 1, &single), std::overflow_error);
    // Here the hours do not fit into nanoseconds even before the base is added.
    const double huge = 1e300;
    EXPECT_THROW(valid_times(&kJan1, 1, &huge, 1, &single), std::overflow_error);
    EXPECT_FALSE(hours_to_nanos(NAN).has_value());
    EXPECT_EQ(hours_to_nanos(-1.0), -kHour);
}

TEST(BaseTime, TimesThatAreAlreadyValidTimesShareOneBase) {
    // The base is each time minus its own step and must agree for all: 06 - 6 and 12 - 12 both
    // give 00:00, and 07 - 6 and 13 - 12 give 01:00. Twice 07:00 gives 01:00 and 19:00 of the day
    // before, so there is no common base.
    const std::vector<double> hours{6, 12};
    const std::vector<std::int64_t> at_06_12{kJan1 + 6 * kHour, kJan1 + 12 * kHour};
    const std::vector<std::int64_t> at_07_13{kJan1 + 7 * kHour, kJan1 + 13 * kHour};
    const std::vector<std::int64_t> at_07_07{kJan1 + 7 * kHour, kJan1 + 7 * kHour};
    EXPECT_EQ(common_base_time(at_06_12.data(), hours.data(), 2), kJan1);
    EXPECT_EQ(common_base_time(at_07_13.data(), hours.data(), 2), kJan1 + kHour);
    EXPECT_FALSE(common_base_time(at_07_07.data(), hours.data(), 2).has_value());
    const std::vector<std::int64_t> missing{kNaT, kJan1};
    EXPECT_FALSE(common_base_time(missing.data(), hours.data(), 2).has_value());
    // An empty axis has no base, and null pointers are accepted with a count of zero.
    EXPECT_FALSE(common_base_time(nullptr, nullptr, 0).has_value());
}

TEST(BaseTime, SynopticHours) {
    for (int hour : {0, 6, 12, 18}) EXPECT_TRUE(at_synoptic_hour(kJan1 + hour * kHour)) << hour;
    for (int hour : {1, 5, 13, 23}) EXPECT_FALSE(at_synoptic_hour(kJan1 + hour * kHour)) << hour;
    // Only the hour counts, so 06:59 passes as 6.
    EXPECT_TRUE(at_synoptic_hour(kJan1 + 6 * kHour + 59 * 60 * kNanosPerSecond));
    // Before 1970 the remainder must be floored: plain % would give -6 here, not 18.
    EXPECT_TRUE(at_synoptic_hour(-6 * kHour));  // 1969-12-31 18:00
    EXPECT_FALSE(at_synoptic_hour(-kHour));     // 1969-12-31 23:00
}

TEST(Period, AMidnightEndKeepsItsWholeDay) {
    const std::int64_t jan31 = kJan1 + 30 * 24 * kHour;
    // An end at midnight stands for the whole day and moves on by 86'399 seconds to 23:59:59; an
    // end with a time of day is kept as it is.
    EXPECT_EQ(period_last_instant(jan31), jan31 + (86'400 - 1) * kNanosPerSecond);
    EXPECT_EQ(period_last_instant(jan31 + 12 * kHour), jan31 + 12 * kHour);
    // 500 ns past midnight is still 00:00:00 in whole seconds, so the day is added and the 500 ns
    // stay.
    EXPECT_EQ(period_last_instant(jan31 + 500), jan31 + 500 + (86'400 - 1) * kNanosPerSecond);
    EXPECT_EQ(period_last_instant(-24 * kHour), -kNanosPerSecond);  // before 1970
    // This is the last midnight that fits, day 106'751. Adding 86'399 seconds would overflow, so
    // the result stops at the largest value.
    EXPECT_EQ(period_last_instant(std::numeric_limits<std::int64_t>::max() / 86'400 /
                                  kNanosPerSecond * 86'400 * kNanosPerSecond),
              std::numeric_limits<std::int64_t>::max());

    // In order: the evening of the last day, the exact start, a missing time, the midnight after
    // the end, one nanosecond before the start, and the start again. The start is inclusive and
    // duplicates are kept, which makes three.
    const std::vector<std::int64_t> times{jan31 + 23 * kHour, kJan1,     kNaT,
                                          jan31 + 24 * kHour, kJan1 - 1, kJan1};
    // A plain array, since std::vector<bool> packs its bits and cannot give a bool pointer.
    bool keep[6];
    EXPECT_EQ(select_in_window(times.data(), 6, period_window(kJan1, jan31), keep), 3u);
    EXPECT_TRUE(keep[0]);
    EXPECT_TRUE(keep[1]);
    EXPECT_FALSE(keep[2]);
    EXPECT_FALSE(keep[3]);
    EXPECT_FALSE(keep[4]);
    EXPECT_TRUE(keep[5]);
}

}  // namespace
}  // namespace plixa::model_reader

// The result is the number of leading values to move to the back so that the axis ascends from 0
// to 360. Rolling the first axis by 2 gives 0, 5, 10, 40, 350, 355. No result means that the order
// already fits or that no rotation can sort it.
TEST(Longitudes, RotationOnto0To360) {
    using plixa::model_reader::longitude_rotation;
    const std::vector<double> europe = {-10, -5, 0, 5, 10, 40};
    EXPECT_EQ(longitude_rotation(europe.data(), europe.size()), std::optional<std::size_t>(2));
    const std::vector<double> global = {-180, -90, 0, 90};
    EXPECT_EQ(longitude_rotation(global.data(), global.size()), std::optional<std::size_t>(2));
    // The all-negative axis becomes 330, 340, 350, which already ascends, so nothing has to move.
    const std::vector<double> sorted = {0, 90, 180, 270}, west = {-30, -20, -10};
    EXPECT_EQ(longitude_rotation(sorted.data(), sorted.size()), std::nullopt);
    EXPECT_EQ(longitude_rotation(west.data(), west.size()), std::nullopt);
    // 350 and -10 meet: a stable sort keeps the first one first, no rotation.
    const std::vector<double> meeting = {-10, 0, 10, 350};
    EXPECT_EQ(longitude_rotation(meeting.data(), meeting.size()), std::nullopt);
    // On the circle the first axis reads 10, 340, 30, 355, which no rotation sorts, and a NaN has
    // no place in any order.
    const std::vector<double> unordered = {10, -20, 30, -5}, gap = {-10, std::nan(""), 10};
    EXPECT_EQ(longitude_rotation(unordered.data(), unordered.size()), std::nullopt);
    EXPECT_EQ(longitude_rotation(gap.data(), gap.size()), std::nullopt);
}

TEST(Longitudes, MiddleAxisRotatedInPlace) {
    // 3 x 5 x 2 of int16, rolled by -2 along the 5, on 1 and on 4 threads.
    for (unsigned threads : {1u, 4u}) {
        std::vector<std::int16_t> data(30);
        // Each element holds its own flat index, so a misplaced one shows where it came from.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::int16_t>(i);
        plixa::model_reader::rotate_middle_axis(reinterpret_cast<char*>(data.data()), 3, 5, 2,
                                                sizeof(std::int16_t), 2, threads);
        // Position j must now hold what stood at j + 2, wrapping within its own block: for o = 1,
        // j = 4, k = 0 that is (5 + 1) * 2 = 12.
        for (std::size_t o = 0; o < 3; ++o)
            for (std::size_t j = 0; j < 5; ++j)
                for (std::size_t k = 0; k < 2; ++k)
                    EXPECT_EQ(data[(o * 5 + j) * 2 + k], (o * 5 + (j + 2) % 5) * 2 + k);
    }
}
