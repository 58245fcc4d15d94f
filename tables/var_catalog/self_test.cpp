// The module's self-test, run as `main()` (an extension module cannot be run
// with `python -m`): builds a catalogue of ~/plixa and prints what it finds.
#include "self_test.hpp"

#include "module_state.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/output.hpp"

namespace plixa::var_catalog {

namespace {

// Prints a walk through the catalogue as Python code sees it: its sources with their sizes, the
// GRIB resolution of four inputs, the observation mapping of three variables and a search cut to
// five hits. The catalogue is created from the module's own VarCatalogManager attribute and called
// by method name, so the bindings are exercised as well. Nothing is compared with expected values;
// a failing step shows itself by its exception.
std::string str(const py::handle& value) { return py::str(value).cast<std::string>(); }

}  // namespace

void run_self_test() {
    cached_attr("logging", "basicConfig")(py::arg("level") = cached_attr("logging", "INFO"));
    print_stdout("Testing VarCatalogManager...");
    // Built directly, so the process-wide instance stays unset.
    py::object catalogue = own_module().attr("VarCatalogManager")();

    print_stdout("");
    print_stdout("Available sources:");
    for (auto item : py::iter(catalogue.attr("list_available_sources")().attr("items")()))
        print_stdout("  " + str(item[py::int_(0)]) + ": " + str(item[py::int_(1)]) + " variables");

    print_stdout("");
    print_stdout("Testing MARS resolution:");
    for (const char* input : {"O3", "pl:O3", "PM2.5", "sfc_NH4_as"}) {
        // The inputs differ in form: a plain name, one with a "pl:" prefix, one with a dot and one
        // with underscores. None is an ordinary answer and has to be tested before the record's
        // attributes are read.
        py::object record = catalogue.attr("resolve_variable_for_mars")(input);
        if (record.is_none())
            print_stdout(std::string("  ") + input + " -> NOT FOUND");
        else
            print_stdout(std::string("  ") + input + " -> " + str(record.attr("var_id")) +
                         " (GRIB: " + str(record.attr("grib_param")) +
                         ", unit: " + str(record.attr("unit")) + ")");
    }

    print_stdout("");
    print_stdout("Testing obs-model mapping:");
    for (auto [variable, data_type] :
         {std::pair{"O3", "ebas"}, std::pair{"PM2.5", "airnow"}, std::pair{"SO4", "castnet"}}) {
        // The result is indexed by key, so a mapping without "variable" or "unit" ends the
        // self-test with the lookup's error.
        py::object mapping = catalogue.attr("get_var_catalog")(variable, data_type);
        print_stdout(std::string("  ") + variable + " (" + data_type +
                     "): " + str(mapping[py::str("variable")]) + " [" +
                     str(mapping[py::str("unit")]) + "]");
    }

    print_stdout("");
    print_stdout("Searching for 'ozone':");
    py::list found = catalogue.attr("search_variables")("ozone");
    size_t shown = 0;
    for (auto record : found) {
        // The counter is compared before it grows: with seven hits it reads 0 to 4 for the five
        // printed ones and 5 at the sixth, which ends the loop.
        if (shown++ == 5) break;
        print_stdout("  " + str(record.attr("var_id")) + " (" + str(record.attr("data_source")) +
                     "): " + str(record.attr("display_name")) + " [" + str(record.attr("unit")) +
                     "]");
    }
}

}  // namespace plixa::var_catalog
