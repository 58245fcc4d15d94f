/*
 * Prints catalogue variables and sources as fixed-width tables and returns 0 or 1 as the exit
 * status. Both commands fetch the catalogue first, ask it for Python records and turn each into a
 * line with variable_row, whose column widths must agree with the header lines printed by the
 * callers. cmd_list takes one of two paths: the source counts through list_sources, or one
 * source's variables, with table_name mapping the typed source to the catalogue's name. Python
 * exceptions are not caught here and reach the caller.
 */
#include "search_and_list.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "catalogue_access.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "text_layout.hpp"

namespace plixa::var_cli {
namespace {

// A row of the search table, or of a source's table (without the source).
std::string variable_row(py::handle record, bool with_source) {
    // A cell of width 25 holds at most 24 characters plus padding; the description is cut to 50
    // characters but not padded, being last.
    std::string row = table_cell(text_of(record.attr("var_id")), 25) + " ";
    if (with_source) row += table_cell(text_of(record.attr("data_source")), 20) + " ";
    return row + table_cell(grib_text(record.attr("grib_param")), 15) + " " +
           table_cell(text_of(record.attr("unit")), 15) + " " +
           first_characters(text_of(record.attr("display_name")), 50);
}

// The labels that `list --sources` prints ("model:ifs", "obs:ebas") name
// the tables "ifs" and "ebas".
py::object table_name(py::handle source) {
    const std::string text = utf8_bytes(source);
    for (const char* prefix : {"model:", "obs:"}) {
        const std::string label(prefix);
        // The prefix is compared without regard to ASCII case, so "OBS:ebas" loses four characters
        // and gives "ebas". substr clamps its length, so a text shorter than the prefix simply
        // does not match.
        if (ascii_lower(std::string_view(text).substr(0, label.size())) == label)
            return str_from_utf8(std::string_view(text).substr(label.size()));
    }
    return py::reinterpret_borrow<py::object>(source);
}

int list_sources(py::handle catalogue) {
    // A fresh process has loaded no model table yet: a search of every table
    // loads the registry's, so that their sources are listed too.
    catalogue.attr("search_variables")(py::arg("pattern") = "",
                                       py::arg("source_filter") = py::none());
    py::dict sources = catalogue.attr("list_available_sources")();
    std::vector<std::pair<std::string, std::string>> rows;
    for (auto entry : sources) rows.emplace_back(text_of(entry.first), text_of(entry.second));
    // Ordering by name makes the table independent of the dictionary's order.
    std::sort(rows.begin(), rows.end());

    print_stdout("\nAvailable sources:\n");
    print_stdout(padded("Source", 30) + " Variables");
    print_stdout(std::string(50, '='));
    for (const auto& [name, count] : rows) print_stdout(padded(name, 30) + " " + count);
    return 0;
}

}  // namespace

int cmd_search(const py::dict& globals, py::handle args) {
    py::object catalogue = variable_catalogue(globals);
    py::object pattern = args.attr("pattern");
    // source and exact may be missing from args, so a caller in Python can pass an object with
    // just a pattern.
    py::object source = py::getattr(args, "source", py::none());
    const bool exact = truthy(py::getattr(args, "exact", py::bool_(false)));

    const char* method = exact ? "search_variables_exact" : "search_variables";
    py::list results = as_list(
        catalogue.attr(method)(py::arg("pattern") = pattern, py::arg("source_filter") = source));
    const std::string label = (exact ? "exact match '" : "'") + text_of(pattern) + "'";
    if (results.empty()) {
        print_stdout("No variables found matching " + label);
        return 1;
    }
    print_stdout("\nFound " + std::to_string(results.size()) + " variables matching " + label +
                 ":\n");
    print_stdout(padded("Variable ID", 25) + " " + padded("Source", 20) + " " +
                 padded("Param/GRIB", 15) + " " + padded("Unit", 15) + " Description");
    print_stdout(std::string(110, '='));
    for (py::handle record : results) print_stdout(variable_row(record, true));
    return 0;
}

int cmd_list(const py::dict& globals, py::handle args) {
    py::object catalogue = variable_catalogue(globals);
    // --sources wins when both options are given.
    if (truthy(args.attr("sources"))) return list_sources(catalogue);

    py::object source = args.attr("source");
    // run_command_line rejects this earlier, but cmd_list can also be called straight from Python.
    if (source.is_none() || !truthy(source)) {
        print_stdout("ERROR: --source is required when not using --sources");
        return 1;
    }
    py::list variables =
        as_list(catalogue.attr("get_all_variables_for_source")(table_name(source)));
    // The messages keep the source as typed, say "obs:ebas", while the lookup above used "ebas".
    const std::string typed = text_of(source);
    if (variables.empty()) {
        print_stdout("No variables found for source '" + typed + "'");
        print_stdout("\nUse 'plixa-vars list --sources' to see available sources");
        return 1;
    }

    const std::size_t total = variables.size();
    py::object limit_value = args.attr("limit");
    // None and 0 both mean no limit. The sign is checked before the cast to size_t, where -1 would
    // become a huge count.
    const long long requested = limit_value.is_none() ? 0 : limit_value.cast<long long>();
    if (requested < 0) throw py::value_error("--limit must not be negative");
    const auto limit = static_cast<std::size_t>(requested);
    // With 12 variables, a limit of 5 shows 5 and announces 7 more, a limit of 50 shows 12, and 0
    // shows 12.
    const std::size_t shown = limit ? std::min(limit, total) : total;
    print_stdout("\nVariables for " + typed + " (" + std::to_string(total) + " total):\n");
    print_stdout(padded("Variable ID", 25) + " " + padded("GRIB Code", 15) + " " +
                 padded("Unit", 15) + " Description");
    print_stdout(std::string(100, '='));
    for (std::size_t i = 0; i < shown; ++i) print_stdout(variable_row(variables[i], false));
    if (limit && total > limit) {
        print_stdout("\n... and " + std::to_string(total - limit) + " more");
        print_stdout("Use --limit=" + std::to_string(total) + " to show all");
    }
    return 0;
}

}  // namespace plixa::var_cli
