// The steps the scatter and Taylor dispatchers share: the experiment list
// cleaned of unusable entries, the label map, the plot types of the
// configuration, the collocated table and the experiments it holds.
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "plixa/core/guard.hpp"
#include "plot_request.hpp"

namespace plixa::processing {

// The entries of `experiments` that are true and are text, in order. When
// some were dropped, logs the "Filtered out ..." warning and returns the
// cleaned list; otherwise returns `experiments` itself.
py::object cleaned_experiments(const py::object& experiments);

// The experiments a comparison draws (`skipping`: "Skipping scatter plot"),
// cleaned as cleaned_experiments does; none, with the warning
// "<skipping>: ..." when the request has no model data, no experiment, or
// no experiment left after cleaning.
std::optional<py::object> experiments_to_compare(const PlotRequest& request,
                                                 const std::string& skipping);

// The label of each experiment: a text of labels separated by "," gives the
// pieces, stripped, to the experiments by position, an experiment whose
// piece is empty or missing keeping its own name; a mapping is used as it
// is; anything else labels each experiment with its own name.
py::object label_map(const py::object& exp_labels, const py::object& experiments);

// The plot types of `plot_type` (a text or a list, tested for containment):
// "burden" when it names burden, "surface" when it names `surface_word` or
// "map", "surface" alone when it names neither. A burden type is dropped,
// with the info line "Skipping burden <kind> for <variable>: ...", when the
// first model field has a single level.
std::vector<std::string> comparison_plot_types(const PlotRequest& request,
                                               const py::object& plot_type,
                                               const char* surface_word, const char* kind);

// The collocated table through the map module's loader (imported at the
// time of the call), for the cleaned experiments; None when it cannot be read.
py::object load_collocated_table(const PlotRequest& request, const py::object& experiments);

// The experiments whose value column "<variable>_<experiment>" the table
// holds, in order; when there is none, the warning "No experiments found in
// collocated file for <purpose>. ..." with the columns searched and held.
py::list collocated_experiments(const py::object& table, const py::object& experiments,
                                const py::object& variable, bool debug, const char* purpose);

// The collocated table and the experiments it holds, for the drawing of
// `purpose` ("scatter plots", "Taylor diagrams"). The table is the one
// handed in or, when None was, the one the loader reads; none (with the
// warning "Could not load observation data for <load_purpose>") when it
// cannot be read, and none when it holds no experiment. With `debug`, the
// line "<generating> (EXP vs OBS) for <n> experiments: [...]".
struct CollocatedPlots {
    py::object table;
    py::list experiments;
};
std::optional<CollocatedPlots> collocated_plots(const PlotRequest& request,
                                                const py::object& experiments, bool debug,
                                                const char* load_purpose, const char* purpose,
                                                const char* generating);

// The seventeen keywords of the scatter and Taylor drawing operations.
py::dict comparison_keywords(const PlotRequest& request, const py::object& experiments,
                             const py::object& ref_exp, const py::object& exp_labels,
                             const py::object& table, bool use_collocation, bool use_burden);

// Logs a failed drawing call: "ERROR in <operation>: <error>", then the
// formatted traceback of that error, both at error level.
void log_failed_call(const char* operation, const Failure& failure);

}  // namespace plixa::processing
