// plixa.py.statkit: statistics of collocated observation and model series,
// regional pooling, statistics charts and correlation variants.
#include <pybind11/pybind11.h>

#include "statkit_bindings.hpp"

namespace py = pybind11;

PYBIND11_MODULE(statkit, m) {
    m.doc() =
        "Statistics of collocated observation and model series: per-experiment and regional\n"
        "statistics tables, Pearson correlation variants, the statistics record file and\n"
        "bar charts of a statistics file.";

    // Loading fails when either cannot be bound. No figure back end is
    // selected here; pyplot is imported when a chart is drawn.
    for (const char* library : {"logging", "os", "numpy", "pandas", "cftime"})
        py::module_::import(library);
    m.attr("pearsonr") = py::module_::import("scipy.stats").attr("pearsonr");
    m.attr("get_plot_dpi") = py::module_::import("plixa.py.style").attr("get_plot_dpi");

    plixa::statkit::register_collocated_statistics(m);
    plixa::statkit::register_regional_statistics(m);
    plixa::statkit::register_statistics_charts(m);
    plixa::statkit::register_correlation_variants(m);
}
