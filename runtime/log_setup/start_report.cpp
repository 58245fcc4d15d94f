/*
 * Logs the framed version block and one line for each kind of task input. The input lines come
 * from a table that pairs a config switch with a path key and two texts, so a further kind of
 * input needs a new row and no new code.
 */
#include "start_report.hpp"

#include <string>

#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"

namespace plixa::log_setup {
namespace {

const std::string kRule(65, '=');

struct TaskInput {
    const char* switch_key;
    const char* path_key;
    const char* available;  // followed by the path
    const char* absent;
};

// Rows are logged in this order. The path is appended directly, so each `available` text ends in a
// space: an obs_path of /data/obs gives "Observation input path available: /data/obs".
const TaskInput kTaskInputs[] = {
    {"use_mod", "mod_path", "Model input path available: ",
     "No model input path ('mod_path') provided. Model processing will be skipped."},
    {"use_obs", "obs_path", "Observation input path available: ",
     "No observation input path ('obs_path') provided. Observation processing will be "
     "skipped."},
    {"use_station_file", "station_file", "Station file available: ",
     "No station file provided. Region-based station selection will be used if needed."},
};

}  // namespace

void log_banner(py::handle version, py::handle release_date, py::handle distribution) {
    // Labels padded to one width so that the colons line up.
    log::info(kRule);
    log::info("PLIXA Version       : " + py_str(version));
    log::info("PLIXA Release Date  : " + py_str(release_date));
    log::info("PLIXA Mode          : " + py_str(distribution));
    log::info(kRule);
}

void log_input_availability(py::handle config) {
    for (const TaskInput& input : kTaskInputs) {
        // With a dict, `get` returns None for an absent switch, which counts as off.
        if (truthy(config.attr("get")(input.switch_key)))
            log::info(input.available + py_str(config[py::str(input.path_key)]));
        else
            log::info(input.absent);
    }
}

}  // namespace plixa::log_setup
