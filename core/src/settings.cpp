/*
 * Hands out configuration mappings without their unit_fac entry, copying only when the entry is
 * present so that the caller's mapping keeps it.
 */
#include "plixa/core/settings.hpp"

#include "plixa/core/objects.hpp"

namespace plixa {

py::object mapping_copy(py::handle config) {
    if (PyDict_Check(config.ptr()) || py::hasattr(config, "copy")) return config.attr("copy")();
    // A mapping with no copy method becomes a plain dict.
    return py::module_::import("builtins").attr("dict")(config);
}

py::object without_unit_factor(py::handle config) {
    if (config.is_none() || !py::hasattr(config, "__contains__") || !contains(config, "unit_fac"))
        return py::reinterpret_borrow<py::object>(config);
    py::object copy = mapping_copy(config);
    copy.attr("pop")("unit_fac");
    return copy;
}

}  // namespace plixa
