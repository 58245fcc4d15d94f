/*
 * Reduces one experiment's gridded variable to the values a scatter plot needs. reduce_field finds
 * the experiment's first dataset, then removes the vertical and time dimensions, applies the
 * region and computes the result, in that order. Two guarded entry points share it:
 * reduced_experiment_field gives back the gridded field, while extract_experiment_data goes on to
 * a flat array without NaN. Both give None for a logged refusal as well as for a caught exception,
 * so a caller has one case to test. at_surface has no guard of its own, so exceptions from a
 * direct call reach the caller.
 */
#include "field_extraction.hpp"

#include <pybind11/numpy.h>

#include <string>

#include "plixa/core/arrays.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/pure/geo.hpp"
#include "plixa/pure/levels.hpp"
#include "scatter_support.hpp"

namespace plixa::scatter_charts {
namespace {

using namespace pybind11::literals;

bool has_dimension(py::handle field, const char* name) {
    return field.attr("dims").contains(py::str(name));
}

// The first of the names that the field holds as a coordinate, or None.
py::object coordinate_named(py::handle field, const char* first, const char* second) {
    // The test is on the coordinates, not the dimensions, so a latitude or longitude that varies
    // along other dimensions is found as well.
    py::object coords = field.attr("coords");
    if (coords.contains(py::str(first))) return py::str(first);
    if (coords.contains(py::str(second))) return py::str(second);
    return py::none();
}

// A coordinate's values tested one by one, as a boolean DataArray over the
// coordinate's own dimensions.
template <class Test>
py::object coordinate_condition(py::handle coordinate, Test test) {
    Array<double> values = float64_values(coordinate.attr("values"));
    Array<bool> keep(std::vector<py::ssize_t>(values.shape(), values.shape() + values.ndim()));
    const double* in = values.data();
    bool* out = keep.mutable_data();
    const auto n = static_cast<std::size_t>(values.size());
    {
        // The loop works on raw buffers whose pointers were fetched while the GIL was still held.
        // The test passed in must therefore not touch any Python object.
        py::gil_scoped_release release;
        for (std::size_t i = 0; i < n; ++i) out[i] = test(in[i]);
    }
    // Copying the coordinate with new data keeps its dimension names, and xarray combines two
    // masks by those names. A latitude mask of 3 and a longitude mask of 4 values on separate
    // dimensions thus make a 3 by 4 mask.
    return coordinate.attr("copy")("data"_a = keep);
}

// The grid points of the field inside the box (every bound inclusive); the
// field itself when it lacks a latitude or longitude coordinate.
py::object restrict_to_region(py::object field, py::handle exp_name, py::handle region_bounds) {
    const RegionBox box = region_box(region_bounds);
    // A global box selects nothing, so the field goes back as it came, without masks or a copy.
    if (is_global_box(box)) return field;
    const std::string exp = text(exp_name);
    log::debug("Applying region bounds for " + exp);

    py::object lat_name = coordinate_named(field, "lat", "latitude");
    py::object lon_name = coordinate_named(field, "lon", "longitude");
    if (lat_name.is_none() || lon_name.is_none()) return field;

    log::debug("[" + exp + "] Data shape before region filter: " + text(field.attr("shape")));
    const LongitudeRange longitudes(box.min_lon, box.max_lon);
    // A NaN latitude fails both comparisons and so counts as outside. Longitude goes through
    // LongitudeRange instead of a plain comparison of two bounds.
    py::object inside_lat = coordinate_condition(
        field[lat_name], [&](double lat) { return lat >= box.min_lat && lat <= box.max_lat; });
    py::object inside_lon =
        coordinate_condition(field[lon_name], [&](double lon) { return longitudes.contains(lon); });
    // Outside points become missing, and the rows and columns lying wholly
    // outside are dropped.
    field = field.attr("where")(inside_lat.attr("__and__")(inside_lon), "drop"_a = true);
    log::debug("[" + exp + "] Data shape after region filter: " + text(field.attr("shape")));
    return field;
}

// The steps up to the computed field; None after a logged reason. Raises.
py::object reduce_field(py::handle datasets_mod_by_exp, py::handle exp_name, py::handle variable,
                        bool use_burden, py::handle region_bounds) {
    const std::string exp = text(exp_name);
    log::info("Extracting data for experiment: " + exp + ", variable: " + text(variable));
    // The expected gaps (unknown experiment, no datasets, absent variable) are tested before each
    // lookup. They end in a short warning, where the failing lookup itself would be logged as an
    // error with a traceback.
    if (!datasets_mod_by_exp.contains(exp_name)) {
        log::warning("Experiment " + exp + " not found in datasets_mod_by_exp");
        return py::none();
    }
    py::object datasets = datasets_mod_by_exp[exp_name];
    if (!truthy(datasets)) {
        log::warning("No datasets found for experiment " + exp);
        return py::none();
    }
    log::debug("Getting first dataset for " + exp);
    py::object dataset = datasets[py::int_(0)];
    if (!dataset.contains(variable)) {
        log::warning("Variable " + text(variable) + " not found in dataset for " + exp);
        return py::none();
    }
    log::debug("Accessing variable " + text(variable) + " for " + exp);
    py::object field = dataset[variable];

    // The vertical step comes before the time mean, and with gaps the order changes the result.
    // For level values (1, 2) at one time and (3, NaN) at the next, summing first gives 3 and 3,
    // so a mean of 3; averaging first would give 2 and 2, so a sum of 4.
    if (use_burden) {
        log::info("Computing burden (vertical integral) for " + exp);
        // When the field has both dimensions, "level" is the one summed and "plev" stays in the
        // field.
        const char* vertical = has_dimension(field, "level")  ? "level"
                               : has_dimension(field, "plev") ? "plev"
                                                              : nullptr;
        if (vertical == nullptr) {
            // An unsummed field is no burden: it must not be plotted as one.
            log::warning("No vertical dimension ('level' or 'plev') to sum for the burden of " +
                         exp + ". Available dimensions: " + text(field.attr("dims")));
            return py::none();
        }
        // A column without any valid value stays missing.
        field = field.attr("sum")("dim"_a = vertical, "min_count"_a = 1);
    } else {
        // At most one dimension is selected, "level" before "plev". A field with neither is used
        // as it is, whereas burden mode refuses it.
        for (const char* vertical : {"level", "plev"}) {
            if (!has_dimension(field, vertical)) continue;
            log::info("Selecting surface level for " + exp);
            field = at_surface(field, vertical);
            break;
        }
    }

    // xarray's mean skips NaN in floating-point data: a point with 2, NaN and 4 over time averages
    // to 3, and only a point missing at all times stays missing.
    if (has_dimension(field, "time")) {
        log::debug("Averaging over time for " + exp);
        field = field.attr("mean")("dim"_a = "time");
    }
    if (!region_bounds.is_none()) field = restrict_to_region(field, exp_name, region_bounds);

    log::debug("Computing data array for " + exp + " (this may take time if lazy-loaded)");
    // Lazy data is computed after the reductions, so the values loaded as the result are those of
    // the small reduced field and not of the full one.
    if (py::hasattr(field, "compute")) {
        log::debug("Detected dask array, calling compute() for " + exp);
        field = field.attr("compute")();
        log::debug("Compute() completed for " + exp);
    }
    return field;
}

// Shared ending of both guarded entry points: the exception is logged with its traceback and
// becomes None, so it does not travel on to the caller.
py::object log_extraction_failure(py::handle exp_name, const Failure& failure) {
    log::error("Error extracting data for " + text(exp_name) + ": " + failure.message());
    log::error(format_traceback(failure.value));
    return py::none();
}

}  // namespace

py::object at_surface(const py::object& field, const char* vertical) {
    // The level values choose the surface (the system's one rule); a
    // dimension without a coordinate counts its positions.
    py::object values = field.attr("coords").contains(py::str(vertical))
                            ? field[py::str(vertical)].attr("values")
                            : numpy_attr("arange")(field.attr("sizes")[py::str(vertical)]);
    // surface_level decides from the values and not from the storage order, so the levels may not
    // be replaced by a fixed first or last index. Without a coordinate, a dimension of size 3 is
    // judged by the values 0, 1, 2.
    Array<double> levels = float64_values(values);
    const SurfaceLevel surface =
        surface_level(level_kind(vertical), levels.data(), static_cast<std::size_t>(levels.size()));
    // The dimension name is known only at run time, so the keyword is built in a dict: "level" and
    // position 136 make isel(level=136). A single integer index also removes the dimension, where
    // a list would keep it with length one.
    py::dict index;
    index[vertical] = static_cast<py::ssize_t>(surface.position);
    return field.attr("isel")(**index);
}

// Pairing two fields point by point has to start from this result. Dropping NaN from each field
// separately could leave arrays of different lengths whose elements no longer belong to the same
// grid point.
py::object reduced_experiment_field(py::handle datasets_mod_by_exp, py::handle exp_name,
                                    py::handle variable, bool use_burden,
                                    py::handle region_bounds) {
    return guarded(
        [&] {
            return reduce_field(datasets_mod_by_exp, exp_name, variable, use_burden, region_bounds);
        },
        [&](const Failure& failure) { return log_extraction_failure(exp_name, failure); });
}

py::object valid_field_values(py::handle field, py::handle exp_name) {
    const std::string exp = text(exp_name);
    log::debug("Flattening and cleaning data for " + exp);
    py::object flat = numpy_attr("ravel")(numpy_attr("asarray")(field.attr("values")));
    // Only NaN is dropped; infinite values stay. A field [[1, NaN], [3, 4]] gives [1, 3, 4].
    py::object kept = flat[numpy_attr("logical_not")(numpy_attr("isnan")(flat))];
    log::debug("Extracted " + std::to_string(py::len(kept)) + " valid data points for " + exp);
    return kept;
}

py::object extract_experiment_data(py::handle datasets_mod_by_exp, py::handle exp_name,
                                   py::handle variable, bool use_burden, py::handle region_bounds) {
    return guarded(
        [&]() -> py::object {
            py::object field =
                reduce_field(datasets_mod_by_exp, exp_name, variable, use_burden, region_bounds);
            // None must return here, before the values are read. The flattening shares the guard
            // with the reduction, so a failure there is logged and gives None too.
            if (field.is_none()) return field;
            return valid_field_values(field, exp_name);
        },
        [&](const Failure& failure) { return log_extraction_failure(exp_name, failure); });
}

}  // namespace plixa::scatter_charts
