/*
 * Pools the series of many sites into one sample and scores it as a single pseudo-station. Both
 * entry points run pool_sites first, then derive the period with regional_metadata and wrap the
 * columns with pooled_sample before the shared scoring code takes over. One keeps rows without an
 * observation and adds an observation row to the table; the other drops those rows first and
 * returns experiment rows only. The sample merely points into the pooled columns, so these must
 * stay alive and unchanged until scoring ends. When there is nothing to score, a warning is logged
 * and an empty DataFrame returned.
 */
#include "regional_statistics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "collocated_statistics.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/series_lists.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::statkit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The sites' series stacked into contiguous columns: every site's rows in
// map order, a model column NaN on the rows of sites that lack it.
struct PooledSites {
    std::vector<std::int64_t> time;
    std::vector<double> obs;
    // model_keys[k] is the name of the column models[k], so both grow together.
    std::vector<std::string> model_keys;  // in order of first occurrence
    std::vector<std::vector<double>> models;
    std::size_t sites_with_obs = 0;  // site tables, empty ones included
};

// Rows are matched by position alone, so each list of an entry must be as long as its times: 3
// times with 2 values raise ValueError.
void require_length(const std::vector<double>& values, std::size_t rows) {
    if (values.size() != rows) throw py::value_error("All arrays must be of the same length");
}

// Walks the site entries in map order and pools those that hold the
// observation key. Each entry's times are read first, so every entry needs
// "time" (KeyError otherwise).
PooledSites pool_sites(const py::object& data, const std::string& variable) {
    const std::string obs_key = variable + "_obs";
    const std::string prefix = variable + "_";
    py::str obs_name(obs_key);
    py::str time_name("time");
    PooledSites pooled;
    // Maps a key to its place in model_keys and models, so that an experiment found at several
    // sites ends up in one column.
    std::unordered_map<std::string, std::size_t> model_index;
    DatetimeListConverter converter;
    py::object items = data.attr("items")();
    for (py::handle item : items) {
        py::object entry = py::reinterpret_borrow<py::tuple>(item)[1];
        std::vector<std::int64_t> times = converter.convert(entry[time_name]);
        if (!contains(entry, obs_name)) continue;
        const std::size_t rows = times.size();
        std::vector<double> obs = number_values(entry[obs_name], obs_key);
        require_length(obs, rows);
        // Columns are remembered by index and not by pointer, since a new key may make
        // pooled.models reallocate.
        std::vector<std::pair<std::size_t, std::vector<double>>> site_models;
        for (py::handle key : entry) {
            if (!is_text(key)) continue;
            std::string name = py_str(key);
            // For the variable "no2", "no2_obs" is the observation and "no2_a" a model column,
            // while "no2x_a" lacks the prefix and is ignored.
            if (name == obs_key || !starts_with(name, prefix)) continue;
            std::vector<double> values = number_values(entry[key], name);
            require_length(values, rows);
            auto found = model_index.find(name);
            std::size_t index;
            if (found == model_index.end()) {
                index = pooled.model_keys.size();
                model_index.emplace(name, index);
                pooled.model_keys.push_back(name);
                pooled.models.emplace_back();
            } else {
                index = found->second;
            }
            site_models.emplace_back(index, std::move(values));
        }
        // Counted before the test for rows, so that the caller can tell a region without any
        // observation key from one whose sites are all empty.
        ++pooled.sites_with_obs;
        if (rows == 0) continue;
        const std::size_t offset = pooled.time.size();
        pooled.time.insert(pooled.time.end(), times.begin(), times.end());
        pooled.obs.insert(pooled.obs.end(), obs.begin(), obs.end());
        for (auto& [index, values] : site_models) {
            std::vector<double>& column = pooled.models[index];
            // Fills the rows of earlier sites that lacked this key: if 3 rows were pooled before
            // and this site brings 2, the column gets 3 NaN and then the 2 values.
            column.resize(offset, kNaN);
            column.insert(column.end(), values.begin(), values.end());
        }
        // Pads the columns this site did not have, so after each site with rows all model columns
        // are as long as the times again.
        for (std::vector<double>& column : pooled.models) column.resize(offset + rows, kNaN);
    }
    return pooled;
}

// Keeps the pooled rows that hold an observation value.
void drop_rows_without_observation(PooledSites& pooled) {
    // Compacts in place: kept never runs ahead of i, so a slot is overwritten only after its row
    // was read. Observations 1, NaN, 3 become 1, 3 with kept = 2, and the leftover tail is cut off
    // below.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pooled.obs.size(); ++i) {
        if (std::isnan(pooled.obs[i])) continue;
        pooled.time[kept] = pooled.time[i];
        pooled.obs[kept] = pooled.obs[i];
        for (std::vector<double>& column : pooled.models) column[kept] = column[i];
        ++kept;
    }
    pooled.time.resize(kept);
    pooled.obs.resize(kept);
    for (std::vector<double>& column : pooled.models) column.resize(kept);
}

