// Offline map drawing: the process is prepared when the module loads (the
// URL opener refuses Natural Earth downloads, cartopy reads the data
// installed under the runtime's prefix), and the installed data are checked
// before each map.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::map_charts {
namespace py = pybind11;

// The offline set-up of the module's load (after its libraries, before its
// neighbours), in order: keeps the opener in force as _original_urlopen,
// installs `blocked_urlopen` in urllib.request (and in cartopy's
// downloader, which took its own reference when it was imported), computes
// _venv_cartopy_data, writes the three CARTOPY_* variables, loads cartopy's
// projections and features, and sets the figure fonts.
void prepare_offline_drawing(py::module_& m, const py::object& blocked_urlopen);

// The replacement opener: refuses a URL of the Natural Earth data, hands
// every other one to _original_urlopen with the same arguments.
py::object blocked_urlopen(py::object url, py::args args, py::kwargs kwargs);

// True when _venv_cartopy_data and the seven required files exist; else an
// error box is logged and RuntimeError raised.
bool validate_cartopy_data();

}  // namespace plixa::map_charts
