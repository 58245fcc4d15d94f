// The pure C++ kernels of the station list tool.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "major_cities.hpp"
#include "path_dates.hpp"
#include "station_merge.hpp"
#include "station_text.hpp"
#include "urban_classification.hpp"

using namespace plixa::extract_sites;

// Rows 1 and 4 are empty and 3 and 6 repeat known identifiers, which leaves 0, 2 and 5. The result
// follows row order, not name order: "b" at row 0 stays ahead of "a" at row 2.
TEST(StationRows, FirstRowOfEachStationSkipsEmptyIdentifiers) {
    std::vector<std::string_view> ids = {"b", "", "a", "b", "", "c", "a"};
    EXPECT_EQ(first_row_per_station(ids), (std::vector<std::size_t>{0, 2, 5}));
}

// The rows come out ordered by identifier bytes: "10", "9", "A1", "a1", then "é". The last begins
// with byte 0xC3, so a comparison on signed chars would wrongly put it first.
TEST(StationRows, MergeKeepsTheSmallestPositionAndOrdersByCodePoint) {
    const double nan = NAN;
    std::vector<std::string_view> ids = {"9", "a1", "\xc3\xa9", "9", "A1", "10", "a1", "a1", "10"};
    std::vector<double> lat = {5, nan, 1, 4, 0, 2, 3, 3, 2};
    std::vector<double> lon = {0, 0, 0, 9, 0, nan, 7, 6, 1};
    // 9: row 3 (lat 4 < 5); a1: row 7 (lat 3, then lon 6 < 7; NaN last);
    // 10: row 8 (equal latitude, a present longitude before NaN).
    EXPECT_EQ(merged_station_rows(ids, lat.data(), lon.data()),
              (std::vector<std::size_t>{8, 3, 4, 7, 2}));
}

// Two NaN latitudes have to compare as equal here, so the tie falls through to the row number and
// row 0 wins.
TEST(StationRows, EqualRowsKeepTheEarliest) {
    std::vector<std::string_view> ids = {"x", "x", "x"};
    std::vector<double> lat = {NAN, NAN, NAN}, lon = {1, 1, 1};
    EXPECT_EQ(merged_station_rows(ids, lat.data(), lon.data()), (std::vector<std::size_t>{0}));
}

