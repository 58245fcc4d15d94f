/*
 * Keeps map drawing on locally installed data by swapping Python's URL opener, pointing cartopy at
 * a directory under the runtime's prefix and checking that directory on request.
 * prepare_offline_drawing leaves the former opener and the data directory as attributes of the
 * module; blocked_urlopen and validate_cartopy_data read them from there, so it has to run before
 * either is called. The changes to urllib, the environment, cartopy and matplotlib hold for the
 * whole process.
 */
#include "offline_data.hpp"

#include <string>
#include <vector>

#include "map_support.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::map_charts {
namespace {

// The host from which cartopy 0.21 downloads Natural Earth layers.
constexpr const char* kNaturalEarthHost = "naturalearth.s3.amazonaws.com";
constexpr const char* kInstallHint = "plixa-install-extras --cartopy_downloads";

// Paths relative to the data directory. Only the .shp file of a layer is looked for, not the files
// that accompany it.
const char* const kRequiredFiles[] = {
    "shapefiles/natural_earth/physical/ne_110m_coastline.shp",
    "shapefiles/natural_earth/physical/ne_110m_land.shp",
    "shapefiles/natural_earth/physical/ne_110m_ocean.shp",
    "shapefiles/natural_earth/physical/ne_50m_coastline.shp",
    "shapefiles/natural_earth/physical/ne_50m_land.shp",
    "shapefiles/natural_earth/cultural/ne_110m_admin_0_countries.shp",
    "shapefiles/natural_earth/cultural/ne_50m_admin_0_countries.shp",
};

const std::string kRule(80, '=');

// The common end of both error boxes; the caller logs the opening rule and the cause, and the
// closing rule comes from here.
void log_solution_lines() {
    log::error("SOLUTION: Run the following command to download required data:");
    log::error(std::string("  ") + kInstallHint);
    log::error("");
    log::error("This must be done BEFORE running PLIXA in batch production mode.");
    log::error("Downloads during runtime are prohibited.");
    log::error(kRule);
}

}  // namespace

void prepare_offline_drawing(py::module_& m, const py::object& blocked) {
    // 1, 2: the opener in force now is kept; the replacement serves everyone
    // who looks the opener up in urllib.request from now on.
    py::module_ request = py::module_::import("urllib.request");
    // This has to come before the replacement below, and only once in a process: a second run
    // would keep the blocking opener as the original, and a URL that is let through would then
    // call the replacement without end.
    m.attr("_original_urlopen") = request.attr("urlopen");
    m.attr("_blocked_urlopen") = blocked;
    request.attr("urlopen") = blocked;

    // 3, 4: the installed data under the runtime's prefix.
    py::object prefix = py::module_::import("sys").attr("prefix");
    // A prefix of "/opt/env" gives "/opt/env/share/cartopy". Nothing is checked here, so a missing
    // directory shows up only in validate_cartopy_data.
    py::object data_dir = cached_attr("pathlib", "Path")(prefix, "share", "cartopy");
    m.attr("_venv_cartopy_data") = data_dir;
    py::object environ = py::module_::import("os").attr("environ");
    // Set through os.environ rather than the C library, so that Python code already running sees
    // the values as well as child processes.
    environ[py::str("CARTOPY_DATA_DIR")] = py::str(data_dir);
    environ[py::str("CARTOPY_OFFLINE_MODE")] = py::str("1");
    environ[py::str("CARTOPY_USER_BACKGROUNDS")] = py::str("false");

    // 5: cartopy may have been imported before this module (style imports
    // it), in which case it kept the real opener and read no data
    // directory: both are set on it here.
    py::module_::import("cartopy.crs");
    py::module_::import("cartopy.feature");
    py::module_ cartopy = py::module_::import("cartopy");
    py::module_::import("cartopy.io").attr("urlopen") = blocked;
    cartopy.attr("config")[py::str("pre_existing_data_dir")] = py::str(data_dir);

    // 6: figure fonts.
    py::object params = py::module_::import("matplotlib").attr("rcParams");
    params[py::str("font.family")] = py::str("serif");
    py::list serif;
    // Matplotlib takes the first family it can find, so the order is the preference: DejaVu Serif,
    // which comes with matplotlib, serves where Times New Roman is not installed.
    for (const char* name : {"Times New Roman", "DejaVu Serif", "Computer Modern Roman", "serif"})
        serif.append(name);
    params[py::str("font.serif")] = serif;
    params[py::str("mathtext.fontset")] = py::str("stix");
    params[py::str("font.size")] = 10;
}

py::object blocked_urlopen(py::object url, py::args args, py::kwargs kwargs) {
    // A Request object is known by the URL it asks for.
    py::object shown = py::isinstance(url, cached_attr("urllib.request", "Request"))
                           ? py::object(url.attr("full_url"))
                           : url;
    // The text keeps its case for the message; only the lowered copy is searched, so
    // "NaturalEarth" matches as well.
    std::string text = is_text(shown) ? shown.cast<std::string>() : py_str(shown);
    std::string lowered = py_lower(text);
    // The match may lie anywhere in the URL, in its path as well as in its host.
    if (contains(lowered, "naturalearth") || contains(lowered, kNaturalEarthHost))
        throw std::runtime_error("BLOCKED: Download attempt to " + text +
                                 ". All data must be pre-installed with: " + kInstallHint);
    py::list positional;
    // The object itself is passed on, not its text, so a Request keeps its headers and body.
    positional.append(url);
    for (py::handle item : args) positional.append(item);
    py::dict keywords;
    for (auto item : kwargs) keywords[item.first] = item.second;
    PyObject* result = PyObject_Call(module_attr("_original_urlopen").ptr(),
                                     py::tuple(positional).ptr(), keywords.ptr());
    if (result == nullptr) throw py::error_already_set();
    // PyObject_Call returns a new reference, which is taken over here without raising its count; a
    // null result was already turned into the pending Python exception above.
    return py::reinterpret_steal<py::object>(result);
}

bool validate_cartopy_data() {
    py::object data_dir = module_attr("_venv_cartopy_data");
    const std::string shown = py_str(data_dir);
    if (!path_exists(data_dir)) {
        log::error(kRule);
        log::error("CRITICAL ERROR: Cartopy data directory not found!");
        log::error(kRule);
        log::error("Expected location: " + shown);
        log::error("");
        log_solution_lines();
        // The exception repeats the path and the command in short, for callers that show only the
        // error and not the log.
        throw std::runtime_error("Cartopy data directory not found: " + shown +
                                 ". Run: " + kInstallHint);
    }
    // All missing files are collected before anything is logged, so one run names the whole list.
    std::vector<std::string> missing;
    for (const char* relative : kRequiredFiles)
        if (!path_exists(cached_attr("os.path", "join")(data_dir, relative)))
            missing.emplace_back(relative);
    if (!missing.empty()) {
        log::error(kRule);
        log::error("CRITICAL ERROR: Required Natural Earth data files missing!");
        log::error(kRule);
        log::error("Data directory: " + shown);
        log::error("");
        log::error("Missing files:");
        for (const std::string& relative : missing) log::error("  - " + relative);
        log::error("");
        log_solution_lines();
        throw std::runtime_error(std::string("Required Natural Earth data missing. Run: ") +
                                 kInstallHint);
    }
    log::debug("Cartopy Natural Earth data validated: " + shown);
    return true;
}

}  // namespace plixa::map_charts