// Takes nanoseconds since 1970, so 0 gives "1970-01-01".
py::object date_text(std::int64_t nanoseconds) {
    return cached_attr("pandas", "Timestamp")(nanoseconds).attr("strftime")("%Y-%m-%d");
}

// The pseudo-station of a region, its period from the earliest to the latest
// pooled time.
StationMetadata regional_metadata(const PooledSites& pooled) {
    // Both start at the opposite extreme so that the first valid time replaces them. last still
    // being kNaT after the loop therefore means that no valid time was seen, and first is
    // meaningful only when last is.
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t last = kNaT;
    for (std::int64_t t : pooled.time) {
        // Without this skip a missing time, stored as the smallest integer, would become the start
        // of the period.
        if (t == kNaT) continue;
        first = std::min(first, t);
        last = std::max(last, t);
    }
    if (last == kNaT) throw py::value_error("The pooled station data hold no valid time");
    py::float_ nan(kNaN);
    return {py::str("REGIONAL"), py::str("Regional Mean"), nan, nan, nan,
            date_text(first),    date_text(last)};
}

// The pooled columns as a sample of the experiments named by the model keys
// (each key without the leading variable and "_").
CollocatedSample pooled_sample(const PooledSites& pooled, const std::string& variable) {
    CollocatedSample sample;
    sample.rows = pooled.time.size();
    // An empty time_present would mean that times were not read; both callers return early when no
    // rows are pooled, so that case does not arise here.
    sample.time_present.resize(sample.rows);
    for (std::size_t i = 0; i < sample.rows; ++i) sample.time_present[i] = pooled.time[i] != kNaT;
    // Borrowed pointer, as are the model columns below: holders stays empty, so pooled must
    // outlive the sample and not be resized meanwhile.
    sample.obs = pooled.obs.data();
    // The 1 is for the underscore: with "no2" the prefix is 4 long and "no2_a" yields the
    // experiment "a".
    const std::size_t prefix = variable.size() + 1;
    for (std::size_t k = 0; k < pooled.model_keys.size(); ++k) {
        const std::string& key = pooled.model_keys[k];
        sample.experiments.push_back({py::str(key.substr(prefix)), key, pooled.models[k].data()});
    }
    return sample;
}

void check_arguments(const py::object& variable, const py::object& tavg) {
    require_str(variable, "variable");
    require_str(tavg, "tavg");
}

}  // namespace

py::object compute_regional_statistics(const py::object& data, const py::object& variable,
                                       const py::object& tavg, bool debug) {
    require_mapping(data, "data");
    check_arguments(variable, tavg);
    OperationLog operation("compute_regional_statistics", debug);
    const std::string name = py_str(variable);
    PooledSites pooled = pool_sites(data, name);
    if (pooled.sites_with_obs == 0) {
        log::warning("No valid station data found for regional statistics.");
        return cached_attr("pandas", "DataFrame")();
    }
    if (pooled.time.empty()) {
        log::warning("All station DataFrames are empty after filtering.");
        return cached_attr("pandas", "DataFrame")();
    }
    // The statistics do not depend on the order of the pooled rows, so the
    // rows stay in site order rather than being sorted by time.
    RowContext context{regional_metadata(pooled), variable, tavg};
    CollocatedSample sample = pooled_sample(pooled, name);
    // Finished before the scoring starts, so the scoring's own operation follows this one and is
    // not nested in it.
    operation.finish();
    return statistics_with_observation_row(sample, context, debug);
}

py::object compute_regional_statistics_from_collocated_dict(const py::object& data,
                                                            const py::object& variable,
                                                            const py::object& tavg, bool debug) {
    // Stricter than the other entry point: other mappings and even subclasses of dict are refused.
    if (!PyDict_CheckExact(data.ptr()))
        throw py::type_error("data must be a dict, not " + type_name(data));
    check_arguments(variable, tavg);
    OperationLog operation("compute_regional_statistics_from_collocated_dict", debug);
    const std::string name = py_str(variable);
    PooledSites pooled = pool_sites(data, name);
    // One test covers both a dict without any observation key and sites that hold no rows.
    if (pooled.time.empty()) {
        log::warning(
            "No valid station data to concatenate in "
            "compute_regional_statistics_from_collocated_dict.");
        return cached_attr("pandas", "DataFrame")();
    }
    // Must come before the metadata is built: if the last day has only a NaN observation, the
    // period ends a day earlier.
    drop_rows_without_observation(pooled);
    // Tested again because every observation may have been NaN; regional_metadata would otherwise
    // raise for want of a valid time.
    if (pooled.time.empty()) {
        log::warning(
            "No observation values in the pooled station data in "
            "compute_regional_statistics_from_collocated_dict.");
        return cached_attr("pandas", "DataFrame")();
    }
    RowContext context{regional_metadata(pooled), variable, tavg};
    CollocatedSample sample = pooled_sample(pooled, name);
    std::vector<StatsRow> rows = score_experiments(sample, debug);
    py::object table = experiment_table(rows, context);
    operation.finish();
    return table;
}

}  // namespace plixa::statkit
