// Registration functions of the extract_sites module, one per concept.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::extract_sites {
namespace py = pybind11;

void register_command_line(py::module_& m);
void register_discovery(py::module_& m);
void register_extraction(py::module_& m);
void register_enrichment(py::module_& m);
void register_classification(py::module_& m);
void register_regions(py::module_& m);
void register_station_file(py::module_& m);
void register_driver(py::module_& m);

}  // namespace plixa::extract_sites
