// Station windows on ordered axes: exact inclusive ends, the seam of the
// circle, descending axes, and the strided NaN-skipping mean.
#include "station_windows.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace plixa::processing {
namespace {

// Each value is computed from its index, not by adding the step again and again, so rounding
// errors do not pile up along the axis.
std::vector<double> axis(double first, double step, int n) {
    std::vector<double> values;
    for (int i = 0; i < n; ++i) values.push_back(first + step * i);
    return values;
}

// Flattens the half-open ranges in the order the window lists them. Comparisons with a literal
// list therefore also fix the order of the ranges and would show a cell that is listed twice.
std::vector<std::size_t> cells(const AxisWindow& window) {
    std::vector<std::size_t> indices;
    for (const IndexRange& range : window.ranges)
        for (std::size_t i = range.begin; i < range.end; ++i) indices.push_back(i);
    return indices;
}

// The cells the plain test selects, one by one.
template <class Distance>
std::vector<std::size_t> plain(const std::vector<double>& values, double centre, double radius,
                               Distance distance) {
    // A cell exactly at the radius is kept. A NaN distance fails the comparison, so a missing
    // centre or value selects nothing.
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (distance(values[i], centre) <= radius) indices.push_back(i);
    return indices;
}

TEST(AxisOrder, SortedEitherWayOrUnordered) {
    // Equal neighbours, as in 1, 2, 2, 3, still count as ascending, while one NaN makes the whole
    // axis unordered because it compares with nothing.
    const std::vector<double> up{1, 2, 2, 3}, down{3, 2, 1}, mixed{1, 3, 2}, gap{1, NAN, 3};
    EXPECT_EQ(axis_order(up.data(), up.size()), AxisOrder::ascending);
    EXPECT_EQ(axis_order(down.data(), down.size()), AxisOrder::descending);
    EXPECT_EQ(axis_order(mixed.data(), mixed.size()), AxisOrder::unordered);
    EXPECT_EQ(axis_order(gap.data(), gap.size()), AxisOrder::unordered);
}

TEST(LatitudeWindow, EndsExactlyRadiusAwayAreInsideOnBothAxisOrders) {
    // Cell i lies at -90 + 0.5 i, so latitude 10 is cell 200. On the descending axis below, 90 -
    // 0.5 i puts it at cell 160.
    const std::vector<double> up = axis(-90, 0.5, 361);
    const AxisWindow window = latitude_window(up.data(), up.size(), AxisOrder::ascending, 10, 0.5);
    EXPECT_EQ(cells(window), (std::vector<std::size_t>{199, 200, 201}));  // 9.5, 10, 10.5
    const std::vector<double> down = axis(90, -0.5, 361);
    const AxisWindow flipped =
        latitude_window(down.data(), down.size(), AxisOrder::descending, 10, 0.5);
    EXPECT_EQ(cells(flipped), (std::vector<std::size_t>{159, 160, 161}));
    // A NaN centre has no place on the axis, and a window from 94.5 to 95.5 starts beyond its last
    // value of 90. Both must come out empty, not clamped to the nearest cell.
    EXPECT_TRUE(latitude_window(up.data(), up.size(), AxisOrder::ascending, NAN, 0.5).empty());
    EXPECT_TRUE(latitude_window(up.data(), up.size(), AxisOrder::ascending, 95, 0.5).empty());
}

TEST(LatitudeWindow, AgreesWithThePlainTestOnUnevenSteps) {
    // Tenths have no exact binary form, so whether a cell 0.1 away is inside depends on how the
    // subtraction rounds. The window must decide as fabs(a - b) <= radius does; comparing cells
    // with centre - radius and centre + radius could round the other way.
    const std::vector<double> tenths = axis(-9.9, 0.1, 199);
    for (double centre : {-3.3, 0.0, 0.05, 1.7, 9.9})
        for (double radius : {0.1, 0.3, 0.25}) {
            const AxisWindow window =
                latitude_window(tenths.data(), tenths.size(), AxisOrder::ascending, centre, radius);
            EXPECT_EQ(cells(window), plain(tenths, centre, radius,
                                           [](double a, double b) { return std::fabs(a - b); }))
                << centre << " " << radius;
        }
}

TEST(LongitudeWindow, MeetsBothEndsOfTheAxisAtTheSeam) {
    const std::vector<double> east = axis(0, 0.5, 720);  // 0 .. 359.5
    // From 359.9 the cell at 359.5 is 0.4 away and the cell at 0 is 0.1 away across the seam,
    // while 0.5 is already 0.6 away.
    const AxisWindow window =
        longitude_window(east.data(), east.size(), AxisOrder::ascending, 359.9, 0.5);
    EXPECT_EQ(cells(window), (std::vector<std::size_t>{0, 719}));
    // One half-open range cannot wrap, so the cells 0 and 719 need a range each.
    ASSERT_EQ(window.ranges.size(), 2u);

    const std::vector<double> centred = axis(-180, 0.5, 720);  // -180 .. 179.5
    // The cell at 179.5 is the same place as -180.5, which is 0.6 from the centre and so within
    // 0.7.
    const AxisWindow across =
        longitude_window(centred.data(), centred.size(), AxisOrder::ascending, -179.9, 0.7);
    EXPECT_EQ(cells(across), (std::vector<std::size_t>{0, 1, 719}));  // -180, -179.5, 179.5

    // With a radius of 180 the cell at 190 is reached from both sides. It must be counted once, or
    // the total would exceed the size of the axis.
    const AxisWindow everything =
        longitude_window(east.data(), east.size(), AxisOrder::ascending, 10, 180);
    EXPECT_EQ(everything.cells(), east.size());
}

TEST(LongitudeWindow, AgreesWithTheDistanceRoundTheCircle) {
    // 900 steps of 0.4 close the circle, so the first and last cells are neighbours.
    const std::vector<double> grid = axis(0, 0.4, 900);
    // Reversing the same values keeps them bit for bit equal; building the axis downwards from its
    // end could round them differently.
    std::vector<double> descending(grid.rbegin(), grid.rend());
    // Centres such as -0.3 and 720.1 lie outside the axis and must be brought onto the circle
    // first.
    for (double centre : {0.0, 0.1, 359.9, 180.2, -0.3, 355.0, 720.1})
        for (double radius : {0.4, 0.5, 1.3}) {
            const auto expected = plain(grid, centre, radius, [](double a, double b) {
                double d = std::fabs(a - b);
                // Whole turns go first, then the longer way round is folded: from 359.9 to 0 the
                // difference of 359.9 becomes 0.1, and 720.1 to 0 is also 0.1.
                d = std::fmod(d, 360.0);
                return d > 180 ? 360 - d : d;
            });
            EXPECT_EQ(cells(longitude_window(grid.data(), grid.size(), AxisOrder::ascending, centre,
                                             radius)),
                      expected)
                << centre << " " << radius;
            // On the reversed axis the same cells have other indices, so only their number is
            // compared.
            const AxisWindow flipped = longitude_window(descending.data(), descending.size(),
                                                        AxisOrder::descending, centre, radius);
            EXPECT_EQ(flipped.cells(), expected.size()) << centre << " " << radius;
        }
}

// Run in a child process with an alarm: these searched whole turns for ever.
TEST(LongitudeWindowDeathTest, CentresAndAxisEndsAtNoPlaceEndTheSearch) {
    // The check passes only if the child leaves by itself with code 0. A search that hangs is
    // ended by the alarm signal instead, and the codes 1 to 4 tell which step failed.
    EXPECT_EXIT(
        {
            alarm(10);
            const std::vector<double> east = axis(0, 1, 360);
            for (double centre : {double(INFINITY), -double(INFINITY), double(NAN)})
                if (!longitude_window(east.data(), east.size(), AxisOrder::ascending, centre, 0.5)
                         .empty())
                    std::exit(1);
            // A centre whole turns away is the same place (1e20 is 280 and
            // -1e20 is 80 round the circle).
            if (cells(longitude_window(east.data(), east.size(), AxisOrder::ascending, 1e20,
                                       0.5)) != std::vector<std::size_t>{280} ||
                cells(longitude_window(east.data(), east.size(), AxisOrder::ascending, -1e20,
                                       0.5)) != std::vector<std::size_t>{80})
                std::exit(2);
            // Axes ending at a fill value or at infinity: tested cell by cell.
            for (double end : {9.97e36, double(INFINITY)}) {
                // A fresh copy for each end value, so that only the last cell, the one at 359, is
                // replaced.
                std::vector<double> filled = east;
                filled.back() = end;
                if (cells(longitude_window(filled.data(), filled.size(), AxisOrder::ascending, 10.2,
                                           0.5)) != std::vector<std::size_t>{10})
                    std::exit(3);
                // The cell at 0 is 0.2 away across the seam. The replaced cell must not join it,
                // and at its former 359 it would have been 0.8 away anyway.
                if (cells(longitude_window(filled.data(), filled.size(), AxisOrder::ascending,
                                           359.8, 0.5)) != std::vector<std::size_t>{0})
                    std::exit(4);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WindowMean, SkipsMissingValuesOverEveryOtherAxisOfAStridedBuffer) {
    // values[lon][time][lat]: 3 longitudes, 2 times, 4 latitudes.
    std::vector<float> values(3 * 2 * 4);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
    values[1 * 8 + 0 * 4 + 2] = NAN;
    GridLayout layout;
    // Strides count bytes, not elements: the next latitude is 4 bytes on, the next time 16 and the
    // next longitude 32.
    layout.lat_stride = sizeof(float);
    layout.lon_stride = 8 * sizeof(float);
    layout.outer_shape = {2};
    layout.outer_strides = {4 * sizeof(float)};
    AxisWindow lat, lon;
    lat.ranges = {{1, 3}};
    // Two separate longitude ranges, the shape a window across the seam has.
    lon.ranges = {{0, 1}, {2, 3}};
    const WindowMean mean = window_mean(values.data(), layout, lat, lon);
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t x : {0u, 2u})
        for (std::size_t t = 0; t < 2; ++t)
            for (std::size_t y = 1; y < 3; ++y) {
                const float value = values[x * 8 + t * 4 + y];
                if (!std::isnan(value)) {
                    sum += value;
                    ++count;
                }
            }
    EXPECT_EQ(mean.valid, count);
    // The kernel may add the values in another order than this loop, so the means are compared
    // within a few units in the last place.
    EXPECT_DOUBLE_EQ(mean.mean, sum / count);

    const std::vector<float> all_missing{NAN, NAN};
    // With nothing to average the count is 0 and the mean is NaN, so a missing result cannot be
    // taken for a real zero.
    const WindowMean none = buffer_mean(all_missing.data(), all_missing.size());
    EXPECT_EQ(none.valid, 0u);
    EXPECT_TRUE(std::isnan(none.mean));
}

}  // namespace
}  // namespace plixa::processing
