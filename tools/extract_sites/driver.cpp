/*
 * Turns the command line or a task of a config file into one written station list. The inputs
 * become a RunSettings object, which yields the observation files, then one station table per
 * usable file, then a merged, filtered and possibly sampled table. The steps run in that order
 * because each needs the result of the one before, and the GHOST search may still change the
 * version held in the settings. Failures that the code expects go through fail, which logs an
 * error and exits with status 1, while other Python exceptions pass up to the caller.
 */
#include "driver.hpp"

#include <algorithm>
#include <optional>

#include "arguments.hpp"
#include "command_line.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "station_extraction.hpp"

namespace plixa::extract_sites {
namespace {

const std::string kRule(80, '=');

// Callers count on this never returning: they dereference an optional or use a checked value on
// the line after it without a further test.
[[noreturn]] void fail(const std::string& message) {
    log::error(message);
    exit_process(1);
}

// The run's inputs, from the task file or the command line.
struct RunInputs {
    std::string obs_path;
    std::string obs_type;
    std::string obs_version = "latest";
    // Absent and empty mean the same to the code that reads this: no variable filter.
    std::optional<std::vector<std::string>> variables;
    // The dates stay text until parse_dates, which turns them into datetimes only when both are
    // present and not empty.
    std::optional<std::string> start_date;
    std::optional<std::string> end_date;
    std::vector<std::string> regions;  // none: no region filter
};

// Option values and task texts as UTF-8 bytes with their undecodable bytes
// kept (core's conversions), so that paths that are not UTF-8 work.
std::optional<std::string> text_option(py::handle args, const char* field) {
    // None becomes an absent value, but an empty text stays present. Callers that treat "" as not
    // given therefore test for it themselves.
    py::object value = args.attr(field);
    if (value.is_none()) return std::nullopt;
    return utf8_bytes(value);
}

// A text value of the task, absent for a missing key or null; another kind
// of value ends the run.
std::optional<std::string> task_text(const py::dict& task, const char* key) {
    if (!task.contains(key)) return std::nullopt;
    py::object value = task[key];
    if (value.is_none()) return std::nullopt;
    if (!py::isinstance<py::str>(value))
        fail(std::string("Task key '") + key + "' must be text, not " + type_name(value));
    return utf8_bytes(value);
}

// The task's regions: a text of codes separated by ",", or a list of texts.
std::vector<std::string> task_regions(const py::dict& task, const std::string& where) {
    // A missing or null region gives an empty list, which means no region filter.
    if (!task.contains("region") || task["region"].is_none()) return {};
    py::object value = task["region"];
    std::vector<std::string> codes;
    if (py::isinstance<py::str>(value)) {
        // Blank pieces are dropped, so "A, ,B" gives A and B. Order and repeats are kept.
        for (const std::string& piece : split(utf8_bytes(value), ','))
            if (!strip(piece).empty()) codes.push_back(strip(piece));
        return codes;
    }
    if (!py::isinstance<py::list>(value))
        fail(where + ": 'region' must be text or a list of texts");
    // Items of a list are stripped but not split at commas, so the item "A,B" stays a single code.
    for (py::handle item : value) {
        if (!py::isinstance<py::str>(item))
            fail(where + ": 'region' must be text or a list of texts");
        if (!strip(utf8_bytes(item)).empty()) codes.push_back(strip(utf8_bytes(item)));
    }
    return codes;
}

// The observation type and version name folders; a name that is a path (or
// leads out of one) is refused before any folder is looked at.
void require_folder_name(const std::string& value, const std::string& what) {
    if (!is_folder_name(value))
        fail(what + " " + py_repr(str_from_utf8(value)) + " " + kFolderNameRule);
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
    // A "|" or ";" anywhere marks the text as specifications. Without either, "o3, no2" takes the
    // short way and the parser's module is not imported.
    if (text.find_first_of("|;") == std::string::npos) return comma_names(text);
    py::object parse = import_now("plixa.py.style").attr("parse_variable_spec_extended");
    std::vector<std::string> names;
    for (const std::string& spec : split(text, ';')) {
        // A closing ";" leaves a blank last piece, which is skipped rather than handed to the
        // parser as a bad specification.
        if (strip(spec).empty()) continue;
        py::object parsed;
        try {
            parsed = parse(str_from_utf8(spec));
        } catch (py::error_already_set& error) {
            // Only a ValueError is reported as a bad specification; another exception is passed on
            // with its traceback intact.
            if (!error.matches(PyExc_ValueError)) throw;
            fail("Task variable '" + spec +
                 "' is not a variable specification: " + py_str(error.value()));
        }
        py::object name = parsed["obs_var"];
        if (!truthy(name)) name = parsed["user_var"];
        // When both fields are empty the specification adds no name and the loop goes on with the
        // next one.
        std::string text_name = truthy(name) ? strip(py_str(name)) : std::string();
        if (!text_name.empty()) names.push_back(text_name);
    }
    return names;
}

// Reads the task through load_config_from_json and lays the command line over it: dates and region
// given as options win, while path, type, version and variables come from the task alone. The
// regions are only collected here; run_settings checks their codes later.
RunInputs inputs_from_task(py::handle args) {
    py::object config;
    try {
        config = own_global("load_config_from_json")(args.attr("config"), args.attr("task"));
    } catch (py::error_already_set& error) {
        // KeyboardInterrupt and SystemExit do not derive from Exception, so they pass through
        // instead of being reported as a config error.
        if (!error.matches(PyExc_Exception)) throw;
        std::string message = py_str(error.value());
        // A JSON error's own text gives the line and column but not the file, so the expanded
        // config path is put in front of it.
        if (error.matches(cached_attr("json", "JSONDecodeError")))
            message = "Config file " + expand_task_path(py_str(args.attr("config"))) +
                      " is not valid JSON: " + message;
        fail(message);
    }
    py::dict task = config;
    std::string where = "Task " + py_str(args.attr("task")) + " of " + py_str(args.attr("config"));
    RunInputs inputs;
    std::optional<std::string> obs_path = task_text(task, "obs_path");
    // The dereference on the next line is valid only because fail does not return.
    if (!obs_path) fail(where + " has no 'obs_path'");
    inputs.obs_path = *obs_path;
    // The evaluation reads the observation type from either key.
    std::optional<std::string> obs_type = task_text(task, "obs_dataset_type");
    // The second key is looked at only when the first is missing or null, so 'obs_dataset_type'
    // wins when a task has both.
    if (!obs_type) obs_type = task_text(task, "obs_type");
    if (!obs_type) fail(where + " has no 'obs_dataset_type' (or 'obs_type')");
    inputs.obs_type = *obs_type;
    inputs.obs_version = task_text(task, "obs_dataset_version").value_or("latest");
    if (std::optional<std::string> variable = task_text(task, "variable"))
        inputs.variables = task_variables(*variable);
    std::optional<std::string> start = text_option(args, "start_date");
    std::optional<std::string> end = text_option(args, "end_date");
    // Each date falls back by itself: a start date from the command line can be paired with the
    // task's end date. An empty option counts as not given.
    inputs.start_date = start && !start->empty() ? start : task_text(task, "start_date");
    inputs.end_date = end && !end->empty() ? end : task_text(task, "end_date");
    std::optional<std::string> region = text_option(args, "region");
    // A region option replaces the task's whole list and is taken as one code, without splitting
    // at commas.
    if (region && !region->empty())
        inputs.regions = {*region};
    else
        inputs.regions = task_regions(task, where);
    // The names are checked once their fallbacks are settled, so the default "latest" goes through
    // the same rule as a name from the task.
    require_folder_name(inputs.obs_type, where + ": 'obs_dataset_type'");
    require_folder_name(inputs.obs_version, where + ": 'obs_dataset_version'");
    return inputs;
}

// An absent path or type becomes empty text here without an error. Variables are read as a plain
// comma list only; the specification form with "|" belongs to the task file.
RunInputs inputs_from_options(py::handle args) {
    RunInputs inputs;
    inputs.obs_path = text_option(args, "obs_path").value_or("");
    inputs.obs_type = text_option(args, "obs_type").value_or("");
    inputs.obs_version = text_option(args, "obs_version").value_or("latest");
    std::optional<std::string> variables = text_option(args, "variables");
    if (variables && !variables->empty()) inputs.variables = comma_names(*variables);
    inputs.start_date = text_option(args, "start_date");
    inputs.end_date = text_option(args, "end_date");
    std::optional<std::string> region = text_option(args, "region");
    if (region && !region->empty()) inputs.regions = {*region};
    return inputs;
}

// The texts of a list of names, ", " between them.
std::string listed(py::handle names) {
    std::string text;
    for (py::handle name : names) text += (text.empty() ? "" : ", ") + py_str(name);
    return text;
}

// An unknown region code ends the run before any file is read, naming the
// codes it may have meant and listing every code.
void require_known_regions(const std::vector<std::string>& codes) {
    py::dict regions = own_global("REGION_METADATA");
    for (const std::string& code : codes) {
        py::str key = str_from_utf8(code);
        // The match is exact, letter case included. The first unknown code ends the run, so later
        // ones are not reported.
        if (regions.contains(key)) continue;
        py::list known(regions.attr("keys")());
        // Asks for at most three codes with a similarity of 0.5 or more. The comparison is
        // case-sensitive: "ab" and "AB" share no character and score 0, which is why the loop
        // below looks for codes that differ in case alone.
        py::list close = cached_attr("difflib", "get_close_matches")(key, known, py::arg("n") = 3,
                                                                     py::arg("cutoff") = 0.5);
        py::list same_letters;
        for (py::handle name : known)
            if (py_lower(py_str(name)) == py_lower(code)) same_letters.append(name);
        // A code that differs only in letter case is the better guess, so it replaces the similar
        // ones instead of joining them.
        const std::string hint = listed(same_letters.empty() ? close : same_letters);
        fail("Unknown region code " + py_repr(key) +
             (hint.empty() ? std::string() : " (did you mean " + hint + "?)") + "; the " +
             std::to_string(regions.size()) + " region codes: " + listed(known) +
             " (plixa-extract-sites --list-regions shows their names and boxes)");
    }
}

std::string lower_text(const std::string& text) { return py_lower(text); }

// Whether a file's variables hold one of `wanted` (lower case), letter case
// aside.
bool holds_one_of(const std::vector<std::string>& held, const std::vector<std::string>& wanted) {
    // Only the held names are lowered here. The caller must pass `wanted` already in lower case,
    // as station_tables does, or a name such as "O3" would match nothing.
    for (const std::string& name : held) {
        const std::string lower = lower_text(name);
        for (const std::string& variable : wanted)
            if (lower == variable) return true;
    }
    return false;
}

// Needs a datetime; None has no strftime, so callers test for it first.
std::string date_text(py::handle date) { return py_str(date.attr("strftime")("%Y-%m-%d")); }

std::string joined(const std::vector<std::string>& names, const char* separator = ", ") {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : separator) + name;
    return text;
}

// The stations inside any of the regions, in their order (the filter's own
// lines for each region).
py::object stations_in_regions(py::handle stations, const std::vector<std::string>& codes) {
    py::object filter = own_global("filter_stations_by_region");
    // With one region the filter's result is returned as it is, without building a mask or logging
    // the combined count.
    if (codes.size() == 1) return filter(stations, str_from_utf8(codes[0]));
    py::object index = stations.attr("index");
    // The mask starts all false, with one entry per station, and each region switches on the rows
    // it kept. With rows 0 to 4, regions keeping 0, 2 and 2, 3 give rows 0, 2 and 3, so a station
    // in both regions appears once.
    py::object inside = cached_attr("numpy", "zeros")(py::len(stations), py::arg("dtype") = "bool");
    for (const std::string& code : codes) {
        py::object kept = filter(stations, str_from_utf8(code));
        // Rows are recognised by index label, so the filter has to return them under the labels
        // they had in `stations`. A renumbered result would mark the wrong rows.
        inside = inside.attr("__or__")(index.attr("isin")(kept.attr("index")));
    }
    py::object union_of = stations.attr("__getitem__")(inside);
    log::info("  Stations within " + joined(codes, " or ") + ": " +
              std::to_string(py::len(union_of)));
    return union_of;
}

bool root_level_is_debug() {
    // Called without a name, getLogger returns the root logger. The test is for equality, so
    // another level does not count, even a lower one.
    return cached_attr("logging", "getLogger")().attr("level").cast<int>() == log::DEBUG;
}

// The run's settings once its inputs are read: the dates parsed, the
// observation path expanded.
struct RunSettings {
    RunInputs inputs;
    // Either both are None or both are datetimes, so later code may test the start date alone.
    py::object start_date = py::none(), end_date = py::none();
    // obs_path is the expanded form of inputs.obs_path. obs_version starts as a copy of the input
    // and is replaced when a GHOST path names a version folder itself.
    std::string obs_path, obs_version, station_type;
    py::object output;
};

// Both dates, or neither; a date not in YYYY-MM-DD ends the run.
void parse_dates(RunSettings& run) {
    const RunInputs& inputs = run.inputs;
    // With one bound missing or empty, both dates stay None and the other bound is ignored without
    // a message.
    if (!(inputs.start_date && !inputs.start_date->empty() && inputs.end_date &&
          !inputs.end_date->empty()))
        return;
    py::object strptime = cached_attr("datetime", "datetime").attr("strptime");
    try {
        // A date of the right shape that does not exist, such as 2021-02-30, also raises
        // ValueError and is handled below. If the end date fails after the start date was set, the
        // run ends, so no half-set range is left.
        run.start_date = strptime(*inputs.start_date, "%Y-%m-%d");
        run.end_date = strptime(*inputs.end_date, "%Y-%m-%d");
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_ValueError)) throw;
        log::error("Error parsing dates: " + py_str(error.value()));
        fail("Expected format: YYYY-MM-DD");
    }
}

