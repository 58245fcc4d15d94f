/*
 * Builds the file name of an observation table from the request, reads the table through read_data
 * and marks it with the path it came from. The parts are joined in a fixed order, so a table is
 * found only when it was saved under the same scheme. A failure ends in warnings and None rather
 * than an exception, so a caller has to test the result.
 */
#include <string>

#include "driver_support.hpp"
#include "map_drivers.hpp"
#include "map_support.hpp"
#include "plixa/core.hpp"

namespace plixa::maps {
namespace {

using namespace pybind11::literals;

// A date of a file name: a text as it is, any other date value "%Y%m%d".
std::string period_text(py::handle date) {
    return is_text(date) ? py_str(date) : strftime(date, "%Y%m%d");
}

}  // namespace

py::object load_observation_data_from_file(py::handle output_base, py::handle obs_type,
                                           py::handle region, py::handle variable,
                                           py::handle start_date, py::handle end_date,
                                           py::handle time_avg, py::handle config,
                                           py::handle debug) {
    // Both live outside the guarded call because the failure handler prints them; the name is
    // still empty when the failure came before it was put together.
    std::string name;
    std::string format;
    return guarded(
        [&]() -> py::object {
            format = py_str(config_get(config, "save_data_format", py::str("csv")));
            const std::string start = period_text(start_date), end = period_text(end_date);
            const std::string observation =
                config.contains("obs_suffix")
                    ? py_str(config[py::str("obs_suffix")])
                    : py_str(obs_type) + "_" + py_str(region);
            // Base "out/run", type "obs", region "EU", variable "o3", January 2020 and "daily"
            // give "out/run_obs_EU_o3_20200101-20200131_daily"; a configured obs_suffix takes the
            // place of "obs_EU".
            name = py_str(output_base) + "_" + observation + "_" + py_str(variable) + "_" + start +
                   "-" + end + "_" + py_str(time_avg);
            log::info("Loading observation data from: " + name + "." + format);
            py::object table = module_attr("read_data")(name, "data_format"_a = format,
                                                        "debug"_a = debug);
            // The file read, so that nobody writes a table over its own source.
            table.attr("attrs")["source_file"] = name + "." + format;
            return table;
        },
        [&](const Failure& failure) -> py::object {
            log::warning("Could not load observation data from file: " + failure.message());
            if (!name.empty()) log::warning("  Tried filename: " + name + "." + format);
            return py::none();
        });
}

}  // namespace plixa::maps
