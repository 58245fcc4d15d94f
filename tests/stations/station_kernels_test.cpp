// The station layer's buffer kernels against hand-worked cases: pandas'
// nearest cell (ties to the larger coordinate, either axis direction), the
// join of pieces, the uniform grid, frequency texts, identifier grouping,
// wrapped distances and the names of stations without an identifier.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "distances.hpp"
#include "grid_cells.hpp"
#include "identifier_kernels.hpp"
#include "number_list.hpp"
#include "period_means.hpp"
#include "plixa/pure/time.hpp"
#include "series_join.hpp"
#include "station_keys.hpp"
#include "station_names.hpp"
#include "time_steps.hpp"

namespace ps = plixa::stations;

TEST(NearestCell, TiesGoToTheLargerCoordinateOnEitherAxisDirection) {
    const std::vector<double> up = {0.0, 0.5, 1.0, 1.5};
    const std::vector<double> down = {1.5, 1.0, 0.5, 0.0};
    const ps::Axis inc{up.data(), up.size(), true};
    const ps::Axis dec{down.data(), down.size(), false};
    struct Case {
        double target;
        std::size_t up;
        std::size_t down;
    };
    // The target 0.25 lies midway between 0 and 0.5 and must pick 0.5, which is index 1 on the
    // rising axis and 2 on the falling one. A rule that preferred the higher index would fail on
    // one of them. Targets beyond the ends, -3 and 9, clamp to the end cells.
    for (const Case& c : {Case{0.25, 1, 2}, Case{0.75, 2, 1}, Case{0.5, 1, 2}, Case{-3.0, 0, 3},
                          Case{9.0, 3, 0}, Case{1.2, 2, 1}, Case{1.3, 3, 0}}) {
        EXPECT_EQ(ps::nearest_position(inc, c.target), c.up) << c.target;
        EXPECT_EQ(ps::nearest_position(dec, c.target), c.down) << c.target;
    }
    const std::vector<double> one = {5.0};
    // One cell has no neighbour to compare with, so any target maps to index 0.
    EXPECT_EQ(ps::nearest_position({one.data(), 1, true}, -2.0), 0u);
}

TEST(NearestCell, MonotonicAxesOnly) {
    bool increasing;
    const std::vector<double> flat = {0.0, 1.0, 1.0};
    const std::vector<double> gap = {0.0, std::nan(""), 2.0};
    const std::vector<double> down = {3.0, 2.0, -1.0};
    EXPECT_FALSE(ps::is_strictly_monotonic(flat.data(), 3, increasing));
    // NaN compares false in both directions, so a gap rules out a rising axis and a falling one
    // alike.
    EXPECT_FALSE(ps::is_strictly_monotonic(gap.data(), 3, increasing));
    EXPECT_TRUE(ps::is_strictly_monotonic(down.data(), 3, increasing));
    // The flag is an output declared without a value, so it is read only after a call that
    // returned true.
    EXPECT_FALSE(increasing);
}

TEST(LinearBracket, AsInterp1d) {
    const std::vector<double> x = {0.0, 1.0, 2.0};
    auto b = ps::linear_bracket(x.data(), 3, 0.0);
    EXPECT_EQ(b.lo, 0u);
    EXPECT_EQ(b.hi, 1u);
    EXPECT_FALSE(b.outside);
    // A target on the last node must not open an interval starting there, since hi would then be
    // 3, past the end of the array.
    b = ps::linear_bracket(x.data(), 3, 2.0);  // the upper end: the last interval
    EXPECT_EQ(b.lo, 1u);
    EXPECT_EQ(b.hi, 2u);
    EXPECT_TRUE(ps::linear_bracket(x.data(), 3, 2.5).outside);
    EXPECT_TRUE(ps::linear_bracket(x.data(), 3, std::nan("")).outside);
}

TEST(JoinPieces, StableByTimeFirstValueOfAnInstant) {
    const std::int64_t missing = std::numeric_limits<std::int64_t>::min();
    const std::vector<std::int64_t> t1 = {30, 10, missing};
    const std::vector<double> v1 = {3.0, 1.0, 9.0};
    const std::vector<std::int64_t> t2 = {10, 20, 30};
    const std::vector<double> v2 = {-1.0, 2.0, -3.0};
    std::vector<ps::Piece> pieces = {{t1.data(), v1.data(), 3}, {t2.data(), v2.data(), 3}};
    std::vector<std::int64_t> times;
    std::vector<std::size_t> order;
    std::vector<double> values;
    // This call fills the order that gather_joined uses to pick values, so it has to run first. At
    // instants 10 and 30 both pieces have a value, and the earlier piece wins: 1 over -1 and 3
    // over -3. The missing stamp is the smallest integer, yet it is placed last rather than sorted
    // to the front.
    ps::join_order(pieces, times, order);
    ps::gather_joined(pieces, order, values);
    EXPECT_EQ(times, (std::vector<std::int64_t>{10, 20, 30, missing}));
    EXPECT_EQ(values, (std::vector<double>{1.0, 2.0, 3.0, 9.0}));
}

