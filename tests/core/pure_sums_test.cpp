// Compensated sums and grouped means against values pandas' grouped mean
// gives for the same rows.
#include "plixa/pure/sums.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plixa {
namespace {

// Doubles near 1e16 lie 2 apart, so adding 1.0 is a tie that rounds back to 1e16 and the plain sum
// never moves. The compensated sum carries the four lost ones along.
TEST(CompensatedSum, KeepsWhatAPlainSumLoses) {
    CompensatedSum sum;
    for (double v : {1e16, 1.0, 1.0, 1.0, 1.0}) sum.add(v);
    EXPECT_EQ(sum.value(), 1e16 + 4.0);
    double plain = 0.0;
    for (double v : {1e16, 1.0, 1.0, 1.0, 1.0}) plain += v;
    EXPECT_NE(plain, 1e16 + 4.0);

    // Working out the rounding error of an infinite sum gives inf - inf, which is NaN; that must
    // not reach the value.
    CompensatedSum infinite;
    for (double v : {1.0, std::numeric_limits<double>::infinity(), 2.0}) infinite.add(v);
    EXPECT_EQ(infinite.value(), std::numeric_limits<double>::infinity());
}

// A code is the index of the row's group, and -1 means no group, so the 100.0 counts nowhere.
// Group 0 gives (1 + 2) / 2. Group 2 has only a missing value and group 3 no row at all; both give
// NaN.
TEST(GroupMeans, SkipMissingValuesAndRowsWithoutGroup) {
    const std::int64_t codes[] = {0, 1, 0, -1, 1, 2};
    const double values[] = {1.0, NAN, 2.0, 100.0, 4.0, NAN};
    const std::vector<double> means = group_means(codes, values, 6, 4);
    EXPECT_EQ(means[0], 1.5);
    EXPECT_EQ(means[1], 4.0);
    EXPECT_TRUE(std::isnan(means[2]));
    EXPECT_TRUE(std::isnan(means[3]));
}

TEST(GroupMeans, InfinitiesFollowTheArithmeticAndOverflowGivesTheTrueMean) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::int64_t codes[] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4};
    // Two values of 1e308 already exceed the largest double, about 1.8e308. Groups 2 and 4 have
    // means that fit although their sums do not, and group 3 passes through an overflow on its way
    // to a sum of zero.
    const double values[] = {inf,  -inf,  inf,   inf,    5.0,    1e308, 1e308,
                             -1.0, 1e308, 1e308, -1e308, -1e308, 1e308, 1e308};
    const std::vector<double> means = group_means(codes, values, 14, 5);
    EXPECT_TRUE(std::isnan(means[0]));
    EXPECT_EQ(means[1], inf);
    // Divides before doubling so that the expected value does not overflow itself; the -1.0 is far
    // too small to show.
    EXPECT_DOUBLE_EQ(means[2], (1e308 / 3) * 2);
    EXPECT_EQ(means[3], 0.0);
    EXPECT_EQ(means[4], 1e308);
}

// The row with the missing key is dropped along with its 50.0, while key 20 stays in the result
// with a NaN mean, because only its value is missing. Key 10 gives (2 + 4) / 2 = 3.
TEST(MeansByKey, KeysAscendingMissingKeysLeftOut) {
    constexpr std::int64_t missing = std::numeric_limits<std::int64_t>::min();
    const std::int64_t keys[] = {30, 10, 30, missing, 20, 10};
    const double values[] = {1.0, 2.0, 3.0, 50.0, NAN, 4.0};
    const KeyedMeans result = means_by_key(keys, values, 6, missing);
    EXPECT_EQ(result.keys, (std::vector<std::int64_t>{10, 20, 30}));
    EXPECT_EQ(result.means[0], 3.0);
    EXPECT_TRUE(std::isnan(result.means[1]));
    EXPECT_EQ(result.means[2], 2.0);

    // Many distinct keys: the index grows past its first size.
    std::vector<std::int64_t> many(5000);
    std::vector<double> ones(5000, 1.0);
    // Keys come in descending order, so a result in order of first appearance would fail the
    // checks below.
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::int64_t>(4999 - i);
    const KeyedMeans grown = means_by_key(many.data(), ones.data(), many.size(), missing);
    ASSERT_EQ(grown.keys.size(), 5000u);
    EXPECT_EQ(grown.keys.front(), 0);
    EXPECT_EQ(grown.keys.back(), 4999);
}

}  // namespace
}  // namespace plixa
