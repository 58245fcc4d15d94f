// The per-row work of the station value maps, over column buffers: one pass
// over all value columns that keeps, per column, the rows with a position
// and a value (grouped by station: count, compensated sum and first row of
// every group), and the statistics of the observation column. Pure C++ (no
// Python); callers release the GIL around them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace plixa::map_charts {

constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();

// One value column's groups, indexed by group code (0 .. groups-1).
struct ColumnGroups {
    std::vector<std::size_t> count;      // valid rows of the group
    std::vector<double> mean;            // NaN for a group without rows
    std::vector<std::size_t> first_row;  // kNoRow for a group without rows
    std::size_t valid_rows = 0;          // rows with position and value (any group or none)
};

// NaN-skipping statistics of the observation values of the rows with a
// position: count, extremes, mean and population standard deviation.
struct ObservationStatistics {
    std::size_t count = 0;
    double min, max, mean, std;
};

struct StationGather {
    std::vector<ColumnGroups> columns;
    ObservationStatistics observations;
};

// `codes[i]` is row i's group (its station), -1 for a row without one;
// `lat` and `lon` the rows' position, `columns` the value columns; the
// observation column is `observation` (or -1). A row takes part in a
// column when its latitude, longitude and value are all present. Sums are
// pandas' own (compensated, in row order), so the means equal a grouped
// mean of the same rows.
StationGather gather_station_values(const std::int64_t* codes, std::size_t groups,
                                    const double* lat, const double* lon,
                                    const std::vector<const double*>& columns, std::size_t rows,
                                    long observation);

// The rows of each column that have a position and a value, in row order
// (one marker per row), and the observation statistics as above.
struct RowGather {
    std::vector<std::vector<std::size_t>> rows;
    ObservationStatistics observations;
};
RowGather gather_valid_rows(const double* lat, const double* lon,
                            const std::vector<const double*>& columns, std::size_t rows,
                            long observation);

// Group codes of rows by their exact position (lat, lon), in ascending
// order of the pair; -1 for a row whose latitude or longitude is missing.
// Returns the number of groups.
std::size_t position_codes(const double* lat, const double* lon, std::size_t rows,
                           std::int64_t* codes);

}  // namespace plixa::map_charts