TEST(TimeGrid, AValueGoesToTheInstantAtOrBeforeItWithinOneStep) {
    // Each slot covers its start up to, but not including, start + 10. So 29 still belongs to slot
    // 2, while 30 and -1 belong to none and give -1.
    const ps::TimeGrid grid({0, 10, 20}, 10);
    EXPECT_EQ(grid.slot(0), 0);
    EXPECT_EQ(grid.slot(9), 0);
    EXPECT_EQ(grid.slot(10), 1);
    EXPECT_EQ(grid.slot(29), 2);
    EXPECT_EQ(grid.slot(30), -1);
    EXPECT_EQ(grid.slot(-1), -1);
    std::vector<float> series(3, std::nanf(""));
    std::vector<std::uint32_t> marks(3, 0);
    const std::vector<std::int64_t> t = {5, 6, 25, 40};
    const std::vector<double> v = {std::nan(""), 2.0, 3.0, 4.0};
    // Times 5 and 6 share slot 0, and the NaN at 5 does not claim it, so 2.0 is stored. Time 40 is
    // off the grid and is dropped. The marks persist between calls, and each piece passes its own
    // number.
    grid.update(series.data(), {t.data(), v.data(), 4}, marks, 1);
    EXPECT_FLOAT_EQ(series[0], 2.0f);  // the first value present in the slot
    EXPECT_TRUE(std::isnan(series[1]));
    EXPECT_FLOAT_EQ(series[2], 3.0f);
    const std::vector<double> later = {7.0, std::nan(""), std::nan(""), 1.0};
    // Within this piece 7.0 comes first in slot 0 and replaces the 2.0 of the earlier piece. The
    // NaN at time 25 leaves the stored 3.0 alone.
    grid.update(series.data(), {t.data(), later.data(), 4}, marks, 2);
    EXPECT_FLOAT_EQ(series[0], 7.0f);  // a later piece replaces where present
    EXPECT_FLOAT_EQ(series[2], 3.0f);
}

TEST(FrequencyText, UnitsAndTruncation) {
    struct Case {
        double seconds;
        const char* text;
    };
    // The text uses the largest unit that fits at least once and cuts off the remainder: 5400 s is
    // 1.5 hours and gives 1H, 10 days give 1W, and 30 days give 4W. Below one second the count is
    // 0S.
    for (const Case& c :
         {Case{0.5, "0S"}, Case{59.9, "59S"}, Case{60, "1T"}, Case{90, "1T"}, Case{900, "15T"},
          Case{3600, "1H"}, Case{5400, "1H"}, Case{10800, "3H"}, Case{86400, "1D"},
          Case{604800, "1W"}, Case{864000, "1W"}, Case{30 * 86400.0, "4W"}})
        EXPECT_EQ(ps::frequency_text(c.seconds), c.text) << c.seconds;
}

TEST(TimeSteps, PositiveStepsAndMedian) {
    const std::int64_t missing = std::numeric_limits<std::int64_t>::min();
    const std::vector<std::int64_t> t = {0, 10, 10, 5, missing, 20, 50};
    std::vector<std::int64_t> pool;
    // Four neighbouring pairs have both stamps present, with steps 10, 0, -5 and 30. All four
    // count as valid, but only 10 and 30 enter the pool, and the median of that even count is
    // their average, 20.
    const ps::StepCount count = ps::append_positive_steps(t.data(), t.size(), missing, pool);
    EXPECT_EQ(count.valid, 4u);
    EXPECT_EQ(pool, (std::vector<std::int64_t>{10, 30}));
    EXPECT_DOUBLE_EQ(ps::median_step(pool), 20.0);
}

