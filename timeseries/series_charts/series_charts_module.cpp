// plixa.py.series_charts: station time-series figures (regional means,
// grouped and per-station figures, collocated and bias figures) and the
// statistics outputs of collocated series.
#include <pybind11/pybind11.h>

#include "series_charts_bindings.hpp"

namespace py = pybind11;

PYBIND11_MODULE(series_charts, m) {
    m.doc() =
        "Station time-series figures of a saved station file: regional means, grouped,\n"
        "subplot and per-station figures, collocated and bias figures, and for collocated\n"
        "data the regional statistics file and its charts.";

    // Every figure of the process is drawn to files: the non-interactive
    // back end is selected before pyplot and seaborn are imported here.
    py::module_::import("matplotlib").attr("use")("Agg");
    for (const char* library : {"logging", "os", "numpy", "pandas", "cftime", "matplotlib.pyplot",
                                "matplotlib.dates", "seaborn"})
        py::module_::import(library);

    // The names the figure routines call, bound now (loading fails without
    // any of them) and looked up in this module at the time of each call.
    struct Binding {
        const char* module;
        const char* name;
    };
    for (const Binding& b :
         std::initializer_list<Binding>{{"plixa.py.io", "read_data"},
                                        {"plixa.py.statkit", "compute_regional_statistics"},
                                        {"plixa.py.statkit", "plot_statistics"},
                                        {"plixa.py.style", "get_readable_region_name"},
                                        {"plixa.py.style", "get_plot_dpi"},
                                        {"plixa.py.style", "format_unit_scientific"},
                                        {"plixa.py.style", "convert_units"},
                                        {"plixa.py.utils", "apply_time_axis_format"},
                                        {"plixa.py.utils", "get_line_style"},
                                        {"plixa.py.utils", "normalize_time_index"},
                                        {"plixa.py.utils", "extract_keys"},
                                        {"plixa.py.utils", "is_log_unit"}})
        m.attr(b.name) = py::module_::import(b.module).attr(b.name);

    plixa::series_charts::register_statistics_outputs(m);
    plixa::series_charts::register_time_series_entry(m);
    plixa::series_charts::register_station_figures(m);
    plixa::series_charts::register_collocated_figures(m);
    plixa::series_charts::register_bias_figures(m);
    plixa::series_charts::register_kernels(m);
}
