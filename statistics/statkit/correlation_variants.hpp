// Further correlations of an observation series with a model series, and
// the one-row statistics record file, for outside callers.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::statkit {
namespace py = pybind11;

py::object compute_pearson_r_with_shift(const py::object& obs_series, const py::object& mod_series,
                                        const py::object& shift);
py::object compute_pearson_r_with_shift2(const py::object& obs_vals, const py::object& mod_vals,
                                         const py::object& shift);
py::object compute_pearson_r2(const py::object& obs_vals, const py::object& mod_vals);
void save_stats(const py::object& stats, const py::object& output_csv);

}  // namespace plixa::statkit
