/*
 * Rebuilds the names under which a run's tables were saved and reads them back through the
 * module's read_data. Both loaders put the name together from the configuration and the request,
 * note it before reading, and mark the resulting table with its source file. They work under a
 * guard, so a failure at any of these steps is logged and becomes None, which callers have to test
 * for.
 */
#include "station_loaders.hpp"

#include <optional>
#include <string>

#include "map_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/file_names.hpp"

namespace plixa::map_charts {
namespace {

// Text is used as it stands, so it must already have the form used in the file names. Date objects
// are formatted, 31 January 2020 becoming "20200131".
std::string period_end(py::handle value) {
    return is_text(value) ? py_str(value) : strftime(value, "%Y%m%d");
}

// The file a table was read from, in the table's attrs["source_file"], so
// that nobody writes a table over its own source.
void record_source(py::handle table, const std::string& file) {
    // Only a DataFrame is known to carry attrs, so a None or any other result passes through
    // unmarked.
    if (py::isinstance(table, cached_attr("pandas", "DataFrame")))
        table.attr("attrs")["source_file"] = str_from_utf8(file);
}

}  // namespace

// The name differs from that of a plain observation file by the model in front, the collocation
// word and the joined experiments. All of these must match the values used when the file was
// written, or it will not be found.
py::object load_collocation_data_from_file(const CollocationFileRequest& r) {
    // Declared outside the guard so that the failure handler can still name the file. It stays
    // empty if the failure came before the name was complete.
    std::optional<std::string> tried;
    return guarded(
        [&]() -> py::object {
            const std::string format = ConfigView(r.config).text("save_data_format", "csv");
            const std::string period = period_end(r.start_date) + "-" + period_end(r.end_date);
            // The collocation writer names its file after the configured
            // model; without one, after the model the caller gives.
            py::object model = ConfigView(r.config).get("model", "");
            if (!truthy(model)) model = r.model;
            py::object obs_suffix = ConfigView(r.config).get(
                "obs_suffix", py::str(py_str(r.obs_type) + "_" + py_str(r.region)));
            // The order of the experiments is part of the name: "a" and "b" give "a_b", while the
            // reverse order looks for another file. An entry that is not a string makes the join
            // raise, which ends in the handler below.
            const std::string experiments = py_str(py::str("_").attr("join")(r.experiments));
            const std::string base = data_file_base(
                py_str(r.output_base),
                py_str(model) + "_" +
                    series_name(py_str(obs_suffix), py_str(r.variable), period, py_str(r.time_avg)),
                kCollocatedWord, experiments);
            tried = base + "." + format;
            log::info("Loading collocation data from: " + *tried);
            // read_data receives the name without its extension and the format separately. The
            // full name in `tried` is for the log and the source mark.
            py::object table = module_attr("read_data")(
                str_from_utf8(base), py::arg("data_format") = format, py::arg("debug") = r.debug);
            // A None result is not a failure: it skips these messages and is returned without a
            // warning.
            if (!table.is_none() && r.debug &&
                py::isinstance(table, cached_attr("pandas", "DataFrame")) && py::len(table) > 0) {
                log::debug("  Loaded collocation file with " + std::to_string(py::len(table)) +
                           " rows");
                log::debug("  Columns: " + py_repr(py::list(table.attr("columns"))));
            }
            record_source(table, *tried);
            return table;
        },
        [&](const Failure& failure) -> py::object {
            log::warning("Could not load collocation data from file: " + failure.message());
            if (tried) log::warning("  Tried filename: " + *tried);
            return py::none();
        });
}

// The name built here contains neither model nor experiments, so the same file is found whichever
// of them the run uses.
py::object load_observation_data_from_file(py::handle output_base, py::handle obs_type,
                                           py::handle region, py::handle variable,
                                           py::handle start_date, py::handle end_date,
                                           py::handle time_avg, py::handle config,
                                           py::handle debug) {
    std::optional<std::string> tried;
    return guarded(
        [&]() -> py::object {
            const std::string format = ConfigView(config).text("save_data_format", "csv");
            const std::string period = period_end(start_date) + "-" + period_end(end_date);
            // A configured obs_suffix replaces the whole "type_region" part, so the region then
            // appears in the name only if the suffix includes it.
            py::object obs_suffix = ConfigView(config).get(
                "obs_suffix", py::str(py_str(obs_type) + "_" + py_str(region)));
            const std::string base = data_file_base(
                py_str(output_base),
                series_name(py_str(obs_suffix), py_str(variable), period, py_str(time_avg)));
            // Set before the read, so that a missing or unreadable file is reported by name in the
            // handler.
            tried = base + "." + format;
            log::info("Loading observation data from: " + *tried);
            py::object table = module_attr("read_data")(
                str_from_utf8(base), py::arg("data_format") = format, py::arg("debug") = debug);
            record_source(table, *tried);
            return table;
        },
        [&](const Failure& failure) -> py::object {
            log::warning("Could not load observation data from file: " + failure.message());
            if (tried) log::warning("  Tried filename: " + *tried);
            return py::none();
        });
}

}  // namespace plixa::map_charts
