#include "plixa/core/objects.hpp"

#include <string>

#include "plixa/core/text.hpp"

namespace plixa {

std::vector<py::object> unpack_exactly(py::handle value, std::size_t count) {
    if (!py::hasattr(value, "__iter__") && !PySequence_Check(value.ptr()))
        throw py::type_error("cannot unpack non-iterable " + type_name(value) + " object");
    std::vector<py::object> items;
    for (py::handle item : py::iter(value)) {
        if (items.size() == count)
            throw py::value_error("too many values to unpack (expected " + std::to_string(count) +
                                  ")");
        items.push_back(py::reinterpret_borrow<py::object>(item));
    }
    if (items.size() < count)
        throw py::value_error("not enough values to unpack (expected " + std::to_string(count) +
                              ", got " + std::to_string(items.size()) + ")");
    return items;
}

}  // namespace plixa
