#include "plixa/core/regions.hpp"

#include <vector>

#include "plixa/core/objects.hpp"

namespace plixa {

RegionBox region_box(py::handle bounds) {
    std::vector<py::object> held = unpack_exactly(bounds, 4);
    double values[4];
    for (int i = 0; i < 4; ++i) {
        values[i] = PyFloat_AsDouble(held[i].ptr());
        if (values[i] == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    }
    return {values[0], values[1], values[2], values[3]};
}

}  // namespace plixa
