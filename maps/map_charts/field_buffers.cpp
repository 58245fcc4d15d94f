/*
 * Brings numpy and xarray values into float or double buffers and runs the C++ kernels on them.
 * The entry points share one pattern: convert while holding the GIL, choose the element type, take
 * raw pointers, then release the GIL for the kernel alone. The Python array therefore has to stay
 * referenced by a local or a member until the kernel returns. reduce_levels_and_time also reorders
 * the axes to time, level, grid, so that reduce_typed has a single layout to handle, and
 * values_in_region falls back to the whole field whenever a region cannot be applied.
 */
#include "field_buffers.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "map_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/geo.hpp"

namespace plixa::map_charts {
namespace {

// Compares the dtype object itself with numpy's native float32, so byte-swapped float32 does not
// match and takes the double path.
bool is_float32(const py::array& array) { return array.dtype().is(py::dtype::of<float>()); }

// `values` owns the buffer for as long as body runs, so body must not keep the pointer. Both
// branches have to return the same type, because the return type is deduced.
template <class F>
auto with_float_buffer(const py::array& array, F&& body) {
    if (is_float32(array)) {
        Array<float> values = Array<float>::ensure(array);
        return body(values.data(), static_cast<std::size_t>(values.size()));
    }
    Array<double> values = Array<double>::ensure(array);
    return body(values.data(), static_cast<std::size_t>(values.size()));
}

std::vector<py::ssize_t> shape_of(const py::array& array) {
    return std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim());
}

// Whether the trailing dimensions from `first` on are laid out C-contiguous.
bool trailing_contiguous(const py::array& array, py::ssize_t first) {
    // Walks from the last axis outwards, growing the stride a packed layout would have. For
    // float32 with shape [12][90][180] and first = 1 it expects 4, then 720 bytes; the stride of
    // axis 0 is not looked at. Axes of length 1 are skipped, as their stride is never used to
    // step.
    py::ssize_t expected = array.itemsize();
    for (py::ssize_t axis = array.ndim() - 1; axis >= first; --axis) {
        if (array.shape(axis) > 1 && array.strides(axis) != expected) return false;
        expected *= array.shape(axis);
    }
    return true;
}

// Splits [0, cells) into contiguous chunks run on worker threads for large
// reductions (the kernels are bound by memory bandwidth, which one core does
// not fill); small ones run on the calling thread.
template <class F>
void over_cell_chunks(std::size_t cells, std::size_t work, F&& body) {
    // The work is counted in values read, not cells: 64800 cells over 100 steps are 6480000
    // values, above the threshold of 4194304. With 8 workers each then gets 8100 cells.
    constexpr std::size_t kParallelFrom = std::size_t{1} << 22;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers =
        work < kParallelFrom ? 1 : std::min<std::size_t>({hardware, 8, cells / 4096 + 1});
    if (workers <= 1) {
        body(0, cells);
        return;
    }
    std::vector<std::thread> threads;
    const std::size_t chunk = (cells + workers - 1) / workers;
    for (std::size_t first = 0; first < cells; first += chunk)
        threads.emplace_back(
            [&body, first, last = std::min(cells, first + chunk)] { body(first, last); });
    for (std::thread& thread : threads) thread.join();
}

// Reduces an ordered view to one double per grid cell, whatever T is. Time and level may have any
// stride, but the grid axes must be packed, because the kernels walk them as one run of `inner`
// cells. Without grid axes `inner` stays 1 and the result is a 0-d array.
template <class T>
py::array reduce_typed(py::array view, bool has_time, bool has_level, long level_index,
                       bool sum_levels) {
    // view: [time][level] rest..., rest C-contiguous.
    const py::ssize_t leading = (has_time ? 1 : 0) + (has_level ? 1 : 0);
    std::vector<py::ssize_t> rest(view.shape() + leading, view.shape() + view.ndim());
    std::size_t inner = 1;
    for (py::ssize_t size : rest) inner *= static_cast<std::size_t>(size);
    const std::size_t times = has_time ? static_cast<std::size_t>(view.shape(0)) : 1;
    // numpy strides are in bytes, while the kernels step typed pointers, hence the division. The
    // type is signed because a reversed view has negative strides.
    const std::ptrdiff_t time_stride =
        has_time ? static_cast<std::ptrdiff_t>(view.strides(0) / view.itemsize()) : 0;
    const py::ssize_t level_axis = has_time ? 1 : 0;
    const std::size_t levels = has_level ? static_cast<std::size_t>(view.shape(level_axis)) : 1;
    const std::ptrdiff_t level_stride =
        has_level ? static_cast<std::ptrdiff_t>(view.strides(level_axis) / view.itemsize()) : 0;
    // Checked before the index enters pointer arithmetic. Negative indices are refused, not
    // counted from the end as in Python, and when summing the index is ignored.
    if (has_level && !sum_levels &&
        (level_index < 0 || static_cast<std::size_t>(level_index) >= levels))
        throw py::index_error("level index " + std::to_string(level_index) +
                              " is out of bounds for a dimension of size " +
                              std::to_string(levels));
    const T* data = static_cast<const T*>(view.data());
    py::array_t<double> out(rest);
    // Taken before the GIL is released; from there on only raw pointers are used, and the chunks
    // write to disjoint parts of result.
    double* result = out.mutable_data();
    {
        py::gil_scoped_release release;
        // Picking a level is just an offset. In a packed [12][47][90][180] field level_stride is
        // 16200, so level 3 starts 48600 elements in, and time_stride still leads to the same
        // level of the next step.
        const T* start = data + (has_level && !sum_levels ? level_index * level_stride : 0);
        over_cell_chunks(
            inner, inner * times * (sum_levels ? levels : 1),
            [&](std::size_t first, std::size_t last) {
                const std::size_t width = last - first;
                // Four cases: sum the levels then average the steps, sum the levels of a single
                // step (passed as one step of stride 0), average the steps at the chosen level, or
                // merely copy that level with conversion to double.
                if (has_level && sum_levels) {
                    if (has_time)
                        nan_mean_of_middle_sums(data + first, times, time_stride, levels,
                                                level_stride, width, result + first);
                    else
                        nan_sum_over_middle(data + first, 1, 0, levels, level_stride, width,
                                            result + first);
                } else if (has_time) {
                    nan_mean_over_leading(start + first, times, time_stride, width, result + first);
                } else {
                    std::copy(start + first, start + last, result + first);
                }
            });
    }
    return out;
}

}  // namespace

