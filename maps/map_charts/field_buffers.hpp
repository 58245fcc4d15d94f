// The Python side of the field kernels: numpy arrays (and what numpy can
// make arrays of) in, the kernels run over their buffers with the GIL
// released, numpy arrays and numbers out.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "field_reductions.hpp"
#include "pooled_percentiles.hpp"

namespace plixa::map_charts {
namespace py = pybind11;

// numpy.asarray(values) as float32 when it is float32, else as float64
// (integers and other numbers converted), C-contiguous.
py::array float_array(py::handle values);

// The values of `values` that are not NaN (finite_only: the finite ones),
// in order, as doubles; for several arrays, appended in turn.
std::vector<double> valid_values(py::handle values, bool finite_only = false);

// NaN-skipping minimum, maximum, mean, standard deviation and count.
FieldSummary summarize_values(py::handle values);

// NaN-skipping minimum and maximum.
std::pair<double, double> min_max_values(py::handle values);

// Float arrays kept alive, their values taken together (never joined into
// one copy) for counts and percentiles.
struct PooledArrays {
    std::vector<py::array> arrays;
    bool finite_only = false;

    void add(py::handle values) { arrays.push_back(float_array(values)); }
    std::size_t count() const;
    std::vector<double> percentiles(const std::vector<double>& percents) const;
};

// The values of a labelled array reduced as the maps take it: the level
// `level_index` along `level_dim` (when given), then the NaN-skipping mean
// over "time" (when it is a dimension); a float64 array (whatever the field's
// float type) with those dimensions removed, the others kept in order.
py::array surface_time_mean(py::handle field, const std::optional<std::string>& level_dim,
                            long level_index);

// The same reduction over a numpy array whose dimension names are `dims`.
py::array reduce_levels_and_time(py::array values, const std::vector<std::string>& dims,
                                 const std::optional<std::string>& level_dim, long level_index,
                                 bool sum_levels);

// The valid values of a 2-D field (or of cells with coordinates of their
// own) that lie inside `region_bounds` (latitudes inclusive, longitudes on
// 0..360 across the zero meridian when min > max, every longitude for a box
// of 360 degrees). `lats` and `lons` are the field's coordinates: 1-D
// along its rows and columns, or arrays of the field's shape. Without
// bounds, without usable coordinates, or with no cell inside, the valid
// values of the whole field; `used_region` tells which.
std::vector<double> values_in_region(py::handle field, py::handle lats, py::handle lons,
                                     py::handle region_bounds, bool* used_region = nullptr);

// A 2-D field in drawing order: transposed from a longitude-first layout
// (shape cols x rows) when `transpose`, and its columns taken in `order`
// when given. A new float array.
py::array arrange_field(py::handle values, bool transpose, const std::vector<std::int64_t>* order);

// The latitude and longitude coordinates of a labelled array ("lat" or
// "latitude", "lon" or "longitude"), None when it has none.
std::pair<py::object, py::object> horizontal_coordinates(py::handle field);

}  // namespace plixa::map_charts
