// One station's series from one observation dataset, in any of its layouts
// (gridded with a level, gridded surface, a station dimension, records, a
// table with an identifier variable, scattered points), cut to the period
// where the layout allows.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plixa::stations {
namespace py = pybind11;

struct SeriesRequest {
    py::object ds;
    long idx;
    py::object time_field;
    py::object var_field;
    py::object lat;
    py::object lon;
    py::object lat_field;
    py::object lon_field;
    py::object site_id;
    py::object variable;
    py::object station_radius;
    py::object start_date;
    py::object end_date;
    py::object model_level;
    py::object config;
    bool debug;
};

// The argument types, checked before any work (TypeError naming the
// argument, the expected and the received type); the converted idx.
long check_series_arguments(py::handle idx, py::handle time_field, py::handle var_field,
                            py::handle lat, py::handle lon, py::handle lat_field,
                            py::handle lon_field, py::handle site_id, py::handle variable,
                            py::handle station_radius, py::handle start_date, py::handle end_date,
                            py::handle config);

// The ExtractedSeries (a list-default mapping of six parallel lists), or
// None when the station has no usable data.
py::object extract_station_timeseries(const SeriesRequest& request);

// ---------------------------------------------------------------- shared
// with the station value extraction, which works a dataset once for all
// stations.

// The dataset's times decoded and the period mask (steps that fail raise
// with the texts the series extraction reports).
struct DatasetTimes {
    py::object time_field;
    py::object times;              // DatetimeIndex
    std::vector<std::int64_t> ns;  // kNaT for missing
    std::vector<char> in_period;   // start <= t <= end of the last day
    std::int64_t start = 0;
    std::int64_t end = 0;
};
DatasetTimes decode_dataset_times(py::handle ds, py::object time_field, py::handle start_date,
                                  py::handle end_date);

enum class Layout { level_grid, surface_grid, station, record, tabular, scattered, unsupported };

Layout detect_layout(py::handle ds, const std::vector<std::string>& var_dims, py::handle lat_field,
                     py::handle lon_field);

// The identifier variable of each layout that has one (None when absent).
py::object station_identifier_variable(py::handle ds);  // station layout
py::object tabular_identifier_variable(py::handle ds);  // tabular layout

}  // namespace plixa::stations
