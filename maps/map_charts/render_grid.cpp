// The renderer's horizontal grid: the zero-meridian flag, regional or global
// data, longitudes in drawing order and the 2-D coordinate grids.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "field_buffers.hpp"
#include "map_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/geo.hpp"
#include "render_state.hpp"

namespace plixa::map_charts {
namespace {

std::string f1(double value) { return format_fixed(value, 1); }

}  // namespace

// Leaves the state ready for drawing: field columns, mod_lons_plot and the 2-D grids agree in
// order. Returns false only for empty 1-D coordinates, and true for sections, which get no grids
// here.
bool build_grid(MapRenderState& s) {
    if (s.use_zonal || s.use_meridional) {
        if (s.debug)
            log::debug(s.tag + (s.use_zonal ? "Zonal" : "Meridional") + " plot: mod_vals shape " +
                       py_str(s.mod_vals.attr("shape")) +
                       ", meshgrid will be created in cross-section section");
        // Returning here also leaves mod_vals untouched, so the section modules receive the field
        // as it was stored, and the zero-meridian and coverage flags are not set.
        s.mod_lats_2d = py::none();
        s.mod_lons_2d = py::none();
        return true;
    }
    std::vector<py::object> bounds = unpack_exactly(s.region_bounds, 4);
    // A first longitude greater than the last means the region wraps: 345 to 45 crosses zero by
    // this test, while the same region written as -15 to 45 does not and needs no shift.
    s.region_crosses_zero = as_double(bounds[2]) > as_double(bounds[3]);

    if (s.mod_lats.ndim() == 1 && s.mod_lons.ndim() == 1) {
        // Must precede the minimum and maximum below, which dereference an element and so need at
        // least one value.
        if (s.mod_lats.size() == 0 || s.mod_lons.size() == 0) {
            log::error(s.tag + "Empty coordinate arrays - no data to plot");
            return false;
        }
        Array<double> lons = Array<double>::ensure(s.mod_lons);
        Array<double> lats = Array<double>::ensure(s.mod_lats);
        const std::size_t n_lon = static_cast<std::size_t>(lons.size());
        const std::size_t n_lat = static_cast<std::size_t>(lats.size());
        const auto [lon_low, lon_high] = std::minmax_element(lons.data(), lons.data() + n_lon);
        s.lon_range = *lon_high - *lon_low;
        // Global or regional by the gaps between the longitudes on the
        // circle, not by their range: a regional grid across 0 moved onto
        // 0..360 (0..45 and 345..359) spans 359 degrees.
        const LongitudeCoverage coverage = longitude_coverage(lons.data(), n_lon);
        // A region across zero counts as regional even when the field itself covers the globe.
        s.is_regional_data = s.region_crosses_zero || !coverage.global;
        s.evenly_spaced_lons = evenly_spaced(lons.data(), n_lon);
        if (s.debug) {
            const auto [lat_low, lat_high] = std::minmax_element(lats.data(), lats.data() + n_lat);
            log::debug(s.tag + "Data coverage: lat [" + f1(*lat_low) + ", " + f1(*lat_high) +
                       "], lon [" + f1(*lon_low) + ", " + f1(*lon_high) + "] (" + f1(s.lon_range) +
                       "° range)");
            log::debug(s.tag + "Region: crosses_0°=" + flag_text(s.region_crosses_zero) +
                       ", is_regional=" + flag_text(s.is_regional_data));
        }

        // A field stored longitude-first is put latitude-first before its
        // columns are reordered: the reorder is along the longitudes.
        bool transpose = false;
        // With 90 latitudes and 180 longitudes a (90, 180) field is kept and a (180, 90) field is
        // transposed. When both counts are equal the shape cannot show the order, and the field is
        // taken as latitude-first.
        if (s.mod_vals.ndim() == 2 && !(static_cast<std::size_t>(s.mod_vals.shape(0)) == n_lat &&
                                        static_cast<std::size_t>(s.mod_vals.shape(1)) == n_lon)) {
            const std::string grid_shape =
                "(" + std::to_string(n_lat) + ", " + std::to_string(n_lon) + ")";
            if (s.debug)
                log::warning(s.tag + "Data shape " + py_str(s.mod_vals.attr("shape")) +
                             " doesn't match meshgrid " + grid_shape + ", attempting transpose");
            if (static_cast<std::size_t>(s.mod_vals.shape(0)) == n_lon &&
                static_cast<std::size_t>(s.mod_vals.shape(1)) == n_lat) {
                transpose = true;
                if (s.debug) log::debug(s.tag + "Transposed data to match meshgrid");
            } else {
                log::error(s.tag + "Cannot align data shape " + py_str(s.mod_vals.attr("shape")) +
                           " with meshgrid " + grid_shape);
            }
        }

        // A working copy: the shifts below change this vector, while s.mod_lons keeps the stored
        // longitudes.
        std::vector<double> plot_lons(lons.data(), lons.data() + n_lon);
        std::vector<std::int64_t> order;
        // A region across 0 is drawn on -180..180; a regional field that runs
        // across 0 begins after its gap (345..359 then 0..45 as -15..45), so
        // that either is one contiguous block.
        const bool field_crosses_zero = !s.region_crosses_zero && coverage.crosses_zero;
        if (s.region_crosses_zero || field_crosses_zero) {
            for (double& lon : plot_lons) {
                if (s.region_crosses_zero) {
                    // 350 becomes -10, while 180 itself stays 180.
                    if (lon > 180.0) lon -= 360.0;
                } else {
                    // Brings the value onto 0..360 first so it can be compared with
                    // coverage.start. With a start of 345, 345 becomes -15 and 45 stays 45.
                    lon = longitude_0_360(std::fmod(lon, 360.0));
                    if (lon >= coverage.start) lon -= 360.0;
                }
            }
            order.resize(n_lon);
            std::iota(order.begin(), order.end(), 0);
            // order[j] is the stored column that ends up at position j. Stored longitudes 0, 45,
            // 345 shift to 0, 45, -15, which gives the order 2, 0, 1 and the sorted values -15, 0,
            // 45. The stable sort keeps equal longitudes, such as 0 and 360 after a shift, in
            // their stored order.
            std::stable_sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
                return plot_lons[a] < plot_lons[b];
            });
            std::vector<double> sorted(n_lon);
            for (std::size_t j = 0; j < n_lon; ++j) sorted[j] = plot_lons[order[j]];
            plot_lons = sorted;
            if (s.debug)
                log::debug(s.tag + "Converted lon for plotting: [" + f1(plot_lons.front()) + ", " +
                           f1(plot_lons.back()) + "]");
        }
        // The field is reordered only if its longitude axis has one entry per longitude. Before a
        // transpose that axis is the first one, hence the choice of shape(0) or shape(1).
        const bool reorder =
            (s.region_crosses_zero || field_crosses_zero) && s.mod_vals.ndim() == 2 &&
            static_cast<std::size_t>(transpose ? s.mod_vals.shape(0) : s.mod_vals.shape(1)) ==
                n_lon;
        // Both changes go through one call; a null order leaves the columns as they are. Skipping
        // it after the longitudes were sorted would draw values at the wrong longitudes.
        if (transpose || reorder)
            s.mod_vals = arrange_field(s.mod_vals, transpose, reorder ? &order : nullptr);

