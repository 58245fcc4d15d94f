/*
 * Reads the command line through Python's argparse and loads one task from a JSON task file.
 * parse_arguments builds the parser, lets argparse convert the values, then checks the rules that
 * span several options; load_config_from_json works separately from a path and an index and
 * returns the task as a dict with its paths expanded. Option errors, help and the region list end
 * the run by a SystemExit that travels through C++ as an exception, so callers must let it pass.
 */
#include "command_line.hpp"

#include <optional>
#include <utility>

#include "arguments.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "station_filters.hpp"

namespace plixa::extract_sites {
namespace {

// Neighbouring literals without a comma join into one line, so the --output examples are one entry
// each; a comma lost elsewhere would merge two lines.
const char* const kEpilogLines[] = {
    "################################################################################",
    "# PLIXA Station Extractor",
    "#",
    "# Purpose: Extract station metadata from observation datasets and create ",
    "#          station listing files with optional metadata enrichment",
    "#",
    "# Usage:",
    "#   plixa-extract-sites --obs-path <path> --obs-type <type> --output <file>",
    "#",
    "# Examples:",
    "#   # Extract from Ver0d network",
    "#   plixa-extract-sites --obs-path ~/plixa/obs/data/ver0d/ebas_daily \\",
    "#                        --obs-type ebas_daily \\",
    "#                        --obs-version latest \\",
    "#                        --output "
    "~/plixa/config/station_locations/ebas_daily_stations-all.csv",
    "#",
    "#   # Extract from GHOST network with metadata",
    "#   plixa-extract-sites --obs-path ~/plixa/obs/data/ghost/ebas \\",
    "#                        --obs-type ghost_ebas \\",
    "#                        --obs-version v_20251206 \\",
    "#                        --metadata-file "
    "~/plixa/config/station_locations/metadata/ghost_ebas_metadata.csv \\",
    "#                        --output "
    "~/plixa/config/station_locations/ghost_ebas_stations-all.csv",
    "#",
    "################################################################################",
};

std::string epilog() {
    std::string text;
    for (const char* line : kEpilogLines) {
        if (!text.empty()) text += "\n";
        text += line;
    }
    return text;
}

// argparse shows the message of an ArgumentTypeError as it is; a ValueError would be replaced by
// its generic text naming the type function.
[[noreturn]] void raise_argument_type_error(const std::string& message) {
    PyErr_SetString(cached_attr("argparse", "ArgumentTypeError").ptr(), message.c_str());
    throw py::error_already_set();
}

// An integer option's value: a whole number that a 64-bit count holds, at
// least `minimum` (argparse reports anything else as an option error).
py::object whole_number(const py::str& text, std::optional<long long> minimum) {
    py::object value;
    try {
        // int() sets the syntax: ' 12 ' and '1_000' are accepted, '12.5' is a ValueError.
        value = py::int_(py::reinterpret_borrow<py::object>(text));
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_ValueError)) throw;
        raise_argument_type_error("invalid int value: " + py_repr(text));
    }
    int overflow = 0;
    // On overflow the call returns -1, so the flag has to be read before the minimum; otherwise a
    // huge count would be reported as negative.
    const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0) raise_argument_type_error("out of range: " + py_str(text));
    if (minimum && number < *minimum)
        raise_argument_type_error("must not be negative: " + py_str(text));
    return value;
}

// The value type of --max-stations and --sample-size: a count of 0 or more.
py::object count_type() {
    // Held by a pointer that is never deleted, so no destructor drops the reference after the
    // interpreter has shut down. The 0 is the minimum: '-1' is an option error and '0' passes.
    static py::object* type = new py::object(
        py::cpp_function([](const py::str& text) { return whole_number(text, 0LL); }));
    return *type;
}

// The value type of --task: an index, negative from the end.
py::object index_type() {
    // No minimum here: '-1' passes and selects the last task.
    static py::object* type = new py::object(
        py::cpp_function([](const py::str& text) { return whole_number(text, std::nullopt); }));
    return *type;
}

