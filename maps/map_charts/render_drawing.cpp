// The renderer's drawing: a cyclic column for global fields on 0..360, the
// field as filled contours, one marker per site coloured from the same
// colour map and range.
#include <chrono>
#include <cmath>

#include "field_buffers.hpp"
#include "map_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "render_state.hpp"

namespace plixa::map_charts {
namespace {

std::string f1(double value) { return format_fixed(value, 1); }
std::string f3(double value) { return format_fixed(value, 3); }

// Names the coordinates as plain longitude and latitude in degrees, whatever projection the axes
// use.
py::object plate_carree() { return cached_attr("cartopy.crs", "PlateCarree")(); }

// Cartopy gives the extent as west, east, south, north. region_bounds has the latitudes first, so
// the two cannot be compared index by index.
std::string extent_text(py::handle axes) {
    py::sequence e = axes.attr("get_extent")(plate_carree());
    return "lon [" + f1(as_double(e[0])) + ", " + f1(as_double(e[1])) + "], lat [" +
           f1(as_double(e[2])) + ", " + f1(as_double(e[3])) + "]";
}

// A steady clock does not jump when the system time is set; its values have meaning only as
// differences.
double seconds_now() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

}  // namespace

// Draws the field first and the markers over it. It relies on the colour scale being set: contour
// levels, colour map, vmin, vmax and the masked field. The cyclic column goes into local arrays,
// so the grids and values in the state keep their shape.
void draw_field_and_observations(MapRenderState& s) {
    py::handle np = cached_module("numpy");
    py::object values = s.mod_vals_plot, lon_grid = s.mod_lons_2d, lat_grid = s.mod_lats_2d;
    // A longitude above 180 marks an axis that runs over 0..360; an axis of -180..180 needs no
    // extra column here.
    const double highest = as_double(np.attr("max")(s.mod_lons_plot));
    // The cyclic column continues an evenly spaced axis only.
    if (highest > 180.0 && !s.is_regional_data && s.evenly_spaced_lons) {
        py::object add_cyclic_point = py::module_::import("cartopy.util").attr("add_cyclic_point");
        if (s.debug_extended) {
            FieldSummary lons = summarize_values(s.mod_lons);
            log::debug(s.tag + "BEFORE add_cyclic_point: lon range " + f1(lons.min) + " to " +
                       f1(lons.max) + ", shape " + py_str(values.attr("shape")));
        }
        // The first column is repeated one step past the last: longitudes 0, 90, 180, 270 gain 360
        // with the values of 0, which closes the gap between 270 and 360. Cartopy raises an error
        // for a coordinate that is not evenly spaced, hence the condition above.
        py::tuple cyclic = add_cyclic_point(values, py::arg("coord") = s.mod_lons);
        values = cyclic[0];
        // The grids are rebuilt from the longer axis, because contourf needs them in the same
        // shape as the values: four columns have become five.
        py::tuple grids = np.attr("meshgrid")(cyclic[1], s.mod_lats);
        lon_grid = grids[0];
        lat_grid = grids[1];
        if (s.debug_extended) {
            FieldSummary lons = summarize_values(cyclic[1]);
            log::debug(s.tag + "AFTER add_cyclic_point: lon range " + f1(lons.min) + " to " +
                       f1(lons.max) + ", shape " + py_str(values.attr("shape")));
            log::debug(s.tag + "  Added cyclic column at lon=" +
                       f1(as_double(py::sequence(cyclic[1])[py::len(cyclic[1]) - 1])) + "°");
        }
    } else if (s.debug_extended) {
        // These branches only report why no column was added. The most specific reason is tested
        // first, since a region across 0° may satisfy the later tests too.
        if (s.region_crosses_zero)
            log::debug(s.tag + "NO cyclic point - region crosses 0° (data not equally spaced)");
        else if (s.is_regional_data)
            log::debug(s.tag + "NO cyclic point - regional data (" + f1(s.lon_range) + "° range)");
        else if (highest > 180.0)
            log::debug(s.tag + "NO cyclic point - longitudes not evenly spaced");
        else
            log::debug(s.tag + "NO cyclic point needed for -180-180 data");
    }

    if (s.use_mod) {
        const double start = seconds_now();
        log::debug(s.tag + "Starting contourf with data shape " + py_str(values.attr("shape")) +
                   ", " + std::to_string(py::len(s.contour_levels)) + " levels");
        if (s.debug) log::debug(s.tag + "Map extent BEFORE contourf: " + extent_text(s.ax));
        // Values beyond the outer levels are coloured as well, while masked cells stay blank. The
        // low zorder keeps the field under the markers, which are drawn at 15.
        s.cs = s.ax.attr("contourf")(
            lon_grid, lat_grid, values, py::arg("levels") = s.contour_levels,
            py::arg("cmap") = s.cmap, py::arg("extend") = "both", py::arg("zorder") = 0,
            py::arg("antialiased") = false, py::arg("transform") = plate_carree());
        log::debug(s.tag + "Contourf completed in " + format_fixed(seconds_now() - start, 2) + "s");
        // The extent is checked and reset whatever the debug switch says:
        // the figure must not depend on it; only the lines are debug's.
        std::vector<py::object> bounds = unpack_exactly(s.region_bounds, 4);
        py::sequence extent = s.ax.attr("get_extent")(plate_carree());
        if (s.debug) {
            log::debug(s.tag + "Map extent AFTER contourf: " + extent_text(s.ax));
            log::debug(s.tag + "Expected region_bounds: lat [" + f1(as_double(bounds[0])) + ", " +
                       f1(as_double(bounds[1])) + "], lon [" + f1(as_double(bounds[2])) + ", " +
                       f1(as_double(bounds[3])) + "]");
        }
        const double lat_min = as_double(bounds[0]), lat_max = as_double(bounds[1]);
        // Elements 2 and 3 of the extent are south and north. The check looks at latitudes alone
        // and tolerates 5 degrees, so a small margin added by the axes does not trigger a reset.
        if (std::fabs(as_double(extent[2]) - lat_min) > 5.0 ||
            std::fabs(as_double(extent[3]) - lat_max) > 5.0) {
            log::warning(s.tag + "Extent was changed by contourf! Re-setting to region_bounds...");
            double lon_min = as_double(bounds[2]), lon_max = as_double(bounds[3]);
            // Longitudes past 180 are moved to the western half: bounds of 350 and 10 become -10
            // and 10. Exactly 180 stays as it is.
            if (lon_min > 180.0) lon_min -= 360.0;
            if (lon_max > 180.0) lon_max -= 360.0;
            s.ax.attr("set_extent")(py::make_tuple(lon_min, lon_max, lat_min, lat_max),
                                    plate_carree());
            if (s.debug) log::debug(s.tag + "Extent after re-setting: " + extent_text(s.ax));
        }
        if (s.debug_extended)
            log::debug(s.tag + "Cartopy contourf complete: " +
                       std::to_string(py::len(s.cs.attr("collections"))) + " collections created");
    }

    // A map without observations ends here with its field drawn; marker_size is then left as it
    // was.
    if (!s.use_obs || py::len(s.obs_lats) == 0) return;
    s.marker_size = as_double(ConfigView(s.config).get("map_obs_marker_size", py::int_(80)));
    // Logarithmic maps took the observations to logarithms with the field.
    Array<double> observed =
        Array<double>::ensure(np.attr("array")(s.obs_vals, py::arg("dtype") = "float64"));
    const py::ssize_t n = observed.size();
    py::array_t<double> clipped(n), fractions(n);
    const double low = s.vmin, high = s.vmax;
    {
        // The array pointers are taken while the interpreter lock is still held; the loop then
        // works on raw memory alone and can run without it.
        const double* in = observed.data();
        double* clip_out = clipped.mutable_data();
        double* fraction_out = fractions.mutable_data();
        py::gil_scoped_release release;
        for (py::ssize_t i = 0; i < n; ++i) {
            const double value = in[i];
            // NaN is passed through instead of being pulled to an end of the range, so a missing
            // observation does not get the colour of a real value.
            const double inside = std::isnan(value) ? value : std::min(std::max(value, low), high);
            clip_out[i] = inside;
            // With a range of 0 to 100, a value of 25 gives 0.25, 150 is clipped to 100 and gives
            // 1, and -5 gives 0. Equal ends would divide by zero, so every site then gets fraction
            // 0, NaN included.
            fraction_out[i] = high == low ? 0.0 : (inside - low) / (high - low);
        }
    }
    // The colour map reads floats as positions from 0 to 1 and returns one RGBA row per site;
    // integers would be taken as indices into its table. NaN gives the map's colour for bad
    // values.
    py::object colours = s.cmap(fractions);
    FieldSummary shown = summarize_values(clipped);
    log::debug(s.tag + "OBS SCATTER: clipped min=" + f3(shown.min) + ", max=" + f3(shown.max) +
               ", N=" + std::to_string(n));
    // Ready-made colours are passed, so scatter does no scaling of its own. There must be as many
    // coordinates as colours, in the same order.
    s.ax.attr("scatter")(s.obs_lons, s.obs_lats, py::arg("facecolors") = colours,
                         py::arg("marker") = "o", py::arg("s") = s.marker_size,
                         py::arg("edgecolors") = "black", py::arg("linewidths") = 1.5,
                         py::arg("zorder") = 15, py::arg("transform") = plate_carree());
    log::debug(s.tag + "Plotted " + std::to_string(py::len(s.obs_lats)) +
               " obs points with explicit facecolors");
}

}  // namespace plixa::map_charts
