/*
 * Exposes process_single_variable to Python under the same name, with named arguments and the
 * docstring that describes its records.
 */
#include "processing_bindings.hpp"
#include "station_values.hpp"

namespace plixa::processing {

void register_station_values(py::module_& m) {
    // The py::arg names attach to the C++ parameters by position, so their order must follow the
    // signature of process_single_variable. Only debug has a default; leaving out one of the other
    // seven raises TypeError.
    m.def("process_single_variable", &process_single_variable, py::arg("ds"), py::arg("date"),
          py::arg("station_coords"), py::arg("region_bounds"), py::arg("mapped_var_info"),
          py::arg("var_requested"), py::arg("station_radius"), py::arg("debug") = false,
          "One record per station of `station_coords` whose window (|dlat| and |dlon| at most\n"
          "station_radius, longitudes compared round the circle) holds a valid value of the\n"
          "variable mapped_var_info['mapped_name']: {'time': date, var_requested: the mean over\n"
          "the window and every other dimension, 'lat', 'lon' (in the grid's convention),\n"
          "'site_id', 'site_name', 'elevation'}. A dataset without latitude or longitude gives\n"
          "one record of the whole field; no stations, one record of the region box.\n"
          "Values stay in the mapping's unit.");
}

}  // namespace plixa::processing
