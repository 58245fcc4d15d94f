#include "driver.hpp"

#include <optional>

#include "command_line.hpp"
#include "plixa/core.hpp"
#include "tool_module.hpp"

namespace plixa::extract_sites {
namespace {

const std::string kRule(80, '=');

[[noreturn]] void fail(const std::string& message) {
    log::error(message);
    exit_process(1);
}

// The run's inputs, from the task file or the command line.
struct RunInputs {
    std::string obs_path;
    std::string obs_type;
    std::string obs_version = "latest";
    std::optional<std::vector<std::string>> variables;
    std::optional<std::string> start_date;
    std::optional<std::string> end_date;
};

std::optional<std::string> text_option(py::handle args, const char* field) {
    py::object value = args.attr(field);
    if (value.is_none()) return std::nullopt;
    return value.cast<std::string>();
}

// A text value of the task, absent for a missing key or null; another kind
// of value ends the run.
std::optional<std::string> task_text(const py::dict& task, const char* key) {
    if (!task.contains(key)) return std::nullopt;
    py::object value = task[key];
    if (value.is_none()) return std::nullopt;
    if (!py::isinstance<py::str>(value))
        fail(std::string("Task key '") + key + "' must be text, not " + type_name(value));
    return value.cast<std::string>();
}

// Names of a comma list, stripped, empty ones dropped ("o3, no2" gives o3
// and no2).
std::vector<std::string> comma_names(const std::string& text) {
    std::vector<std::string> names;
    for (const std::string& piece : split(text, ',')) {
        std::string name = strip(piece);
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

// A task's `variable`: a comma list of names, or the evaluation's
// specification text ("O3|o3|o3|ppb;NO2|no2|no2"), whose observation
// variables (or display names, where a specification has none) are taken.
std::vector<std::string> task_variables(const std::string& text) {
    if (text.find_first_of("|;") == std::string::npos) return comma_names(text);
    py::object parse = import_now("plixa.py.style").attr("parse_variable_spec_extended");
    std::vector<std::string> names;
    for (const std::string& spec : split(text, ';')) {
        if (strip(spec).empty()) continue;
        py::object parsed;
        try {
            parsed = parse(spec);
        } catch (py::error_already_set& error) {
            if (!error.matches(PyExc_ValueError)) throw;
            fail("Task variable '" + spec +
                 "' is not a variable specification: " + py_str(error.value()));
        }
        py::object name = parsed["obs_var"];
        if (!truthy(name)) name = parsed["user_var"];
        std::string text_name = truthy(name) ? strip(py_str(name)) : std::string();
        if (!text_name.empty()) names.push_back(text_name);
    }
    return names;
}

RunInputs inputs_from_task(py::handle args) {
    py::object config;
    try {
        config = tool_attr("load_config_from_json")(args.attr("config"), args.attr("task"));
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_Exception)) throw;
        std::string message = py_str(error.value());
        if (error.matches(cached_attr("json", "JSONDecodeError")))
            message = "Config file " + expand_task_path(py_str(args.attr("config"))) +
                      " is not valid JSON: " + message;
        fail(message);
    }
    py::dict task = config;
    std::string where = "Task " + py_str(args.attr("task")) + " of " + py_str(args.attr("config"));
    RunInputs inputs;
    std::optional<std::string> obs_path = task_text(task, "obs_path");
    if (!obs_path) fail(where + " has no 'obs_path'");
    inputs.obs_path = *obs_path;
    // The evaluation reads the observation type from either key.
    std::optional<std::string> obs_type = task_text(task, "obs_dataset_type");
    if (!obs_type) obs_type = task_text(task, "obs_type");
    if (!obs_type) fail(where + " has no 'obs_dataset_type' (or 'obs_type')");
    inputs.obs_type = *obs_type;
    inputs.obs_version = task_text(task, "obs_dataset_version").value_or("latest");
    if (std::optional<std::string> variable = task_text(task, "variable"))
        inputs.variables = task_variables(*variable);
    std::optional<std::string> start = text_option(args, "start_date");
    std::optional<std::string> end = text_option(args, "end_date");
    inputs.start_date = start && !start->empty() ? start : task_text(task, "start_date");
    inputs.end_date = end && !end->empty() ? end : task_text(task, "end_date");
    return inputs;
}

RunInputs inputs_from_options(py::handle args) {
    RunInputs inputs;
    inputs.obs_path = text_option(args, "obs_path").value_or("");
    inputs.obs_type = text_option(args, "obs_type").value_or("");
    inputs.obs_version = text_option(args, "obs_version").value_or("latest");
    std::optional<std::string> variables = text_option(args, "variables");
    if (variables && !variables->empty()) inputs.variables = comma_names(*variables);
    inputs.start_date = text_option(args, "start_date");
    inputs.end_date = text_option(args, "end_date");
    return inputs;
}

std::string date_text(py::handle date) { return py_str(date.attr("strftime")("%Y-%m-%d")); }

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

bool root_level_is_debug() {
    return cached_attr("logging", "getLogger")().attr("level").cast<int>() == log::DEBUG;
}

}  // namespace

void run_station_extraction() {
    py::object args = tool_attr("parse_arguments")();
    log::info(kRule);
    log::info("PLIXA Station Extractor");
    log::info(kRule);

    RunInputs inputs =
        truthy(args.attr("config")) ? inputs_from_task(args) : inputs_from_options(args);

    py::object start_date = py::none(), end_date = py::none();
    if (inputs.start_date && !inputs.start_date->empty() && inputs.end_date &&
        !inputs.end_date->empty()) {
        py::object strptime = cached_attr("datetime", "datetime").attr("strptime");
        try {
            start_date = strptime(*inputs.start_date, "%Y-%m-%d");
            end_date = strptime(*inputs.end_date, "%Y-%m-%d");
        } catch (py::error_already_set& error) {
            if (!error.matches(PyExc_ValueError)) throw;
            log::error("Error parsing dates: " + py_str(error.value()));
            fail("Expected format: YYYY-MM-DD");
        }
    }

    py::object expanded = cached_attr("os.path", "expandvars")(inputs.obs_path);
    std::string obs_path = py_str(cached_attr("os.path", "expanduser")(expanded));
    std::string obs_version = inputs.obs_version;
    std::string station_type = py_str(args.attr("station_type"));
    std::string output = py_str(args.attr("output"));
    std::optional<std::string> region = text_option(args, "region");
    bool region_given = region && !region->empty();

    log::info("Configuration:");
    log::info("  Observation path: " + obs_path);
    log::info("  Observation type: " + inputs.obs_type);
    log::info("  Version: " + obs_version);
    if (inputs.variables && !inputs.variables->empty())
        log::info("  Variables: " + joined(*inputs.variables));
    if (!start_date.is_none())
        log::info("  Date range: " + date_text(start_date) + " to " + date_text(end_date));
    log::info("  Station type: " + station_type);
    if (station_type == "urban" || station_type == "rural")
        log::info("  Urban radius: " + float_repr(args.attr("urban_radius_km").cast<double>()) +
                  " km");
    if (region_given) {
        py::dict regions = tool_attr("REGION_METADATA");
        std::string name = *region;
        if (regions.contains(*region)) {
            py::object row = regions[py::str(*region)];
            if (py::isinstance<py::dict>(row) && py::dict(row).contains("name"))
                name = py_str(row["name"]);
        }
        log::info("  Region filter: " + name + " (" + *region + ")");
    }
    log::info("  Output file: " + output);
    log::info("");

    py::object sample_size = args.attr("sample_size");
    py::list nc_files;
    std::string obs_type_lower = py_lower(inputs.obs_type);
    if (starts_with(obs_type_lower, "ghost-") || starts_with(obs_type_lower, "ghost_")) {
        std::string network = replace_all(replace_all(obs_type_lower, "ghost-", ""), "ghost_", "");
        const std::string frequency = "monthly";
        log::info("Detected GHOST observation type: network=" + network +
                  ", frequency=" + frequency);
        py::object path = cached_attr("pathlib", "Path")(obs_path);
        std::string name = py_str(path.attr("name"));
        std::string ghost_base = obs_path;
        std::string with_prefix = "ghost_" + network;
        if (starts_with(name, "v_") && truthy(cached_attr("os.path", "isdir")(obs_path))) {
            ghost_base = py_str(path.attr("parent").attr("parent"));
            network = py_str(path.attr("parent").attr("name"));
            obs_version = name;
            log::info("Using complete GHOST path: base=" + ghost_base + ", network=" + network +
                      ", version=" + obs_version);
        } else if (name == network || name == with_prefix) {
            ghost_base = py_str(path.attr("parent"));
            network = name;
        } else if (truthy(cached_attr("os.path", "exists")(
                       cached_attr("os.path", "join")(obs_path, with_prefix)))) {
            network = with_prefix;
        }
        nc_files = tool_attr("find_ghost_observation_files")(
            py::arg("obs_path") = ghost_base, py::arg("network") = network,
            py::arg("obs_version") = obs_version, py::arg("frequency") = frequency,
            py::arg("start_date") = start_date, py::arg("end_date") = end_date,
            py::arg("sample_size") = sample_size);
    } else {
        py::object variables = py::none();
        if (inputs.variables) variables = py::cast(*inputs.variables);
        try {
            nc_files =
                tool_attr("find_observation_files")(obs_path, inputs.obs_type, obs_version,
                                                    variables, start_date, end_date, sample_size);
        } catch (py::error_already_set& error) {
            if (!error.matches(PyExc_FileNotFoundError)) throw;
            fail(py_str(error.value()));
        }
    }
    if (nc_files.empty()) fail("No observation files found. Cannot extract stations.");

    std::size_t file_count = nc_files.size();
    log::info("\nExtracting station metadata from " + std::to_string(file_count) + " file(s)...");
    py::list station_dataframes;
    py::object extract = tool_attr("extract_sites_from_netcdf");
    bool every_file = root_level_is_debug();
    std::size_t number = 0, without_stations = 0;
    for (py::handle file : nc_files) {
        ++number;
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (every_file || number % 10 == 0)
            log::info("  Processing file " + std::to_string(number) + "/" +
                      std::to_string(file_count) + ": " +
                      py_str(cached_attr("os.path", "basename")(file)));
        py::object table = extract(file);
        if (py::len(table) > 0)
            station_dataframes.append(table);
        else
            ++without_stations;
    }
    if (without_stations > 0)
        log::warning("  " + std::to_string(without_stations) + " of " + std::to_string(file_count) +
                     " file(s) gave no station metadata");
    if (station_dataframes.empty())
        fail("No station metadata could be extracted from observation files.");

    log::info("\nMerging station metadata...");
    py::object merged = tool_attr("merge_station_metadata")(station_dataframes);
    log::info("  Unique stations found: " + std::to_string(py::len(merged)));

    std::optional<std::string> metadata_file = text_option(args, "metadata_file");
    if (metadata_file && !metadata_file->empty()) {
        log::info("\nEnriching with metadata file: " + *metadata_file);
        merged = tool_attr("enrich_with_metadata")(merged, *metadata_file);
    }

    py::object filtered =
        tool_attr("filter_stations_by_type")(merged, station_type, args.attr("urban_radius_km"));
    if (region_given) {
        try {
            filtered = tool_attr("filter_stations_by_region")(filtered, *region);
        } catch (py::error_already_set& error) {
            if (!error.matches(PyExc_ValueError)) throw;
            fail(py_str(error.value()));
        }
    }

    py::object max_stations = args.attr("max_stations");
    if (!max_stations.is_none() && truthy(max_stations)) {
        long long limit = max_stations.cast<long long>();
        long long available = static_cast<long long>(py::len(filtered));
        if (available > limit) {
            log::info("\n  Sampling " + std::to_string(limit) + " stations from " +
                      std::to_string(available) + " available (random selection)");
            filtered = filtered.attr("sample")(py::arg("n") = limit, py::arg("random_state") = 42)
                           .attr("reset_index")(py::arg("drop") = true);
        }
    }

    try {
        tool_attr("write_station_file")(filtered, output);
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_OSError)) throw;
        fail("Cannot write station file " + output + ": " + py_str(error.value()));
    }

    log::info("");
    log::info(kRule);
    log::info("Station extraction complete");
    log::info(kRule);
}

}  // namespace plixa::extract_sites
