/*
 * Decides whether archive requests are needed for a run and passes everything the shell workflow
 * must know through environment variables. prepare_mars_requests first clears inherited state,
 * then exports the command line, and only then looks at modes, experiments and dates.
 * write_requests_if_needed reads the workflow configuration, settles the variable filter and
 * compares the expected retrievals with the flag files on disk. Only when they are neither
 * complete nor in progress does it call generate_mars_requests_for_experiments. The Python args
 * dict is shared by all steps and is only read here.
 */
#include "request_preparation.hpp"

#include <string>
#include <vector>

#include "console.hpp"
#include "experiment_values.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "python_values.hpp"
#include "request_files.hpp"
#include "workflow_config.hpp"

namespace plixa::launcher {
namespace {

// What tells the shell workflow that retrievals are done or requests are
// ready; an inherited value must never say so for this run.
constexpr const char* kRetrievalStateVariables[] = {
    "PLIXA_A1_MARS_COMPLETE", "PLIXA_A1_MARS_FLAG_COUNT", "PLIXA_MARS_REQUESTS_READY",
    "PLIXA_TOTAL_MARS_REQUESTS"};

// One command line entry and the environment variable it is exported to. With `by_subscript` the
// key must exist in args, and a missing one raises KeyError; without it a missing key reads as
// None and is skipped.
struct CommandLineVariable {
    const char* key;
    const char* variable;
    bool by_subscript;
};

constexpr CommandLineVariable kCommandLineVariables[] = {
    {"network", "PLIXA_CLI_ACTIVE_REGIONS", false},
    {"plot_regions", "PLIXA_CLI_PLOT_REGIONS", false},
    {"myvar", "PLIXA_CLI_MYVAR", false},
    {"exp_labels", "PLIXA_CLI_EXP_LABELS", true},
    {"station_selection", "PLIXA_CLI_STATION_SELECTION", true},
    {"observation", "PLIXA_CLI_OBSERVATION", true},
    {"obs_path", "PLIXA_CLI_OBS_PATH", true},
    {"exp_path", "PLIXA_CLI_EXP_PATH", true},
    {"scripts", "PLIXA_CLI_SCRIPTS", true},
    {"user", "PLIXA_CLI_USER", false},
    {"param", "PLIXA_CLI_PARAM", false},
};

py::object optional_key(const py::dict& args, const char* key) { return args.attr("get")(key); }

// A field of a variable information line: its text form, with "|" and line
// breaks made blanks so that every line keeps its eight fields.
std::string info_field(py::handle value) {
    const std::string text = utf8_bytes(py::str(value));
    std::string field;
    field.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t skip = 0;
        if (byte == '|' || byte == '\n' || byte == '\v' || byte == '\f' ||
            (byte >= 0x1C && byte <= 0x1E)) {
            skip = 1;
        } else if (byte == '\r') {
            // A carriage return and line feed pair becomes one blank, not two.
            skip = (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x85) {
            skip = 2;  // U+0085
        } else if (byte == 0xE2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            skip = 3;  // U+2028, U+2029
        }
        if (skip) {
            field += ' ';
            // The loop's own ++i moves past the last byte, so only the extra bytes of the sequence
            // are added: a three-byte separator adds 2 here.
            i += skip - 1;
        } else {
            field += text[i];
        }
    }
    return field;
}

// Both branches add six fields to the first two, so a line has eight fields whether or not the
// item carries a definition. A change to one branch needs the same change in the other, since the
// fields are told apart by position alone.
std::string variable_info_line(py::handle item) {
    py::object definition = py::getattr(item, "_var_def", py::none());
    std::vector<py::object> fields;
    fields.push_back(item.attr("var_id"));
    fields.push_back(item.attr("myvar"));
    if (!definition.is_none() && truthy(definition)) {
        py::object grib = definition.attr("grib_param");
        py::object description = item.attr("description");
        // The first description that is not empty wins: the item's own, then the definition's long
        // one, then its display name.
        if (!truthy(description)) description = definition.attr("long_description");
        if (!truthy(description)) description = definition.attr("display_name");
        fields.push_back(definition.attr("netcdf_name"));
        fields.push_back(truthy(grib) ? grib : py::str("N/A"));
        fields.push_back(definition.attr("unit"));
        fields.push_back(definition.attr("levtype"));
        fields.push_back(definition.attr("data_source"));
        fields.push_back(description);
    } else {
        fields.push_back(item.attr("myvar"));
        fields.push_back(item.attr("param"));
        fields.push_back(py::str("unknown"));
        fields.push_back(item.attr("levtype"));
        fields.push_back(py::str("unknown"));
        fields.push_back(item.attr("description"));
    }
    std::string line;
    // The separators are added after each field is cleaned, so exactly seven "|" remain in the
    // line.
    for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "|" : "") + info_field(fields[i]);
    return line;
}

std::string compact_date(py::handle date) { return replace_all(utf8_bytes(date), "-", ""); }

// Each pair of real experiment and variable adds one to `expected` and at most one to either of
// the others, so found + in_progress never exceeds expected.
struct RetrievalCounts {
    long long expected = 0;
    long long found = 0;
    long long in_progress = 0;
};

// The listed variables as the shell workflow sees them, and how many of
// their retrievals the flag files show done or running.
RetrievalCounts list_variables(const py::dict& args, py::handle home, py::handle results,
                               py::handle info_filter, py::handle config_text) {
    RetrievalCounts counts;
    py::object parser = make_variable_parser(home, config_text);
    py::object variables = parser.attr("get_variables")(info_filter);
    // No matching variables leaves all counts at zero and the environment untouched; the caller
    // then goes on to generation.
    if (!truthy(variables)) return counts;

    std::string info, identifiers;
    for (py::handle item : variables) {
        info += (info.empty() ? "" : "\n") + variable_info_line(item);
        identifiers += (identifiers.empty() ? "" : ", ") + utf8_bytes(py::str(item.attr("var_id")));
    }
    // These are set before any flag is looked at, so the shell workflow has the list even when
    // request generation is skipped.
    set_environment("PLIXA_A1_MARS_VAR_INFO", info);
    set_environment("PLIXA_MARS_VARIABLES_DETAIL", identifiers);
    set_environment("PLIXA_VARIABLES", identifiers);

    // Dates 2024-01-01 and 2024-01-31 give "20240101-20240131". The flag names are built from this
    // text, so another period does not match old flags.
    const std::string period =
        compact_date(args["start_date"]) + "-" + compact_date(args["end_date"]);
    py::object experiments = args["experiments"];
    for (py::handle experiment : experiments) {
        if (is_placeholder(experiment)) continue;
        py::str directory = join_path(results, experiment);
        const bool has_directory = path_exists(directory);
        const std::string stem = "data_retrieved_" + utf8_bytes(experiment) + "_" + period + "_";
        // The variables are walked again for every real experiment, so get_variables must return
        // something that can be iterated repeatedly, such as a list.
        for (py::handle item : variables) {
            ++counts.expected;
            // A missing directory still counts its variables as expected, so the run cannot pass
            // for complete.
            if (!has_directory) continue;
            const std::string name = stem + utf8_bytes(py::str(item.attr("var_id")));
            // The ".flag" file is tested first: a retrieval that has both files counts as done,
            // not as running.
            if (path_exists(join_path(directory, str_from_utf8(name + ".flag")))) {
                ++counts.found;
            } else if (path_exists(join_path(directory, str_from_utf8(name + ".download")))) {
                ++counts.in_progress;
            }
        }
    }
    return counts;
}

// Steps after the argument checks: true when the requests were written,
// false when none are needed now. Errors reach the caller's handler.
bool write_requests_if_needed(const py::dict& args, py::handle home) {
    py::object workflow = args["config"];
    py::object workflow_path = py::none();
    if (is_nonempty_text(workflow)) {
        py::str file_name = str_from_utf8("plixa_" + utf8_bytes(workflow) + ".conf");
        workflow_path = cached_attr("os.path", "join")(home, "config", "workflows", file_name);
        // A named workflow whose file does not exist ends here quietly, with no requests and no
        // message.
        if (!path_exists(workflow_path)) return false;
        if (!workflow_runs_archive_retrieval(workflow_path)) return false;
    }

    py::object myvar = optional_key(args, "myvar");
    py::object param = optional_key(args, "param");
    // From here None stands for "no filter given", which lets parse_workflow_config supply one
    // from the workflow's own items.
    py::object var_filter = is_nonempty_text(myvar) ? myvar : py::object(py::none());
    py::object overrides = py::dict();
    py::object config_text = py::none();
    if (!workflow_path.is_none()) {
        py::tuple parsed = parse_workflow_config(workflow_path, var_filter);
        var_filter = parsed[0];
        overrides = parsed[1];
        config_text = parsed[2];
    }

    py::list real = real_experiments(args["experiments"]);
    py::object param_per_exp = py::none();
    // The parameter groups are paired with the command line variables, so a filter taken from the
    // workflow file is not enough.
    if (is_nonempty_text(param) && is_nonempty_text(myvar)) {
        try {
            param_per_exp = resolve_param_per_experiment(myvar, param, real);
        } catch (py::value_error& error) {
            print_error(std::string("--param= validation failed: ") + error.what());
            throw;
        }
    } else if (is_nonempty_text(param)) {
        print_warning(
            "--param= requires --myvar= to map GRIB codes to variable display names. --param= "
            "will be ignored.");
    }

    py::str results = join_path(home, py::str("Results"));
    py::object info_filter = var_filter;
    // The first real experiment's filter stands for all of them when the variables are listed and
    // counted; generation still uses each experiment's own filter.
    if (!param_per_exp.is_none() && truthy(param_per_exp) && !real.empty()) {
        py::dict filters = param_per_exp;
        if (filters.contains(real[0])) info_filter = filters[real[0]];
    }

    // Without a filter there is nothing to count, so the flag files are not consulted and requests
    // are generated.
    if (is_nonempty_text(info_filter)) {
        const RetrievalCounts counts =
            list_variables(args, home, results, info_filter, config_text);
        // Without the test for more than zero, no variables or no real experiments would read as
        // complete, since 0 equals 0. With 2 experiments and 3 variables, 6 flags are needed to
        // stop here.
        if (counts.expected > 0 && counts.found == counts.expected) {
            set_environment("PLIXA_A1_MARS_COMPLETE", "1");
            set_environment("PLIXA_A1_MARS_FLAG_COUNT", std::to_string(counts.found));
            return false;
        }
        // One running retrieval is enough to hold back the whole run. With 5 of 6 found and none
        // running, generation goes ahead for every real experiment.
        if (counts.in_progress > 0) {
            print_info(std::to_string(counts.in_progress) + " MARS retrieval(s) in progress");
            print_info("Skipping request generation - wait for downloads to complete");
            return false;
        }
    }

    if (!is_nonempty_text(var_filter)) {
        print_warning("No variables specified - will use workflow defaults");
        var_filter = py::none();
    }
    // The overrides and the total below are exported only after this returns, so a failed
    // generation leaves both unset by this run.
    py::int_ written = generate_mars_requests_for_experiments(home, args, var_filter, overrides,
                                                              config_text, param_per_exp);

    py::dict override_map = overrides;
    if (!override_map.empty()) {
        // Two overrides A=1 and B=2 are joined as "A=1;B=2", in the order of the dict.
        std::string joined;
        for (auto item : override_map)
            joined += (joined.empty() ? "" : ";") + utf8_bytes(py::str(item.first)) + "=" +
                      utf8_bytes(py::str(item.second));
        set_environment("PLIXA_WORKFLOW_OVERRIDES", joined);
    }
    // os.environ accepts only str values, so the number is turned into text. When all experiments
    // are placeholders this is "0", and the function still returns true.
    set_environment("PLIXA_TOTAL_MARS_REQUESTS", py::str(written));
    return true;
}

}  // namespace

