// The nearest grid cell of each station in the plane of latitude and
// longitude degrees, the longitude difference taken the short way round the
// circle (a station at 359.9 meets a cell at 0.1). Pure C++ (no Python).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plixa::map_charts {

// A grid given as 2-D latitude and longitude arrays (rows x cols, row-major)
// is separable when every row holds one latitude and every row the same
// longitudes: the nearest row and the nearest column can then be found
// apart. Missing coordinates (NaN) are compared as values.
bool is_separable_grid(const double* lat, const double* lon, std::size_t rows, std::size_t cols);

// Flat (row-major) index of the nearest cell of each station on a separable
// grid with the row latitudes `row_lat` and the column longitudes `col_lon`;
// -1 for a station with a missing coordinate or a grid without a usable row
// or column. Of two equally near rows (columns) the one with the larger
// latitude (longitude, as given) is taken, as xarray's nearest selection
// and the station series take it.
std::vector<std::int64_t> nearest_cells_separable(const double* row_lat, std::size_t rows,
                                                  const double* col_lon, std::size_t cols,
                                                  const double* station_lat,
                                                  const double* station_lon, std::size_t stations);

// The same for any set of cells (lat[k], lon[k]), through a k-d tree; cells
// with a missing coordinate take no part.
std::vector<std::int64_t> nearest_cells_tree(const double* lat, const double* lon,
                                             std::size_t cells, const double* station_lat,
                                             const double* station_lon, std::size_t stations);

}  // namespace plixa::map_charts
