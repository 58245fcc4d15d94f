// Registration functions of the statkit module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::statkit {
namespace py = pybind11;

void register_collocated_statistics(py::module_& m);
void register_regional_statistics(py::module_& m);
void register_statistics_charts(py::module_& m);
void register_correlation_variants(py::module_& m);

}  // namespace plixa::statkit
