/*
 * Helpers that check or convert single Python values for the loaders, keeping no state and raising
 * Python errors when a value does not fit.
 */
#include "loader_support.hpp"

#include <vector>

#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"

namespace plixa::obs_reader {
void require_period_bound(py::handle value, const char* argument) {
    bool missing = value.is_none();
    if (!missing) {
        py::object is_nat = cached_attr("pandas", "isna")(value);
        // pandas.isna answers an array for array-like input; only a plain True counts as missing,
        // so such a value passes.
        missing = py::isinstance<py::bool_>(is_nat) && is_nat.cast<bool>();
    }
    if (missing)
        throw py::value_error(std::string(argument) +
                              " is required: give the period bound as a date-time value, not " +
                              py_repr(value));
}

std::string format_date(py::handle value, const char* format) {
    return py_str(value.attr("strftime")(format));
}

std::pair<py::object, py::object> unpack_two(py::handle value) {
    std::vector<py::object> items = unpack_exactly(value, 2);
    return {items[0], items[1]};
}

}  // namespace plixa::obs_reader
