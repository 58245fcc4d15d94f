/*
 * Exposes the collocated statistics functions to Python under the same names as in C++.
 * Registration adds them to the module it is given; the computation happens in the functions that
 * are called later. The two table functions go through small lambdas that settle the debug flag,
 * while the correlation is bound directly.
 */
#include <pybind11/pybind11.h>

#include "collocated_statistics.hpp"
#include "plixa/core/objects.hpp"
#include "statkit_bindings.hpp"

namespace plixa::statkit {

void register_collocated_statistics(py::module_& m) {
    // debug arrives as a Python object and is reduced with truthy(), so 1 or a non-empty string
    // switches it on just as True does.
    m.def(
        "compute_statistics_from_collocated_df",
        [](const py::object& df, const py::object& station_metadata, const py::object& variable,
           const py::object& experiments, const py::object& tavg, const py::object& debug) {
            // The arguments share one type, so exchanging two of them here or in the py::arg list
            // would still compile and silently mix up the inputs.
            return compute_statistics_from_collocated_df(df, station_metadata, variable,
                                                         experiments, tavg, truthy(debug));
        },
        py::arg("df"), py::arg("station_metadata"), py::arg("variable"), py::arg("experiments"),
        py::arg("tavg"), py::arg("debug") = false,
        "One statistics row per experiment of df (columns '<variable>_obs' and\n"
        "'<variable>_<experiment>'), scored over the rows where time, observation and\n"
        "model value are present: R, R2, RMSE, MB (model - obs), Bias (obs - model),\n"
        "STD_dev, Mean, Min, Max, Average, Median, Count, then the station metadata\n"
        "(SID, NAME, LAT, LON, ELE, SDATE, EDATE), Variable and plAVG (tavg). With 2 or\n"
        "fewer complete rows a row holds its Count and NaN statistics. Raises ValueError\n"
        "when the observation column is missing.");
    m.def(
        "compute_statistics_from_collocated_df_with_obs_entry",
        [](const py::object& df, const py::object& station_metadata, const py::object& variable,
           const py::object& experiments, const py::object& tavg, const py::object& debug) {
            return compute_statistics_from_collocated_df_with_obs_entry(
                df, station_metadata, variable, experiments, tavg, truthy(debug));
        },
        py::arg("df"), py::arg("station_metadata"), py::arg("variable"), py::arg("experiments"),
        py::arg("tavg"), py::arg("debug") = false,
        "The experiment rows of compute_statistics_from_collocated_df with a row of\n"
        "observation statistics ('obs') in front; each part loses its all-missing\n"
        "columns, and the observation row's columns come first.");
    // Needs no lambda, as there is no flag to convert; the py::arg names are the keywords Python
    // callers use.
    m.def("compute_pearson_r", &compute_pearson_r, py::arg("obs"), py::arg("mod"),
          "scipy.stats.pearsonr(obs, mod)[0] when both hold more than one value, else NaN.");
}

}  // namespace plixa::statkit
