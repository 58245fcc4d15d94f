/*
 * Binds the extraction of values for many stations at once under two Python names that differ in
 * one flag. define creates each binding from a template whose parameter fixes the flag, and both
 * lambdas go through call, which builds the request and returns the pair from
 * extract_station_values. Signature and defaults are therefore shared, and either name can replace
 * the other in a caller's code.
 */
#include "plixa/core/objects.hpp"
#include "station_values.hpp"
#include "stations_bindings.hpp"

namespace plixa::stations {

namespace {

// per_station comes first here but last in the request. use_uniform_time_grid and debug become
// bools through truthy, so None counts as false for both; the remaining arguments are passed on as
// Python objects.
py::tuple call(bool per_station, py::object datasets, py::object station_coords,
               py::object variable, py::object start_date, py::object end_date,
               py::object data_type, py::object station_radius, py::object model_level,
               py::object use_uniform_time_grid, py::object config, py::object debug) {
    ValuesRequest request{datasets,       station_coords, variable,
                          start_date,     end_date,       data_type,
                          station_radius, model_level,    truthy(use_uniform_time_grid),
                          config,         truthy(debug),  per_station};
    return extract_station_values(request);
}

// With the flag as a template parameter the lambda needs no capture and Python callers cannot see
// or set it. A change to a default or an argument here applies to both names at once.
template <bool PerStation>
void define(py::module_& m, const char* name, const char* doc) {
    m.def(
        name,
        [](py::object datasets, py::object station_coords, py::object variable,
           py::object start_date, py::object end_date, py::object data_type,
           py::object station_radius, py::object model_level, py::object use_uniform_time_grid,
           py::object config, py::object debug) {
            return call(PerStation, datasets, station_coords, variable, start_date, end_date,
                        data_type, station_radius, model_level, use_uniform_time_grid, config,
                        debug);
        },
        py::arg("datasets"), py::arg("station_coords"), py::arg("variable"), py::arg("start_date"),
        py::arg("end_date"), py::arg("data_type"), py::arg("station_radius") = 0.1,
        py::arg("model_level") = py::none(), py::arg("use_uniform_time_grid") = false,
        py::arg("config") = py::none(), py::arg("debug") = false, doc);
}

}  // namespace

void register_station_values(py::module_& m) {
    define<false>(m, "extract_station_values",
                  "One series and one period mean per station from the datasets.\n\n"
                  "Model data types take each station's grid cell; observations the station\n"
                  "with the same identifier, else the nearest within station_radius degrees.\n"
                  "Returns (station_timeseries, station_means): per station a copy of its\n"
                  "record with 'site_id' as text, 'time' (ascending time stamps) and the\n"
                  "variable's display name (the values), and a copy with the period mean.\n"
                  "Without a variable: (station_coords, []); an unmapped variable: ([], []).");
    // Same arguments and result shape as the binding above, with the flag true. The leading
    // underscore marks the name as private by Python convention.
    define<true>(m, "_extract_station_values_per_station",
                 "extract_station_values with every station and dataset taken through\n"
                 "extract_gridded_timeseries / extract_station_timeseries one by one.");
}

}  // namespace plixa::stations