TEST(IdentifierCodes, GroupsByValueInFirstOccurrenceOrder) {
    // "AB", "C", "AB" as numpy's 2-character UCS4 and bytes arrays.
    const std::uint32_t ucs4[] = {'A', 'B', 'C', 0, 'A', 'B'};
    // The arguments after the buffer are the row count and the width in characters. Shorter
    // entries are padded with zeros, which must not reach the text: the second row is C and 0 but
    // reads "C".
    const ps::IdentifierCodes u = ps::code_ucs4(ucs4, 3, 2);
    EXPECT_EQ(u.codes, (std::vector<std::int32_t>{0, 1, 0}));
    EXPECT_EQ(u.texts, (std::vector<std::string>{"AB", "C"}));
    const char bytes[] = {'A', 'B', 'C', '\0', 'A', 'B'};
    EXPECT_EQ(ps::code_bytes(bytes, 3, 2).texts, (std::vector<std::string>{"AB", "C"}));
    const std::int64_t ints[] = {-5, 12, -5};
    const ps::IdentifierCodes i = ps::code_integers(ints, 3);
    EXPECT_EQ(i.texts, (std::vector<std::string>{"-5", "12"}));
    // For each distinct value this holds the row where it first appears, in the same order as the
    // texts.
    EXPECT_EQ(i.first, (std::vector<std::size_t>{0, 1}));
    // One row of three code points, which take two, three and four bytes in UTF-8. It fills its
    // width completely, so there is no zero to stop at.
    const std::uint32_t umlaut[] = {0xFC, 0x20AC, 0x1F600};
    EXPECT_EQ(ps::code_ucs4(umlaut, 1, 3).texts[0], "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(Distances, LongitudesTheShortWayRound) {
    EXPECT_DOUBLE_EQ(ps::degree_distance(10.0, 350.0, 10.0, -10.0), 0.0);
    EXPECT_DOUBLE_EQ(ps::degree_distance(0.0, 359.0, 0.0, 1.0), 2.0);
    EXPECT_EQ(ps::degree_distance(0.0, 0.1, 0.0, 0.0), 0.1);  // exact where no wrap is needed
    const std::vector<double> lat = {0.0, 3.0, 4.0, std::nan("")};
    const std::vector<double> lon = {5.0, 0.0, 0.0, 0.0};
    double d;
    // The distances are 5, 3, 4 and NaN; the NaN row must not win or hide the valid ones.
    EXPECT_EQ(ps::closest_position(lat.data(), lon.data(), 4, 0.0, 0.0, d), 1);
    EXPECT_DOUBLE_EQ(d, 3.0);
    // Only rows 2 and 0 compete, at sqrt(17) and 4. Row 1 would be nearer at sqrt(10) but is not a
    // candidate. The result 0 is a row of the coordinate arrays, not a place in the candidate
    // list, where row 0 stands second.
    EXPECT_EQ(ps::closest_candidate(lat.data(), lon.data(), {2, 0}, 0.0, 1.0, d), 0);
    EXPECT_DOUBLE_EQ(d, 4.0);
}

TEST(NumberList, ListsOfNumbersOnly) {
    std::vector<double> numbers;
    std::string error;
    ASSERT_TRUE(ps::parse_number_list(" [ 1, -2.5,+3e2 , .5, 6., ] ", numbers, error));
    EXPECT_EQ(numbers, (std::vector<double>{1.0, -2.5, 300.0, 0.5, 6.0}));
    // The vector still holds five numbers from the call before, so a successful parse has to
    // replace its contents and not append.
    ASSERT_TRUE(ps::parse_number_list("[]", numbers, error));
    EXPECT_TRUE(numbers.empty());
    // One trailing comma is accepted above, but an empty element between commas is not.
    // Expressions, hexadecimal, nan and incomplete numbers are refused too.
    for (const char* bad : {"[1, 2", "[1,, 2]", "[1] x", "(1, 2)", "[0x10]", "[1e]", "[-]",
                            "[__import__('os')]", "[1] + [2]", "[nan]"})
        EXPECT_FALSE(ps::parse_number_list(bad, numbers, error)) << bad;
}

TEST(PositionKeys, FiveDecimalsAsPythonRounds) {
    EXPECT_EQ(ps::round_decimals(2.675, 2), 2.67);  // the binary value is below the tie
    EXPECT_EQ(ps::round_decimals(0.125, 2), 0.12);  // an exact tie goes to even
    EXPECT_EQ(ps::round_decimals(45.123456, 5), 45.12346);
    ps::PositionKeys keys;
    // Insert returns true only for a new key. The latitudes 45.000001 and 45.000004 both round to
    // 45.00000, so the second is a duplicate, as is a longitude of 7.000004.
    EXPECT_TRUE(keys.insert(45.000001, 7.0));
    EXPECT_FALSE(keys.insert(45.000004, 7.0));
    EXPECT_FALSE(keys.insert(45.0, 7.000004));
    EXPECT_TRUE(keys.insert(-0.000001, 0.0));
    EXPECT_FALSE(keys.insert(0.000001, 0.0));  // -0.0 and 0.0 are one key
}

TEST(PositionKeys, GridPointsInsideAcrossTheZeroMeridian) {
    // The bounds are south, north, west, east. West 350 is greater than east 10, so the region
    // runs through 0, and its edges count as inside: latitude 60 and longitudes -10 and 10 are
    // kept.
    const plixa::StationRegion region({45.0, 60.0, 350.0, 10.0});
    const std::vector<double> lat = {40.0, 50.0, 60.0};
    const std::vector<double> lon = {-10.0, 0.0, 10.0, 20.0, 355.0};
    ps::PositionKeys keys;
    const auto points = ps::new_grid_points(lat.data(), 3, lon.data(), 5, region, keys);
    using P = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(points,
              (std::vector<P>{{1, 0}, {1, 1}, {1, 2}, {1, 4}, {2, 0}, {2, 1}, {2, 2}, {2, 4}}));
    // The first call entered its points in the keys, so repeating it finds nothing new.
    EXPECT_TRUE(ps::new_grid_points(lat.data(), 3, lon.data(), 5, region, keys).empty());
}

TEST(StationNames, PositionsBeyondThreeDigitsAndListsAtTheirCap) {
    EXPECT_EQ(ps::position_name(7), "S007");
    EXPECT_EQ(ps::position_name(999), "S999");
    EXPECT_EQ(ps::position_name(1000), "S1000");
    EXPECT_EQ(ps::capped_list({"a", "b"}, 2), "a, b");
    // The suffix appears only once something is left out; a list exactly at the cap is printed
    // whole.
    EXPECT_EQ(ps::capped_list({"a", "b", "c"}, 2), "a, b, ... (1 more)");
}

TEST(PeriodMeans, LabelsCountsAndMeansOfEveryPeriodBetweenTheFirstAndTheLast) {
    constexpr std::int64_t day = plixa::kNanosPerDay;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1969-12-31 12:00, 1970-01-01 06:00, missing time, 1970-01-19, 1970-03-02
    const std::vector<std::int64_t> times = {-day / 2, day / 4, plixa::kNaT, 18 * day, 60 * day};
    const std::vector<double> values = {1.0, 2.0, 100.0, nan, 4.0};
    ps::PeriodMeans out;
    // The value 100 has no time and is ignored. The NaN of 19 January adds nothing to count 3, but
    // its week keeps a row, as do the empty weeks in between.
    ps::period_means(ps::AveragePeriod::week, times.data(), values.data(), times.size(), out);
    ASSERT_EQ(out.labels.size(), 10u);  // Monday 1969-12-29 .. week of 1970-03-02
    EXPECT_EQ(out.labels[0], 3 * day);  // that week's Sunday, 1970-01-04
    EXPECT_EQ(out.counts[0], 2);
    EXPECT_DOUBLE_EQ(out.means[0], 1.5);
    EXPECT_EQ(out.counts[3], 0);
    EXPECT_TRUE(std::isnan(out.means[3]));
    EXPECT_DOUBLE_EQ(out.means[9], 4.0);

    // The first stamp is half a day before 1970. Day numbers must round down, because rounding
    // towards zero would put it in January and give that month a count of 2.
    ps::period_means(ps::AveragePeriod::month, times.data(), values.data(), times.size(), out);
    ASSERT_EQ(out.labels.size(), 4u);    // December 1969 .. March 1970
    EXPECT_EQ(out.labels[0], -day);      // 1969-12-31
    EXPECT_EQ(out.labels[2], 58 * day);  // 1970-02-28
    EXPECT_EQ(out.counts, (std::vector<std::int64_t>{1, 1, 0, 1}));

    ps::period_means(ps::AveragePeriod::year, times.data(), values.data(), times.size(), out);
    // Labels are the last day of each period: 31 December 1969 is day -1 and 31 December 1970 is
    // day 364.
    EXPECT_EQ(out.labels, (std::vector<std::int64_t>{-day, 364 * day}));
    EXPECT_EQ(ps::average_period("hourly"), std::nullopt);
}
