/*
 * Draws a saved table of observation and model pairs as a plain scatter plot and writes it once
 * per requested format. load_pairs picks the reader by the file's ending, and
 * plot_scatter_from_file then draws through pyplot's current figure. The figure must therefore be
 * created before the other pyplot calls and closed after the last save.
 */
#include "pair_file_plot.hpp"

#include <string>

#include "plixa/core/figures.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "scatter_support.hpp"

namespace plixa::scatter_charts {
namespace {

using namespace pybind11::literals;

constexpr const char* kOperation = "plot_scatter_from_file";

// The pair table, or None for a file ending that is not read (".csv" and
// ".nc", case-sensitive).
py::object load_pairs(py::handle scatter_file) {
    // os.fspath accepts path objects as well as strings. The text serves only to test the ending;
    // the readers get the caller's own object.
    const std::string path = py_str(cached_attr("os", "fspath")(scatter_file));
    if (ends_with(path, ".csv")) return cached_attr("pandas", "read_csv")(scatter_file);
    if (ends_with(path, ".nc")) {
        // Index coordinates (station, time) become ordinary columns.
        return load_netcdf_dataset(scatter_file).attr("to_dataframe")().attr("reset_index")();
    }
    return py::none();
}

}  // namespace

void plot_scatter_from_file(py::handle scatter_file, py::handle var, py::handle output_base,
                            py::handle save_formats) {
    log::debug(start_line(kOperation));
    py::object pairs = load_pairs(scatter_file);
    // This return comes before a figure exists, so there is nothing to close. It also skips the
    // closing log line.
    if (pairs.is_none()) {
        print_stdout("[ERROR] Could not load scatter file: " + text(scatter_file));
        return;
    }
    const std::string name = text(var);
    py::object figure = pyplot("figure")("figsize"_a = py::make_tuple(8, 8));
    // The figure is closed after the last format, also when a step fails.
    run_finally(
        [&] {
            // An absent column raises only here, with the figure already open, which is why the
            // lookups sit inside run_finally.
            py::object observed = pairs[py::str(name + "_obs")];
            py::object modelled = pairs[py::str(name + "_mod")];
            pyplot("scatter")(observed, modelled, "edgecolors"_a = "black", "alpha"_a = 0.7);
            // max(obs max, model max): the model's only when strictly greater.
            py::object line_end = observed.attr("max")();
            py::object model_max = modelled.attr("max")();
            // Maxima of 12 observed and 15 modelled end the line at (15, 15). A model column
            // without valid values has a NaN maximum, which fails the comparison and leaves the
            // observed one in place.
            if (model_max > line_end) line_end = model_max;
            pyplot("plot")(py::make_tuple(0, line_end), py::make_tuple(0, line_end), "k--");
            pyplot("xlabel")("Observation");
            pyplot("ylabel")("Model");
            pyplot("grid")(true);
            pyplot("title")("Scatter Plot " + name);
            pyplot("tight_layout")();
            const std::string base =
                text(output_base) + "_region_" + name + "_time_avg_SCATTER_exp";
            // Each format saves the same drawn figure again. Files already written stay when a
            // later format fails.
            for (py::handle format : save_formats) {
                const std::string path = base + "." + text(format);
                save_figure(pyplot("savefig"), str_from_utf8(path));
                log::info("Saved scatter plot: " + path);
            }
        },
        [&] { pyplot("close")(figure); });
    log::debug(end_line(kOperation));
}

}  // namespace plixa::scatter_charts
