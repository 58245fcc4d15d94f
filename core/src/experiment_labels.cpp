#include "plixa/core/experiment_labels.hpp"

#include <string>
#include <vector>

#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"

namespace plixa {

py::dict experiment_label_map(py::handle config) {
    py::dict labels;
    if (config.is_none() || !truthy(config)) return labels;
    py::object names = get(config, "experiments", py::str(""));
    py::object shown = get(config, "exp_labels", py::str(""));
    if (!is_text(names) || !is_text(shown) || !truthy(names) || !truthy(shown)) return labels;
    const std::vector<std::string> name_items = split(py_str(names), ',');
    const std::vector<std::string> label_items = split(py_str(shown), ',');
    if (name_items.size() != label_items.size()) return labels;
    for (std::size_t i = 0; i < name_items.size(); ++i)
        labels[py::str(strip(name_items[i]))] = py::str(strip(label_items[i]));
    return labels;
}

py::object experiment_label(const py::dict& labels, py::handle experiment) {
    PyObject* found = PyDict_GetItemWithError(labels.ptr(), experiment.ptr());
    if (found == nullptr && PyErr_Occurred()) throw py::error_already_set();
    return py::reinterpret_borrow<py::object>(found != nullptr ? found : experiment.ptr());
}

}  // namespace plixa
