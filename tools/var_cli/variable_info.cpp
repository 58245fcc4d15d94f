#include "variable_info.hpp"

#include <string>

#include "catalogue_access.hpp"
#include "plixa/core.hpp"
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

}  // namespace

int cmd_info(const py::dict& globals, py::handle args) {
    py::object catalogue = variable_catalogue(globals);
    py::object variable = args.attr("variable");
    py::object record = catalogue.attr("resolve_variable_for_mars")(variable);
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
