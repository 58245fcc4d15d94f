/*
 * Chooses gridlines, label formats, feature scales and line widths from the size of a region's box
 * in degrees. The three functions are independent and keep no state: one changes the axes it is
 * given, the others only return a scale name or a style table. Each has its own size limits, so a
 * change to one does not carry over to the others.
 */
#include "map_decoration.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "map_support.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/geo.hpp"

namespace plixa::map_charts {
namespace {

// Builds a new dict on every call, so the x and y label styles are separate objects and changing
// one leaves the other alone.
py::dict label_style() {
    py::dict style;
    style["color"] = "#404040";
    style["size"] = 10;
    style["rotation"] = 0;
    return style;
}

}  // namespace

void setup_map_labels_and_grid(py::handle axes, py::handle region_bounds) {
    const RegionBox box = region_box(region_bounds);
    // A minimum above the maximum means the box crosses the zero meridian: 350 to 10 gives (360 -
    // 350) + 10 = 20 degrees, not -340.
    const double lon_span =
        box.min_lon > box.max_lon ? (360.0 - box.min_lon) + box.max_lon : box.max_lon - box.min_lon;
    int meridians = 5, parallels = 5;
    // The limits are strict, so a span of exactly 30 keeps the 5 degree spacing and one of exactly
    // 180 gets 20 by 10.
    if (lon_span > 180.0) {
        meridians = 60;
        parallels = 30;
    } else if (lon_span > 90.0) {
        meridians = 20;
        parallels = 10;
    } else if (lon_span > 30.0) {
        meridians = 10;
        parallels = 10;
    }
    py::handle locator = cached_attr("matplotlib.ticker", "MultipleLocator");
    py::object grid = axes.attr("gridlines")(
        py::arg("draw_labels") = true, py::arg("linewidth") = 0.7, py::arg("color") = "gray",
        py::arg("alpha") = 0.6, py::arg("x_inline") = false, py::arg("y_inline") = false,
        py::arg("xlocs") = locator(meridians), py::arg("ylocs") = locator(parallels));
    grid.attr("top_labels") = false;
    grid.attr("right_labels") = false;
    grid.attr("xlines") = true;
    grid.attr("ylines") = true;
    grid.attr("xlabel_style") = label_style();
    grid.attr("ylabel_style") = label_style();
    // The attribute is set only where the gridliner already has it, as not every cartopy version
    // does.
    if (py::hasattr(grid, "rotate_labels")) grid.attr("rotate_labels") = false;
    try {
        py::module_ ticker = py::module_::import("cartopy.mpl.ticker");
        grid.attr("xformatter") = ticker.attr("LongitudeFormatter")(
            py::arg("zero_direction_label") = false, py::arg("number_format") = ".0f",
            py::arg("degree_symbol") = "°", py::arg("dateline_direction_label") = false);
        grid.attr("yformatter") = ticker.attr("LatitudeFormatter")(py::arg("number_format") = ".0f",
                                                                   py::arg("degree_symbol") = "°");
    } catch (py::error_already_set& error) {
        // Plain label formatting is good enough to go on with, so ordinary exceptions end as a
        // debug message; KeyboardInterrupt and SystemExit do not derive from Exception and are
        // passed on.
        if (!error.matches(PyExc_Exception)) throw;
        log::debug("Could not customize Cartopy label formatters: " + py_str(error.value()));
    }
}

std::string natural_earth_resolution(py::handle region_bounds, bool publication_style) {
    const RegionBox box = region_box(region_bounds);
    const double size = std::max(box.max_lon - box.min_lon, box.max_lat - box.min_lat);
    // The longer side decides. A box 60 by 20 lies between the limits and gets 50m in publication
    // style and 110m otherwise; exactly 30 belongs to this middle range, exactly 100 to the coarse
    // one.
    if (size < 30.0) return "50m";
    if (size >= 100.0) return "110m";
    return publication_style ? "50m" : "110m";
}

py::dict map_feature_styling(py::handle region_bounds) {
    const RegionBox box = region_box(region_bounds);
    const double lon_span = box.max_lon - box.min_lon;
    const double lat_span = box.max_lat - box.min_lat;
    // One long side is enough: a box 8 wide and 12 high is large, so it gets the 110m scales and
    // no rivers, while 8 by 9 is small and gets 50m and rivers.
    const bool large = lon_span >= 10.0 || lat_span >= 10.0;
    const bool small = lon_span < 10.0 && lat_span < 10.0;
    py::dict style;
    style["is_large_region"] = large;
    style["is_small_region"] = small;
    style["coastline_scale"] = small ? "50m" : "110m";
    style["coastline_color"] = "#808080";
    style["coastline_width"] = small ? 0.2 : (large ? 0.3 : 0.25);
    style["feature_scale"] = small ? "50m" : "110m";
    style["feature_color"] = "#808080";
    style["border_width"] = large ? 0.25 : 0.3;
    style["state_width"] = large ? 0.2 : 0.25;
    style["river_width"] = large ? 0.15 : 0.2;
    style["river_scale"] = large ? "110m" : "50m";
    style["load_rivers"] = !large;
    return style;
}

}  // namespace plixa::map_charts
