// Order statistics against the values numpy gives (np.nanpercentile with the
// "linear" method, np.nanmedian), compared bit for bit.
#include "plixa/pure/order_stats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The stored percentiles are matched to these by index, so adding, removing or reordering a
// percent means changing the numbers of every case as well.
const std::vector<double> kPercents = {0.0,  0.1,  5.0,  25.0, 33.3, 50.0,
                                       66.7, 75.0, 95.0, 99.9, 100.0};

// The included cases fill this aggregate by position, so the order of the members is part of their
// format.
struct NumpyCase {
    std::string name;
    std::vector<double> values;
    std::vector<double> percentiles;  // one per kPercents
    double median;
};

const std::vector<NumpyCase> kCases = {
#include "order_stats_cases.inc"
};

// Equal as numpy's results are: the same bits (so -0.0 and 0.0 differ), or
// both NaN.
::testing::AssertionResult same_double(double expected, double actual) {
    // NaN is settled first because two NaNs may differ in sign or payload bits, which the byte
    // comparison below would refuse.
    if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    // Bytes are compared because == would accept -0.0 for 0.0.
    if (std::memcmp(&expected, &actual, sizeof(double)) == 0) return ::testing::AssertionSuccess();
    // Hexadecimal output shows a difference in the last bit, which rounded decimals would hide.
    return ::testing::AssertionFailure()
           << std::hexfloat << "expected " << expected << ", got " << actual;
}

TEST(OrderStats, PercentilesAndMediansAsNumpyGivesThem) {
    for (const NumpyCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < kPercents.size(); ++i) {
            SCOPED_TRACE("percent " + std::to_string(kPercents[i]));
            // The functions work in the buffer they are given, so every percent starts from a
            // fresh copy and no result leans on the order left by the one before.
            std::vector<double> scratch = c.values;
            EXPECT_TRUE(same_double(
                c.percentiles[i],
                plixa::nan_percentile_linear(scratch.data(), scratch.size(), kPercents[i])));
        }
        std::vector<double> scratch = c.values;
        EXPECT_TRUE(same_double(c.median, plixa::nan_median(scratch.data(), scratch.size())));
    }
}

TEST(OrderStats, OneScratchBufferServesSeveralStatistics) {
    // Each call leaves a permutation of the counted values, so later calls on
    // the same buffer see the same values.
    for (const NumpyCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<double> scratch = c.values;
        // From here on only the first n items count. The plain percentile_linear and median get no
        // NaN, unlike the nan_ forms above.
        std::size_t n = plixa::drop_nan(scratch.data(), scratch.size());
        // Percents run from the highest down. The test compares before it decrements, so the
        // unsigned index covers size - 1 to 0 without wrapping.
        for (std::size_t i = kPercents.size(); i-- > 0;)
            EXPECT_TRUE(same_double(c.percentiles[i],
                                    plixa::percentile_linear(scratch.data(), n, kPercents[i])));
        EXPECT_TRUE(same_double(c.median, plixa::median(scratch.data(), n)));
    }
}

TEST(OrderStats, NoValuesGiveNaN) {
    std::vector<double> gaps = {kNaN, kNaN};
    EXPECT_TRUE(std::isnan(plixa::nan_percentile_linear(gaps.data(), gaps.size(), 50.0)));
    EXPECT_TRUE(std::isnan(plixa::nan_median(gaps.data(), gaps.size())));
    // With a count of zero the pointer may be null, so the answer has to come before any read.
    EXPECT_TRUE(std::isnan(plixa::percentile_linear(nullptr, 0, 10.0)));
    EXPECT_TRUE(std::isnan(plixa::median(nullptr, 0)));
}

TEST(OrderStats, DropNanKeepsTheOrderOfTheValues) {
    std::vector<double> values = {kNaN, 3.0, -kInf, kNaN, 1.0, kNaN};
    // Infinity is a value and is kept, which makes three. The items after the third are not
    // checked and nothing should rely on them.
    ASSERT_EQ(plixa::drop_nan(values.data(), values.size()), 3u);
    EXPECT_EQ(values[0], 3.0);
    EXPECT_EQ(values[1], -kInf);
    EXPECT_EQ(values[2], 1.0);
}

TEST(OrderStats, NanMaxSkipsNaNAndLeavesTheValuesInPlace) {
    // The finite values are all negative, so a maximum that started from 0 would show. The vector
    // is const, so nan_max has to accept read-only data.
    const std::vector<double> values = {kNaN, -3.0, -kInf, kNaN, -1.0};
    EXPECT_EQ(plixa::nan_max(values.data(), values.size()), -1.0);
    EXPECT_TRUE(std::isnan(values[0]));
    EXPECT_EQ(values[1], -3.0);
    const std::vector<double> with_infinity = {2.0, kInf, kNaN};
    EXPECT_EQ(plixa::nan_max(with_infinity.data(), with_infinity.size()), kInf);
    const std::vector<double> gaps = {kNaN, kNaN};
    EXPECT_TRUE(std::isnan(plixa::nan_max(gaps.data(), gaps.size())));
    EXPECT_TRUE(std::isnan(plixa::nan_max(nullptr, 0)));
}

TEST(OrderStats, WindowOfRanksGivesThePercentileOfAllValues) {
    std::vector<double> values;
    for (int i = 0; i < 1000; ++i) values.push_back(std::sin(i * 0.37) * 100.0);
    // Infinity brings the count to 1001, so ranks run from 0 to 1000 and a percent p falls on rank
    // 10 * p: 99.9 on 999, 1.0 on 10.
    values.push_back(kInf);
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    for (double percent : {0.0, 1.0, 37.5, 99.0, 99.9, 100.0}) {
        std::vector<double> all = values;
        const double expected = plixa::percentile_linear(all.data(), all.size(), percent);
        // The window of ranks 900 to 1000 (shuffled), or 0 to 100.
        const std::size_t first = percent > 50.0 ? 900 : 0;
        // The end is exclusive: 101 items are ranks first to first + 100, and for first = 900 the
        // end is exactly the end of the sorted vector.
        std::vector<double> window(sorted.begin() + first, sorted.begin() + first + 101);
        // The window has to hold the right ranks but need not be in order.
        std::reverse(window.begin(), window.end());
        // Rank 375 lies outside the window of ranks 0 to 100, so the call has to throw rather than
        // answer from the wrong values.
        if (percent == 37.5) {
            EXPECT_THROW(plixa::percentile_linear_window(window.data(), window.size(), first,
                                                         values.size(), percent),
                         std::out_of_range);
            continue;
        }
        EXPECT_TRUE(
            same_double(expected, plixa::percentile_linear_window(window.data(), window.size(),
                                                                  first, values.size(), percent)))
            << percent;
    }
}

TEST(OrderStats, PercentOutsideZeroToHundredIsRefused) {
    std::vector<double> values = {1.0, 2.0};
    // NaN is in the list because it fails every comparison: a check for "below 0 or above 100"
    // would let it through.
    for (double percent : {-0.5, 100.5, kNaN, kInf}) {
        try {
            plixa::percentile_linear(values.data(), values.size(), percent);
            ADD_FAILURE() << "accepted percent " << percent;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Percentiles must be in the range [0, 100]");
        }
    }
}

}  // namespace