        py::array_t<double> plot(static_cast<py::ssize_t>(n_lon));
        std::copy(plot_lons.begin(), plot_lons.end(), plot.mutable_data());
        s.mod_lons_plot = plot;
        // Uses the shifted and sorted longitudes, so both grids have the shape (latitudes,
        // longitudes) and match the rearranged field.
        py::tuple grids = cached_attr("numpy", "meshgrid")(plot, s.mod_lats);
        s.mod_lons_2d = grids[0];
        s.mod_lats_2d = grids[1];
        return true;
    }

    // Curvilinear grids keep their own coordinate arrays.
    FieldSummary lons = summarize_values(s.mod_lons);
    s.lon_range = lons.max - lons.min;
    // The coverage test works on a flat list of longitudes, so the 2-D array is flattened for it.
    Array<double> all_lons = Array<double>::ensure(cached_attr("numpy", "ravel")(s.mod_lons));
    s.is_regional_data =
        s.region_crosses_zero || !longitude_coverage(all_lons.data(), all_lons.size()).global;
    s.evenly_spaced_lons = false;  // no cyclic column for 2-D coordinates
    // No shift or reorder takes place on this path: the field and its coordinates stay in stored
    // order and remain matched cell by cell.
    s.mod_lats_2d = s.mod_lats;
    s.mod_lons_2d = s.mod_lons;
    // This path is also reached when only one of the two coordinates is 1-D, so the longitudes may
    // already be flat.
    s.mod_lons_plot = s.mod_lons.ndim() > 1 ? py::object(cached_attr("numpy", "ravel")(s.mod_lons))
                                            : py::object(s.mod_lons);
    if (s.debug)
        log::debug(s.tag + "Using provided 2D coordinate arrays (shape: lat=" +
                   py_str(s.mod_lats.attr("shape")) + ", lon=" + py_str(s.mod_lons.attr("shape")) +
                   ")");
    return true;
}

}  // namespace plixa::map_charts
