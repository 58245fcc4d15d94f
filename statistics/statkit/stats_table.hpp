// The statistics table: its rows, column order, missing-value rule and the
// join of the observation row with the experiment rows, built straight into
// a pandas DataFrame (one column per field, no table per row).
#pragma once
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "plixa/pure/order_stats.hpp"
#include "sample_statistics.hpp"

namespace plixa::statkit {
namespace py = pybind11;

// The station description copied into every row: SID, NAME, LAT, LON, ELE,
// SDATE, EDATE (None for a key the mapping lacks).
struct StationMetadata {
    py::object sid, name, lat, lon, ele, sdate, edate;
};

StationMetadata read_station_metadata(const py::handle& station_metadata);

// One row of a statistics table (an experiment or the observations).
struct StatsRow {
    py::object experiment;
    bool count_second;  // an experiment with 2 or fewer complete rows
    long long count;
    double r, r2, rmse, mb, bias, std_dev, mean, min, max, average, median;
};

StatsRow experiment_row(py::object experiment, const ExperimentStatistics& stats);
StatsRow observation_row(const ObservationStatistics& stats);

// The texts and metadata every row shares.
struct RowContext {
    StationMetadata metadata;
    py::object variable;
    py::object tavg;
};

// The experiment rows as a table, columns in the order in which they first
// occur (so Count is second when the first row is a short one); no rows: an
// empty table without columns.
py::object experiment_table(const std::vector<StatsRow>& rows, const RowContext& context);

// The observation row first, then the experiment rows, after each part has
// lost its columns whose cells are all missing: the observation row's
// columns, then the experiment part's further columns; a row is missing in
// each column its part lacks. No experiment rows: the observation row alone.
py::object table_with_observation_row(const StatsRow& observation,
                                      const std::vector<StatsRow>& rows, const RowContext& context);

}  // namespace plixa::statkit
