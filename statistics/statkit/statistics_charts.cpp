/*
 * Reads a statistics CSV with pandas and draws one bar figure per metric group. plot_statistics
 * checks the file and its columns first, then adds a column of display labels to the table; for
 * each group it opens a figure, has draw_group fill the axes, saves it in each requested format
 * and closes it. The labels are made in row order, which is also the order of the bars, so
 * draw_group can place a text at x = i for row i.
 */
#include "statistics_charts.hpp"

#include <string>
#include <vector>

#include "plixa/core/experiment_labels.hpp"
#include "plixa/core/figures.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::statkit {
namespace {

struct MetricGroup {
    // Used both in the chart title and, with underscores for spaces, in the file name.
    const char* name;
    // Column names of the table. Each must also stand in kRequiredColumns, or draw_group would ask
    // for a column nobody has checked.
    std::vector<const char*> metrics;
    bool count_labels;
};

const std::vector<MetricGroup>& metric_groups() {
    static const std::vector<MetricGroup> groups = {
        {"Correlation Metrics", {"R", "R2"}, false},
        {"Error Metrics", {"RMSE", "MB", "Bias", "STD_dev"}, false},
        {"Descriptive Statistics", {"Average", "Median", "Mean", "Min", "Max"}, true},
    };
    return groups;
}

// The metrics of all groups, plus Experiment for the labels and Count for the texts under the
// bars.
const std::vector<std::string> kRequiredColumns = {"Experiment", "R",       "R2",   "RMSE", "MB",
                                                   "Bias",       "STD_dev", "Mean", "Min",  "Max",
                                                   "Average",    "Median",  "Count"};

// The display label of every row: the mapped label or the name itself,
// "obs" shown as "OBS".
py::list display_labels(const py::object& table, const py::dict& labels) {
    py::list experiments = table[py::str("Experiment")].attr("tolist")();
    py::list shown(py::len(experiments));
    for (std::size_t i = 0; i < py::len(experiments); ++i) {
        py::object label = experiments[i];
        if (py::len(labels) != 0) {
            // A null result means either no such key or a failed lookup, for example an unhashable
            // label, so the error state has to be asked. The result is a borrowed reference, hence
            // reinterpret_borrow.
            PyObject* mapped = PyDict_GetItemWithError(labels.ptr(), label.ptr());
            if (mapped == nullptr && PyErr_Occurred()) throw py::error_already_set();
            if (mapped != nullptr) label = py::reinterpret_borrow<py::object>(mapped);
        }
        // Runs after the mapping, so a label that was mapped to "obs" is capitalised too.
        if (text_equals(label, "obs")) label = py::str("OBS");
        shown[i] = label;
    }
    return shown;
}

void draw_group(const py::object& table, const MetricGroup& group, const py::object& axes,
                const py::list& shown) {
    py::list metrics;
    for (const char* metric : group.metrics) metrics.append(metric);
    // Passing the axes matters: without them pandas opens a figure of its own, and the one the
    // caller saves would stay empty.
    table.attr("plot")(py::arg("kind") = "bar", py::arg("x") = "Experiment_Display",
                       py::arg("y") = metrics, py::arg("ax") = axes, py::arg("rot") = 45);
    axes.attr("set_title")(std::string(group.name) + " across Model Experiments",
                           py::arg("fontsize") = 14);
    axes.attr("set_ylabel")("Value", py::arg("fontsize") = 14);
    axes.attr("set_xlabel")("Model Experiment", py::arg("fontsize") = 14);
    axes.attr("grid")(py::arg("axis") = "y", py::arg("linestyle") = "--", py::arg("alpha") = 0.7);
    axes.attr("grid")(false, py::arg("axis") = "x");
    if (!group.count_labels) return;
    // Display label -> Count; later rows win for equal labels.
    py::dict counts;
    py::list count_values = table[py::str("Count")].attr("tolist")();
    // Two rows that are both shown as "A", with counts 10 and 20, therefore both get the text 20.
    for (std::size_t i = 0; i < py::len(shown); ++i) counts[shown[i]] = count_values[i];
    // Read after plotting, since drawing the bars sets the limits; the counts then sit on the
    // lower edge of the axes even when bars are negative.
    py::object bottom = axes.attr("get_ylim")()[py::int_(0)];
    for (std::size_t i = 0; i < py::len(shown); ++i) {
        py::object count = counts.attr("get")(shown[i], 0);
        // The conversion to int drops the decimals of a float column, so 24.0 is written as 24.
        axes.attr("text")(i, bottom, py::str(py::int_(count)), py::arg("ha") = "center",
                          py::arg("fontsize") = 10, py::arg("color") = "black",
                          py::arg("rotation") = 0);
    }
}

}  // namespace

// Returns None whether charts were drawn or skipped; the log alone tells a caller which it was.
py::object plot_statistics(const py::object& stats_file, const py::object& output_file,
                           const py::object& save_plot_formats, bool debug,
                           const py::object& config) {
    OperationLog operation("plot_statistics", debug);
    py::module_ os_path = py::module_::import("os.path");
    if (!truthy(os_path.attr("exists")(stats_file))) {
        log::warning("File " + py_str(stats_file) + " not found. Skipping statistics plot...");
        return py::none();
    }
    py::object table = cached_attr("pandas", "read_csv")(stats_file);
    py::dict labels = experiment_label_map(config);

    std::vector<std::string> missing;
    py::object columns = table.attr("columns");
    for (const std::string& column : kRequiredColumns) {
        // Collects all absent columns before giving up, so that one warning names them all.
        if (!contains(columns, column.c_str())) missing.push_back(column);
    }
    if (!missing.empty()) {
        log::warning("Missing columns in stats file: " + list_repr(missing) +
                     ". Skipping statistics plot...");
        return py::none();
    }
    py::list shown = display_labels(table, labels);
    // Changes the table in memory only. draw_group uses this column as its x axis, so it must be
    // set before the loop.
    table[py::str("Experiment_Display")] = shown;

    // Only the last extension goes: "out/stats.v2.png" becomes "out/stats.v2", and the first group
    // is saved as "out/stats.v2_Correlation_Metrics.png" for the format "png".
    const std::string stem = py_str(os_path.attr("splitext")(output_file)[py::int_(0)]);
    py::object pyplot = py::module_::import("matplotlib.pyplot");
    py::object get_plot_dpi = own_global("get_plot_dpi");
    for (const MetricGroup& group : metric_groups()) {
        py::object figure = pyplot.attr("figure")(py::arg("figsize") = py::make_tuple(12, 6));
        // pyplot holds on to each figure until it is closed, so the closing step goes with the
        // drawing and saving of every group.
        run_finally(
            [&] {
                py::object axes = figure.attr("add_subplot")();
                draw_group(table, group, axes, shown);
                const std::string group_part = replace_all(group.name, " ", "_");
                for (py::handle format : save_plot_formats) {
                    std::string path = stem + "_" + group_part + "." + py_str(format);
                    py::dict keywords;
                    keywords["dpi"] = get_plot_dpi(config, format);
                    keywords["bbox_inches"] = "tight";
                    keywords["format"] = format;
                    save_figure(figure.attr("savefig"), str_from_utf8(path), keywords);
                    log::info("Saved: " + path);
                }
            },
            [&] { pyplot.attr("close")(figure); });
    }
    operation.finish();
    return py::none();
}

}  // namespace plixa::statkit
