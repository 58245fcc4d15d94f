/*
 * Creates three Python classes that derive from ParameterTable and differ only in name, type text,
 * file format and doc string. One helper gives each class an __init__ that takes just the path and
 * a load that passes the class's format to load_model_table. Construction runs through the base
 * __init__, which calls load and then builds the indexes when the file exists, so neither step is
 * done here.
 */
#include "param_tables_bindings.hpp"
#include "parameter_table.hpp"
#include "plixa/core/classes.hpp"

namespace plixa::param_tables {
namespace {

// The constructor lambda keeps table_type as a bare pointer, so the text must live as long as the
// class; the callers pass string literals.
void define_model_table(py::module_& m, py::handle base, const char* name, const char* table_type,
                        ModelFormat format, const char* doc) {
    py::object cls = define_class(m, name, base, doc);
    py::object super = py::module_::import("builtins").attr("super");
    // Cooperative with Python subclasses: the base constructor is reached
    // through super(), as `super().__init__(table_path, type)` would.
    define_init(
        cls, (std::string(name) + ".__init__").c_str(),
        [cls = py::object(cls), super, table_type](py::handle self, py::handle table_path) {
            // The class is named explicitly: a C++ function has no class cell for a bare super(),
            // and type(self) would make a Python subclass's instance call this same function again
            // without end.
            super(cls, self).attr("__init__")(table_path, table_type);
        },
        py::arg("table_path"));
    define_method(
        cls, "load", [format](py::handle self) { load_model_table(self, format); },
        "Read the table file and append one record per accepted row.");
}

}  // namespace

void register_model_tables(py::module_& m) {
    // ParameterTable must already be registered on the module, or this lookup raises
    // AttributeError.
    py::object base = m.attr("ParameterTable");
    define_model_table(m, base, "IFSParameterTable", "ifs-param-db",
                       ModelFormat::kIFSParameterDatabase,
                       "IFSParameterTable(table_path)\n\nThe IFS parameter database "
                       "(\"Name;Short name;Units;ID;...\", ';'-separated).");
    define_model_table(m, base, "IFSCompoHAMM7Table", "ifs-compo-hamm7",
                       ModelFormat::kIFSCompoHAMM7,
                       "IFSCompoHAMM7Table(table_path)\n\nThe IFS-COMPO HAMM7 aerosol table "
                       "(number, type, name, long_name, descriptive_name, grib, ...).");
    define_model_table(m, base, "IFSCompoAERTable", "ifs-compo-aer", ModelFormat::kIFSCompoAER,
                       "IFSCompoAERTable(table_path)\n\nThe IFS-COMPO AER aerosol type table "
                       "(number,name,long_name,gribod550).");
}

}  // namespace plixa::param_tables
