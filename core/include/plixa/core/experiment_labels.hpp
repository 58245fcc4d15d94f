#pragma once
#include <pybind11/pybind11.h>

namespace plixa {
namespace py = pybind11;

// How the experiments of a task configuration are paired with their display
// labels. `experiments` and `exp_labels` are texts of comma-separated items,
// split at every "," and stripped of white space, the i-th name paired with
// the i-th label (a name listed twice keeps its later label). There are no
// labels unless the configuration is given and both values are non-empty.
// The readers differ in three rules, each named here.
struct LabelPairing {
    // Lists of different lengths give no labels at all; otherwise they are
    // paired up to the end of the shorter list.
    bool counts_must_match;
    // Empty items are left out of both lists before they are paired.
    bool drop_empty_items;
    // A value that is not a text: no labels; Python's TypeError
    // ("experiments and exp_labels must be str, not list"); or whatever
    // value.split(",") does (an AttributeError for most values).
    enum class NotText { no_labels, type_error, python_split };
    NotText not_text;
};

// The statistics charts, the station maps and the station layer: equal
// counts, other values ignored.
inline constexpr LabelPairing kLabelsOfEqualLists{true, false, LabelPairing::NotText::no_labels};
// The map figures' labels (_get_experiment_label, the renderer's titles):
// up to the shorter list, split as Python would split the values.
inline constexpr LabelPairing kLabelsUpToShorterList{false, false,
                                                     LabelPairing::NotText::python_split};
// The time-series figures: up to the shorter list, values that are not
// texts refused; the collocated figures leave empty items out.
inline constexpr LabelPairing kSeriesFigureLabels{false, false, LabelPairing::NotText::type_error};
inline constexpr LabelPairing kCollocatedFigureLabels{false, true,
                                                      LabelPairing::NotText::type_error};

// Experiment name -> display label of `config` (None or empty: no labels).
py::dict experiment_label_map(py::handle config, const LabelPairing& pairing = kLabelsOfEqualLists);

// The display label of `experiment`: its entry in `labels`, or the name itself.
py::object experiment_label(const py::dict& labels, py::handle experiment);

}  // namespace plixa
