// Grouping by time stamp, joins of stations on their stamps, per-stamp
// statistics and the site slices of a station table.
#include "stamp_tables.hpp"
#include "site_slices.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace plixa::series_charts;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GroupByStamp, EqualStampsAveragedMissingTimesDropped) {
    std::vector<std::int64_t> times = {30, 10, kMissingStamp, 10, 20};
    std::vector<double> a = {3, 1, 99, 2, kNaN};
    std::vector<double> b = {kNaN, kNaN, 5, 4, 6};
    GroupedStation g = group_by_stamp(times.data(), times.size(), {a.data(), b.data()});
    EXPECT_EQ(g.stamps, (std::vector<std::int64_t>{10, 20, 30}));
    EXPECT_EQ(g.columns[0][0], 1.5);
    EXPECT_TRUE(std::isnan(g.columns[0][1]));  // the stamp stays, its value is missing
    EXPECT_EQ(g.columns[0][2], 3.0);
    EXPECT_EQ(g.columns[1][0], 4.0);  // NaN skipped in the group
    EXPECT_TRUE(std::isnan(g.columns[1][2]));
}

TEST(JoinOnStamps, OuterJoinWithPerStampStatistics) {
    StampSeries a{{1, 2, 3}, {1, 2, kNaN}};
    StampSeries b{{2, 3, 4}, {4, 5, 6}};
    StampTable t = join_on_stamps({&a, &b});
    EXPECT_EQ(t.stamps, (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(std::isnan(t.at(0, 1)));
    std::vector<double> means = row_means(t), low = row_minima(t), high = row_maxima(t),
                        spread = row_sample_deviations(t);
    EXPECT_EQ(means, (std::vector<double>{1, 3, 5, 6}));
    EXPECT_EQ(low, (std::vector<double>{1, 2, 5, 6}));
    EXPECT_EQ(high, (std::vector<double>{1, 4, 5, 6}));
    EXPECT_TRUE(std::isnan(spread[0]) && std::isnan(spread[2]));  // fewer than two values
    EXPECT_DOUBLE_EQ(spread[1], std::sqrt(2.0));
}

TEST(PaddedRange, FivePercentOrATenth) {
    ValueRange range;
    EXPECT_FALSE(padded_range(range));
    range.add(std::vector<double>{kNaN, 3.0});
    EXPECT_EQ(*padded_range(range), std::make_pair(2.9, 3.1));
    range.add(std::vector<double>{10.0, 30.0, 20.0});
    ValueRange wide;
    wide.add(std::vector<double>{10.0, 30.0});
    EXPECT_EQ(*padded_range(wide), std::make_pair(9.0, 31.0));
}

TEST(FillGaps, LinearInsideNearestAtTheEnds) {
    std::vector<double> filled = fill_gaps({kNaN, 1, kNaN, kNaN, 4, kNaN});
    EXPECT_EQ(filled, (std::vector<double>{1, 1, 2, 3, 4, 4}));
    EXPECT_TRUE(std::isnan(fill_gaps({kNaN, kNaN})[1]));
}

TEST(TypicalStep, MostFrequentStepShorterOnATie) {
    constexpr std::int64_t day = 86400;
    // Daily with three missing days: the step stays one day.
    EXPECT_EQ(typical_step({0, day, 2 * day, 6 * day, 7 * day}), day);
    // Month ends (31, 29, 31, 30 days); a tie keeps the shorter step.
    EXPECT_EQ(typical_step({0, 31 * day, 60 * day, 91 * day, 121 * day}), 31 * day);
    EXPECT_EQ(typical_step({0, 31 * day, 61 * day}), 30 * day);
    // Repeated, missing and backward stamps are no steps.
    EXPECT_EQ(typical_step({5, 5, kMissingStamp, 8, 7, 10}), 3);
    EXPECT_EQ(typical_step({3}), 0);
    EXPECT_EQ(typical_step({kMissingStamp, std::numeric_limits<std::int64_t>::max()}), 0);
}

TEST(BrokenAtGaps, MissingStepsBreakTheLineLonePointsAreMarked) {
    // Steps of 10 with 30..50 missing; 60 stands alone between the gap and a NaN.
    std::vector<std::int64_t> stamps = {0, 10, 20, 60, 70, 80, 90};
    std::vector<double> values = {1, 2, 3, 4, kNaN, 6, 7};
    BrokenSeries line = broken_at_gaps(stamps, {&values}, 10);
    EXPECT_EQ(line.stamps, (std::vector<std::int64_t>{0, 10, 20, 40, 60, 70, 80, 90}));
    EXPECT_TRUE(std::isnan(line.columns[0][3]));
    EXPECT_EQ(line.columns[0][4], 4.0);
    EXPECT_EQ(line.isolated, (std::vector<std::size_t>{4}));
    // No segment of the result spans more than 1.5 steps between two values.
    for (std::size_t i = 1; i < line.stamps.size(); ++i) {
        if (!std::isnan(line.columns[0][i]) && !std::isnan(line.columns[0][i - 1])) {
            EXPECT_LE(line.stamps[i] - line.stamps[i - 1], 15);
        }
    }
    // A band needs both its edges; a step of 0 inserts nothing.
    std::vector<double> low = {1, kNaN, 1}, high = {2, 2, 2};
    BrokenSeries band = broken_at_gaps({0, 1, 2}, {&low, &high}, 0);
    EXPECT_EQ(band.stamps.size(), 3u);
    EXPECT_EQ(band.isolated, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(broken_at_gaps({5}, {&values}, 0).isolated, (std::vector<std::size_t>{0}));
}

TEST(SiteSlices, SitesInFirstAppearanceRowsByTime) {
    std::vector<std::int64_t> sites = {1, 0, 1, -1, 0, 0};
    std::vector<std::int64_t> ranks = {5, 2, 1, 0, -1, 2};
    SiteSlices s = site_slices(sites.data(), ranks.data(), sites.size(), 2);
    EXPECT_EQ(s.begin, (std::vector<std::size_t>{0, 3, 5}));
    // Site 0: rows 1 and 5 share rank 2 (table order kept), row 4 lacks a time.
    EXPECT_EQ(s.order, (std::vector<std::size_t>{1, 5, 4, 2, 0}));
}

}  // namespace
