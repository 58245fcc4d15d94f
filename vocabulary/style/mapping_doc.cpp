/*
 * Turns a run's variable mapping into a CSV table with one row per user variable. The entry point
 * builds the file path, creates its folder, converts each item of the mapping into a row
 * dictionary and hands the rows to pandas, which writes them under a temporary name. The row
 * builder and the column list must agree on the column names, so both take the detail columns from
 * one shared array.
 */
#include "mapping_doc.hpp"

#include <string>

#include "plixa/core/errors.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"

namespace plixa::style {
namespace {

// Columns after "user_var" and "model_var", in file order; absent or None: empty.
const char* const kDetailColumns[] = {"unit_model", "unit_obs",    "unit_to",
                                      "match_type", "obs_dataset", "model_name"};

py::list column_names() {
    py::list names;
    names.append("user_var");
    names.append("model_var");
    names.append("obs_var");
    for (const char* column : kDetailColumns) names.append(column);
    return names;
}

// The text form of a stored value; None stays None, which pandas writes empty.
py::object text_form_or_none(const py::object& value) {
    if (value.is_none()) return value;
    return py::str(value);
}

// A missing model_var falls back to the user variable's own name, but a model_var stored as None
// stays None and leaves an empty cell.
py::dict row_of(const py::handle& user_var, const py::handle& details) {
    py::object get = details.attr("get");
    py::dict row;
    row["user_var"] = text_form_or_none(py::reinterpret_borrow<py::object>(user_var));
    row["model_var"] = text_form_or_none(get("model_var", user_var));
    row["obs_var"] = text_form_or_none(get("obs_var", ""));
    for (const char* column : kDetailColumns) row[column] = text_form_or_none(get(column, ""));
    return row;
}

// Written under a temporary name and renamed into place, so that no reader
// sees half a table and a failed write keeps the old one.
void write_table(const py::list& rows, const std::string& path) {
    // The explicit column list fixes the order in the file; pandas would drop a row key that is
    // not in it.
    py::object frame =
        cached_attr("pandas", "DataFrame")(rows, py::arg("columns") = column_names());
    write_replacing(path, [&](const std::string& temporary) {
        frame.attr("to_csv")(temporary, py::arg("index") = false);
    });
}

}  // namespace

py::object save_var_catalog_csv(const py::object& mapping_data, const py::object& output_base,
                                const py::object& /*obs_dataset*/, const py::object& start_date,
                                const py::object& end_date) {
    try {
        // output_base is a path prefix, not a folder: out/run with 2018 and 2019 gives
        // out/run_SA_mappings_used_2018-2019.csv, and the next step creates out.
        std::string path = py_str(output_base) + "_SA_mappings_used_" + py_str(start_date) + "-" +
                           py_str(end_date) + ".csv";
        cached_attr("pathlib", "Path")(path).attr("parent").attr("mkdir")(
            py::arg("parents") = true, py::arg("exist_ok") = true);

        log::debug("Preparing to write mapping CSV to: " + path);
        log::debug("Mapping data contains " + std::to_string(py::len(mapping_data)) + " variables");

        py::list rows;
        for (py::handle item : mapping_data.attr("items")()) {
            py::object pair = py::reinterpret_borrow<py::object>(item);
            rows.append(row_of(pair[py::int_(0)], pair[py::int_(1)]));
        }
        // An empty mapping ends here with None and no file, although the folder already exists by
        // now.
        if (rows.empty()) {
            log::warning("No mapping data to save (rows list is empty)");
            return py::none();
        }
        write_table(rows, path);
        log::info("Saved variable mapping documentation: " + path);
        return py::str(path);
    } catch (...) {
        // Captured first, because both log lines and the renewed raise read from it.
        Failure failure = capture_failure();
        log::error("Error in save_var_catalog_csv: " + failure.message());
        log::error(format_traceback(failure.value));
        reraise(failure);
    }
}

}  // namespace plixa::style
