/*
 * Parses the command line into one Python dict and later turns that dict back into words for the
 * shell workflow. Named options are applied through a rule table as they are met, while other
 * words are set aside and fill only the gaps once all options are known. The merged values are
 * then checked, so both forms pass the same tests. For the shell, the experiments, dates and
 * workflow come from the dict, and options that were not taken over are copied from the original
 * argv. The rule table and the list of converted names are separate and have to be kept in step.
 */
#include "arguments.hpp"

#include <optional>
#include <string>
#include <vector>

#include "command_words.hpp"
#include "console.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "python_values.hpp"

namespace plixa::launcher {
namespace {

// What an option does to the mapping.
enum class Effect { Flag, Experiments, Key, Override, Deprecated, RawOverride };

// One row of the option table. Several names may share a target, as "start" and "start_date" do;
// target is null for deprecated options, whose branch in apply_option never reads it.
struct OptionRule {
    const char* name;
    Effect effect;
    const char* target;  // the key of the mapping, the flag or the archive keyword
};

// The option names, each with its effect. All but the flags, the deprecated
// options and nml need a value that is not empty.
constexpr OptionRule kOptions[] = {
    {"obs-only", Effect::Flag, "obs_only"},
    {"obs_only", Effect::Flag, "obs_only"},
    {"mod-only", Effect::Flag, "mod_only"},
    {"mod_only", Effect::Flag, "mod_only"},
    {"exp_ids", Effect::Experiments, "experiments"},
    {"exps", Effect::Experiments, "experiments"},
    {"start_date", Effect::Key, "start_date"},
    {"start", Effect::Key, "start_date"},
    {"end_date", Effect::Key, "end_date"},
    {"end", Effect::Key, "end_date"},
    {"workflow", Effect::Key, "config"},
    {"network", Effect::Key, "network"},
    {"region", Effect::Key, "plot_regions"},
    {"station_selection", Effect::Key, "station_selection"},
    {"station_file", Effect::Key, "station_selection"},
    {"myvar", Effect::Key, "myvar"},
    {"myvars", Effect::Key, "myvar"},
    {"exp_labels", Effect::Key, "exp_labels"},
    {"observation", Effect::Key, "observation"},
    {"obs_path", Effect::Key, "obs_path"},
    {"exp_path", Effect::Key, "exp_path"},
    {"mod_path", Effect::Key, "exp_path"},
    {"scripts", Effect::Key, "scripts"},
    {"param", Effect::Key, "param"},
    {"user", Effect::Key, "user"},
    {"class", Effect::Override, "CLASS"},
    {"grid", Effect::Override, "GRID"},
    {"step", Effect::Override, "STEP"},
    {"time", Effect::Override, "TIME"},
    {"levelist", Effect::Override, "LEVELIST"},
    {"type", Effect::Override, "TYPE"},
    {"stream", Effect::Override, "STREAM"},
    {"resol", Effect::Override, "RESOL"},
    {"area", Effect::Override, "AREA"},
    {"number", Effect::Override, "NUMBER"},
    {"vars", Effect::Deprecated, nullptr},
    {"ncvar", Effect::Deprecated, nullptr},
    {"levtype", Effect::Deprecated, nullptr},
    {"nml", Effect::RawOverride, "NML"},
};

// Exact, case-sensitive search. The pointer refers into the static table, so it stays valid;
// nullptr means the name is unknown.
const OptionRule* find_option(const std::string& name) {
    for (const OptionRule& rule : kOptions)
        if (name == rule.name) return &rule;
    return nullptr;
}

// The options the front end takes over itself: "-<name>=" and "--<name>="
// never reach the shell workflow as options.
constexpr const char* kConvertedNames[] = {
    "exp_ids",      "exps",       "start_date",  "start",    "end_date", "end",
    "workflow",     "network",    "region",      "myvar",    "myvars",   "station_selection",
    "station_file", "exp_labels", "observation", "obs_path", "exp_path", "mod_path",
    "param",        "user",       "scripts",     "vars",     "ncvar",    "levtype"};
// These words are compared whole because the flags carry no value, whereas the names above are
// matched up to their "=".
constexpr const char* kModeWords[] = {"--obs-only", "-obs-only", "--obs_only", "-obs_only",
                                      "--mod-only", "-mod-only", "--mod_only", "-mod_only"};

// Tells whether build_bash_command_args must leave an argument out. The "=" is part of the match,
// so "--start=2020-01-01" fits "start" while "--started=1" does not. Archive options such as
// "-class=" are not in the list: they land in mars_overrides and still go on to the shell.
bool is_converted(const std::string& argument) {
    for (const char* mode : kModeWords)
        if (argument == mode) return true;
    for (const char* name : kConvertedNames) {
        const std::string equals = std::string(name) + "=";
        if (starts_with(argument, "--" + equals) || starts_with(argument, "-" + equals))
            return true;
    }
    return false;
}

// Every key exists from the start, so later lookups such as args["config"] find an entry even when
// the option was never typed. None, or an empty list or dict, stands for "not given".
py::dict new_front_end_args() {
    py::dict args;
    args["experiments"] = py::list();
    args["start_date"] = py::none();
    args["end_date"] = py::none();
    args["config"] = py::none();
    args["mars_overrides"] = py::dict();
    args["mode_flags"] = py::dict();
    for (const char* key :
         {"network", "plot_regions", "myvar", "param", "user", "station_selection", "exp_labels",
          "observation", "obs_path", "exp_path", "scripts"})
        args[key] = py::none();
    return args;
}

// "a1, b2" becomes ["a1", "b2"]. No piece is dropped here, so an empty one returned by split is
// left for refuse_unsafe_values to judge.
py::list experiment_list(const std::string& value) {
    py::list experiments;
    for (const std::string& piece : split(value, ','))
        experiments.append(str_from_utf8(strip(piece)));
    return experiments;
}

// Applies one option to args in place. A repeated option replaces the earlier value: after
// "--exps=a1 --exps=b2" the list holds only b2.
void apply_option(py::dict& args, const OptionWord& option) {
    const OptionRule* rule = find_option(option.name);
    // An unknown option changes nothing here; build_bash_command_args still hands it to the shell.
    if (!rule) return;
    // An empty value counts as not given, so "--start=" keeps an earlier start date and leaves a
    // missing one open to the positional form.
    const bool has_value = option.value && !option.value->empty();
    // This is a second reference to the dict inside args, not a copy, so writes to it show up in
    // the mapping.
    py::dict overrides = args["mars_overrides"];
    switch (rule->effect) {
        case Effect::Flag: {
            py::dict flags = args["mode_flags"];
            flags[rule->target] = true;
            return;
        }
        case Effect::Deprecated:
            print_warning("-" + option.name +
                          "= is deprecated and not supported. Use "
                          "--myvar=[level_type_]display_name,GRIB_param instead.");
            return;
        // Unlike the other archive options, this one is recorded even without text: an empty value
        // is stored as an empty string and an absent one as None.
        case Effect::RawOverride:
            overrides[rule->target] =
                option.value ? py::object(str_from_utf8(*option.value)) : py::object(py::none());
            return;
        case Effect::Experiments:
            if (has_value) args["experiments"] = experiment_list(*option.value);
            return;
        case Effect::Key:
            if (has_value) args[rule->target] = str_from_utf8(*option.value);
            return;
        case Effect::Override:
            if (has_value) overrides[rule->target] = str_from_utf8(*option.value);
            return;
    }
}

// mode_flags starts out empty and only gains entries that are true, hence the lookup with a
// default of false.
bool flag_set(const py::dict& args, const char* flag) {
    py::object flags = args["mode_flags"];
    return truthy(flags.attr("get")(flag, false));
}

// Covers the empty experiments list as well as None, so one test serves every key.
bool is_unset(py::handle value) { return value.is_none() || !truthy(value); }

// The positional form: experiments, start date, end date, workflow name,
// each taken only where the named form left the key empty.
void apply_positional_words(py::dict& args, const std::vector<std::string>& words) {
    // The first two date words anchor the layout. For "a1 b2 2020-01-01 2020-01-31 wf" the dates
    // are at 2 and 3, so words 0 and 1 are the experiments and word 4 is the workflow.
    std::vector<std::size_t> dates;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (is_date_word(words[i])) dates.push_back(i);
    // With fewer than two dates there is no anchor, so none of the words is used, not even a
    // single date.
    if (dates.size() < 2) {
        py::list ignored;
        for (const std::string& word : words) ignored.append(str_from_utf8(word));
        print_warning("Ignoring positional arguments " + py_repr(ignored) +
                      ": the positional form needs a start and an end date (YYYY-MM-DD)");
        return;
    }
    const std::size_t start = dates[0], end = dates[1];
    if (is_unset(args["start_date"])) args["start_date"] = str_from_utf8(words[start]);
    if (is_unset(args["end_date"])) args["end_date"] = str_from_utf8(words[end]);
    if (is_unset(args["experiments"])) {
        py::list experiments;
        for (std::size_t i = 0; i < start; ++i) experiments.append(str_from_utf8(words[i]));
        args["experiments"] = experiments;
    }
    // The bound check matters when the end date is the last word; config then stays unset.
    if (is_unset(args["config"]) && end + 1 < words.size())
        args["config"] = str_from_utf8(words[end + 1]);
}

// Message text only. The test itself is is_plain_name, so a change to one calls for a change to
// the other.
constexpr const char* kPlainNameRule =
    "it must be a plain name (not empty, '.' or '..', without '/', '\\' or control "
    "characters, not beginning with '-')";

// The values that become directory names, workflow words and archive
// request values are refused unless they are safe as such; every refusal is
// reported before the process ends.
void refuse_unsafe_values(const py::dict& args) {
    // Refusals are gathered first and the exit comes last, so a bad experiment id does not hide a
    // bad date. Values of None are skipped, since they were never given.
    std::vector<std::string> refusals;
    for (py::handle experiment : py::list(args["experiments"])) {
        if (!is_plain_name(utf8_bytes(experiment)))
            refusals.push_back("Refusing experiment id " + py_repr(experiment) + ": " +
                               kPlainNameRule);
    }
    py::object workflow = args["config"];
    if (!workflow.is_none() && !is_plain_name(utf8_bytes(workflow)))
        refusals.push_back("Refusing workflow name " + py_repr(workflow) + ": " + kPlainNameRule);
    for (const char* key : {"start_date", "end_date"}) {
        py::object date = args[key];
        if (!date.is_none() && !is_calendar_date(utf8_bytes(date)))
            refusals.push_back(std::string("Refusing ") + (key[0] == 's' ? "start" : "end") +
                               " date " + py_repr(date) +
                               ": dates must be calendar dates written YYYY-MM-DD");
    }
    // The keys are upper-case archive keywords, lowered for the message so that CLASS is reported
    // as "-class=". None occurs for nml typed without a value.
    for (auto item : py::dict(args["mars_overrides"])) {
        if (!item.second.is_none() && has_control_character(utf8_bytes(item.second)))
            refusals.push_back("Refusing -" + py_lower(utf8_bytes(item.first)) + "= value " +
                               py_repr(item.second) +
                               ": archive option values must not contain control characters");
    }
    if (refusals.empty()) return;
    for (const std::string& refusal : refusals) print_error(refusal);
    exit_process(1);
}

}  // namespace

// Runs in a fixed order: read the options, settle the mode flags, fill in positional words, check
// the values, report the mode.
py::dict extract_plixa_arguments(py::handle argv) {
    require_list(argv, "argv");
    require_str_items(argv, "argv");
    // reinterpret_borrow checks no type itself, so require_list has to come first.
    py::list arguments = py::reinterpret_borrow<py::list>(argv);

    py::dict args = new_front_end_args();
    std::vector<std::string> positional;
    // Index 0 is the program name. An argv holding nothing more yields the default mapping.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string argument = utf8_bytes(arguments[i]);
        if (!starts_with(argument, "-")) {
            positional.push_back(argument);
            continue;
        }
        apply_option(args, split_option(argument));
    }

