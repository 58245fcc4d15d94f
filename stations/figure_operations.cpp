/*
 * Looks up a Python attribute by module and name on each call and turns its absence into an empty
 * optional.
 */
#include "figure_operations.hpp"

#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"

namespace plixa::stations {

std::optional<py::object> figure_operation(const char* module, const char* name) {
    try {
        py::module_ found = import_now(module);
        if (!py::hasattr(found, name)) return std::nullopt;
        return py::object(found.attr(name));
    } catch (py::error_already_set& e) {
        // ModuleNotFoundError derives from ImportError and matches too; an error of another kind
        // raised while the module runs is rethrown.
        if (e.matches(PyExc_ImportError)) return std::nullopt;
        throw;
    }
}

std::optional<py::object> figure_operation_or_warn(const char* module, const char* name,
                                                   const std::string& missing_warning) {
    std::optional<py::object> found = figure_operation(module, name);
    if (!found) log::warning(missing_warning);
    return found;
}

}  // namespace plixa::stations
