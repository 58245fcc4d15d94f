/*
 * Computes the regional numbers behind the collocated and bias figures from a Python map of site
 * id to record. Each site is first reduced by site_columns to columns on its own distinct stamps;
 * paired_regional_stats and regional_biases then join the sites' series on their stamps and take
 * statistics row by row. paired_regional_stats takes its stations and keys from a CollocatedKeys,
 * so collocated_keys has to run before it. Python objects are read first, with the GIL held, and
 * the joins run on C++ buffers once it is released.
 */
#include "regional_tables.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "figure_support.hpp"
#include "plixa/core/series_lists.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::series_charts {
namespace {

// One site's columns (the keys it holds of `keys`) grouped by stamp on its
// own time index; `column_of` gives each held key's column.
struct SiteColumns {
    GroupedStation grouped;
    // Indexes grouped.columns, not the list of wanted keys: with keys a, b, c and b absent from
    // the record, a maps to 0 and c to 1.
    std::map<std::string, std::size_t> column_of;
};

SiteColumns site_columns(const py::object& record, const std::vector<std::string>& keys,
                         DatetimeListConverter& converter) {
    std::vector<std::int64_t> times = converter.convert(record[py::str("time")]);
    SiteColumns site;
    std::vector<std::vector<double>> values;
    for (const std::string& key : keys) {
        if (!has_key(record, key)) continue;
        values.push_back(record_values(record, key));
        // A value list of another length than the time list raises here, before group_by_stamp is
        // given bare pointers and one common length.
        require_length(values.back().size(), times.size());
        site.column_of[key] = values.size() - 1;
    }
    std::vector<const double*> columns;
    for (const std::vector<double>& v : values) columns.push_back(v.data());
    // Only C++ buffers are touched from here on; the column pointers refer to `values`, which
    // outlives the grouping.
    py::gil_scoped_release unlocked;
    site.grouped = group_by_stamp(times.data(), times.size(), columns);
    return site;
}

}  // namespace

// Iterating a dict gives its keys, so the result holds ids only, in Python's own order; ids that
// Python cannot compare, such as a text and an int, raise TypeError.
py::list sorted_site_ids(const py::object& data) {
    return py::module_::import("builtins").attr("sorted")(py::list(data));
}

// Works in two passes: the first picks the stations, the second collects keys from those stations
// only. A collected key needs no value of its own, since its station may have qualified through
// another column.
CollocatedKeys collocated_keys(const py::object& data, const std::string& variable,
                               DatetimeListConverter& converter) {
    CollocatedKeys keys;
    py::list valid;
    for (py::handle item : data.attr("items")()) {
        py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        py::object record = pair[1];
        if (record_times(record, converter).empty()) continue;
        for (const std::string& key : text_keys(record)) {
            if (!is_value_key(key, variable)) continue;
            // One value under one matching key is enough; the break keeps a station from being
            // listed once per key.
            if (any_value(record_values(record, key))) {
                valid.append(pair[0]);
                break;
            }
        }
    }
    keys.station_ids = py::module_::import("builtins").attr("sorted")(valid);
    const std::string obs_name = variable + "_obs";
    // The set drops keys repeated across stations and yields them sorted. A column named exactly
    // like the variable can qualify a station above but is not collected, as it lacks the "_".
    std::set<std::string> found;
    for (py::handle site_id : keys.station_ids)
        for (const std::string& key : text_keys(data[site_id]))
            if (!is_station_column(key) && starts_with(key, variable + "_")) found.insert(key);
    if (found.count(obs_name)) keys.obs_key = obs_name;
    for (const std::string& key : found)
        if (key != obs_name) keys.exp_keys.push_back(key);
    return keys;
}

// Two different samples are averaged: the observation mean and range use every station's
// observations, each experiment mean only the stamps where a station has both values. With
// observations 10 and 20 at one stamp and an experiment value of 12 at the first station only, the
// observation mean is 15, the range 10 to 20 and the experiment mean 12.
PairedRegionalStats paired_regional_stats(const py::object& data, const CollocatedKeys& keys,
                                          DatetimeListConverter& converter) {
    PairedRegionalStats result;
    if (!keys.obs_key) return result;  // with no observation every station is skipped
    const std::string& obs_key = *keys.obs_key;
    std::vector<std::string> wanted = keys.exp_keys;
    wanted.insert(wanted.begin(), obs_key);
    std::vector<StampSeries> all_obs;
    std::map<std::string, std::vector<StampSeries>> paired_obs, paired_exp;
    for (py::handle site_id : keys.station_ids) {
        py::object record = data[site_id];
        if (!has_key(record, obs_key)) continue;
        SiteColumns site = site_columns(record, wanted, converter);
        const GroupedStation& g = site.grouped;
        // The has_key test above ensures that this entry exists; for an absent key operator[]
        // would insert index 0 and read another series.
        const std::vector<double>& obs = g.columns[site.column_of[obs_key]];
        all_obs.push_back({g.stamps, obs});
        for (const std::string& key : keys.exp_keys) {
            auto column = site.column_of.find(key);
            if (column == site.column_of.end()) continue;
            const std::vector<double>& exp = g.columns[column->second];
            std::vector<bool> pair(g.stamps.size());
            bool any = false;
            for (std::size_t i = 0; i < pair.size(); ++i) {
                pair[i] = !std::isnan(obs[i]) && !std::isnan(exp[i]);
                any = any || pair[i];
            }
            if (!any) continue;
            // Both maps grow together, so a key found in paired_exp below also has its
            // observations in paired_obs.
            paired_obs[key].push_back(select(g.stamps, obs, pair));
            paired_exp[key].push_back(select(g.stamps, exp, pair));
        }
    }
    py::gil_scoped_release unlocked;
    for (const std::string& key : keys.exp_keys) {
        auto found = paired_exp.find(key);
        // An experiment without a single paired stamp gets no entry in experiment_means.
        if (found == paired_exp.end()) continue;
        std::vector<const StampSeries*> columns;
        for (const StampSeries& s : found->second) {
            columns.push_back(&s);
            result.values.add(s.values);
        }
        for (const StampSeries& s : paired_obs[key]) result.values.add(s.values);
        StampTable table = join_on_stamps(columns);
        // Each experiment keeps the stamps of its own table, which can be fewer than those of
        // regional_time.
        result.experiment_means[key] = {table.stamps, row_means(table)};
    }
    std::vector<const StampSeries*> observed;
    for (const StampSeries& s : all_obs)
        if (!s.empty()) observed.push_back(&s);
    if (!observed.empty()) {
        StampTable table = join_on_stamps(observed);
        for (const StampSeries* s : observed) result.values.add(s->values);
        result.obs_mean = row_means(table);
        result.regional_min = row_minima(table);
        result.regional_max = row_maxima(table);
        result.regional_time = table.stamps;
    }
    return result;
}