    // Tested after the loop, because the two flags may be typed in either order.
    if (flag_set(args, "obs_only") && flag_set(args, "mod_only")) {
        print_error("--obs-only and --mod-only are mutually exclusive");
        print_error("Please specify only one mode flag");
        exit_process(1);
    }
    // Waiting until every option is read lets a named value win even when typed after the
    // positional words. It must also precede the refusals, or positional values would go
    // unchecked.
    if (!positional.empty()) apply_positional_words(args, positional);
    refuse_unsafe_values(args);

    // Read after the merge, so positional experiments count too. The branches below only print;
    // the mapping is returned with its experiments intact.
    const bool has_experiments = !py::list(args["experiments"]).empty();
    if (flag_set(args, "obs_only") && has_experiments) {
        print_info("--obs-only: experiments kept for directory naming, model processing skipped");
    } else if (flag_set(args, "mod_only") && has_experiments) {
        print_info(
            "--mod-only: experiments kept for directory naming, observation processing skipped");
    }
    return args;
}

// Expects the four keys looked up below to be present, as they are in a mapping from
// extract_plixa_arguments; a missing key raises KeyError. Neither input is modified.
py::list build_bash_command_args(py::handle args, py::handle original_argv) {
    require_dict(args, "args");
    require_list(original_argv, "original_argv");
    require_str_items(original_argv, "original_argv");
    py::dict mapping = py::reinterpret_borrow<py::dict>(args);

    py::list result;
    py::object experiments = mapping["experiments"];
    if (truthy(experiments))
        for (py::handle experiment : experiments) result.append(experiment);
    // The order of this list is the order of the words in the shell command. A None or empty value
    // is left out without a placeholder.
    for (const char* key : {"start_date", "end_date", "config"}) {
        py::object value = mapping[key];
        if (truthy(value)) result.append(value);
    }

    py::list arguments = py::reinterpret_borrow<py::list>(original_argv);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string argument = utf8_bytes(arguments[i]);
        // Words without a leading "-" are dropped, since the mapping has already supplied them.
        // "plixa --exps=a1 --start=2020-01-01 -class=rd" thus gives "a1 2020-01-01 -class=rd".
        if (starts_with(argument, "-") && !is_converted(argument)) result.append(arguments[i]);
    }
    return result;
}

}  // namespace plixa::launcher
