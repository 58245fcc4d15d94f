/*
 * Computes the regional statistics of collocated station data, saves them as a CSV file and has
 * them charted. The steps form a chain: the chart routine is given the path of the saved file, not
 * the table. A small helper for file names stands beside it.
 */
#include "statistics_outputs.hpp"

#include "figure_support.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa::series_charts {

py::object extend_process_time_series_with_stats(const py::object& data_file_base,
                                                 const py::object& variable, const py::object& tavg,
                                                 const py::object& debug,
                                                 const py::object& use_collocation,
                                                 const py::object& save_plot_formats,
                                                 const py::object& data, const py::object& config) {
    OperationLog operation("extend_process_time_series_with_stats", truthy(debug));
    if (!truthy(use_collocation)) return py::none();
    py::object stats = own_global("compute_regional_statistics")(
        py::arg("data") = data, py::arg("variable") = variable, py::arg("tavg") = tavg,
        py::arg("debug") = debug);
    // An empty table ends the call before anything is written, so a statistics file from an
    // earlier run stays as it was.
    if (truthy(stats.attr("empty"))) {
        log::warning("No statistics were computed.");
        return py::none();
    }
    const std::string stats_file = py_str(data_file_base) + "_stats.csv";
    // The table is written to the temporary path that the helper passes in, not straight to
    // stats_file.
    write_replacing(stats_file, [&](const std::string& temporary) {
        stats.attr("to_csv")(str_from_utf8(temporary), py::arg("index") = false);
    });
    log::info("Saved station statistics to: " + stats_file);
    // With the base "run" and the format "png" this gives "run_stats_plot.png".
    const std::string chart_base =
        py_str(data_file_base) + "_stats_plot." + py_str(save_plot_formats);
    // Must follow the write above, because it gets the statistics by file name.
    own_global("plot_statistics")(py::arg("stats_file") = str_from_utf8(stats_file),
                                  py::arg("output_file") = str_from_utf8(chart_base),
                                  py::arg("save_plot_formats") = save_plot_formats,
                                  py::arg("debug") = debug, py::arg("config") = config);
    operation.finish();
    return py::none();
}

py::object sanitize_filename_object(const py::object& name) {
    if (!is_text(name)) return name;
    return py::str(sanitize_filename(py_str(name)));
}

}  // namespace plixa::series_charts
