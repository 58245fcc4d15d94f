#pragma once
#include <pybind11/pybind11.h>

namespace plixa {
namespace py = pybind11;

// The experiments' display labels of a task configuration: `experiments`
// and `exp_labels` are texts of comma-separated items, split at every ","
// and stripped of white space, the i-th name mapped to the i-th label (a
// name listed twice keeps its later label). Empty unless `config` is truthy,
// both values are non-empty texts and the two lists have the same length.
py::dict experiment_label_map(py::handle config);

// The display label of `experiment`: its entry in `labels`, or the name itself.
py::object experiment_label(const py::dict& labels, py::handle experiment);

}  // namespace plixa
