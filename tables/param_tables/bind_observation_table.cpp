/*
 * Defines ObservationTable, a ParameterTable subclass that is built from a path and a network
 * name. Its constructor stores the name on the instance and derives the table type from it before
 * handing over to the base constructor, which calls load when the file exists. As with the other
 * tables, ParameterTable must be registered first.
 */
#include "param_tables_bindings.hpp"
#include "parameter_table.hpp"
#include "plixa/core/classes.hpp"
#include "plixa/core/errors.hpp"

namespace plixa::param_tables {

void register_observation_table(py::module_& m) {
    py::object cls = define_class(
        m, "ObservationTable", m.attr("ParameterTable"),
        "ObservationTable(table_path, network_name)\n\n"
        "The variables of one observation network: columns variable, native_name, unit, "
        "coordinate_time, coordinate_lat, coordinate_lon, coordinate_lev and description; "
        "lines starting with '#' are comments.");
    py::object super = py::module_::import("builtins").attr("super");
    define_init(
        cls, "ObservationTable.__init__",
        [cls = py::object(cls), super](py::handle self, py::handle table_path,
                                       py::handle network_name) {
            require_str(network_name, "network_name");
            // load() reads the network name, so it is stored first.
            self.attr("network_name") = network_name;
            // The network name "abc" gives the type "obs-abc".
            py::object table_type = py::str("obs-").attr("__add__")(network_name);
            // Loading happens inside this call, so an attribute set after it would come too late
            // for load.
            super(cls, self).attr("__init__")(table_path, table_type);
        },
        py::arg("table_path"), py::arg("network_name"));
    define_method(
        cls, "load", [](py::handle self) { load_observation_table(self); },
        "Read the table file; a row lacking a needed value is skipped with a warning.");
}

}  // namespace plixa::param_tables
