/*
 * Spreads settings given once per run over the experiments, as dicts keyed by experiment name.
 * Both resolvers check exact argument types first, then cut the text into stripped pieces and
 * compare counts before they pair anything by position. Positions therefore carry the meaning: the
 * order of the real experiments, or of all slots, decides which value goes where. Since the
 * results are dicts, an experiment listed twice keeps the value of its last place.
 */
#include "experiment_values.hpp"

#include <string>
#include <vector>

#include "plixa/core/errors.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "python_values.hpp"

namespace plixa::launcher {
namespace {

std::vector<std::string> stripped_pieces(const std::string& text, char separator) {
    std::vector<std::string> pieces = split(text, separator);
    for (std::string& piece : pieces) piece = strip(piece);
    return pieces;
}

std::string count(std::size_t n) { return std::to_string(n); }

}  // namespace

py::list real_experiments(py::handle experiments) {
    py::list real;
    for (py::handle slot : experiments)
        if (!is_placeholder(slot)) real.append(slot);
    return real;
}

// Matches the number of values against one, then the real experiments, then all slots, and pairs
// them by index.
py::dict resolve_class_per_experiment(py::handle cmdline_class, py::handle all_experiments,
                                      py::handle real_experiments) {
    require_str(cmdline_class, "cmdline_class");
    require_list(all_experiments, "all_experiments");
    require_list(real_experiments, "real_experiments");
    require_str_items(all_experiments, "all_experiments");
    require_str_items(real_experiments, "real_experiments");

    py::dict classes;
    const std::string text = utf8_bytes(cmdline_class);
    if (text.empty()) return classes;

    // Empty pieces are dropped before counting, so "x,,y" counts as two values and a trailing
    // comma does no harm.
    std::vector<std::string> values;
    for (std::string& piece : stripped_pieces(text, ','))
        if (!piece.empty()) values.push_back(std::move(piece));

    py::list real = py::reinterpret_borrow<py::list>(real_experiments);
    py::list slots = py::reinterpret_borrow<py::list>(all_experiments);
    const std::size_t n = values.size(), r = real.size(), s = slots.size();
    // One value is tested first, so it is broadcast even when there is one real experiment among
    // several slots.
    if (n == 1) {
        for (py::handle experiment : real) classes[experiment] = str_from_utf8(values[0]);
    } else if (n == r) {
        for (std::size_t i = 0; i < r; ++i) classes[real[i]] = str_from_utf8(values[i]);
    } else if (n == s && s != r) {
        for (std::size_t i = 0; i < s; ++i)
            if (!is_placeholder(slots[i])) classes[slots[i]] = str_from_utf8(values[i]);
    } else {
        throw py::value_error("Number of CLASS values (" + count(n) +
                              ") must be 1, match real experiments (" + count(r) +
                              "), or match all experiment slots (" + count(s) + ")");
    }
    return classes;
}

// Pairs variables with groups by position, widens each group to one entry per experiment, then
// joins the entries column by column into one filter text per experiment.
py::dict resolve_param_per_experiment(py::handle myvar_str, py::handle param_str,
                                      py::handle real_experiments) {
    require_str(myvar_str, "myvar_str");
    require_str(param_str, "param_str");
    require_list(real_experiments, "real_experiments");
    require_str_items(real_experiments, "real_experiments");

    // Unlike the class values, empty pieces are kept here, so a stray ";" counts as a group or
    // variable and can cause a mismatch.
    const std::vector<std::string> variables = stripped_pieces(utf8_bytes(myvar_str), ';');
    const std::vector<std::string> groups = stripped_pieces(utf8_bytes(param_str), ';');
    if (groups.size() != variables.size())
        throw py::value_error("--param= has " + count(groups.size()) +
                              " variable group(s) but --myvar= has " + count(variables.size()) +
                              ". Use ';' to separate per-variable GRIB param groups (must match "
                              "--myvar= variable count).");

    py::list real = py::reinterpret_borrow<py::list>(real_experiments);
    const std::size_t experiments = real.size();
    std::vector<std::vector<std::string>> entries;
    for (const std::string& group : groups) {
        std::vector<std::string> group_entries = stripped_pieces(group, ',');
        if (group_entries.size() == 1) {
            // After this step every group has exactly one entry per experiment, which makes
            // entries[j][i] below valid.
            group_entries.assign(experiments, group_entries[0]);
        } else if (group_entries.size() != experiments) {
            throw py::value_error("--param= group '" + group + "' has " +
                                  count(group_entries.size()) + " entries but there are " +
                                  count(experiments) +
                                  " experiment(s). Supply 1 (broadcast) or "
                                  "exactly " +
                                  count(experiments) + " (one per experiment).");
        }
        entries.push_back(std::move(group_entries));
    }

    py::dict filters;
    for (std::size_t i = 0; i < experiments; ++i) {
        std::string filter;
        // With variables "a;b", groups "10,11;20" and two experiments, the first gets "a,10;b,20"
        // and the second "a,11;b,20".
        for (std::size_t j = 0; j < variables.size(); ++j) {
            // Anything after a comma in the variable text gives way to the entry from the
            // parameter group.
            const std::size_t comma = variables[j].find(',');
            const std::string name =
                comma == std::string::npos ? variables[j] : strip(variables[j].substr(0, comma));
            filter += (j ? ";" : "") + name + "," + entries[j][i];
        }
        filters[real[i]] = str_from_utf8(filter);
    }
    return filters;
}

}  // namespace plixa::launcher
