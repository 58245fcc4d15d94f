/*
 * Turns a region's box into cartopy axes on pyplot's current figure. setup_map_projection works
 * out the box's edges and span, then takes a world projection from global_axes or builds a
 * regional one: plate carree, Lambert conformal or Albers equal area. Once the axes exist, their
 * extent is set in the longitude frame that extent_longitudes picked. Lambert axes are checked by
 * reading the extent back, and if the latitudes moved too far the whole figure is cleared and
 * Albers axes replace them. The call therefore belongs before any drawing on that figure.
 */
#include "map_projection.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "map_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"

namespace plixa::map_charts {
namespace {

std::string f1(double value) { return format_fixed(value, 1); }

py::handle crs(const char* name) { return cached_attr("cartopy.crs", name); }

// The longitudes the extent is set with. A box across the zero meridian
// runs from its minimum shifted to -180..180 to its maximum; a box of the
// whole circle covers every longitude; a box across 180 degrees
// (lon_min <= 180 < lon_max) keeps its longitudes above 180 and is set in a
// plate carree centred on the box, so the extent is the box, not its
// complement.
struct ExtentLongitudes {
    // True longitudes, not yet relative to frame_centre; set_extent does the subtraction.
    double west, east;
    double frame_centre;  // central longitude of the plate carree the extent is given in
};

ExtentLongitudes extent_longitudes(double lon_min, double lon_max, double west, double east,
                                   double span) {
    // The full circle has to be tested first: a box 0 to 360 would also pass the next test and be
    // treated as one across 180 degrees.
    if (span >= 360.0) return {-180.0, 180.0, 0.0};
    // A box across the zero meridian has its minimum above its maximum and is kept out by the
    // first condition. A box ending exactly at 180 does not cross and stays in the plain frame.
    if (lon_min < lon_max && lon_min <= 180.0 && lon_max > 180.0) {
        const double centre = 0.5 * (lon_min + lon_max);
        return {lon_min, lon_max, centre};
    }
    // The edges arrive already shifted by the caller: 200 to 250 comes as -160 to -110, and 350 to
    // 10 as -10 to 10.
    return {west, east, 0.0};
}

void style_frame(py::handle axes) {
    axes.attr("patch").attr("set_facecolor")("white");
    py::object outline = axes.attr("spines")["geo"];
    outline.attr("set_edgecolor")("black");
    outline.attr("set_linewidth")(0.5);
}

void set_extent(py::handle axes, const ExtentLongitudes& lons, double lat_min, double lat_max) {
    py::list extent;
    // Cartopy takes longitudes relative to the frame's centre. A box 170 to 190 has its centre at
    // 180 and is set as -10 to 10; a centre of 0 changes nothing.
    extent.append(lons.west - lons.frame_centre);
    extent.append(lons.east - lons.frame_centre);
    extent.append(lat_min);
    extent.append(lat_max);
    // Zero can stand for the plain frame because no box across 180 degrees is centred there: with
    // a span under 360 and a maximum above 180, its minimum is above -180, so its centre is above
    // 0.
    py::object frame = lons.frame_centre == 0.0
                           ? crs("PlateCarree")()
                           : crs("PlateCarree")(py::arg("central_longitude") = lons.frame_centre);
    axes.attr("set_extent")(extent, py::arg("crs") = frame);
}

struct Extent {
    double west, east, south, north;
};

Extent read_extent(py::handle axes) {
    // Read back in a plate carree centred on 0, whatever frame the extent was set in, so for a box
    // across 180 degrees the longitudes need not match the ones given. The latitudes can be
    // compared directly.
    py::sequence values = axes.attr("get_extent")(py::arg("crs") = crs("PlateCarree")());
    return {as_double(values[0]), as_double(values[1]), as_double(values[2]), as_double(values[3])};
}

std::string extent_text(const Extent& e) {
    return "lon [" + f1(e.west) + ", " + f1(e.east) + "], lat [" + f1(e.south) + ", " +
           f1(e.north) + "]";
}

py::object add_map_axes(py::handle projection) {
    // The axes go on whichever figure pyplot holds as current, so the caller must have made its
    // own figure current; gcf creates one if there is none.
    return py::reinterpret_borrow<py::object>(pyplot()).attr("gcf")().attr("add_subplot")(
        1, 1, 1, py::arg("projection") = projection);
}

py::object global_axes(py::handle config, py::handle params, double lon_span, double lat_span,
                       bool debug) {
    std::string name = "Robinson";
    if (ConfigView(config).given())
        name = py_str(ConfigView(config).get("map_projection", "Robinson").attr("strip")());
    log::info("Global map projection from config: '" + name + "'");
    py::object central = params.attr("get")("central_longitude", 0);
    // Only the lower-case key is compared, so "robinson" and "Robinson" are the same choice; name
    // keeps the configured spelling for the messages.
    std::string key = py_lower(name);
    if (key == "mollweide") {
        log::warning(
            "WARNING: Mollweide projection is currently not supported (coordinate conversion "
            "issues).");
        log::warning(
            "Falling back to PlateCarree. Supported projections: Robinson, PlateCarree, "
            "EqualEarth");
        // Both are replaced, so the name counts as known below and the warning about unknown
        // projections is not logged as well.
        key = "platecarree";
        name = "PlateCarree";
    }
    const bool known = key == "robinson" || key == "platecarree" || key == "equalearth";
    const char* class_name = key == "platecarree"  ? "PlateCarree"
                             : key == "equalearth" ? "EqualEarth"
                                                   : "Robinson";
    py::handle projection_class = crs(class_name);
    log::info("Using Cartopy projection: " + py_str(projection_class.attr("__name__")));
    if (!known)
        log::warning("Unknown map projection '" + name +
                     "', falling back to Robinson. Valid options: Robinson, PlateCarree, "
                     "EqualEarth");
    py::object axes;
    // A TypeError is answered by trying again with the projection's default centre; other errors
    // go on to the caller.
    try {
        axes = add_map_axes(projection_class(py::arg("central_longitude") = central));
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_TypeError)) throw;
        axes = add_map_axes(projection_class());
    }
    if (debug)
        log::debug("Using " + name + " projection (global: dlon=" + f1(lon_span) +
                   "°, dlat=" + f1(lat_span) + "°)");
    return axes;
}

}  // namespace

