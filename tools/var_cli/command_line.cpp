/*
 * Builds the argparse parser, dispatches to a sub-command's handler and turns the outcome into an
 * exit status. build_parser stores each handler, taken from the module's globals, as the func
 * default of its sub-parser, so parse_args hands back the function to run along with its
 * arguments. Logging is set up after parsing and before the handler runs. Bad options leave
 * through argparse's SystemExit, while exceptions from the handler are caught here and become
 * printed text and a status.
 */
#include "command_line.hpp"

#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/text.hpp"

namespace plixa::var_cli {
namespace {

// The package's version, the one every command and the run banner show.
std::string package_version() {
    return py_str(import_name_now("plixa.py.version", "PLIXA_VERSION"));
}

// Shown after the option help; its line breaks and indents survive because build_parser selects
// RawDescriptionHelpFormatter, where argparse's default formatter would refill the text.
constexpr const char* kExamples =
    "\n"
    "Examples:\n"
    "  # Search for variables\n"
    "  plixa-vars search ozone\n"
    "  plixa-vars search PM2.5 --source ifs\n"
    "  \n"
    "  # List available sources\n"
    "  plixa-vars list --sources\n"
    "  \n"
    "  # List variables for a source\n"
    "  plixa-vars list --source ifs\n"
    "  plixa-vars list --source ebas --limit 20\n"
    "  \n"
    "  # Show detailed info\n"
    "  plixa-vars info O3\n"
    "  plixa-vars info pl:O3\n"
    "  plixa-vars info sfc_PM2.5\n"
    "  \n"
    "  # Validate config\n"
    "  plixa-vars validate workflow.conf\n";

// The --limit type: a whole number of rows, 0 for all; a negative number is
// an option error like a word that is no number.
py::object row_limit(py::handle text) {
    py::handle argparse = cached_module("argparse");
    py::object limit;
    try {
        // int() decides what counts as a number, so " 5 " and "1_000" pass. The value stays a
        // Python int, so the sign test below cannot overflow.
        limit = cached_attr("builtins", "int")(text);
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_ValueError)) throw;
        // argparse prints the message of an ArgumentTypeError as given, whereas for a ValueError
        // it would compose its own text from the name of the type callable.
        PyErr_SetString(argparse.attr("ArgumentTypeError").ptr(),
                        ("invalid int value: " + py_repr(text)).c_str());
        throw py::error_already_set();
    }
    if (limit.attr("__lt__")(0).cast<bool>()) {
        PyErr_SetString(
            argparse.attr("ArgumentTypeError").ptr(),
            ("invalid row limit: " + py_repr(text) + " (give 0 for every row or a positive number)")
                .c_str());
        throw py::error_already_set();
    }
    return limit;
}

void add_flag(py::handle parser, const char* name, const char* help) {
    parser.attr("add_argument")(name, py::arg("action") = "store_true", py::arg("help") = help);
}

void add_text(py::handle parser, const char* name, const char* help) {
    parser.attr("add_argument")(name, py::arg("default") = py::none(), py::arg("help") = help);
}

struct Parsers {
    py::object main;
    // Kept beside main so that run_command_line can report a missing --source with the usage line
    // of list.
    py::object listing;
};

Parsers build_parser(const py::dict& globals) {
    py::handle argparse = cached_module("argparse");
    const std::string version = package_version();
    py::object parser = argparse.attr("ArgumentParser")(
        py::arg("description") = "PLIXA Variable Discovery and Management Tool (v" + version + ")",
        py::arg("formatter_class") = argparse.attr("RawDescriptionHelpFormatter"),
        py::arg("epilog") = kExamples);
    parser.attr("add_argument")("-v", "--verbose", py::arg("action") = "store_true",
                                py::arg("help") = "Verbose output");
    parser.attr("add_argument")("--version", py::arg("action") = "version",
                                py::arg("version") = "plixa-vars " + version);
    // Not marked as required, so a command line without a sub-command still parses and leaves
    // command as None; run_command_line handles that case.
    py::object commands = parser.attr("add_subparsers")(py::arg("dest") = "command",
                                                        py::arg("help") = "Command to execute");

    py::object search =
        commands.attr("add_parser")("search", py::arg("help") = "Search for variables by pattern");
    search.attr("add_argument")(
        "pattern",
        py::arg("help") = "Search pattern (substring match, or exact name with --exact)");
    add_text(search, "--source", "Filter by source (ifs, ebas, airnow, etc.)");
    add_flag(search, "--exact", "Exact variable name match instead of substring search");
    search.attr("set_defaults")(py::arg("func") = globals["cmd_search"]);

    py::object listing = commands.attr("add_parser")("list", py::arg("help") = "List variables");
    add_flag(listing, "--sources", "List available sources");
    add_text(listing, "--source", "Source to list variables from");
    // argparse calls the type on the option's text; the None default is no string and so skips
    // row_limit.
    listing.attr("add_argument")("--limit", py::arg("type") = py::cpp_function(&row_limit),
                                 py::arg("default") = py::none(),
                                 py::arg("help") = "Limit number of results");
    listing.attr("set_defaults")(py::arg("func") = globals["cmd_list"]);

    py::object info =
        commands.attr("add_parser")("info", py::arg("help") = "Show detailed variable information");
    info.attr("add_argument")("variable",
                              py::arg("help") = "Variable ID (e.g., O3, pl:O3, sfc_PM2.5)");
    info.attr("set_defaults")(py::arg("func") = globals["cmd_info"]);

    py::object validate =
        commands.attr("add_parser")("validate", py::arg("help") = "Validate configuration file");
    validate.attr("add_argument")("config", py::arg("help") = "Configuration file to validate");
    validate.attr("set_defaults")(py::arg("func") = globals["cmd_validate"]);
    return {parser, listing};
}

}  // namespace

void setup_logging(bool verbose) {
    py::handle logging = cached_module("logging");
    logging.attr("basicConfig")(
        py::arg("level") = verbose ? logging.attr("DEBUG") : logging.attr("INFO"),
        py::arg("format") = "%(message)s");
}

py::object run_command_line(const py::dict& globals) {
    Parsers parsers = build_parser(globals);
    py::object args = parsers.main.attr("parse_args")();
    py::object command = args.attr("command");
    // No sub-command is a bad command line: the help, and the status of one.
    if (command.is_none() || !truthy(command)) {
        parsers.main.attr("print_help")();
        return py::int_(2);
    }
    // The rule joins two options, so it is checked after parsing. error() prints the usage and
    // raises SystemExit with status 2, so nothing below runs. An empty --source fails here too,
    // since an empty string is false.
    if (py_str(command) == "list" && !truthy(args.attr("sources")) && !truthy(args.attr("source")))
        parsers.listing.attr("error")("--source is required when not using --sources");
    py::object verbose = args.attr("verbose");
    globals["setup_logging"](verbose);
    try {
        return args.attr("func")(args);
    } catch (...) {
        // Rethrowing inside the handler sorts the exception by type. Ctrl-C returns 130; another
        // Python error or a C++ exception falls out of the inner try while the outer handler still
        // holds it, and capture_failure, which takes no argument, has to be called before that
        // handler ends.
        try {
            throw;
        } catch (py::error_already_set& error) {
            if (error.matches(PyExc_KeyboardInterrupt)) {
                print_stdout("\nInterrupted by user");
                return py::int_(130);
            }
        } catch (...) {
        }
        Failure failure = capture_failure();
        print_stdout("ERROR: " + failure.message());
        if (truthy(verbose)) print_traceback(failure.value);
        return py::int_(1);
    }
}

}  // namespace plixa::var_cli
