// The renderer's field reduction: a zonal or meridional section, a column
// burden or one level, then the time mean and the horizontal coordinates.
#include <optional>
#include <string>
#include <vector>

#include "field_buffers.hpp"
#include "map_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/levels.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "render_state.hpp"

namespace plixa::map_charts {
namespace {

std::string f1(double value) { return format_fixed(value, 1); }

// A dimension is an axis of the array, while a coordinate is a labelled value that need not be an
// axis, such as a two-dimensional latitude. The reductions therefore ask for dimensions and the
// final coordinate lookup asks for coordinates.
bool has_dim(py::handle field, const char* name) { return field.attr("dims").contains(name); }
bool has_coord(py::handle field, const char* name) { return field.attr("coords").contains(name); }
std::string dims_text(py::handle field) { return py_str(field.attr("dims")); }

// The names come in the order of the array's axes, which average_over_time relies on to tell the
// axes of the bare buffer apart.
std::vector<std::string> dim_names(py::handle field) {
    std::vector<std::string> names;
    for (py::handle dim : field.attr("dims")) names.push_back(py_str(dim));
    return names;
}

double mean_of(py::handle values) { return summarize_values(values).mean; }

// Hands over the boolean mask itself as a NumPy array; isel accepts that for a dimension and keeps
// the points marked true.
py::object positions(py::handle mask) { return cached_attr("numpy", "asarray")(mask); }

std::size_t true_count(py::handle mask) {
    return cached_attr("numpy", "count_nonzero")(mask).cast<std::size_t>();
}

// Keeps the points of a horizontal dimension that the mask selects, when it
// selects any (true); else the field stays as it is (false).
bool select_points(MapRenderState& s, const std::string& mode, const std::string& dim,
                   py::handle coords, py::handle mask, const std::string& axis,
                   const std::string& unit, py::handle low, py::handle high) {
    // An empty selection would leave an axis of length zero with nothing to average or draw, so
    // the field is left alone and the caller decides what that means.
    if (!truthy(cached_attr("numpy", "any")(mask))) return false;
    if (s.debug)
        log::debug(s.tag + mode + " mode: filtering to " + std::to_string(true_count(mask)) +
                   " of " + std::to_string(py::len(coords)) + " " + axis +
                   " points within region bounds [" + py_str(low) + unit + ", " + py_str(high) +
                   unit + "]");
    py::dict selection;
    selection[py::str(dim)] = positions(mask);
    // Replaces the labelled field in the state, so coordinates or masks taken before this call no
    // longer match it in length.
    s.mod_var = s.mod_var.attr("isel")(selection);
    return true;
}

// The region filter of a section along one horizontal dimension: whether
// any point lies inside the region (else the field keeps them all).
bool filter_longitudes(MapRenderState& s, const std::string& mode, const std::string& lon_dim,
                       py::handle lon_min, py::handle lon_max, bool warn) {
    // Read from the field as it stands now, so that the mask has the length of the current axis.
    // The warn argument is true when longitude is the axis to be averaged; for the drawn axis the
    // caller reports the lack of points itself.
    py::object coords = s.mod_var[py::str(lon_dim)].attr("values");
    py::object mask = module_attr("create_longitude_mask")(
        coords, lon_min, lon_max, py::arg("debug") = s.debug, py::arg("exp_name") = s.exp_name);
    if (select_points(s, mode, lon_dim, coords, mask, "longitude", "°E", lon_min, lon_max))
        return true;
    if (warn) {
        // The range of the coordinates is worked out only for the message, to show whether the
        // grid and the region use different longitude conventions, such as 0 to 360 against -180
        // to 180.
        FieldSummary range = summarize_values(coords);
        log::warning(s.tag + mode + " mode: no longitude points found within region bounds [" +
                     py_str(lon_min) + "°E, " + py_str(lon_max) +
                     "°E] (coords range: " + f1(range.min) + "° to " + f1(range.max) +
                     "°). Averaging over ALL longitudes instead.");
    }
    return false;
}

bool filter_latitudes(MapRenderState& s, const std::string& mode, const std::string& lat_dim,
                      py::handle lat_min, py::handle lat_max, bool warn) {
    py::object coords = s.mod_var[py::str(lat_dim)].attr("values");
    // Both ends are included: bounds of 40 and 60 keep grid rows lying exactly at 40 and at 60.
    // The comparisons work element by element and give one boolean per latitude.
    py::object mask =
        coords.attr("__ge__")(lat_min).attr("__and__")(coords.attr("__le__")(lat_max));
    if (select_points(s, mode, lat_dim, coords, mask, "latitude", "°N", lat_min, lat_max))
        return true;
    if (warn) {
        log::warning(s.tag + mode + " mode: no latitude points found within region bounds [" +
                     py_str(lat_min) + "°N, " + py_str(lat_max) +
                     "°N]. Averaging over ALL latitudes instead.");
    }
    return false;
}

// A region without a grid point along the drawn axis (a city box between two
// grid columns) has no section: drawing the field's whole axis instead would
// show what lies outside the region under its name.
bool skip_section_without_points(MapRenderState& s, const std::string& mode, const char* axis) {
    // The name carries its own leading space, so the message reads the same without a plot file
    // base.
    const std::string name =
        s.plot_file_base.is_none() ? std::string() : " " + base_name(s.plot_file_base);
    log::warning(s.tag + "Skipped the " + py_lower(mode) + " mean section" + name +
                 ": the field holds no " + axis + " in region " + py_str(s.region) +
                 ", a section needs at least two");
    // Returns false in every case so that reduce_section can return this call directly;
    // reduce_field passes the answer on, which ends the plot.
    return false;
}

// Checks the dimensions first, then cuts both horizontal axes to the region, then averages over
// one of them. The vertical axis is kept, and time, if present, is left for average_over_time.
bool reduce_section(MapRenderState& s) {
    const std::string mode = s.use_zonal ? "Zonal" : "Meridional";
    const std::string averaged = s.use_zonal ? "longitude" : "latitude";
    // The vertical dimension is one of the two axes of a section, so a field without it cannot be
    // drawn this way.
    if (!has_dim(s.mod_var, "level") && !has_dim(s.mod_var, "plev")) {
        log::warning(s.tag + mode +
                     " mode requested but no vertical dimension found ('level' or 'plev'). "
                     "Available dimensions: " +
                     dims_text(s.mod_var));
        return false;
    }
    // Checked before the filters, which look the dimension up by name in the field.
    if (s.use_zonal && !has_dim(s.mod_var, "lon") && !has_dim(s.mod_var, "longitude")) {
        log::warning(s.tag + mode +
                     " mode requested but no longitude dimension found. "
                     "Available dimensions: " +
                     dims_text(s.mod_var));
        return false;
    }
    if (!s.use_zonal && !has_dim(s.mod_var, "lat") && !has_dim(s.mod_var, "latitude")) {
        log::warning(s.tag + mode +
                     " mode requested but no latitude dimension found. "
                     "Available dimensions: " +
                     dims_text(s.mod_var));
        return false;
    }
    // The order is lat_min, lat_max, lon_min, lon_max, as the filter calls below use them.
    std::vector<py::object> bounds = unpack_exactly(s.region_bounds, 4);
    const std::string lon_dim = has_dim(s.mod_var, "lon") ? "lon" : "longitude";
    const std::string lat_dim = has_dim(s.mod_var, "lat") ? "lat" : "latitude";
    if (s.use_zonal) {
        // The two axes are treated differently. Longitude is averaged away, so without points in
        // the region the mean falls back to all of them with a warning. Latitude is drawn, so
        // without points the section is skipped: bounds 41 to 44 on rows at 40 and 45 select
        // nothing.
        filter_longitudes(s, mode, lon_dim, bounds[2], bounds[3], true);
        if (!filter_latitudes(s, mode, lat_dim, bounds[0], bounds[1], false))
            return skip_section_without_points(s, mode, "latitude");
    } else {
        // The mirror of the zonal case: latitude is averaged and may fall back to the whole axis,
        // longitude is drawn and may not.
        filter_latitudes(s, mode, lat_dim, bounds[0], bounds[1], true);
        if (!filter_longitudes(s, mode, lon_dim, bounds[2], bounds[3], false))
            return skip_section_without_points(s, mode, "longitude");
    }
    const char* first = s.use_zonal ? "lon" : "lat";
    const char* second = s.use_zonal ? "longitude" : "latitude";
    const char* along =
        has_dim(s.mod_var, first) ? first : (has_dim(s.mod_var, second) ? second : nullptr);
    if (along) {
        if (s.debug)
            log::debug(s.tag + mode + " mode: averaging over " +
                       std::to_string(py::len(s.mod_var[py::str(along)])) + " " + averaged +
                       " points");
        // Must follow the filters, because the averaged dimension is gone afterwards. Each grid
        // point has the same weight, and xarray leaves NaN out of the mean for floating-point
        // data.
        s.mod_var = s.mod_var.attr("mean")(along);
    }
    if (s.debug)
        log::debug(s.tag + "After " + averaged + " averaging, dimensions: " + dims_text(s.mod_var));
    return true;
}

// 1. The dataset's own horizontal coordinates: a dataset without them is
// refused (false).
bool has_native_coordinates(MapRenderState& s) {
    py::object mod_lons_init;
    py::object ds_coords = s.ds_model.attr("coords");
    // The latitude name decides which longitude name is read, so the two are expected to come as a
    // matching pair.
    if (ds_coords.contains("latitude")) {
        mod_lons_init = s.ds_model[py::str("longitude")].attr("values");
    } else if (ds_coords.contains("lat")) {
        mod_lons_init = s.ds_model[py::str("lon")].attr("values");
    } else {
        log::error(s.tag + "No latitude/longitude coordinates found in model dataset");
        if (s.debug) log::debug(s.tag + "Available coordinates: " + py_repr(py::list(ds_coords)));
        return false;
    }
    // The dataset's longitudes serve this message only; the map takes its coordinates from the
    // reduced variable in take_horizontal_coordinates.
    if (s.debug) {
        FieldSummary lons = summarize_values(mod_lons_init);
        log::debug(s.tag + "Using native longitude coordinates: " + f1(lons.min) + "° to " +
                   f1(lons.max) + "°");
    }
    return true;
}

// The burden's vertical sum: the dimension summed over (`summed_dim`),
// none for a difference already integrated, false (refused) for a field
// without one.
bool plan_burden_sum(MapRenderState& s, std::optional<std::string>& summed_dim) {
    // The first match wins, so a field with both dimensions is summed over "level". This only
    // makes the choice; the sum itself is done in average_over_time.
    for (const char* name : {"level", "plev"})
        if (has_dim(s.mod_var, name)) {
            summed_dim = name;
            break;
        }
    if (summed_dim) {
        if (s.debug)
            log::debug(s.tag + "Burden mode: summing over " +
                       std::to_string(py::len(s.mod_var[py::str(*summed_dim)])) +
                       (*summed_dim == "level" ? " vertical levels" : " pressure levels"));
    } else if (s.is_diff_plot) {
        if (s.debug)
            log::debug(s.tag + "Burden diff plot: data already integrated, skipping vertical sum");
    } else {
        log::warning(s.tag +
                     "Burden mode requested but no vertical dimension found ('level' "
                     "or 'plev'). Available dimensions: " +
                     dims_text(s.mod_var));
        return false;
    }
    return true;
}

// The level a surface map draws (the configuration's model_level, else the
// level nearest the surface), sliced from the labelled variable, which
// keeps time; the slice is a view.
void select_drawn_level(MapRenderState& s) {
    py::object model_level = ConfigView(s.config).get("model_level");
    // Guarded because the mean runs over the whole field, all times and levels included, and would
    // otherwise be computed just to be thrown away.
    if (log::enabled(log::DEBUG))
        log::debug(s.tag + "Before level selection: dimensions=" + dims_text(s.mod_var) +
                   ", shape=" + py_str(s.mod_var.attr("shape")) +
                   ", mean=" + format_exp(mean_of(s.mod_var.attr("values")), 6));
    std::optional<std::string> level_dim;
    // "plev" is tried first here, the reverse of the burden's order, so a field with both
    // dimensions is cut along "plev".
    for (const char* name : {"plev", "level"})
        if (has_dim(s.mod_var, name)) {
            level_dim = name;
            break;
        }
    // A field without a vertical dimension is already a single layer and passes on unchanged.
    if (!level_dim) return;
    // Without a model_level, the level nearest the surface whatever the
    // order of the file's levels (the station series' rule).
    const long level_index = static_cast<long>(level_position(
        s.mod_var, *level_dim, model_level, s.debug, module_attr("get_surface_level_index")));
    // Counted before the slice, since the sliced field no longer has this dimension.
    const std::size_t levels = py::len(s.mod_var[py::str(*level_dim)]);
    if (*level_dim == "plev") {
        py::object axis = s.mod_var[py::str("plev")];
        const double pressure = as_double(axis.attr("values")[py::int_(level_index)]);
        log::info(s.tag + "Selected plev index " + std::to_string(level_index) +
                  " (value=" + f1(pressure) + " " + pressure_unit(axis) + ") from " +
                  std::to_string(levels) + " levels");
    } else {
        log::info(s.tag + "Selected level index " + std::to_string(level_index) + " from " +
                  std::to_string(levels) + " levels");
    }
    // An integer index, unlike a mask or a list, removes the dimension: (time, level, lat, lon)
    // becomes (time, lat, lon), and the level remains only as a scalar coordinate.
    py::dict selection;
    selection[py::str(*level_dim)] = level_index;
    py::object sliced = s.mod_var.attr("isel")(selection);
    if (s.debug) {
        // Needs the unsliced field, so this comparison has to stay ahead of the assignment below.
        const double before = mean_of(s.mod_var.attr("values"));
        log::debug(s.tag + "Mean before '" + *level_dim + "' selection: " + format_exp(before, 6) +
                   ", after: " + format_exp(mean_of(sliced.attr("values")), 6));
    }
    s.mod_var = sliced;
}

// The time mean, with the burden's sum over `summed_dim` (when given), in
// one pass over the field's buffer: mod_vals.
void average_over_time(MapRenderState& s, const std::optional<std::string>& summed_dim) {
    // Only chooses the message; the reduction finds the time axis itself from the names it is
    // given.
    const bool has_time = has_dim(s.mod_var, "time");
    if (has_time) {
        if (s.debug)
            log::debug(s.tag + "MAP PLOT: Averaging over " +
                       std::to_string(py::len(s.mod_var[py::str("time")])) +
                       " time steps (time_avg='" + py_str(s.time_avg) + "')");
    } else if (s.is_diff_plot && s.debug) {
        log::debug(s.tag + "Diff plot: data already time-averaged, extracting values directly");
    }
    // The bare buffer has no labels, so the names must come from the same mod_var as the values.
    // For a burden with dimensions (time, level, lat, lon) and sizes 24, 30, 90 and 180, the
    // result is a 90 by 180 field.
    py::array reduced = reduce_levels_and_time(s.mod_var.attr("values"), dim_names(s.mod_var),
                                               summed_dim, 0, summed_dim.has_value());
    if (summed_dim) {
        // The summed variable: the dimension gone, its coordinates kept.
        py::dict selection;
        // Index 0 is taken just to remove the dimension. From here on mod_var holds the first
        // level's values and not the sum, so it serves for its coordinates while the burden itself
        // is in mod_vals. It must come after the reduction, which needs every level.
        selection[py::str(*summed_dim)] = 0;
        s.mod_var = s.mod_var.attr("isel")(selection, py::arg("drop") = true);
    }
    // Drops axes of length one, so that a (1, 90, 180) result becomes (90, 180). A grid with a
    // single row or column loses that axis as well.
    s.mod_vals = cached_attr("numpy", "squeeze")(reduced);
}

// 7. The horizontal coordinates of a surface or burden map as float64
// arrays; false when the reduced variable lacks one.
bool take_horizontal_coordinates(MapRenderState& s) {
    // The longer name is only a fallback and has not been found yet; the test below refuses the
    // field when neither name exists.
    const char* lon_name = has_coord(s.mod_var, "lon") ? "lon" : "longitude";
    const char* lat_name = has_coord(s.mod_var, "lat") ? "lat" : "latitude";
    if (!has_coord(s.mod_var, lon_name)) {
        log::error(s.tag + "Longitude coordinate not found in mod_var after processing");
        return false;
    }
    // numpy.array makes a copy by default, so later changes to these arrays do not reach the
    // dataset, and float64 gives the stages that follow one known type.
    s.mod_lons = Array<double>::ensure(cached_attr("numpy", "array")(
        s.mod_var[py::str(lon_name)].attr("values"), py::arg("dtype") = "float64"));
    if (!has_coord(s.mod_var, lat_name)) {
        log::error(s.tag + "Latitude coordinate not found in mod_var after processing");
        return false;
    }
    s.mod_lats = Array<double>::ensure(cached_attr("numpy", "array")(
        s.mod_var[py::str(lat_name)].attr("values"), py::arg("dtype") = "float64"));
    if (s.debug) {
        FieldSummary lat = summarize_values(s.mod_lats), lon = summarize_values(s.mod_lons);
        log::debug(s.tag + "Extracted coordinates: lat shape " + py_str(s.mod_lats.attr("shape")) +
                   ", lon shape " + py_str(s.mod_lons.attr("shape")) + ", mod_vals shape " +
                   py_str(s.mod_vals.attr("shape")));
        log::debug(s.tag + "Coordinate ranges: lat " + f1(lat.min) + "° to " + f1(lat.max) +
                   "°, lon " + f1(lon.min) + "° to " + f1(lon.max) + "°");
    }
    return true;
}

}  // namespace

// On success mod_vals is set for every kind of plot, but mod_lats and mod_lons only for maps; a
// section's coordinates stay on mod_var. A false answer has already been logged by the step that
// gave it.
bool reduce_field(MapRenderState& s) {
    if (!has_native_coordinates(s)) return false;

    // 2 to 6. One reduction, then the time mean; the burden's level sums are
    // taken together with the time mean, in one pass over the field's buffer.
    std::optional<std::string> summed_dim;
    // The order of the tests sets the priority: with both a section and a burden requested, the
    // section is made and nothing is summed.
    if (s.use_zonal || s.use_meridional) {
        if (!reduce_section(s)) return false;
    } else if (s.use_burden) {
        if (!plan_burden_sum(s, summed_dim)) return false;
    } else {
        select_drawn_level(s);
    }
    // Follows the branch because the choice of level or the section's mean must already be in
    // mod_var when its buffer and dimension names are read.
    average_over_time(s, summed_dim);

    const bool section = s.use_zonal || s.use_meridional;
    // A section has lost one of its horizontal dimensions to the mean, so asking for both
    // coordinates would refuse it.
    if (!section && !take_horizontal_coordinates(s)) return false;
    if (s.debug) {
        FieldSummary values = summarize_values(s.mod_vals);
        log::debug(s.tag + "Final data shape after squeeze: " + py_str(s.mod_vals.attr("shape")));
        log::debug(s.tag + "Data range before unit conversion: " + format_exp(values.min, 6) +
                   " to " + format_exp(values.max, 6));
    }
    return true;
}

}  // namespace plixa::map_charts