RunSettings run_settings(py::handle args) {
    RunSettings run;
    // An empty config option counts as none, and the inputs then come from the options.
    run.inputs = truthy(args.attr("config")) ? inputs_from_task(args) : inputs_from_options(args);
    parse_dates(run);
    // Variables are expanded before "~", so a variable whose value begins with "~" works too: with
    // DATA set to "~/obs", "$DATA/x" becomes "~/obs/x" and then a path in the home directory.
    py::object expanded = cached_attr("os.path", "expandvars")(str_from_utf8(run.inputs.obs_path));
    run.obs_path = py_str(cached_attr("os.path", "expanduser")(expanded));
    run.obs_version = run.inputs.obs_version;
    run.station_type = py_str(args.attr("station_type"));
    run.output = args.attr("output");
    // Checked before the file search, so that a mistyped code fails at once. log_configuration
    // also relies on it when it looks each code up.
    require_known_regions(run.inputs.regions);
    return run;
}

void log_configuration(const RunSettings& run, py::handle args) {
    const RunInputs& inputs = run.inputs;
    log::info("Configuration:");
    log::info("  Observation path: " + run.obs_path);
    log::info("  Observation type: " + inputs.obs_type);
    log::info("  Version: " + run.obs_version);
    if (inputs.variables && !inputs.variables->empty())
        log::info("  Variables: " + joined(*inputs.variables));
    // Testing the start is enough, since parse_dates sets both dates or neither.
    if (!run.start_date.is_none())
        log::info("  Date range: " + date_text(run.start_date) + " to " + date_text(run.end_date));
    log::info("  Station type: " + run.station_type);
    if (run.station_type == "urban" || run.station_type == "rural")
        log::info("  Urban radius: " + float_repr(args.attr("urban_radius_km").cast<double>()) +
                  " km");
    if (!inputs.regions.empty()) {
        py::dict regions = own_global("REGION_METADATA");
        std::vector<std::string> shown;
        for (const std::string& code : inputs.regions) {
            std::string name = code;
            // The key exists, because require_known_regions has already ended the run for unknown
            // codes. A row without a name leaves the code standing in for it.
            py::object row = regions[str_from_utf8(code)];
            if (py::isinstance<py::dict>(row) && py::dict(row).contains("name"))
                name = py_str(row["name"]);
            shown.push_back(name + " (" + code + ")");
        }
        log::info("  Region filter: " + joined(shown));
    }
    log::info("  Output file: " + py_str(run.output));
    log::info("");
}

