// Offline map drawing: the process is prepared when the module loads (the
// URL opener refuses Natural Earth downloads, cartopy reads the data
// installed under the runtime's prefix), and the installed data are checked
// before each map.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::map_charts {
namespace py = pybind11;

// Load step 1: the libraries the map module uses; adjust_text and
// make_axes_locatable are bound on the module.
void load_libraries(py::module_& m);

// Load steps 2 to 7, in order: keeps the opener in force as
// _original_urlopen, installs `blocked_urlopen` in urllib.request (and in
// cartopy's downloader, which took its own reference when it was imported),
// computes _venv_cartopy_data, writes the three CARTOPY_* variables, loads
// cartopy's projections and features, and sets the figure fonts.
void prepare_offline_drawing(py::module_& m, const py::object& blocked_urlopen);

// Load step 8: the names taken from io, utils, chart_config and style.
void bind_neighbour_names(py::module_& m);

// The replacement opener: refuses a URL of the Natural Earth data, hands
// every other one to _original_urlopen with the same arguments.
py::object blocked_urlopen(py::object url, py::args args, py::kwargs kwargs);

// True when _venv_cartopy_data and the seven required files exist; else an
// error box is logged and RuntimeError raised.
bool validate_cartopy_data();

}  // namespace plixa::map_charts