py::object build_parser() {
    py::handle argparse = cached_module("argparse");
    // RawDescriptionHelpFormatter keeps the line breaks of the epilog; the default formatter would
    // refill it into a paragraph.
    py::object parser = argparse.attr("ArgumentParser")(
        py::arg("description") = "Extract station metadata from observation datasets",
        py::arg("formatter_class") = argparse.attr("RawDescriptionHelpFormatter"),
        py::arg("epilog") = epilog());
    py::object text = cached_module("builtins").attr("str");
    auto add = [&](const char* option, py::object type, py::object default_value,
                   const char* help) {
        parser.attr("add_argument")(option, py::arg("type") = type,
                                    py::arg("default") = default_value, py::arg("help") = help);
    };
    auto flag = [&](const char* option, const char* help) {
        parser.attr("add_argument")(option, py::arg("action") = "store_true",
                                    py::arg("help") = help);
    };
    py::object none = py::none();
    add("--config", text, none, "Path to plixa_config.json file");
    // argparse converts only str defaults, so this 0 is used as it is and bypasses index_type.
    add("--task", index_type(), py::int_(0), "Task index in config file (default: 0)");
    add("--obs-path", text, none, "Path to observation data directory");
    add("--obs-type", text, none,
        "Observation dataset type (ebas_daily, ebas_hourly, airbase, etc.)");
    add("--obs-version", text, py::str("latest"), "Observation dataset version (default: latest)");
    add("--output", text, none, "Output station file path (required unless using --list-regions)");
    add("--variables", text, none, "Comma-separated list of variables to scan (default: all)");
    add("--start-date", text, none, "Start date (YYYY-MM-DD) for filtering observation files");
    add("--end-date", text, none, "End date (YYYY-MM-DD) for filtering observation files");
    py::list station_types;
    for (const char* type : {"all", "urban", "rural"}) station_types.append(type);
    parser.attr("add_argument")(
        "--station-type", py::arg("type") = text, py::arg("choices") = station_types,
        py::arg("default") = "all",
        py::arg("help") =
            "Filter stations by type: all, urban (near cities >100k), or rural (default: all)");
    add("--urban-radius-km", cached_module("builtins").attr("float"), py::float_(50.0),
        "Radius in km for urban classification (default: 50.0)");
    add("--region", text, none,
        "Filter stations by geographic region code (e.g., US, EU, Globe, CA-US, DE). "
        "Use --list-regions to see all available regions");
    flag("--list-regions", "List all available region codes and exit");
    add("--max-stations", count_type(), none,
        "Limit number of stations to extract (useful for testing). "
        "Stations are randomly sampled from the full dataset");
    add("--metadata-file", text, none,
        "Path to CSV metadata file with station names and additional info "
        "(site_id must match)");
    add("--sample-size", count_type(), none,
        "Limit number of files to process (default: process all files). Station locations "
        "change over time, so using all files is recommended for complete station coverage");
    flag("--debug", "Enable debug logging");
    // The version text is built with the parser, so PLIXA_VERSION is looked up on each run, not
    // just for --version.
    parser.attr("add_argument")(
        "--version", py::arg("action") = "version",
        py::arg("version") =
            "plixa-extract-sites " + py_str(import_name_now("plixa.py.version", "PLIXA_VERSION")));
    return parser;
}

}  // namespace

// sys.exit raises SystemExit, which pybind11 carries as a C++ exception, so destructors on the way
// still run. The throw below is reached only if sys.exit has been replaced by something that
// returns, and keeps the noreturn promise.
[[noreturn]] void exit_process(int status) {
    cached_attr("sys", "exit")(status);
    throw std::logic_error("sys.exit returned");
}