bool is_ghost_type(const std::string& obs_type) {
    const std::string lower = py_lower(obs_type);
    // The separator is part of the prefix, so plain "ghost" or "ghostly" is not a GHOST type.
    return starts_with(lower, "ghost-") || starts_with(lower, "ghost_");
}

// The monthly files of a GHOST network: the path may name the base folder,
// the network's folder or a version folder of it.
py::list ghost_files(RunSettings& run, const py::object& sample_size) {
    // The type is lowered first, so "GHOST-Net" and "ghost_net" both give "net". The prefix is
    // added back below when the folder on disk carries it.
    std::string network =
        replace_all(replace_all(py_lower(run.inputs.obs_type), "ghost-", ""), "ghost_", "");
    const std::string frequency = "monthly";
    log::info("Detected GHOST observation type: network=" + network + ", frequency=" + frequency);
    const std::string& obs_path = run.obs_path;
    py::object path = cached_attr("pathlib", "Path")(str_from_utf8(obs_path));
    std::string name = py_str(path.attr("name"));
    std::string ghost_base = obs_path;
    std::string with_prefix = "ghost_" + network;
    // For "/data/ghost_net/v_1" the base becomes "/data", the network "ghost_net" and the version
    // "v_1". The path thus overrides both the network from the type and the version asked for. A
    // name that starts with "v_" but is not an existing directory falls through to the other
    // cases.
    if (starts_with(name, "v_") && is_directory(str_from_utf8(obs_path))) {
        ghost_base = py_str(path.attr("parent").attr("parent"));
        network = py_str(path.attr("parent").attr("name"));
        run.obs_version = name;
        log::info("Using complete GHOST path: base=" + ghost_base + ", network=" + network +
                  ", version=" + run.obs_version);
    } else if (name == network || name == with_prefix) {
        // The path already names the network's folder, so the base is one level up and the
        // folder's own spelling, with or without the prefix, is kept as the network.
        ghost_base = py_str(path.attr("parent"));
        network = name;
    } else if (path_exists(join_path(str_from_utf8(obs_path), str_from_utf8(with_prefix)))) {
        // The path is the base folder and holds the prefixed form. If it does not, the bare
        // network name is passed on unchanged.
        network = with_prefix;
    }
    return own_global("find_ghost_observation_files")(
        py::arg("obs_path") = str_from_utf8(ghost_base),
        py::arg("network") = str_from_utf8(network),
        py::arg("obs_version") = str_from_utf8(run.obs_version), py::arg("frequency") = frequency,
        py::arg("start_date") = run.start_date, py::arg("end_date") = run.end_date,
        py::arg("sample_size") = sample_size);
}

