// The module's main program: a smoke test of the installed model tables of
// ~/plixa, run through a launcher (an extension module cannot be run with -m).
#include "self_test.hpp"

#include <string>

#include "plixa/core/imports.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/text.hpp"

namespace plixa::param_tables {

void run_self_test() {
    py::module_ logging = py::module_::import("logging");
    logging.attr("basicConfig")(py::arg("level") = logging.attr("INFO"));
    py::module_ module = own_module();
    py::object folder = cached_attr("pathlib", "Path")
                            .attr("home")()
                            .attr("joinpath")("plixa", "config", "tables", "model_variables");
    print_stdout("Testing IFS Parameter Database loader...");
    py::object table =
        module.attr("IFSParameterTable")(folder.attr("joinpath")("ifs-param-db.csv"));
    print_stdout("Loaded " + std::to_string(py::len(table.attr("variables"))) + " variables");
    py::object o3 = table.attr("get_by_name")("go3");
    if (!o3.is_none()) print_stdout("Found O3: " + py_str(o3.attr("to_dict")()));
    print_stdout("");
    print_stdout("Testing IFS-COMPO HAMM7 loader...");
    py::object hamm7 =
        module.attr("IFSCompoHAMM7Table")(folder.attr("joinpath")("ifs-bins_hamm7ver1.1.csv"));
    print_stdout("Loaded " + std::to_string(py::len(hamm7.attr("variables"))) + " variables");
}

}  // namespace plixa::param_tables
