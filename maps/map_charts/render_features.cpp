// The renderer's map features from the Natural Earth data installed under
// the runtime's prefix: coastlines (required), country borders, state
// borders for medium regions, rivers and lakes for small ones, then the
// gridlines. Every layer is found in the installed directory before it is
// added (cartopy reads layers only when the figure is saved), so a missing
// layer fails here and is never downloaded.
#include <string>

#include "map_decoration.hpp"
#include "map_support.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "render_state.hpp"

namespace plixa::map_charts {
namespace {

// Named in both the log lines and the exceptions below, so a user who sees either one learns which
// command fills the data folder.
constexpr const char* kInstall = "plixa-install-extras --evaltools";

// A layer's place in the installed tree, used to find and check the file. The cartopy feature that
// draws the layer is passed separately to add_feature, so the two must name the same data:
// admin_0_boundary_lines_land goes with BORDERS, for example.
struct Layer {
    const char* category;
    const char* name;
};

// The installed file of a layer at a scale, or None when it is missing.
py::object layer_file(py::handle data_dir, const Layer& layer, const std::string& scale) {
    // With scale "110m" and the coastline layer this gives
    // shapefiles/natural_earth/physical/ne_110m_coastline.shp under the data directory.
    py::object path =
        cached_attr("os.path", "join")(data_dir, "shapefiles", "natural_earth", layer.category,
                                       "ne_" + scale + "_" + layer.name + ".shp");
    // A missing file throws with its path instead of returning None. The caller decides what that
    // means: add_coastlines turns it into a fatal error, while the border and water layers are
    // dropped.
    if (!cached_attr("os.path", "exists")(path).cast<bool>())
        throw std::runtime_error("Natural Earth layer not installed: " + py_str(path));
    return path;
}

// Whether the layer holds shapes; one warning per empty layer in a run.
bool holds_shapes(py::handle path) {
    // The file is opened only to count its shapes and is closed again at once; cartopy reads it
    // itself when it draws.
    py::object reader = py::module_::import("shapefile").attr("Reader")(path);
    const std::size_t shapes = py::len(reader);
    reader.attr("close")();
    if (shapes > 0) return true;
    const std::string file = py_str(cached_attr("os.path", "basename")(path));
    // The key holds the file name, so the same layer at another scale is warned about separately.
    log::once(log::WARNING, "empty Natural Earth layer " + file,
              "Natural Earth layer " + file + " holds no shapes; maps are drawn without it");
    return false;
}

// Checks the file first and hands the feature to the axes second. A missing file throws before the
// axes are touched, and an empty one returns quietly, so callers cannot tell an empty layer from a
// drawn one.
void add_feature(MapRenderState& s, py::handle data_dir, const Layer& layer, const char* feature,
                 const std::string& scale, py::dict style) {
    py::object path = layer_file(data_dir, layer, scale);
    if (!holds_shapes(path)) return;
    // The scale must be the one layer_file was given, otherwise the file checked above is not the
    // file cartopy opens on saving.
    py::object shape = cached_attr("cartopy.feature", feature).attr("with_scale")(scale);
    // Same drawing level as the coastlines. The dict is a reference to the caller's Python object,
    // so this key is written into it too; callers build a new dict for each call.
    style["zorder"] = 2;
    s.ax.attr("add_feature")(shape, **style);
}

// Returns a new dict on each call, so callers can add keys such as linestyle or alpha without
// changing another layer's look.
py::dict style(const char* face, const char* edge, double width) {
    py::dict d;
    d["facecolor"] = face;
    d["edgecolor"] = edge;
    d["linewidth"] = width;
    return d;
}

// The installed Natural Earth data under the runtime's prefix, with
// cartopy held offline and pointed at them; RuntimeError (logged) when the
// folder is missing.
py::object offline_data_dir(MapRenderState& s) {
    // The styles here carry a facecolor even for line layers, and this filter silences the warning
    // about that. It applies to the whole process and stays in force after the call.
    py::module_::import("warnings")
        .attr("filterwarnings")("ignore", py::arg("message") = "facecolor will have no effect");
    py::object environ = py::module_::import("os").attr("environ");
    environ[py::str("CARTOPY_OFFLINE_MODE")] = py::str("1");
    environ[py::str("CARTOPY_USER_BACKGROUNDS")] = py::str("false");
    py::object data_dir = cached_attr("os.path", "join")(py::module_::import("sys").attr("prefix"),
                                                         "share", "cartopy");
    // The check comes before cartopy is pointed at the folder, so a failed call leaves
    // CARTOPY_DATA_DIR and the cartopy config as they were. The exception is not caught in
    // add_map_features and ends the drawing there.
    if (!cached_attr("os.path", "exists")(data_dir).cast<bool>()) {
        log::error(s.tag + "CRITICAL: Cartopy data directory not found: " + py_str(data_dir));
        log::error(s.tag + "Natural Earth data must be pre-downloaded to venv");
        log::error(s.tag + "Run: " + kInstall);
        throw std::runtime_error(
            std::string("Missing pre-downloaded Natural Earth data in venv. Run: ") + kInstall);
    }
    environ[py::str("CARTOPY_DATA_DIR")] = py::str(data_dir);
    // Must still hold when the figure is saved, because cartopy looks for its files only then; it
    // is therefore set for good and not restored on return.
    py::module_::import("cartopy").attr("config")[py::str("pre_existing_data_dir")] =
        py::str(data_dir);
    if (s.debug) {
        log::debug(s.tag + "Cartopy offline mode enabled - no runtime downloads allowed");
        log::debug(s.tag + "Using venv Natural Earth data (50m/110m) from: " + py_str(data_dir));
    }
    return data_dir;
}

// The larger side of the region, in degrees.
double region_size_of(MapRenderState& s, const std::string& resolution) {
    // The order is lowest latitude, highest latitude, first longitude, last longitude. Bounds of
    // 35, 60, -10, 30 give 25 degrees of latitude and 40 of longitude, so the size is 40: state
    // borders are drawn and rivers and lakes are not.
    std::vector<py::object> bounds = unpack_exactly(s.region_bounds, 4);
    const double lat_range = as_double(bounds[1]) - as_double(bounds[0]);
    const double lon_range = as_double(bounds[3]) - as_double(bounds[2]);
    const double region_size = lon_range > lat_range ? lon_range : lat_range;
    if (s.debug)
        log::debug(s.tag + "Natural Earth resolution: " + resolution +
                   " (region size: " + format_fixed(region_size, 1) +
                   "°, publication: " + flag_text(s.publication_style) + ")");
    return region_size;
}

// The coastlines, which every map needs: RuntimeError (logged) when their
// layer is not installed.
void add_coastlines(MapRenderState& s, py::handle data_dir, const std::string& resolution) {
    try {
        py::object path = layer_file(data_dir, {"physical", "coastline"}, resolution);
        // An installed but empty coastline file is no error: the map goes on without the line
        // after the warning from holds_shapes.
        if (holds_shapes(path))
            s.ax.attr("coastlines")(py::arg("resolution") = resolution, py::arg("color") = "black",
                                    py::arg("linewidth") = 0.5, py::arg("zorder") = 2);
        if (s.debug)
            log::debug(s.tag + "Coastlines added from venv pre-downloaded data (" + resolution +
                       ")");
    } catch (...) {
        // Catches whatever fails above, not just a missing file. The real cause goes to the log
        // only; the exception thrown below carries the fixed text with the install command.
        Failure failure = capture_failure();
        log::error(s.tag + "CRITICAL: Could not load coastlines from venv pre-downloaded data: " +
                   failure.message());
        log::error(s.tag + "Pre-download required data by running: " + kInstall);
        throw std::runtime_error(
            std::string("Missing pre-downloaded Natural Earth coastline data. Run: ") + kInstall);
    }
}

// Country borders, and state borders for a medium region; a missing layer
// is left out with a warning.
void add_borders(MapRenderState& s, py::handle data_dir, const std::string& resolution,
                 double region_size) {
    // Each layer has its own guard, so a failure with the country borders still lets the state
    // borders be tried.
    guarded(
        [&] {
            py::dict borders = style("none", "#404040", 0.5);
            borders["linestyle"] = "--";
            add_feature(s, data_dir, {"cultural", "admin_0_boundary_lines_land"}, "BORDERS",
                        resolution, borders);
            if (s.debug)
                log::debug(s.tag + "Country borders added from venv pre-downloaded data (" +
                           resolution + ")");
        },
        [&](const Failure& failure) {
            log::warning(s.tag + "Could not load country borders from venv pre-downloaded data: " +
                         failure.message());
            log::warning(s.tag + "Continuing without country borders. To fix, run: " + kInstall);
        });
    // Both limits are exclusive: a size of 40 gets state borders, 20 or 100 does not. Since water
    // features need a size below 10, no map gets both, and sizes from 10 to 20 get neither.
    if (!(region_size > 20 && region_size < 100)) return;
    guarded(
        [&] {
            py::dict states = style("none", "#606060", 0.3);
            states["linestyle"] = ":";
            add_feature(s, data_dir, {"cultural", "admin_1_states_provinces_lakes"}, "STATES",
                        resolution, states);
            if (s.debug)
                log::debug(s.tag + "State/province borders added from venv pre-downloaded data (" +
                           resolution + ", size=" + format_fixed(region_size, 1) + "°)");
        },
        [&](const Failure& failure) {
            log::warning(s.tag + "State borders not available in venv pre-downloaded data: " +
                         failure.message());
            log::warning(s.tag + "Continuing without state borders. To fix, run: " + kInstall);
        });
}

// Rivers and lakes for a small region (map_show_features); a missing layer
// is left out.
void add_water_features(MapRenderState& s, py::handle data_dir, const std::string& resolution,
                        double region_size) {
    // The limit is exclusive, so a region of exactly 10 degrees is already treated as large.
    if (!(region_size < 10.0)) {
        if (s.debug)
            log::debug(s.tag + "Large region (" + format_fixed(region_size, 1) +
                       "°) - skipping rivers/lakes for performance and clarity");
        return;
    }
    if (s.debug)
        log::debug(s.tag + "Small region (" + format_fixed(region_size, 1) +
                   "°) - adding enhanced features from venv pre-downloaded data (" + resolution +
                   ")");
    // Pairs the file to look for with the cartopy feature that draws it; a further optional layer
    // needs both entries, and a label chosen in the loop.
    const std::pair<Layer, const char*> optional[] = {
        {{"physical", "rivers_lake_centerlines"}, "RIVERS"}, {{"physical", "lakes"}, "LAKES"}};
    for (const auto& [layer, feature] : optional) {
        const std::string label = std::string(feature) == "RIVERS" ? "Rivers" : "Lakes";
        // The guard sits inside the loop, so missing rivers do not keep the lakes from being
        // added.
        guarded(
            [&] {
                py::dict water = style("none", "#4682B4", 0.3);
                water["alpha"] = 0.6;
                add_feature(s, data_dir, layer, feature, resolution, water);
                if (s.debug)
                    log::debug(s.tag + label + " added from venv pre-downloaded data (" +
                               resolution + ")");
            },
            [&](const Failure& failure) {
                // Unlike the borders, a failure here is reported in debug mode only; otherwise the
                // layer is left out silently.
                if (s.debug)
                    log::debug(s.tag + label +
                               " not available in venv pre-downloaded data: " + failure.message());
            });
    }
}

}  // namespace

// Expects s.ax and s.region_bounds to be set. Only the data folder and the coastlines can stop the
// map through a missing installation; the other layers handle their own failures.
void add_map_features(MapRenderState& s) {
    if (s.debug)
        log::debug(s.tag + "Entering Cartopy feature block for region " + py_str(s.region) +
                   ", map_show_features=" + flag_text(s.show_features));
    // Has to run before any layer is added, since it yields the folder each file is looked up in
    // and sets up cartopy to use it.
    py::object data_dir = offline_data_dir(s);
    // One scale serves all layers, so coastlines and borders are drawn with matching detail.
    const std::string resolution = natural_earth_resolution(s.region_bounds, s.publication_style);
    const double region_size = region_size_of(s, resolution);
    add_coastlines(s, data_dir, resolution);
    add_borders(s, data_dir, resolution, region_size);
    if (s.show_features) add_water_features(s, data_dir, resolution, region_size);
    // Lets the map fill the axes box instead of keeping one degree equally long in both
    // directions.
    s.ax.attr("set_aspect")("auto");
    setup_map_labels_and_grid(s.ax, s.region_bounds);
}

}  // namespace plixa::map_charts