// The observation files to read; none ends the run.
py::list observation_files(RunSettings& run, py::handle args) {
    py::object sample_size = args.attr("sample_size");
    py::list nc_files;
    if (is_ghost_type(run.inputs.obs_type)) {
        nc_files = ghost_files(run, sample_size);
    } else {
        // The variables are tested on what each file holds, as it is read
        // below, not on the file names.
        try {
            nc_files = own_global("find_observation_files")(
                str_from_utf8(run.obs_path), str_from_utf8(run.inputs.obs_type),
                str_from_utf8(run.obs_version), py::none(), run.start_date, run.end_date,
                sample_size);
        } catch (py::error_already_set& error) {
            // Only the search's own "not found" error becomes a plain message; a different
            // exception is passed on.
            if (!error.matches(PyExc_FileNotFoundError)) throw;
            fail(py_str(error.value()));
        }
    }
    // A search that succeeds but matches nothing, for instance because of the date range, also
    // ends here.
    if (nc_files.empty()) fail("No observation files found. Cannot extract stations.");
    return nc_files;
}

// The station table of each file that holds one of the variables asked for
// (every file when none is asked for, or for GHOST); no table ends the run.
py::list station_tables(const py::list& nc_files, const RunInputs& inputs) {
    std::size_t file_count = nc_files.size();
    log::info("\nExtracting station metadata from " + std::to_string(file_count) + " file(s)...");
    py::list station_dataframes;
    // At debug level each file is announced, otherwise every tenth, so 35 files give lines for 10,
    // 20 and 30.
    bool every_file = root_level_is_debug();
    std::size_t number = 0, without_stations = 0, without_variables = 0;
    // Stays empty when no filter applies, and the tests below read that as "take every file".
    std::vector<std::string> wanted;
    if (inputs.variables && !inputs.variables->empty() && !is_ghost_type(inputs.obs_type))
        for (const std::string& name : *inputs.variables) wanted.push_back(lower_text(name));
    std::vector<std::string> seen_variables;  // a sample, for the message when none matches
    for (py::handle file : nc_files) {
        ++number;
        // A long loop in C++ does not notice Ctrl-C by itself. This runs pending Python signal
        // handlers, and an exception they raise is carried on as a C++ one.
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        const std::string path = utf8_bytes(file);
        if (every_file || number % 10 == 0)
            log::info("  Processing file " + std::to_string(number) + "/" +
                      std::to_string(file_count) + ": " + base_name(file));
        std::vector<std::string> held;
        // The names a file holds are asked for only when they will be compared; a null pointer
        // means they are not wanted.
        py::object table = extract_file_sites(path, wanted.empty() ? nullptr : &held);
        // The file has been read by now, but its table is dropped. It counts as lacking the
        // variables and not as lacking stations, so the two totals do not overlap.
        if (!wanted.empty() && !holds_one_of(held, wanted)) {
            ++without_variables;
            // Gathers up to 12 different names, in the order first met, to show what the files do
            // hold if none matches.
            for (const std::string& name : held)
                if (seen_variables.size() < 12 &&
                    std::find(seen_variables.begin(), seen_variables.end(), name) ==
                        seen_variables.end())
                    seen_variables.push_back(name);
            log::debug("  " + base_name(file) + " holds none of the variables");
            continue;
        }
        if (py::len(table) > 0)
            station_dataframes.append(table);
        else
            ++without_stations;
    }
    if (!wanted.empty()) {
        // With 10 files of which 3 lack the variables, the line reads "7 of 10".
        const std::size_t holding = file_count - without_variables;
        log::info("  Variable filter: " + std::to_string(holding) + " of " +
                  std::to_string(file_count) + " file(s) hold " + joined(*inputs.variables));
        // Tested before the empty-table check below, so that the user learns about the variable
        // name rather than getting the general message.
        if (holding == 0)
            fail("None of the " + std::to_string(file_count) + " file(s) holds a variable named " +
                 joined(*inputs.variables, " or ") +
                 (seen_variables.empty() ? std::string()
                                         : " (their variables: " + joined(seen_variables) + ")"));
    }
    if (without_stations > 0)
        log::warning("  " + std::to_string(without_stations) + " of " + std::to_string(file_count) +
                     " file(s) gave no station metadata (--debug names the reason of each)");
    if (station_dataframes.empty())
        fail("No station metadata could be extracted from observation files.");
    return station_dataframes;
}