// Returns false for "not needed" and for reported failures alike. The argument checks, the
// clearing and the exports run outside the guarded call, so a missing required key there raises to
// the caller instead of being reported as false.
bool prepare_mars_requests(py::handle plixa_home_str, py::handle args) {
    require_str(plixa_home_str, "plixa_home_str");
    require_dict(args, "args");
    py::dict mapping = py::reinterpret_borrow<py::dict>(args);
    for (const char* variable : kRetrievalStateVariables) remove_environment(variable);

    py::object flags = mapping["mode_flags"];
    const bool obs_only = truthy(flags.attr("get")("obs_only", false));
    if (obs_only) {
        set_environment("PLIXA_MODE_OBS_ONLY", "1");
        print_info("Observation-only mode enabled (--obs-only)");
    }
    if (truthy(flags.attr("get")("mod_only", false))) {
        set_environment("PLIXA_MODE_MOD_ONLY", "1");
        print_info("Model-only mode enabled (--mod-only)");
    }
    // The export comes before the early returns below, so the shell workflow receives the options
    // even when no requests are prepared. None and empty text are skipped, which leaves an
    // inherited value of that variable in place.
    for (const CommandLineVariable& entry : kCommandLineVariables) {
        py::object value =
            entry.by_subscript ? py::object(mapping[entry.key]) : optional_key(mapping, entry.key);
        if (is_nonempty_text(value)) set_environment(entry.variable, value);
    }

    if (obs_only) return false;
    py::object start = mapping["start_date"], end = mapping["end_date"];
    // An empty experiment list or a missing date text ends the preparation without a message.
    if (!truthy(mapping["experiments"]) || !is_nonempty_text(start) || !is_nonempty_text(end))
        return false;

    // The lambda borrows mapping and plixa_home_str by reference and is used only within this
    // call; what the failure handler returns becomes the result.
    return guarded([&] { return write_requests_if_needed(mapping, plixa_home_str); },
                   [](const Failure& failure) {
                       print_error("Failed to generate MARS requests: " + failure.message());
                       print_traceback(failure.value);
                       print_error("Bash scripts will attempt fallback generation...");
                       return false;
                   });
}

}  // namespace plixa::launcher