// Surrounding blanks and one leading sign are accepted, but the whole text must be used up: "1.5x"
// fails although it starts with a number. The value is compared only where parsing succeeds.
TEST(StationText, NumbersAsFloatReadsThem) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    for (const Case& c : std::vector<Case>{{"45.5", true, 45.5},
                                           {" -3.25\t", true, -3.25},
                                           {"+1e3", true, 1000},
                                           {".5", true, 0.5},
                                           {"inf", true, INFINITY},
                                           {"", false, 0},
                                           {"north", false, 0},
                                           {"1.5x", false, 0},
                                           {"--1", false, 0},
                                           {"+-1", false, 0},
                                           {"nan(1)", false, 0},
                                           {"0x10", false, 0}}) {
        double value = 0;
        EXPECT_EQ(parse_number(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // NaN is unequal to itself, so it cannot go through the EXPECT_EQ of the table above.
    double value = 0;
    EXPECT_TRUE(parse_number("NaN", value));
    EXPECT_TRUE(std::isnan(value));
}

TEST(StationText, FixedPointFields) {
    auto fixed = [](double v, int digits) {
        std::string out;
        append_fixed(out, v, digits);
        return out;
    };
    EXPECT_EQ(fixed(45, 6), "45.000000");
    EXPECT_EQ(fixed(350.25, 6), "350.250000");
    EXPECT_EQ(fixed(-9.5, 6), "-9.500000");
    EXPECT_EQ(fixed(0.04, 1), "0.0");
    EXPECT_EQ(fixed(0.25, 1), "0.2");  // exact halves to even, as Python
    EXPECT_EQ(fixed(0.35, 1), "0.3");  // 0.35 is stored just below 0.35
    // 1e20 is above the largest 64-bit integer (about 1.8e19), so formatting by way of such an
    // integer would overflow.
    EXPECT_EQ(fixed(1e20, 1), "100000000000000000000.0");
}

// "Württemberg" has 11 characters in 12 bytes, so width 13 needs two blanks; counting bytes would
// add only one. Text longer than the width is returned uncut.
TEST(StationText, WidthsCountCharacters) {
    EXPECT_EQ(pad_right("EU", 5), "EU   ");
    EXPECT_EQ(pad_right("W\xc3\xbcrttemberg", 13), "W\xc3\xbcrttemberg  ");
    EXPECT_EQ(pad_right("longer than", 4), "longer than");
}

TEST(PathDates, MonthDirectories) {
    using YM = std::optional<std::pair<int, int>>;
    // The eight digits of the version directory are passed over; six digits must fill a whole
    // directory name to count.
    EXPECT_EQ(year_month_in_path("obs/ebas/v_20240216/201901/o3.nc"), YM({2019, 1}));
    // Year 1899 and month 13 are both rejected, and the search goes on to the next directory
    // instead of giving up.
    EXPECT_EQ(year_month_in_path("/a/189912/202013/210012/x"), YM({2100, 12}));
    // The file name itself is not searched, only the directories before it.
    EXPECT_EQ(year_month_in_path("a/o3_201901.nc"), std::nullopt);
    EXPECT_EQ(year_month_in_path(""), std::nullopt);
}

// After "v_" anything goes, even nothing, while "v" without the underscore needs digits next.
// "latest" is matched with its case.
TEST(PathDates, VersionDirectoryNames) {
    for (const char* name : {"v_20240216", "v_", "v__", "v_anything", "latest", "v2", "v1_2"})
        EXPECT_TRUE(is_version_directory_name(name)) << name;
    for (const char* name : {"v", "version", "vx", "", "Latest", "2024", "v1x"})
        EXPECT_FALSE(is_version_directory_name(name)) << name;
}

TEST(Urban, DistancesAndTheRadiusBound) {
    // One degree along the equator is the radius times pi/180, about 111.19 km.
    EXPECT_DOUBLE_EQ(haversine_km(0, 0, 0, 1), 6371.0 * M_PI / 180);
    EXPECT_NEAR(haversine_km(51.5074, -0.1278, 48.8566, 2.3522), 343.556, 5e-4);
    // Stations just inside and just outside the radius of a city, north of
    // it (the latitude shortcut) and east of it (the exact test).
    for (const City& city : {kMajorCities[0], kMajorCities[68]}) {
        for (double lat : {city.lat + 0.3, city.lat}) {
            double lon = lat == city.lat ? city.lon + 0.5 : city.lon;
            // The distance itself serves as the radius, so a station exactly on the bound must
            // count as near, and the next smaller double must already exclude it. This holds only
            // if near_major_city arrives at the very same double.
            double d = haversine_km(lat, lon, city.lat, city.lon);
            EXPECT_TRUE(near_major_city(lat, lon, d)) << city.name;
            // No other city lies within reach of these positions.
            EXPECT_FALSE(near_major_city(lat, lon, std::nextafter(d, 0.0))) << city.name;
        }
    }
    // A NaN coordinate or radius means not near, whereas an infinite radius reaches any finite
    // position.
    EXPECT_FALSE(near_major_city(NAN, 0, 1e9));
    EXPECT_TRUE(near_major_city(0, 0, INFINITY));
    EXPECT_FALSE(near_major_city(51.5074, -0.1278, NAN));
}

// Within 50 km only the first and last stations lie near a listed city. The flags start
// uninitialised, so classify_stations must write each one, including false for the NaN station.
TEST(Urban, ClassificationCountsUrbanStations) {
    std::vector<double> lat = {51.5, 68.35, NAN, 38.9};
    std::vector<double> lon = {-0.12, 18.82, 0, -77.03};
    bool urban[4];
    EXPECT_EQ(classify_stations(lat.data(), lon.data(), 4, 50.0, urban), 2u);
    EXPECT_TRUE(urban[0] && !urban[1] && !urban[2] && urban[3]);
}
