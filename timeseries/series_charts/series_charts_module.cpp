// plixa.py.series_charts: station time-series figures (regional means,
// grouped and per-station figures, collocated and bias figures) and the
// statistics outputs of collocated series.
#include <pybind11/pybind11.h>

#include "plixa/core/module.hpp"
#include "series_charts_bindings.hpp"

namespace py = pybind11;

PYBIND11_MODULE(series_charts, m) {
    plixa::begin_module(
        m,
        "Station time-series figures of a saved station file: regional means, grouped,\n"
        "subplot and per-station figures, collocated and bias figures, and for collocated\n"
        "data the regional statistics file and its charts.");
    // Every figure of the process is drawn to files: the non-interactive
    // back end is selected before pyplot and seaborn are imported here.
    py::module_::import("matplotlib").attr("use")("Agg");
    plixa::import_libraries({"logging", "os", "numpy", "pandas", "cftime", "matplotlib.pyplot",
                             "matplotlib.dates", "seaborn"});
    // The names the figure routines call, looked up in this module at the
    // time of each call.
    plixa::import_names(m, "plixa.py.io", {"read_data"});
    plixa::import_names(m, "plixa.py.statkit", {"compute_regional_statistics", "plot_statistics"});
    plixa::import_names(
        m, "plixa.py.style",
        {"get_readable_region_name", "get_plot_dpi", "format_unit_scientific", "convert_units"});
    plixa::import_names(m, "plixa.py.utils",
                        {"apply_time_axis_format", "get_line_style", "normalize_time_index",
                         "extract_keys", "is_log_unit"});

    plixa::series_charts::register_statistics_outputs(m);
    plixa::series_charts::register_time_series_entry(m);
    plixa::series_charts::register_station_figures(m);
    plixa::series_charts::register_collocated_figures(m);
    plixa::series_charts::register_bias_figures(m);
    plixa::series_charts::register_kernels(m);
}