// The stations of the list: merged, enriched, filtered by type and region,
// and sampled down to --max-stations.
py::object selected_stations(const py::list& station_dataframes, const RunSettings& run,
                             py::handle args) {
    log::info("\nMerging station metadata...");
    // The tables of different files can repeat a station, so the counts from here on are of merged
    // stations, not of rows read.
    py::object merged = own_global("merge_station_metadata")(station_dataframes);
    log::info("  Unique stations found: " + std::to_string(py::len(merged)));

    std::optional<std::string> metadata_file = text_option(args, "metadata_file");
    if (metadata_file && !metadata_file->empty()) {
        log::info("\nEnriching with metadata file: " + *metadata_file);
        merged = own_global("enrich_with_metadata")(merged, args.attr("metadata_file"));
    }

    // The type filter runs on the enriched table and the region filter on what it leaves. Sampling
    // comes last, so the limit applies to stations that passed both.
    py::object filtered = own_global("filter_stations_by_type")(merged, run.station_type,
                                                                args.attr("urban_radius_km"));
    if (!run.inputs.regions.empty()) {
        try {
            filtered = stations_in_regions(filtered, run.inputs.regions);
        } catch (py::error_already_set& error) {
            if (!error.matches(PyExc_ValueError)) throw;
            fail(py_str(error.value()));
        }
    }

    py::object max_stations = args.attr("max_stations");
    // None and 0 both mean no limit.
    if (!max_stations.is_none() && truthy(max_stations)) {
        long long limit = max_stations.cast<long long>();
        long long available = static_cast<long long>(py::len(filtered));
        if (available > limit) {
            log::info("\n  Sampling " + std::to_string(limit) + " stations from " +
                      std::to_string(available) + " available (random selection)");
            // The fixed seed makes the same table give the same sample on each run. Sampling
            // shuffles the rows and keeps their old labels, so the index is renumbered from 0.
            filtered = filtered.attr("sample")(py::arg("n") = limit, py::arg("random_state") = 42)
                           .attr("reset_index")(py::arg("drop") = true);
        }
    }
    return filtered;
}

}  // namespace

void run_station_extraction() {
    py::object args = own_global("parse_arguments")();
    log::info(kRule);
    log::info("PLIXA Station Extractor");
    log::info(kRule);

    RunSettings run = run_settings(args);
    // Logged before the file search, so it shows the version asked for, even if a GHOST path then
    // replaces it.
    log_configuration(run, args);
    py::list nc_files = observation_files(run, args);
    py::list station_dataframes = station_tables(nc_files, run.inputs);
    py::object stations = selected_stations(station_dataframes, run, args);

    try {
        own_global("write_station_file")(stations, run.output);
    } catch (py::error_already_set& error) {
        // Only file system errors, such as a missing folder or a denied write, get the short
        // message; others are passed on.
        if (!error.matches(PyExc_OSError)) throw;
        fail("Cannot write station file " + py_str(run.output) + ": " + py_str(error.value()));
    }

    log::info("");
    log::info(kRule);
    log::info("Station extraction complete");
    log::info(kRule);
}

}  // namespace plixa::extract_sites
