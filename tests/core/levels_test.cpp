// The surface level over the level axes model files come with: pressure in
// hPa and Pa, the 137-level grid and shorter model grids, hybrid axes, and
// the values that must never be chosen (NaN).
#include "plixa/pure/levels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace plixa {
namespace {

// The dimension name alone picks the rule, while the values travel as pointer and count, so an
// empty vector reaches surface_level with a count of zero.
SurfaceLevel surface(const char* dimension, const std::vector<double>& values) {
    return surface_level(level_kind(dimension), values.data(), values.size());
}

TEST(LevelKind, NamesOfTheLevelDimensions) {
    for (const char* name : {"plev", "isobaricInhPa", "isobaricInPa"})
        EXPECT_EQ(level_kind(name), LevelKind::pressure) << name;
    for (const char* name : {"level", "mlev", "ml"})
        EXPECT_EQ(level_kind(name), LevelKind::model) << name;
    for (const char* name : {"hybrid", "hybridLayer"})
        EXPECT_EQ(level_kind(name), LevelKind::hybrid) << name;
    // Names match whole and case-sensitively: "lev" is not taken for "level", and an empty name is
    // another kind of axis rather than an error.
    for (const char* name : {"lev", "PLEV", "isobaricinhpa", "depth", ""})
        EXPECT_EQ(level_kind(name), LevelKind::other) << name;
}

TEST(SurfaceLevel, PressureNearestTheSurfaceInEitherUnit) {
    struct Case {
        const char* dimension;
        std::vector<double> values;
        std::size_t position;
    };
    // The unit comes from the values, not from the dimension name. A value above 10000 sets the
    // reference to 100000, otherwise it is 1000. For {10000, 5000} the distances to 1000 are 9000
    // and 4000, so position 1 wins.
    const Case cases[] = {
        {"plev", {100000, 85000, 50000}, 0},
        {"plev", {1000, 850, 500}, 0},
        {"isobaricInhPa", {500, 850, 925, 1000}, 3},
        {"isobaricInhPa", {500, 300}, 0},  // nearest 1000, not the last
        {"isobaricInPa", {92500, 100000, 85000}, 1},
        {"isobaricInPa", {10000, 5000}, 1},  // 10000 is not above it: hPa, nearest 1000
        {"plev", {950, 1050, 1000.5}, 2},
        {"plev", {950, 1050}, 0},  // equally near: the first
        {"plev", {NAN, 850, 1000}, 2},
        {"plev", {NAN, 85000, 92500}, 2},  // NaN does not hide the Pa scale
    };
    for (const Case& c : cases) {
        SurfaceLevel level = surface(c.dimension, c.values);
        EXPECT_EQ(level.position, c.position) << c.dimension << " " << c.values.front();
        EXPECT_FALSE(level.from_end);
        // A level matched by value is reported by its index from the front even when it is the
        // last one: 3 for {500, 850, 925, 1000}, not -1.
        EXPECT_EQ(level.reported_index(), static_cast<long>(c.position));
    }
    EXPECT_DOUBLE_EQ(surface_reference_pressure(std::vector<double>{100000, 500}.data(), 2), 1e5);
    EXPECT_DOUBLE_EQ(surface_reference_pressure(std::vector<double>{1000, 500}.data(), 2), 1e3);
}

TEST(SurfaceLevel, ModelLevel137ElseTheLast) {
    std::vector<double> grid137, grid60;
    for (int i = 1; i <= 137; ++i) grid137.push_back(i);
    for (int i = 1; i <= 60; ++i) grid60.push_back(i);

    SurfaceLevel level = surface("level", grid137);
    // The grid counts from 1, so level 137 sits at position 136. It is found by value and
    // therefore reported as 136, although it is also the last.
    EXPECT_EQ(level.position, 136u);
    EXPECT_EQ(level.reported_index(), 136);

    level = surface("mlev", std::vector<double>{137, 136, 135});  // bottom first
    EXPECT_EQ(level.position, 0u);
    EXPECT_FALSE(level.from_end);

    level = surface("level", grid60);
    // No value is 137 here, so the last level is taken and reported as -1, counted from the end.
    EXPECT_EQ(level.position, 59u);
    EXPECT_TRUE(level.from_end);
    EXPECT_EQ(level.reported_index(), -1);
}

TEST(SurfaceLevel, HybridAndUnknownAxesTakeTheLastLevel) {
    for (const char* name : {"hybrid", "hybridLayer", "depth"}) {
        // 137 stands at position 2 on purpose: a search by value would stop there, but these kinds
        // take position 3.
        SurfaceLevel level = surface(name, {1, 2, 137, 4});
        EXPECT_EQ(level.position, 3u) << name;
        EXPECT_EQ(level.reported_index(), -1) << name;
    }
}

TEST(SurfaceLevel, DegenerateAxes) {
    EXPECT_EQ(surface("plev", {NAN, NAN}).position, 1u);
    EXPECT_TRUE(surface("plev", {NAN, NAN}).from_end);
    EXPECT_EQ(surface("level", {NAN}).position, 0u);
    // There is no limit on the distance: 700 is far from 1000 and is still chosen, being the
    // nearest.
    EXPECT_EQ(surface("plev", {700}).position, 0u);
    EXPECT_THROW(surface("plev", {}), std::invalid_argument);
    EXPECT_THROW(surface("hybrid", {}), std::invalid_argument);
}

}  // namespace
}  // namespace plixa
