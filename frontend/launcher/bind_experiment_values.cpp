/*
 * Makes the two functions that assign classes and variable filters to experiments callable from
 * Python.
 */
#include <pybind11/pybind11.h>

#include "experiment_values.hpp"
#include "launcher_bindings.hpp"

namespace plixa::launcher {

void register_experiment_values(py::module_& m) {
    // Python sees the underscored name and the py::arg names, so changing either breaks callers
    // that use them, even if the C++ name stays.
    m.def("_resolve_class_per_experiment", &resolve_class_per_experiment, py::arg("cmdline_class"),
          py::arg("all_experiments"), py::arg("real_experiments"),
          "{experiment: class} of the -class= list: one value for all, one per real experiment\n"
          "or one per slot. ValueError when the count fits none of these.");
    m.def("_resolve_param_per_experiment", &resolve_param_per_experiment, py::arg("myvar_str"),
          py::arg("param_str"), py::arg("real_experiments"),
          "{experiment: variable filter} pairing the --myvar= names with the --param= groups.\n"
          "ValueError on a count mismatch.");
}

}  // namespace plixa::launcher
