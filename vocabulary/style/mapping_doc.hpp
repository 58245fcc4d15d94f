// The mapping documentation table: which model and observation variables and
// units a run used for each user variable, written as one CSV file next to
// the run's other outputs.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::style {
namespace py = pybind11;

// Writes "<output_base>_SA_mappings_used_<start>-<end>.csv"; returns its path,
// or None when `mapping_data` is empty. Errors are logged and raised again.
py::object save_var_catalog_csv(const py::object& mapping_data, const py::object& output_base,
                                const py::object& obs_dataset, const py::object& start_date,
                                const py::object& end_date);

}  // namespace plixa::style
