// Variable specifications through style's grammar, the model-to-table
// lookup and the mapping documentation table.
#include "catalogue.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/text.hpp"

namespace plixa::var_catalog {
using namespace detail;

// Hands variable specifications to the style module and reshapes or checks what comes back, maps a
// model name to its table key, and writes the mappings used in a run to a CSV file. Arguments are
// type-checked before most of the work, so a wrong type is reported under the parameter's name.
// The grammar itself lives in style; here its "target_unit" is only renamed to "unit_to".
py::dict VarCatalogManager::parse_variable_spec(const py::object& variable_spec) {
    require_str(variable_spec, "variable_spec");
    py::object parse = import_now("plixa.py.style").attr("parse_variable_spec_extended");
    py::object spec = parse(variable_spec);
    py::dict result;
    result["user_var"] = spec["user_var"];
    result["model_var"] = spec["model_var"];
    result["obs_var"] = spec["obs_var"];
    result["unit_to"] = spec["target_unit"];
    return result;
}

py::object VarCatalogManager::extract_model_var(const py::object& variable_spec) {
    require_str(variable_spec, "variable_spec");
    py::object extract = import_now("plixa.py.style").attr("extract_var_from_spec");
    py::object result = extract(variable_spec);
    // The result comes from Python code that may return anything, so the type is checked here
    // rather than failing later in a caller. None passes.
    if (!result.is_none() && !PyUnicode_Check(result.ptr()))
        raise_type_error("extract_var_from_spec returned " + type_name(result) +
                         ", expected str or None");
    return result;
}

py::object VarCatalogManager::get_model_table_name(const py::object& model_name) {
    require_str(model_name, "model_name");
    // An unlisted model gets "ifs". The default covers a missing key only: a model listed with the
    // value None gives None, which the check below lets through.
    py::object key = model_name_to_table.attr("get")(model_name, "ifs");
    if (!key.is_none() && !PyUnicode_Check(key.ptr()))
        raise_type_error("table key for model " + py::repr(model_name).cast<std::string>() +
                         " must be str or None, got " + type_name(key));
    log::debug("Model '" + py_str(model_name) + "' \u2192 table '" + py_str(key) + "'");
    return key;
}

void VarCatalogManager::save_mapping_documentation(const py::object& mappings_used,
                                                   const py::object& output_file) {
    if (!PyDict_Check(mappings_used.ptr()))
        raise_type_error("mappings_used must be dict, got " + type_name(mappings_used));
    py::object pandas = import_now("pandas");
    static const char* const columns[] = {"obs_var",    "unit_model",  "unit_obs",  "unit_to",
                                          "match_type", "obs_dataset", "model_name"};
    // One dict per mapping; the order of its keys sets the order of the CSV columns, with
    // model_var first and the seven listed names after it.
    py::list rows;
    // Python's own iteration, so a mapping changed during the walk fails as
    // it would in Python rather than yielding a torn table.
    for (auto item : py::iter(mappings_used.attr("items")())) {
        py::object entry = item[py::int_(1)];
        py::dict row;
        row["model_var"] = item[py::int_(0)];
        // A missing entry becomes an empty string, so each row has the same columns and the table
        // shows a blank cell instead of a NaN.
        for (const char* column : columns) row[column] = entry.attr("get")(column, "");
        rows.append(row);
    }
    pandas.attr("DataFrame")(rows).attr("to_csv")(output_file, py::arg("index") = false);
    log::info("Saved variable mapping documentation: " + py_str(output_file));
}

}  // namespace plixa::var_catalog