py::object setup_map_projection(const ProjectionRequest& r) {
    // The bounds come latitude first (lat_min, lat_max, lon_min, lon_max), while the extent passed
    // to cartopy is longitude first.
    std::vector<py::object> bounds = unpack_exactly(r.region_bounds, 4);
    const double lat_min = as_double(bounds[0]), lat_max = as_double(bounds[1]);
    const double lon_min = as_double(bounds[2]), lon_max = as_double(bounds[3]);
    if (r.debug)
        log::debug("_setup_map_projection: region_bounds input = lat [" + f1(lat_min) + ", " +
                   f1(lat_max) + "], lon [" + f1(lon_min) + ", " + f1(lon_max) + "]");
    const bool crosses_zero = lon_min > lon_max;
    // Edges above 180 are shifted by a full turn. For 350 to 10 this gives west -10 and east 10,
    // with a span of (360 - 350) + 10 = 20.
    const double west = lon_min > 180.0 ? lon_min - 360.0 : lon_min;
    const double east = crosses_zero ? lon_max : (lon_max > 180.0 ? lon_max - 360.0 : lon_max);
    const double lon_span = crosses_zero ? (360.0 - lon_min) + lon_max : lon_max - lon_min;
    if (truthy(r.data_lon_range)) unpack_exactly(r.data_lon_range, 2);
    if (!r.use_cartopy) return py::none();
    const double lat_span = lat_max - lat_min;

    py::object row = py::dict();
    if (truthy(r.region)) {
        py::object table = style_name("REGION_METADATA");
        // The table is looked up by the upper-case name. An unknown region gives an empty row and
        // so empty parameters, which leads to a projection centred on the box.
        row = table.attr("get")(r.region.attr("upper")(), py::dict());
    }
    py::object params = row.attr("get")("projection_params", py::dict());
    // The row may hold the key with the value None, which the default in get does not cover.
    if (params.is_none()) params = py::dict();

    // Both spans must be exceeded: 360 by 180 is global by size, 360 by 100 is not. The names
    // below make a region global whatever its box.
    bool is_global = lon_span > 240.0 && lat_span > 120.0;
    if (truthy(r.region)) {
        std::string upper = py_str(r.region.attr("upper")());
        is_global = is_global || upper == "GLOBE" || upper == "GLOBAL" || upper == "WORLD";
    }
    log::info("Projection selection: region='" + py_str(r.region) + "', lon_range=" + f1(lon_span) +
              "°, lat_range=" + f1(lat_span) + "°");

    const ExtentLongitudes extent_lons = extent_longitudes(lon_min, lon_max, west, east, lon_span);
    py::object axes;
    bool lambert = false;
    double central_lon = 0.0, central_lat = 0.0;
    py::object parallels;
    if (is_global) {
        axes = global_axes(r.config, params, lon_span, lat_span, r.debug);
    } else {
        // The default standard parallels lie a quarter and three quarters of the way up the box:
        // latitudes 20 to 60 give 30 and 50.
        py::tuple default_parallels =
            py::make_tuple(lat_min + 0.25 * lat_span, lat_min + 0.75 * lat_span);
        if (truthy(params) && params.contains("central_latitude")) {
            // Read without a default, so a table row that gives central_latitude must give
            // central_longitude too; only the parallels may be left out.
            central_lon = as_double(params["central_longitude"]);
            central_lat = as_double(params["central_latitude"]);
            parallels = params.attr("get")("standard_parallels", default_parallels);
        } else {
            // A box across 180 degrees is centred on its own middle, not on
            // the middle of its shifted edges.
            central_lon =
                extent_lons.frame_centre != 0.0 ? extent_lons.frame_centre : 0.5 * (west + east);
            central_lat = 0.5 * (lat_min + lat_max);
            parallels = default_parallels;
        }
        py::sequence pair = parallels;
        // The sum is compared with exact zero. Latitudes -40 to 40 give parallels -20 and 20 and
        // count as symmetric; -40 to 44 give -19 and 23 and keep a conic projection.
        const bool symmetric = py::len(pair) == 2 && as_double(pair[0]) + as_double(pair[1]) == 0.0;
        const std::string spans = "dlon=" + f1(lon_span) + "°, dlat=" + f1(lat_span) +
                                  "°, center=[" + f1(central_lon) + ", " + f1(central_lat) +
                                  "], std_parallels=" + py_str(parallels) + ")";
        py::object projection;
        if (symmetric) {
            // Conic projections have no cone for parallels symmetric about
            // the equator (PROJ refuses them): plate carree instead.
            projection = crs("PlateCarree")(py::arg("central_longitude") = central_lon);
            if (r.debug)
                log::debug(
                    "Using PlateCarree projection (standard parallels symmetric about "
                    "the equator: " +
                    spans);
        } else if (r.publication_style) {
            // Turns on the extent check further down, which the other projections skip.
            lambert = true;
            projection = crs("LambertConformal")(py::arg("central_longitude") = central_lon,
                                                 py::arg("central_latitude") = central_lat,
                                                 py::arg("standard_parallels") = parallels);
            if (r.debug)
                log::debug("Using Lambert Conformal Conic projection (publication: " + spans);
        } else {
            projection = crs("AlbersEqualArea")(py::arg("central_longitude") = central_lon,
                                                py::arg("central_latitude") = central_lat,
                                                py::arg("standard_parallels") = parallels);
            if (r.debug) log::debug("Using Albers Equal Area projection (fast: " + spans);
        }
        axes = add_map_axes(projection);
    }

    style_frame(axes);
    if (r.debug)
        log::debug("Setting extent: lon [" + f1(extent_lons.west) + ", " + f1(extent_lons.east) +
                   "], lat [" + f1(lat_min) + ", " + f1(lat_max) + "]");
    set_extent(axes, extent_lons, lat_min, lat_max);
    Extent actual{};
    // Without debug or Lambert axes the extent is not read and actual stays zero; the code below
    // uses it only in those two cases.
    if (r.debug || lambert) actual = read_extent(axes);
    if (r.debug) log::debug("Actual extent after set_extent: " + extent_text(actual));

    if (lambert) {
        const double south = std::fabs(actual.south - lat_min);
        const double north = std::fabs(actual.north - lat_max);
        // Only latitudes are compared, and a shift of exactly 5 is accepted. If 10 to 50 was asked
        // for and 2 to 52 came back, the south edge is off by 8 and Albers takes over.
        if (south > 5.0 || north > 5.0) {
            log::warning("Lambert Conformal Conic adjusted extent by " +
                         f1(std::max(south, north)) +
                         "° - falling back to Albers Equal Area (handles large latitude ranges "
                         "better)");
            py::object figure = py::reinterpret_borrow<py::object>(pyplot()).attr("gcf")();
            // Clears the whole figure, not just the Lambert axes, so anything already drawn on it
            // is lost.
            figure.attr("clf")();
            axes = figure.attr("add_subplot")(1, 1, 1,
                                              py::arg("projection") = crs("AlbersEqualArea")(
                                                  py::arg("central_longitude") = central_lon,
                                                  py::arg("central_latitude") = central_lat,
                                                  py::arg("standard_parallels") = parallels));
            // The replacement axes start with cartopy's defaults, so the frame style and the
            // extent have to be applied again.
            style_frame(axes);
            set_extent(axes, extent_lons, lat_min, lat_max);
            if (r.debug) log::debug("Extent with Albers: " + extent_text(read_extent(axes)));
        }
    }
    // After a fallback these are the Albers axes, so callers must draw on the returned object.
    return py::make_tuple(axes, py::none());
}

}  // namespace plixa::map_charts