py::object parse_arguments() {
    py::object parser = build_parser();
    py::object args = parser.attr("parse_args")();
    // Comes before the checks for required options, so --list-regions works alone.
    if (truthy(args.attr("list_regions"))) {
        print_region_list();
        exit_process(0);
    }
    if (truthy(args.attr("debug")))
        cached_attr("logging", "getLogger")().attr("setLevel")(static_cast<int>(log::DEBUG));
    // parser.error exits with status 2 and does not return, so the checks below need no else.
    // --output is tested here rather than marked required, as argparse would then refuse
    // --list-regions alone.
    if (!truthy(args.attr("output")))
        parser.attr("error")("--output is required (unless using --list-regions)");
    if (!truthy(args.attr("config")) &&
        !(truthy(args.attr("obs_path")) && truthy(args.attr("obs_type"))))
        parser.attr("error")("Either --config or both --obs-path and --obs-type must be provided");
    // Names of archive folders, never paths of their own.
    for (const auto& [field, option] :
         {std::pair{"obs_type", "--obs-type"}, std::pair{"obs_version", "--obs-version"}}) {
        py::object value = args.attr(field);
        // obs_type may be None when --config is used; an empty text is not None and is refused.
        // '../other' fails for its slash.
        if (!value.is_none() && !is_folder_name(utf8_bytes(value)))
            parser.attr("error")(std::string(option) + " " + py_repr(value) + " " +
                                 kFolderNameRule);
    }
    return args;
}

// Variables go first, so one whose value begins with '~' still gets its home folder. An unset
// variable stays in the text as written. Path then tidies the result: 'a//b/' becomes 'a/b', and
// an empty text becomes '.'.
std::string expand_task_path(const std::string& path) {
    py::object expanded = cached_attr("os.path", "expandvars")(str_from_utf8(path));
    expanded = cached_attr("os.path", "expanduser")(expanded);
    return py_str(cached_attr("pathlib", "Path")(expanded));
}

// No task file comes near this size.
constexpr long long kLargestTaskFile = 16LL * 1024 * 1024;

py::object load_config_from_json(const std::string& config_file, long long task_index) {
    log::info("Loading configuration from: " + config_file);
    std::string config_path = expand_task_path(config_file);
    if (!truthy(cached_attr("os.path", "exists")(str_from_utf8(config_path))))
        raise_error(PyExc_FileNotFoundError, "Config file not found: " + config_path);
    // A device or a FIFO in the task file's place is refused, not read until
    // the memory runs out or waited on for ever.
    py::object configs = cached_attr("json", "loads")(small_file_text(
        str_from_utf8(config_path), kLargestTaskFile, "no task file", "Config file " + config_path));
    // A file holding one bare object counts as a list of one task, so index 0 or -1 selects it.
    if (!py::isinstance<py::list>(configs)) {
        py::list single;
        single.append(configs);
        configs = single;
    }
    long long count = static_cast<long long>(py::len(configs));
    // Only the upper end is tested: with 3 tasks, index 3 stops here. Index -1 gives the last task
    // below, and -4 raises Python's own IndexError from the lookup.
    if (task_index >= count)
        throw py::index_error("Task index " + std::to_string(task_index) +
                              " out of range (config has " + std::to_string(count) + " tasks)");
    py::object config = configs[py::int_(task_index)];
    // A list may hold any JSON value, and a bare number or text was wrapped above, so the kind is
    // tested on the chosen item.
    if (!py::isinstance<py::dict>(config))
        raise_error(PyExc_TypeError, "Task " + std::to_string(task_index) + " of " + config_path +
                                         " is not a JSON object but " + type_name(config));
    py::dict task = config;
    for (const char* key : {"obs_path", "station_file", "output_base_name"}) {
        // Missing keys are not added, and a null or a number stays as it is.
        if (task.contains(key) && py::isinstance<py::str>(task[key]))
            task[key] = str_from_utf8(expand_task_path(utf8_bytes(task[key])));
    }
    auto shown = [&](const char* key) {
        return task.contains(key) ? py_str(task[key]) : std::string("N/A");
    };
    log::info("  Task: " + (task.contains("name") ? py_str(task["name"]) : std::string("Unnamed")));
    log::info("  Obs path: " + shown("obs_path"));
    // obs_dataset_type wins when both keys exist; obs_type is shown only when it is the sole one,
    // and with neither the log says N/A.
    log::info("  Obs type: " + (task.contains("obs_dataset_type") || !task.contains("obs_type")
                                    ? shown("obs_dataset_type")
                                    : shown("obs_type")));
    log::info("  Variables: " + shown("variable"));
    return std::move(task);
}

}  // namespace plixa::extract_sites
