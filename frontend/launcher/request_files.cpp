/*
 * Drives the Python VariableParser once per real experiment and tells the shell workflow, through
 * the environment, that the requests are ready. Everything that can be checked beforehand comes
 * before the loop: argument types, the parser import, the class values and the experiment names.
 * One parser object serves all experiments; what differs between them travels in the keyword
 * arguments. The ready mark is set last, so an error on the way leaves it as it was.
 */
#include "request_files.hpp"

#include "command_words.hpp"
#include "console.hpp"
#include "experiment_values.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "python_values.hpp"

namespace plixa::launcher {
namespace {

// PLIXA_VARIABLES receives the filter text, or "from_workflow" when the filter is None or empty.
// This replaces the identifier list that list_variables may have stored there earlier in the run.
void announce_requests_ready(py::handle var_filter) {
    set_environment("PLIXA_MARS_REQUESTS_READY", "1");
    set_environment("PLIXA_VARIABLES", is_nonempty_text(var_filter)
                                           ? py::reinterpret_borrow<py::object>(var_filter)
                                           : py::object(py::str("from_workflow")));
}

// Every experiment directory must be an entry of Results itself: a name
// such as "../x" or "/tmp" would put request files anywhere.
void refuse_directories_outside(const py::list& experiments, py::handle results) {
    for (py::handle experiment : experiments) {
        if (!is_directory_entry_name(utf8_bytes(experiment)))
            throw py::value_error("Experiment directory " +
                                  py_repr(join_path(results, experiment)) +
                                  " would not lie inside " + py_repr(results) +
                                  ": an experiment name must be a plain directory name");
    }
}

}  // namespace

py::object variable_parser_class() {
    py::module_ module = import_now("plixa.py.var_parser_api");
    // The explicit check gives a missing class the ImportError of a "from ... import" statement
    // instead of an AttributeError.
    if (!py::hasattr(module, "VariableParser")) {
        PyErr_SetString(PyExc_ImportError,
                        "cannot import name 'VariableParser' from 'plixa.py.var_parser_api'");
        throw py::error_already_set();
    }
    return module.attr("VariableParser");
}

py::object make_variable_parser(py::handle plixa_home, py::handle workflow_config_file) {
    py::object parser_class = variable_parser_class();
    py::str conf_path = cached_attr("os.path", "join")(plixa_home, "config", "plixa.conf");
    return parser_class(conf_path, py::arg("workflow_config_file") = workflow_config_file);
}

// Returns the total over all experiments of the lengths of what generate_mars_requests returned.
py::int_ generate_mars_requests_for_experiments(py::handle plixa_home_str, py::handle args,
                                                py::handle var_filter,
                                                py::handle workflow_overrides,
                                                py::handle workflow_config_path,
                                                py::handle param_per_exp) {
    require_str(plixa_home_str, "plixa_home_str");
    require_dict(args, "args");
    require_exact_or_none(var_filter, &PyUnicode_Type, "var_filter", "a str");
    require_dict(workflow_overrides, "workflow_overrides");
    require_exact_or_none(workflow_config_path, &PyUnicode_Type, "workflow_config_path", "a str");
    require_exact_or_none(param_per_exp, &PyDict_Type, "param_per_exp", "a dict");

    // Imported first: without the parser module nothing is created.
    variable_parser_class();
    py::str results = join_path(plixa_home_str, py::str("Results"));
    make_directories(results);
    py::object parser = make_variable_parser(plixa_home_str, workflow_config_path);

    py::dict mapping = py::reinterpret_borrow<py::dict>(args);
    py::object experiments = mapping["experiments"];
    py::list real = real_experiments(experiments);
    // With placeholders only, the requests still count as ready and the total is 0; no experiment
    // directory is made and CLASS is not looked at.
    if (real.empty()) {
        announce_requests_ready(var_filter);
        return py::int_(0);
    }

    py::object mars_overrides = mapping["mars_overrides"];
    py::dict classes;
    try {
        // A missing CLASS is read as empty text, which gives an empty dict and leaves the
        // overrides alone.
        classes = resolve_class_per_experiment(mars_overrides.attr("get")("CLASS", ""), experiments,
                                               real);
    } catch (py::value_error& error) {
        print_error(std::string("-class= argument invalid: ") + error.what());
        throw;
    }
    // All names are checked before the loop, so one bad name stops the run before any experiment
    // directory is made.
    refuse_directories_outside(real, results);

    const bool per_experiment_filters = !param_per_exp.is_none() && truthy(param_per_exp);
    long long written = 0;
    for (py::handle experiment : real) {
        py::str directory = join_path(results, experiment);
        make_directories(directory);

        // A fresh copy for each experiment keeps its CLASS out of the next one's overrides and out
        // of the caller's args.
        py::dict cmdline_overrides = cached_attr("builtins", "dict")(mars_overrides);
        // When classes were resolved, every real experiment has an entry, and it replaces the
        // whole list text, such as "x,y", with this experiment's single value.
        if (!classes.empty()) cmdline_overrides["CLASS"] = classes[experiment];

        py::object filter = py::reinterpret_borrow<py::object>(var_filter);
        if (per_experiment_filters) {
            py::dict filters = py::reinterpret_borrow<py::dict>(param_per_exp);
            // An experiment without an entry of its own keeps the common var_filter.
            if (filters.contains(experiment)) filter = filters[experiment];
        }

        py::dict keywords;
        keywords["output_dir"] = directory;
        keywords["var_filter"] = filter;
        keywords["experiment"] = experiment;
        keywords["start_date"] = mapping["start_date"];
        keywords["end_date"] = mapping["end_date"];
        keywords["workflow_overrides"] = workflow_overrides;
        keywords["cmdline_overrides"] = cmdline_overrides;
        py::object requests = parser.attr("generate_mars_requests")(**keywords);
        // None or an empty result adds nothing to the total.
        if (truthy(requests)) written += static_cast<long long>(py::len(requests));
    }
    announce_requests_ready(var_filter);
    return py::int_(written);
}

}  // namespace plixa::launcher
