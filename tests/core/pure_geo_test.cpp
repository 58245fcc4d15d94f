// The longitude and region rules every module applies: the 0..360 shift of
// stations and bounds alike, boxes across the zero meridian, the full circle.
#include "plixa/pure/geo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace plixa {
namespace {

TEST(Region, LongitudesShiftAlikeForBoundsAndStations) {
    // The order is south, north, west, east. The west bound -10 becomes 350, so the box runs from
    // 350 through 0 to 40, and -5 and 355 are the same place in it.
    const StationRegion europe({35, 70, -10, 40});
    EXPECT_TRUE(europe.contains(50, -5));
    EXPECT_TRUE(europe.contains(50, 355));
    // Bounds belong to the region.
    EXPECT_TRUE(europe.contains(35, 40));
    EXPECT_FALSE(europe.contains(50, 100));
    EXPECT_FALSE(europe.contains(NAN, 10));
    EXPECT_FALSE(europe.contains(50, NAN));

    // -180 and 180 both shift to 180, and -10 and 350 both to 350, so the shifted bounds alone
    // cannot tell a full circle from an empty range.
    EXPECT_TRUE(LongitudeRange(-180, 180).full_circle());
    EXPECT_TRUE(LongitudeRange(0, 360).full_circle());
    EXPECT_TRUE(LongitudeRange(-10, 350).full_circle());
    EXPECT_FALSE(LongitudeRange(350, 40).full_circle());
    EXPECT_FALSE(LongitudeRange(350, 40).contains(100));
    EXPECT_TRUE(LongitudeRange(350, 40).contains(-5));

    EXPECT_TRUE(is_global_box({-90, 90, -180, 180}));
    EXPECT_FALSE(is_global_box({-80, 89, 0, 359}));

    const double lats[] = {10, 50};
    const double lons[] = {100, 20};
    // Stations pair the arrays item by item: (10, 100) is outside, (50, 20) inside. For a grid the
    // two arrays are axes, and every latitude meets every longitude.
    EXPECT_TRUE(any_station_inside(europe, lats, lons, 2));
    const double one_lat[] = {50};
    EXPECT_FALSE(any_station_inside(europe, one_lat, lons, 1));
    EXPECT_TRUE(any_grid_point_inside(europe, lats, 2, lons, 2));
}

TEST(Region, MarksTheStationsInside) {
    const StationRegion across_zero({-10, 10, 350, 10});
    const double lats[] = {0, 0, 0, 20, NAN};
    const double lons[] = {-5, 5, 180, 0, 0};
    // Uninitialised, so mark_inside has to write every entry, the false ones included. The return
    // value is the number marked true.
    bool inside[5];
    EXPECT_EQ(across_zero.mark_inside(lats, lons, 5, inside), 2u);
    EXPECT_TRUE(inside[0] && inside[1]);
    EXPECT_FALSE(inside[2] || inside[3] || inside[4]);
}

TEST(Longitudes, BoundsDifferencesAndShift) {
    EXPECT_EQ(longitude_0_360(-0.5), 359.5);
    // 360 stays 360 and is not folded to 0, so an upper bound of 360 keeps its place above 0.
    EXPECT_EQ(longitude_0_360(360.0), 360.0);
    EXPECT_TRUE(std::isnan(longitude_0_360(NAN)));

    // Shifting each bound by itself would turn -180..180 into 180..180, so the full circle becomes
    // 0..360 instead. The latitudes pass through unchanged.
    EXPECT_EQ(bounds_on_0_360({30, 70, -180, 180}), (std::array<double, 4>{30, 70, 0, 360}));
    EXPECT_EQ(bounds_on_0_360({30, 70, -10, 40}), (std::array<double, 4>{30, 70, 350, 40}));
    EXPECT_EQ(bounds_on_0_360({30, 70, -130, -60}), (std::array<double, 4>{30, 70, 230, 300}));

    // The second longitude minus the first, by the short way and signed: 10 - 350 = -340 becomes
    // 20.
    EXPECT_DOUBLE_EQ(longitude_difference(350, 10), 20);
    EXPECT_DOUBLE_EQ(longitude_difference(10, 350), -20);
    EXPECT_DOUBLE_EQ(longitude_difference(-170, 170), -20);
    // At exactly half a circle both directions are equally short, and either sign can come out:
    // 180 here, -180 for 540.
    EXPECT_DOUBLE_EQ(longitude_difference(0, 180), 180);
    EXPECT_DOUBLE_EQ(longitude_difference(0, 540), -180);
    EXPECT_DOUBLE_EQ(longitude_difference(5, 5 + 720), 0);
    // Short-way differences are the plain ones, to the last bit.
    EXPECT_EQ(longitude_difference(0.0, 0.1), 0.1);
    EXPECT_EQ(longitude_difference(10.0, 10.3), 10.3 - 10.0);
    EXPECT_EQ(longitude_difference(179.9, -0.05), -0.05 - 179.9);
}

TEST(Longitudes, DistanceRoundTheCircleKeepsPlainDifferencesExact) {
    EXPECT_EQ(longitude_distance(10.3, 10.0), 10.3 - 10.0);
    EXPECT_EQ(longitude_distance(10.0, 10.3), 10.3 - 10.0);
    EXPECT_EQ(longitude_distance(0.0, 180.0), 180.0);
    // The expected value is written as the same subtraction, since 360.0 - 359.9 is not exactly
    // 0.1 in doubles and EXPECT_EQ allows no slack.
    EXPECT_EQ(longitude_distance(359.9, 0.0), 360.0 - 359.9);
    EXPECT_DOUBLE_EQ(longitude_distance(-179.5, 179.5), 1.0);
    EXPECT_DOUBLE_EQ(longitude_distance(5.0, 5.0 + 720.0), 0.0);
    // 540.5 is 180.5 after one turn, and the other way round is 179.5.
    EXPECT_DOUBLE_EQ(longitude_distance(0.0, 540.5), 179.5);
    EXPECT_TRUE(std::isnan(longitude_distance(NAN, 1.0)));

    // The last two arguments are the grid's lowest and highest longitude. A value already between
    // them stays as it is, like 200 on -90..270; otherwise it moves by a full turn, so 355 becomes
    // -5 on a -180 grid.
    EXPECT_EQ(longitude_in_grid_convention(-5.0, 0.0, 359.5), 355.0);
    EXPECT_EQ(longitude_in_grid_convention(355.0, 0.0, 359.5), 355.0);
    EXPECT_EQ(longitude_in_grid_convention(355.0, -180.0, 179.5), -5.0);
    EXPECT_EQ(longitude_in_grid_convention(-5.0, -180.0, 179.5), -5.0);
    EXPECT_EQ(longitude_in_grid_convention(200.0, -90.0, 270.0), 200.0);
}

TEST(Longitudes, ExtentOfStationsAcrossTheZeroMeridian) {
    struct Case {
        std::vector<double> lons;
        // Positions in lons, not longitudes. For {350, 10, 355} min is 0 and max is 1, although 10
        // is the smallest number.
        std::size_t min, max;
    };
    const Case cases[] = {
        {{10, 20, 15}, 0, 1},       {{350, 10, 355}, 0, 1},  // straddling 0: from 350 round to 10
        {{-10, 10, 0}, 0, 1},                                // plain: -10 .. 10 on -180..180
        {{0, 359.5}, 1, 0},          // either side of 0: from 359.5 round to 0
        {{5, 5, 7, 7}, 0, 2},        // the first of equal values
        {{0, 120, 240, 360}, 0, 3},  // spanning the circle
    };
    for (const Case& c : cases) {
        const LongitudeExtent extent = longitude_extent(c.lons);
        EXPECT_EQ(extent.min, c.min);
        EXPECT_EQ(extent.max, c.max);
    }
}

std::vector<double> steps(double from, double to, double step) {
    std::vector<double> values;
    // Half a step of slack keeps the end value when the repeated additions have drifted slightly
    // above it.
    for (double v = from; v <= to + step / 2; v += step) values.push_back(v);
    return values;
}

TEST(LongitudeCoverage, GlobalWhenNoGapExceedsTwoSteps) {
    struct Case {
        std::vector<double> lons;
        bool global;
        bool crosses_zero;
        double start;
    };
    // Leaves the axis out of order, 0..45 and then 345..359, so the coverage has to find the gap
    // from 45 to 345 and not trust the first and last values.
    std::vector<double> europe = steps(0, 45, 1);  // a grid of -15..45 moved to 0..360
    for (double v : steps(345, 359, 1)) europe.push_back(v);
    std::vector<double> one_missing = steps(0, 359, 1);
    // Removes longitude 100, which leaves one gap of 2 degrees between 99 and 101.
    one_missing.erase(one_missing.begin() + 100);
    const std::vector<Case> cases = {
        {steps(0, 359, 1), true, false, 0},         // global on 0..360
        {steps(-180, 179.5, 0.5), true, false, 0},  // global on -180..180
        {steps(0, 357.5, 2.5), true, false, 0},
        {one_missing, true, false, 0},          // a gap of two steps is no gap
        {europe, false, true, 345},             // regional across 0: begins at 345
        {steps(-15, 45, 1), false, true, 345},  // the same before the move
        {steps(0, 300, 1), false, false, 0},    // regional, the gap across 360/0
        {steps(100, 250, 3), false, false, 100},
        {steps(250, 360 + 200, 2), false, true, 250},  // 250..360, 0..200
        {{10.0}, false, false, 10},
        {{}, false, false, 0},
    };
    for (const Case& c : cases) {
        const LongitudeCoverage coverage = longitude_coverage(c.lons.data(), c.lons.size());
        EXPECT_EQ(coverage.global, c.global) << c.lons.size() << " from " << c.lons[0];
        EXPECT_EQ(coverage.crosses_zero, c.crosses_zero) << c.lons.size();
        // A full circle has no natural beginning, so the start given for global cases is not
        // compared.
        if (!c.global) {
            EXPECT_DOUBLE_EQ(coverage.start, c.start) << c.lons.size();
        }
    }
}

TEST(LongitudeCoverage, EvenlySpacedAxes) {
    const std::vector<double> even = steps(0, 359, 1), descending = {30, 20, 10, 0};
    const std::vector<double> moved = {0, 1, 2, 345, 346};
    const std::vector<double> one = {5}, with_nan = {0, std::nan(""), 2};
    // Spacing may run either way, but needs at least two values to exist. In the moved axis the
    // step from 2 to 345 breaks it, and a NaN makes the steps beside it NaN, which equal nothing.
    EXPECT_TRUE(evenly_spaced(even.data(), even.size()));
    EXPECT_TRUE(evenly_spaced(descending.data(), descending.size()));
    EXPECT_FALSE(evenly_spaced(moved.data(), moved.size()));
    EXPECT_FALSE(evenly_spaced(one.data(), one.size()));
    EXPECT_FALSE(evenly_spaced(with_nan.data(), with_nan.size()));
}

}  // namespace
}  // namespace plixa