py::array float_array(py::handle values) {
    py::array array = cached_attr("numpy", "asarray")(values);
    if (is_float32(array)) return Array<float>::ensure(array);
    return Array<double>::ensure(array);
}

// `array` outlives the lambda and keeps the buffer alive; `out` is a plain C++ vector, so it can
// grow without the GIL.
std::vector<double> valid_values(py::handle values, bool finite_only) {
    py::array array = float_array(values);
    std::vector<double> out;
    with_float_buffer(array, [&](const auto* data, std::size_t n) {
        out.reserve(n);
        py::gil_scoped_release release;
        append_valid(data, n, finite_only, out);
        return 0;
    });
    return out;
}

FieldSummary summarize_values(py::handle values) {
    py::array array = float_array(values);
    return with_float_buffer(array, [&](const auto* data, std::size_t n) {
        py::gil_scoped_release release;
        return summarize(data, n);
    });
}

std::pair<double, double> min_max_values(py::handle values) {
    py::array array = float_array(values);
    return with_float_buffer(array, [&](const auto* data, std::size_t n) {
        py::gil_scoped_release release;
        return nan_min_max(data, n);
    });
}

namespace {

// Builds a non-owning list of pointer, element count and float32 flag, valid only while `arrays`
// lives. Strides are not passed on and the flag knows just two types, so the arrays must already
// be contiguous float32 or float64, as float_array is meant to deliver them.
PooledValues pooled_view(const std::vector<py::array>& arrays, bool finite_only) {
    PooledValues values;
    values.finite_only = finite_only;
    for (const py::array& array : arrays)
        values.buffers.push_back(
            {array.data(), static_cast<std::size_t>(array.size()), is_float32(array)});
    return values;
}

}  // namespace

std::size_t PooledArrays::count() const {
    // The view is built before the release because it reads Python array objects; the kernel then
    // sees only raw buffers.
    PooledValues values = pooled_view(arrays, finite_only);
    py::gil_scoped_release release;
    return pooled_count(values);
}

std::vector<double> PooledArrays::percentiles(const std::vector<double>& percents) const {
    PooledValues values = pooled_view(arrays, finite_only);
    py::gil_scoped_release release;
    return pooled_percentiles(values, percents);
}

// Axes are found by name, so they may come in any order. For dims (lev, time, lat, lon) the new
// order is 1, 0, 2, 3. A dimension that is absent gets -1 and its step is dropped: without the
// level dimension nothing is summed or picked and level_index has no effect.
py::array reduce_levels_and_time(py::array values, const std::vector<std::string>& dims,
                                 const std::optional<std::string>& level_dim, long level_index,
                                 bool sum_levels) {
    if (static_cast<std::size_t>(values.ndim()) != dims.size())
        throw py::value_error("field values have " + std::to_string(values.ndim()) +
                              " dimensions, their names " + std::to_string(dims.size()));
    // float32 and float64 go through as they are; integers and other types become double, since
    // reduce_typed has just these two versions.
    if (!is_float32(values) && !values.dtype().is(py::dtype::of<double>()))
        values = Array<double>::ensure(values);
    auto position = [&](const std::string& name) -> py::ssize_t {
        auto found = std::find(dims.begin(), dims.end(), name);
        return found == dims.end() ? -1 : static_cast<py::ssize_t>(found - dims.begin());
    };
    const py::ssize_t time_axis = position("time");
    const py::ssize_t level_axis = level_dim ? position(*level_dim) : -1;
    py::list order;
    if (time_axis >= 0) order.append(time_axis);
    if (level_axis >= 0) order.append(level_axis);
    for (py::ssize_t axis = 0; axis < values.ndim(); ++axis)
        if (axis != time_axis && axis != level_axis) order.append(axis);
    // Transposing only permutes shape and strides; no values move.
    py::array view = cached_attr("numpy", "transpose")(values, order);
    const py::ssize_t leading = (time_axis >= 0) + (level_axis >= 0);
    // Copies only if the grid axes are not packed. Doubles stored as (90, 180, 12) with time last
    // have a longitude stride of 96 bytes where 8 is needed, so they are copied; swapped time and
    // level axes alone need no copy.
    if (!trailing_contiguous(view, leading)) view = cached_attr("numpy", "ascontiguousarray")(view);
    if (is_float32(view))
        return reduce_typed<float>(view, time_axis >= 0, level_axis >= 0, level_index, sum_levels);
    return reduce_typed<double>(view, time_axis >= 0, level_axis >= 0, level_index, sum_levels);
}

