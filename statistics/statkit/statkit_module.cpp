// plixa.py.statkit: statistics of collocated observation and model series,
// regional pooling, statistics charts and correlation variants.
#include <pybind11/pybind11.h>

#include "plixa/core/module.hpp"
#include "statkit_bindings.hpp"

namespace py = pybind11;

PYBIND11_MODULE(statkit, m) {
    plixa::begin_module(
        m,
        "Statistics of collocated observation and model series: per-experiment and regional\n"
        "statistics tables, Pearson correlation variants, the statistics record file and\n"
        "bar charts of a statistics file.");
    // No figure back end is selected here; pyplot is imported when a chart
    // is drawn.
    plixa::import_libraries({"logging", "os", "numpy", "pandas", "cftime"});
    plixa::import_names(m, "scipy.stats", {"pearsonr"});
    plixa::import_names(m, "plixa.py.style", {"get_plot_dpi"});

    plixa::statkit::register_collocated_statistics(m);
    plixa::statkit::register_regional_statistics(m);
    plixa::statkit::register_statistics_charts(m);
    plixa::statkit::register_correlation_variants(m);
}