// Goes by names alone, unlike the station choice in collocated_keys, so a key whose values are all
// missing is returned too.
std::vector<std::string> model_keys(const py::object& data, const py::list& site_ids,
                                    const std::string& variable) {
    const std::string obs_key = variable + "_obs";
    std::set<std::string> found;
    for (py::handle site_id : site_ids)
        for (const std::string& key : text_keys(data[site_id]))
            if (key != obs_key && !is_station_column(key) && starts_with(key, variable + "_"))
                found.insert(key);
    return {found.begin(), found.end()};
}

// Pairs within each site before averaging across sites, so a site with only one of the two values
// at a stamp adds nothing there. Site differences of 1 and 3 at a stamp give a bias of 2 and a
// band of about 1.41.
std::map<std::string, RegionalBias> regional_biases(const py::object& data,
                                                    const py::list& site_ids,
                                                    const std::string& variable,
                                                    const std::vector<std::string>& model_keys,
                                                    DatetimeListConverter& converter) {
    const std::string obs_key = variable + "_obs";
    std::vector<std::string> wanted = model_keys;
    wanted.push_back(obs_key);
    std::vector<SiteColumns> sites;
    // The stamps of each key's station table: those of the sites whose
    // series for the key is not empty.
    std::map<std::string, std::set<std::int64_t>> table_stamps;
    for (py::handle site_id : site_ids) {
        SiteColumns site = site_columns(data[site_id], wanted, converter);
        // A stamp counts even where the key's value is NaN, so the shared stamps can include some
        // without a pair.
        for (const auto& [key, column] : site.column_of)
            table_stamps[key].insert(site.grouped.stamps.begin(), site.grouped.stamps.end());
        sites.push_back(std::move(site));
    }
    std::map<std::string, RegionalBias> biases;
    // This reference stays valid when table_stamps[key] inserts an entry below, because std::map
    // does not move its elements.
    const std::set<std::int64_t>& obs_stamps = table_stamps[obs_key];
    if (obs_stamps.empty()) return biases;
    py::gil_scoped_release unlocked;
    for (const std::string& key : model_keys) {
        const std::set<std::int64_t>& model_stamps = table_stamps[key];
        std::vector<std::int64_t> common;
        // Observation stamps {1, 2, 3} and model stamps {2, 3, 4} leave {2, 3}; the sets are
        // ordered, so `common` ascends.
        std::set_intersection(obs_stamps.begin(), obs_stamps.end(), model_stamps.begin(),
                              model_stamps.end(), std::back_inserter(common));
        if (common.empty()) continue;
        std::vector<StampSeries> differences;
        for (const SiteColumns& site : sites) {
            auto obs = site.column_of.find(obs_key);
            auto model = site.column_of.find(key);
            if (obs == site.column_of.end() || model == site.column_of.end()) continue;
            const std::vector<double>& o = site.grouped.columns[obs->second];
            const std::vector<double>& m = site.grouped.columns[model->second];
            StampSeries paired;
            for (std::size_t i = 0; i < o.size(); ++i) {
                if (std::isnan(o[i]) || std::isnan(m[i])) continue;
                paired.stamps.push_back(site.grouped.stamps[i]);
                paired.values.push_back(m[i] - o[i]);
            }
            if (!paired.empty()) differences.push_back(std::move(paired));
        }
        std::vector<const StampSeries*> columns;
        // The pointers are taken only once `differences` is complete, since a later push_back
        // could reallocate it and leave them dangling.
        for (const StampSeries& s : differences) columns.push_back(&s);
        StampTable table = join_on_stamps(columns);
        std::vector<double> means = row_means(table), deviations = row_sample_deviations(table);
        RegionalBias bias;
        std::size_t row = 0, defined = 0;
        // Walks both stamp lists once, which needs table.stamps to ascend like `common`. With
        // common {2, 3} and a pair only at 3, row 0 does not match 2, so NaN is stored, and then
        // it matches 3.
        for (std::int64_t t : common) {
            while (row < table.stamps.size() && table.stamps[row] < t) ++row;
            const bool paired = row < table.stamps.size() && table.stamps[row] == t;
            bias.stamps.push_back(t);
            bias.bias.push_back(paired ? means[row] : std::nan(""));
            bias.band.push_back(paired ? deviations[row] : std::nan(""));
            defined += paired;
        }
        // A key whose shared stamps all lack a pair is dropped instead of being returned as a
        // curve of NaN.
        if (defined > 0) biases.emplace(key, std::move(bias));
    }
    return biases;
}

}  // namespace plixa::series_charts
