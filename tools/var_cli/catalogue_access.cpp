/*
 * Fetches the catalogue through the module's globals and turns Python values into the text and
 * lists that the table code prints.
 */
#include "catalogue_access.hpp"

#include "plixa/core/objects.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa::var_cli {

py::object variable_catalogue(const py::dict& globals) {
    return globals["get_var_catalog_manager"]();
}

std::string text_of(py::handle value) { return utf8_bytes(py::str(value)); }

std::string grib_text(py::handle grib_param) {
    return grib_param.is_none() || !truthy(grib_param) ? "N/A" : text_of(grib_param);
}

py::list as_list(py::handle values) {
    // PySequence_List gives a new reference, which is stolen below, or null with the Python error
    // already set.
    PyObject* list = PySequence_List(values.ptr());
    if (!list) throw py::error_already_set();
    return py::reinterpret_steal<py::list>(list);
}

}  // namespace plixa::var_cli
