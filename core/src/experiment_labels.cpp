/*
 * Pairs two comma-separated settings, experiment names and the labels to show for them, into a
 * dict by position. LabelPairing decides what happens to values that are not text, to empty items
 * and to unequal counts; a lookup then falls back to the experiment itself.
 */
#include "plixa/core/experiment_labels.hpp"

#include <algorithm>
#include <vector>

#include "plixa/core/config.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa {
namespace {

// The stripped items of a value (a text, or a value split as Python splits it).
std::vector<py::object> label_items(py::handle value, const LabelPairing& pairing) {
    std::vector<py::object> items;
    if (is_text(value)) {
        for (const std::string& piece : split(py_str(value), ','))
            items.push_back(str_from_utf8(strip(piece)));
    } else {
        for (py::handle piece : value.attr("split")(",")) items.push_back(piece.attr("strip")());
    }
    // Dropping happens before pairing and so moves later items up. Names "a,,b" with labels
    // "x,y,z" give a-x and b-y when empty items are dropped, but a-x, an empty name with y, and
    // b-z when they are kept.
    if (pairing.drop_empty_items)
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const py::object& item) { return !truthy(item); }),
                    items.end());
    return items;
}

}  // namespace

py::dict experiment_label_map(py::handle config, const LabelPairing& pairing) {
    py::dict labels;
    const ConfigView settings(config);
    if (!settings.given()) return labels;
    py::object names = settings.get("experiments", "");
    py::object shown = settings.get("exp_labels", "");
    // Values that are not texts are ignored before their truth is taken
    // (an array has none), or refused once they are known to be non-empty.
    if (pairing.not_text == LabelPairing::NotText::no_labels && !(is_text(names) && is_text(shown)))
        return labels;
    if (!truthy(names) || !truthy(shown)) return labels;
    if (pairing.not_text == LabelPairing::NotText::type_error)
        for (const py::object* value : {&names, &shown})
            if (!is_text(*value))
                throw py::type_error("experiments and exp_labels must be str, not " +
                                     type_name(*value));
    const std::vector<py::object> name_items = label_items(names, pairing);
    const std::vector<py::object> shown_items = label_items(shown, pairing);
    // The counts compared are those left after empty items were dropped.
    if (pairing.counts_must_match && name_items.size() != shown_items.size()) return labels;
    // Without that rule, surplus items at the end of the longer list are ignored.
    const std::size_t pairs = std::min(name_items.size(), shown_items.size());
    // A repeated name keeps its last label: "a,a" with "x,y" maps a to y.
    for (std::size_t i = 0; i < pairs; ++i) labels[name_items[i]] = shown_items[i];
    return labels;
}

py::object experiment_label(const py::dict& labels, py::handle experiment) {
    // Null means either a missing key or an error such as an unhashable experiment; only
    // PyErr_Occurred tells them apart.
    PyObject* found = PyDict_GetItemWithError(labels.ptr(), experiment.ptr());
    if (found == nullptr && PyErr_Occurred()) throw py::error_already_set();
    return py::reinterpret_borrow<py::object>(found != nullptr ? found : experiment.ptr());
}

}  // namespace plixa
