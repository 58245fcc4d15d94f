// The numeric work of the regional-mean files: per-time means over all
// stations and the longitude extent of a set of stations.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plixa::datafiles {

// The mean of `values` per group, `codes` giving each row's group (0 to
// group_count-1; a negative code leaves the row out). Missing values (NaN)
// are skipped; a group without values gets NaN. Sums are compensated
// (Kahan), as pandas' grouped mean does, so results agree with it; once a
// sum is infinite it stays the plain sum.
std::vector<double> group_means(const std::int64_t* codes, const double* values, std::size_t rows,
                                std::size_t group_count);

// Where the longitude extent of a set of stations begins and ends: indices
// into the longitudes given (which hold no NaN and at least one value).
struct KeyedMeans {
    std::vector<std::int64_t> keys;  // ascending
    std::vector<double> means;       // one per key
};

// The mean of `values` per distinct key (rows whose key is `missing` left
// out), keys in ascending order; the same compensated sums, added in row
// order, as group_means. For integer keys such as date-times in
// nanoseconds, without a separate factorisation pass.
KeyedMeans means_by_key(const std::int64_t* keys, const double* values, std::size_t rows,
                        std::int64_t missing);

struct LongitudeExtent {
    std::size_t min;
    std::size_t max;
};

// The smallest and largest longitude (degrees), unless the stations sit on
// both sides of the zero meridian, that is the widest gap between
// neighbouring longitudes lies inside the range rather than across 360/0:
// then the box runs from the longitude after that gap (`min`) round to the
// one before it (`max`), so `min` is above `max`, as region boxes across the
// zero meridian are written. Of equal values the first given is taken;
// values spanning 360 degrees or more give the plain extent.
LongitudeExtent longitude_extent(const std::vector<double>& longitudes);

}  // namespace plixa::datafiles
