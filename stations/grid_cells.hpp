// Where stations fall on the axes of a model grid, and the values gathered
// there for all stations in one pass. Pure C++ (no Python).
//
// The cells are those xarray's nearest selection picks on a strictly
// monotonic index (pandas' Index.get_indexer(method="nearest")): the closer
// neighbour, and of two equally close the one with the larger coordinate.
// The linear brackets follow scipy's interp1d on an ascending axis, as
// xarray's interpolation at one point calls it per dimension.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plixa::stations {

// A 1-D coordinate axis: strictly increasing or strictly decreasing values.
struct Axis {
    const double* values;
    std::size_t size;
    bool increasing;
};

// Whether the values are finite and strictly monotonic (either way); sets
// `increasing`.
bool is_strictly_monotonic(const double* values, std::size_t n, bool& increasing);

// The position xarray's nearest selection gives for `target` (finite).
std::size_t nearest_position(const Axis& axis, double target);

// The two grid points interp1d interpolates between on an ascending axis,
// and whether `target` lies outside the axis (interpolation gives NaN).
struct Bracket {
    std::size_t lo;
    std::size_t hi;
    bool outside;
};
Bracket linear_bracket(const double* ascending, std::size_t n, double target);

// Strides (in elements) of a field's time, latitude and longitude
// dimensions; `times` steps of the time dimension.
struct FieldLayout {
    std::size_t times;
    std::ptrdiff_t time_stride;
    std::ptrdiff_t lat_stride;
    std::ptrdiff_t lon_stride;
};

// out[s * times + t] = field[t, lat_cell[s], lon_cell[s]] for every station s.
// The time axis is walked in blocks of 64 steps, all stations per block: the
// slices of a block stay in cache while every station reads from them,
// where station by station the whole field would pass through it once per
// station.
template <class T>
void gather_cells(const T* field, const FieldLayout& layout, const std::size_t* lat_cell,
                  const std::size_t* lon_cell, std::size_t stations, double* out) {
    constexpr std::size_t block = 64;
    for (std::size_t t0 = 0; t0 < layout.times; t0 += block) {
        const std::size_t t1 = t0 + block < layout.times ? t0 + block : layout.times;
        for (std::size_t s = 0; s < stations; ++s) {
            const T* base = field +
                            static_cast<std::ptrdiff_t>(lat_cell[s]) * layout.lat_stride +
                            static_cast<std::ptrdiff_t>(lon_cell[s]) * layout.lon_stride;
            double* row = out + s * layout.times;
            for (std::size_t t = t0; t < t1; ++t)
                row[t] = static_cast<double>(base[static_cast<std::ptrdiff_t>(t) * layout.time_stride]);
        }
    }
}

// Linear interpolation of a field at stations as xarray interpolates one
// point: along latitude first, then along longitude, each step as interp1d
// computes it (slope of the field's type over the axis' type, then slope *
// (target - lower) + lower value in double). Both axes ascending. NaN where a
// station lies outside either axis or a bracketing value is NaN.
struct LinearAxes {
    const double* lat;
    std::size_t n_lat;
    bool lat_single;  // the latitude coordinate is float32
    const double* lon;
    std::size_t n_lon;
    bool lon_single;
};

template <class T>
void interpolate_linear(const T* field, const FieldLayout& layout, const LinearAxes& axes,
                        const double* lat, const double* lon, std::size_t stations, double* out);

extern template void interpolate_linear<float>(const float*, const FieldLayout&, const LinearAxes&,
                                               const double*, const double*, std::size_t, double*);
extern template void interpolate_linear<double>(const double*, const FieldLayout&,
                                                const LinearAxes&, const double*, const double*,
                                                std::size_t, double*);

// How many stations lie more than one grid step beyond the ends of an axis
// (the step is the axis' smallest spacing at that end).
std::size_t count_beyond_axis(const Axis& axis, const double* targets, std::size_t n);

}  // namespace plixa::stations
