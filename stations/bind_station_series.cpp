/*
 * Binds the extraction of one station's series from a single dataset. A call passes through two
 * steps: check_series_arguments looks at the argument types and yields the index as a C++ integer,
 * then extract_station_timeseries does the work on a request that carries this integer in place of
 * the Python idx.
 */
#include "plixa/core/objects.hpp"
#include "station_series.hpp"
#include "stations_bindings.hpp"

namespace plixa::stations {

void register_station_series(py::module_& m) {
    m.def(
        "extract_station_timeseries",
        [](py::object ds, py::object idx, py::object time_field, py::object var_field,
           py::object lat, py::object lon, py::object lat_field, py::object lon_field,
           py::object site_id, py::object variable, py::object station_radius,
           py::object start_date, py::object end_date, py::object model_level, py::object config,
           py::object debug) {
            // This has to come first, so that a wrong argument type is reported before the dataset
            // is touched. ds, model_level and debug are not handed to the check, so a bad value
            // there shows only during the extraction.
            const long index = check_series_arguments(idx, time_field, var_field, lat, lon,
                                                      lat_field, lon_field, site_id, variable,
                                                      station_radius, start_date, end_date, config);
            // The request takes index, not idx, in second place. The other values keep the order
            // of the Python signature, and debug is reduced to its truth value.
            return extract_station_timeseries({ds, index, time_field, var_field, lat, lon,
                                               lat_field, lon_field, site_id, variable,
                                               station_radius, start_date, end_date, model_level,
                                               config, truthy(debug)});
        },
        py::arg("ds"), py::arg("idx"), py::arg("time_field"), py::arg("var_field"), py::arg("lat"),
        py::arg("lon"), py::arg("lat_field"), py::arg("lon_field"), py::arg("site_id"),
        py::arg("variable"), py::arg("station_radius"), py::arg("start_date"), py::arg("end_date"),
        py::arg("model_level") = py::none(), py::arg("config") = py::none(),
        py::arg("debug") = false,
        "One station's series from one dataset, in any of its layouts.\n\n"
        "Returns a defaultdict(list) with the parallel lists 'time', 'site_id',\n"
        "'lat', 'lon', 'variable' and 'value', or None when the station has no\n"
        "usable data. Argument types are checked first (TypeError).");
}

}  // namespace plixa::stations
