#include "variable_info.hpp"

#include <optional>
#include <string>

#include "catalogue_access.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "text_layout.hpp"

namespace plixa::var_cli {
namespace {

void print_field(const char* label, py::handle value) {
    print_stdout(padded(label, 17) + text_of(value));
}

// "  <key padded to width> : <value>" for each entry of a mapping.
void print_entries(const char* title, py::handle mapping, std::size_t width) {
    if (mapping.is_none() || !truthy(mapping)) return;
    print_stdout(title);
    py::object items = mapping.attr("items")();
    for (py::handle item : items) {
        py::tuple entry = py::reinterpret_borrow<py::tuple>(item);
        print_stdout("  " + padded(text_of(entry[0]), width) + " : " + text_of(entry[1]));
    }
}

// The model table that "<model>:<name>" names: the part before the one ":"
// is a key of the catalogue's table registry or a model of its model-name
// table, and not a level type. Nothing for any other text.
std::optional<py::object> named_model_table(py::handle catalogue, const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
        return std::nullopt;
    const std::string prefix = py_lower(strip(text.substr(0, colon)));
    if (prefix.empty() || prefix == "sfc" || prefix == "pl" || prefix == "ml") return std::nullopt;
    py::object key = str_from_utf8(prefix);
    py::object registry = py::getattr(catalogue, "table_registry", py::none());
    if (!registry.is_none() && contains(registry, key)) return key;
    py::object models = py::getattr(catalogue, "model_name_to_table", py::none());
    if (!models.is_none() && contains(models, key)) return models[key];
    return std::nullopt;
}

// The record of `variable`: for "<model>:<name>" the first record of that
// name in the model's table (none when it has no such variable); otherwise
// what the catalogue's archive resolution finds.
py::object find_record(py::handle catalogue, py::handle variable) {
    const std::string text = utf8_bytes(variable);
    if (std::optional<py::object> table = named_model_table(catalogue, text)) {
        const std::string name = strip(text.substr(text.find(':') + 1));
        py::list records = as_list(catalogue.attr("search_variables_exact")(
            py::arg("pattern") = str_from_utf8(name), py::arg("source_filter") = *table));
        if (!records.empty()) return records[0];
        log::warning("Variable not found: " + text + " (no variable " + name +
                     " in the model table " + text_of(*table) + ")");
        return py::none();
    }
    return catalogue.attr("resolve_variable_for_mars")(variable);
}

}  // namespace

int cmd_info(const py::dict& globals, py::handle args) {
    py::object catalogue = variable_catalogue(globals);
    py::object variable = args.attr("variable");
    py::object record = find_record(catalogue, variable);
    if (record.is_none()) {
        print_stdout("Variable not found: " + text_of(variable));
        print_stdout("\nTry searching: plixa-vars search <pattern>");
        return 1;
    }

    print_stdout("\nVariable Information: " + text_of(record.attr("var_id")) + "\n");
    print_stdout(std::string(70, '='));
    print_field("Display Name:", record.attr("display_name"));
    print_field("NetCDF Name:", record.attr("netcdf_name"));
    print_stdout(padded("GRIB Parameter:", 17) + grib_text(record.attr("grib_param")));
    print_field("Unit:", record.attr("unit"));
    print_field("Level Type:", record.attr("levtype"));
    print_field("Source Type:", record.attr("source_type"));
    print_field("Data Source:", record.attr("data_source"));
    py::object native_name = record.attr("native_name");
    if (!native_name.is_none() && truthy(native_name)) print_field("Native Name:", native_name);
    print_entries("\nCoordinates:", record.attr("coordinates"), 10);
    py::object description = record.attr("long_description");
    if (!description.is_none() && truthy(description)) {
        print_stdout("\nDescription:");
        print_stdout("  " + text_of(description));
    }
    print_entries("\nAdditional Metadata:", record.attr("metadata"), 15);
    return 0;
}

}  // namespace plixa::var_cli
