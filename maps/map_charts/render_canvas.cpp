// The renderer's map canvas and colour range: the projected axes, a private
// colour map with its under, over and missing-value colours, and the range
// from the 1st and 99th percentiles of the field (joined with the
// observations), symmetric for differences, rounded in publication mode.
#include <algorithm>
#include <cmath>

#include "field_buffers.hpp"
#include "map_projection.hpp"
#include "map_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "pooled_percentiles.hpp"
#include "render_state.hpp"

namespace plixa::map_charts {
namespace {

std::string g(double value) { return format_g(value); }

bool empty_array(py::handle values) { return values.is_none() || py::len(values) == 0; }

// The field's longitudes, latitudes and values; false (logged) when one is
// empty.
bool has_field_data(MapRenderState& s) {
    if (!s.mod_lons || empty_array(s.mod_lons)) {
        log::error(s.tag +
                   "Empty longitude array - no data points in region. Check region "
                   "bounds and data coverage.");
        return false;
    }
    if (!s.mod_lats || empty_array(s.mod_lats)) {
        log::error(s.tag +
                   "Empty latitude array - no data points in region. Check region bounds "
                   "and data coverage.");
        return false;
    }
    if (!s.mod_vals || s.mod_vals.size() == 0) {
        log::error(s.tag +
                   "Empty data array - no valid model values. Check data file and "
                   "variable name.");
        return false;
    }
    return true;
}

// The projected axes over the region and the field's longitude range.
void set_up_axes(MapRenderState& s) {
    Array<double> lons = Array<double>::ensure(s.mod_lons);
    const auto [low, high] = std::minmax_element(lons.data(), lons.data() + lons.size());
    py::tuple data_lon_range = py::make_tuple(*low, *high);
    if (s.debug_extended)
        log::debug(s.tag + "Setting up projection with data_lon_range: " + format_fixed(*low, 1) +
                   " to " + format_fixed(*high, 1));
    ProjectionRequest projection{s.region,       s.region_bounds,     s.use_cartopy,
                                 data_lon_range, s.publication_style, s.config,
                                 s.debug};
    s.ax = py::tuple(setup_map_projection(projection))[0];
}

// A private copy of the configuration's colour map (turbo by default) with
// its under, over and missing-value colours.
void set_up_colour_map(MapRenderState& s) {
    py::object name =
        truthy(s.config) ? ConfigView(s.config).get("map_colormap", "turbo") : py::str("turbo");
    s.cmap = py::module_::import("matplotlib").attr("colormaps")[name].attr("copy")();
    s.is_diff_plot = ConfigView(s.config).flag("is_diff_plot", false);
    if (s.is_diff_plot)
        s.cmap.attr("set_under")(s.cmap(0.0));
    else
        s.cmap.attr("set_under")("white", py::arg("alpha") = 0.0);
    s.cmap.attr("set_over")(s.cmap(1.0));
    s.cmap.attr("set_bad")("white", py::arg("alpha") = 0.0);
}

// The 1st and 99th percentiles of the cells the map shows, joined with the
// sites; their extremes when the percentiles coincide.
void set_data_range(MapRenderState& s) {
    std::vector<double> cells = field_values_in_region(s);
    FieldSummary field{};
    {
        py::gil_scoped_release release;
        std::tie(field.min, field.max) = nan_min_max(cells.data(), cells.size());
    }
    PooledValues pooled{{{cells.data(), cells.size(), false}}, false};
    const std::vector<double> band = [&] {
        py::gil_scoped_release release;
        return pooled_percentiles(pooled, {1.0, 99.0});
    }();
    std::vector<double> observed = valid_values(s.obs_vals);
    if (!observed.empty()) {
        const auto [obs_low, obs_high] = std::minmax_element(observed.begin(), observed.end());
        const double combined_min = *obs_low < field.min ? *obs_low : field.min;
        const double combined_max = *obs_high > field.max ? *obs_high : field.max;
        pooled.buffers.push_back({observed.data(), observed.size(), false});
        std::vector<double> joined;
        {
            py::gil_scoped_release release;
            joined = pooled_percentiles(pooled, {1.0, 99.0});
        }
        s.vmin = joined[0];
        s.vmax = joined[1];
        if (s.vmin == s.vmax) {
            s.vmin = combined_min;
            s.vmax = combined_max;
        }
    } else {
        s.vmin = band[0];
        s.vmax = band[1];
        if (s.vmin == s.vmax) {
            s.vmin = field.min;
            s.vmax = field.max;
        }
    }
}

// A difference's range centred on zero; a publication map of values that
// are not negative starts at zero.
void centre_range(MapRenderState& s) {
    s.is_diff_plot = ConfigView(s.config).flag("is_diff_plot", false);
    if (s.is_diff_plot) {
        const double max_abs = std::max(std::fabs(s.vmin), std::fabs(s.vmax));
        s.vmin = -max_abs;
        s.vmax = max_abs;
        if (s.debug)
            log::debug(s.tag +
                       "Difference plot: centering colormap on zero (before rounding), "
                       "range=[" +
                       g(s.vmin) + ", " + g(s.vmax) + "]");
    } else if (s.publication_style && s.vmin >= 0.0) {
        s.vmin = 0.0;
        if (s.debug)
            log::debug(s.tag +
                       "Non-diff publication plot: setting vmin=0 for transparent low values");
    }
}

// In publication style, the experiments' common range when given, else the
// range rounded to nice values (symmetric for a difference).
void round_range(MapRenderState& s) {
    if (s.publication_style && !s.unified_vmin.is_none() && !s.unified_vmax.is_none()) {
        s.vmin = as_double(s.unified_vmin);
        s.vmax = as_double(s.unified_vmax);
        log::info(s.tag + "Using UNIFIED colorbar range (publication mode): vmin=" + g(s.vmin) +
                  ", vmax=" + g(s.vmax));
    } else if (s.publication_style) {
        log::info(s.tag + "Before rounding: vmin=" + g(s.vmin) + ", vmax=" + g(s.vmax));
        py::object nice = style_name("round_to_nice_value");
        const double low_rounded = as_double(nice(s.vmin, py::arg("round_up") = false));
        const double high_rounded = as_double(nice(s.vmax, py::arg("round_up") = true));
        if (s.is_diff_plot) {
            const double max_abs = std::max(std::fabs(low_rounded), std::fabs(high_rounded));
            s.vmin = -max_abs;
            s.vmax = max_abs;
            log::info(s.tag + "After symmetric rounding (diff plot): vmin=" + g(s.vmin) +
                      ", vmax=" + g(s.vmax));
        } else {
            s.vmin = low_rounded;
            s.vmax = high_rounded;
            log::info(s.tag + "After rounding: vmin=" + g(s.vmin) + ", vmax=" + g(s.vmax));
        }
    } else {
        log::debug(s.tag + "Using raw range (fast mode): vmin=" + g(s.vmin) +
                   ", vmax=" + g(s.vmax));
    }
}

}  // namespace

std::vector<double> field_values_in_region(MapRenderState& s) {
    return values_in_region(s.mod_vals, s.mod_lats_2d, s.mod_lons_2d, s.region_bounds);
}

bool set_up_canvas(MapRenderState& s) {
    s.publication_style = truthy(s.config) && ConfigView(s.config).flag("publication_style", false);
    if (s.debug) log::debug(s.tag + "publication_style=" + flag_text(s.publication_style));
    if (!has_field_data(s)) return false;
    set_up_axes(s);
    set_up_colour_map(s);
    set_data_range(s);
    centre_range(s);
    round_range(s);
    return true;
}

}  // namespace plixa::map_charts