// Averages one chosen level over time; a field without a time dimension yields that level itself.
py::array surface_time_mean(py::handle field, const std::optional<std::string>& level_dim,
                            long level_index) {
    std::vector<std::string> dims;
    for (py::handle dim : field.attr("dims")) dims.push_back(py_str(dim));
    return reduce_levels_and_time(field.attr("values"), dims, level_dim, level_index, false);
}

py::array arrange_field(py::handle values, bool transpose, const std::vector<std::int64_t>* order) {
    py::array field = float_array(values);
    if (field.ndim() != 2) throw py::value_error("a 2-D field is needed");
    // The shape of the output, not the input: a [180][90] field with transpose gives 90 rows of
    // 180 columns.
    const std::size_t rows = static_cast<std::size_t>(transpose ? field.shape(1) : field.shape(0));
    const std::size_t cols = static_cast<std::size_t>(transpose ? field.shape(0) : field.shape(1));
    // The kernel gets `order` as a bare pointer without a length, so the length is checked here,
    // against the columns after transposing.
    if (order && order->size() != cols) throw py::value_error("column order of the wrong length");
    const std::int64_t* columns = order ? order->data() : nullptr;
    // The argument carries nothing but its type, which lets one generic lambda serve both and
    // keeps float32 input as float32 output.
    auto run = [&](auto tag) -> py::array {
        using T = decltype(tag);
        py::array_t<T> out({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)});
        const T* in = static_cast<const T*>(field.data());
        T* target = out.mutable_data();
        {
            py::gil_scoped_release release;
            arrange_columns(in, rows, cols, transpose, columns, target);
        }
        return out;
    };
    return is_float32(field) ? run(float{}) : run(double{});
}

// Each axis is looked up by itself, the short name first, and is None when neither name is
// present; values_in_region takes None to mean no region.
std::pair<py::object, py::object> horizontal_coordinates(py::handle field) {
    py::object coords = field.attr("coords");
    auto pick = [&](const char* first, const char* second) -> py::object {
        for (const char* name : {first, second})
            if (coords.contains(name)) return coords[name].attr("values");
        return py::none();
    };
    return {pick("lat", "latitude"), pick("lon", "longitude")};
}

std::vector<double> values_in_region(py::handle field, py::handle lats, py::handle lons,
                                     py::handle region_bounds, bool* used_region) {
    // Cleared first, so every early return below leaves it false; it turns true only when the
    // region's own values are returned.
    if (used_region) *used_region = false;
    py::array values = float_array(field);
    if (region_bounds.is_none() || lats.is_none() || lons.is_none()) return valid_values(values);
    const StationRegion region(region_box(region_bounds));
    Array<double> lat = as_array<double>(lats), lon = as_array<double>(lons);
    std::vector<double> out;
    std::size_t inside = 0;
    // Separable means one latitude per row and one longitude per column, as for a [90][180] field
    // with 90 and 180 coordinates. Per cell means coordinates shaped like the field, which also
    // covers 500 station values with 500 latitudes and longitudes. A field stored [180][90] with
    // those same axes fits neither and is used whole.
    const bool separable = values.ndim() == 2 && lat.ndim() == 1 && lon.ndim() == 1 &&
                           lat.size() == values.shape(0) && lon.size() == values.shape(1);
    const bool per_cell = shape_of(lat) == shape_of(values) && shape_of(lon) == shape_of(values);
    if (!separable && !per_cell) return valid_values(values);
    with_float_buffer(values, [&](const auto* data, std::size_t n) {
        py::gil_scoped_release release;
        if (separable)
            inside =
                append_in_region(data, lat.data(), static_cast<std::size_t>(lat.size()), lon.data(),
                                 static_cast<std::size_t>(lon.size()), region, out);
        else
            inside = append_in_region_cells(data, lat.data(), lon.data(), n, region, out);
        return 0;
    });
    // A region that catches no cell gives the values of the whole field instead of an empty list,
    // and used_region stays false to tell the caller.
    if (inside == 0) return valid_values(values);
    if (used_region) *used_region = true;
    return out;
}

}  // namespace plixa::map_charts
