// The regional tables of the collocated and bias figures, computed from a
// per-site series map: which stations and keys take part, the paired
// regional means with the station range, and the regional bias per model
// key with the spread of the station biases. Reads the map (GIL held), the
// per-stamp work runs on buffers with the GIL released.
#pragma once
#include <pybind11/pybind11.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plixa/core/series_lists.hpp"
#include "stamp_tables.hpp"

namespace plixa::series_charts {
namespace py = pybind11;

// The stations of a collocated map that have time stamps and a value under
// one of the variable's value keys (sorted ids), the observation key when
// one of them holds it, and the other keys beginning with "<variable>_"
// (sorted).
struct CollocatedKeys {
    py::list station_ids;
    std::optional<std::string> obs_key;
    std::vector<std::string> exp_keys;
};
CollocatedKeys collocated_keys(const py::object& data, const std::string& variable,
                               DatetimeListConverter& converter);

// The observations of every station (equal stamps averaged) side by side:
// their mean, minimum and maximum per stamp on `regional_time`; and per
// experiment the mean over the stations that hold an observation and an
// experiment value at the stamp. `values` gathers every value of these
// tables (for the common y range).
struct PairedRegionalStats {
    std::vector<std::int64_t> regional_time;
    std::vector<double> obs_mean, regional_min, regional_max;
    std::map<std::string, StampSeries> experiment_means;
    ValueRange values;
};
PairedRegionalStats paired_regional_stats(const py::object& data, const CollocatedKeys& keys,
                                          DatetimeListConverter& converter);

// The model keys of a map (sorted union over its sites of the keys that
// begin with "<variable>_", the observation key and station columns left
// out).
std::vector<std::string> model_keys(const py::object& data, const py::list& site_ids,
                                    const std::string& variable);

// The regional bias of each model key that has one: on the stamps the
// observation and model tables share, the mean over the sites holding both
// values of (model - observation), NaN where no site pairs, and the sample
// standard deviation of those differences (the band, NaN where fewer than
// two sites pair). A key needs one stamp with a paired bias.
struct RegionalBias {
    std::vector<std::int64_t> stamps;
    std::vector<double> bias, band;
};
std::map<std::string, RegionalBias> regional_biases(const py::object& data,
                                                    const py::list& site_ids,
                                                    const std::string& variable,
                                                    const std::vector<std::string>& model_keys,
                                                    DatetimeListConverter& converter);

// The sites of a map in ascending order of their ids.
py::list sorted_site_ids(const py::object& data);

}  // namespace plixa::series_charts
