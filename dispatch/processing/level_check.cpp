/*
 * Decides from a field's dimension names and sizes whether it has more than one vertical level.
 * The experiment-level test picks the first experiment and delegates to the dataset-level one,
 * which looks at the first dataset only. Missing data and an absent variable count as not
 * multi-level.
 */
#include "level_check.hpp"

#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::processing {

bool has_multiple_levels(const py::object& datasets_mod_by_exp, const py::object& variable,
                         bool debug) {
    if (is_missing(datasets_mod_by_exp)) return false;
    py::object first_experiment = py::iter(datasets_mod_by_exp).attr("__next__")();
    return datasets_have_multiple_levels(datasets_mod_by_exp[first_experiment], variable, debug);
}

bool datasets_have_multiple_levels(const py::object& datasets, const py::object& variable,
                                   bool debug) {
    if (is_missing(datasets)) return false;
    py::object dataset = datasets[py::int_(0)];
    if (!contains(dataset, variable)) return false;
    py::object field = dataset[variable];
    py::object dims = field.attr("dims");
    // The order of this list decides, not the order of the field's dimensions. The first name
    // present ends the search even at size 1: a field with lev of 1 and height of 10 gives false.
    for (const char* name : {"level", "lev", "plev", "pressure", "height", "z"}) {
        if (!contains(dims, name)) continue;
        py::object levels = field.attr("sizes")[name];
        if (debug)
            log::debug("Found vertical dimension '" + std::string(name) + "' with " +
                       py_str(levels) + " level(s)");
        return levels > py::int_(1);
    }
    if (debug) log::debug("No vertical dimension found in variable " + py_str(variable));
    return false;
}

void process_time_series(bool debug) {
    if (debug)
        log::debug("ToDO: ************************ process_time_series ************************");
}

}  // namespace plixa::processing
