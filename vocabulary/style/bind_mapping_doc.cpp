/*
 * Registers the writer that records a run's variable mappings as a CSV file.
 */
#include <pybind11/pybind11.h>

#include "mapping_doc.hpp"
#include "style_bindings.hpp"

namespace plixa::style {

void register_mapping_doc(py::module_& m) {
    // No argument has a default: a call that leaves out even one of the five raises TypeError.
    m.def("save_var_catalog_csv", &save_var_catalog_csv, py::arg("mapping_data"),
          py::arg("output_base"), py::arg("obs_dataset"), py::arg("start_date"),
          py::arg("end_date"),
          "Write the variable mappings a run used to\n"
          "'<output_base>_SA_mappings_used_<start_date>-<end_date>.csv'; returns the path,\n"
          "or None when there is nothing to write.");
}

}  // namespace plixa::style
