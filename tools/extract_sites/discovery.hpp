// Finding the observation files of a network archive (CSV and NetCDF files
// at any depth below a version directory) and of a GHOST archive (one
// directory per month, one file per variable and frequency).
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

namespace plixa::extract_sites {
namespace py = pybind11;

// Both dates given, or neither (a single bound filters nothing).
struct DateRange {
    py::object start;  // datetime, or None
    py::object end;
    bool given() const { return !start.is_none() && !end.is_none(); }
};

// (year, month) of the month directory among a path's components.
std::optional<std::pair<int, int>> parse_date_from_path(const std::string& path);

// Whether the month overlaps the period from start to end.
bool date_in_range(int year, int month, py::handle start_date, py::handle end_date);

// Paths of the network archive's files; FileNotFoundError when neither the
// version, the type nor the base directory exists. `variables` empty: no
// filter.
py::list find_observation_files(const std::string& obs_path, const std::string& obs_type,
                                const std::string& obs_version,
                                const std::vector<std::string>& variables, const DateRange& dates,
                                std::optional<long long> sample_size);

// Paths of the GHOST files of a network version and frequency (empty when
// the version directory is missing).
py::list find_ghost_observation_files(const std::string& obs_path, const std::string& network,
                                      const std::string& obs_version, const std::string& frequency,
                                      const DateRange& dates, std::optional<long long> sample_size);

// The last component of a path (trailing separators ignored), as
// pathlib.Path(path).name.
std::string last_component(const std::string& path);

}  // namespace plixa::extract_sites
