/*
 * Exposes the difference between two experiments' datasets to Python. The lambda settles the four
 * switches first, then passes datasets, names and config through untouched to the computation. Its
 * pair of dataset and scale factor comes back as it is, so a caller has to test for None before
 * using it.
 */
#include <pybind11/pybind11.h>

#include "dataset_difference.hpp"
#include "map_drivers_bindings.hpp"
#include "plixa/core/objects.hpp"

namespace plixa::map_charts {

void register_dataset_difference(py::module_& m) {
    m.def(
        "_compute_dataset_difference",
        [](const py::object& datasets_exp, const py::object& datasets_ref,
           const py::object& variable, const py::object& exp_name, const py::object& ref_name,
           const py::object& use_log_scale, const py::object& use_normalized_scale,
           const py::object& is_burden, const py::object& debug, const py::object& config) {
            // Testing a Python object for truth can run Python code and raise. Named locals fix
            // the order (log, normalised, burden, debug), which C++ leaves open among the
            // arguments of one call, and finish it before any computation starts.
            const bool log_scale = truthy(use_log_scale);
            const bool normalized = truthy(use_normalized_scale);
            const bool burden = truthy(is_burden);
            const bool verbose = truthy(debug);
            // log_scale, normalized, burden and verbose are four bools in a row, so the compiler
            // would not notice two of them changing places.
            return compute_dataset_difference(datasets_exp, datasets_ref, variable, exp_name,
                                              ref_name, log_scale, normalized, burden, verbose,
                                              config);
        },
        py::arg("datasets_exp"), py::arg("datasets_ref"), py::arg("variable"), py::arg("exp_name"),
        py::arg("ref_name"), py::arg("use_log_scale") = false,
        py::arg("use_normalized_scale") = false, py::arg("is_burden") = false,
        py::arg("debug") = false, py::arg("config") = py::none(),
        "(difference dataset, scale factor) of the first datasets of two experiments: the\n"
        "variable summed over 'level'/'plev' (is_burden) and averaged over 'time', then\n"
        "exp - ref, log10(exp) - log10(ref) (use_log_scale) or (exp - ref) * 10**n\n"
        "(use_normalized_scale; the factor is returned). (None, None) when the fields do\n"
        "not match or the difference cannot be formed (logged).");
}

}  // namespace plixa::map_charts
