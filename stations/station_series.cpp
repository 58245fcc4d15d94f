/*
 * Extracts the values of one variable at one station from a dataset as a dict of parallel lists.
 * extract first decodes the dataset's times and the requested period, then detects how the dataset
 * is laid out and hands over to the picker for that layout; build_series turns the picked times
 * and values into the result. The station, record and tabular pickers share the in_period mask,
 * the scattered one compares its own time column with the same bounds, and a grid point keeps its
 * whole time axis. No data, an unsupported layout and an exception all end in None.
 */
#include "station_series.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "dataset_support.hpp"
#include "distances.hpp"
#include "identifier_index.hpp"
#include "level_choice.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/levels.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::stations {

// Checks idx first, then the texts, the numbers and config, so the first unsuitable argument in
// that order is the one reported. Returns idx as a C++ integer for SeriesRequest-style indexing.
long check_series_arguments(py::handle idx, py::handle time_field, py::handle var_field,
                            py::handle lat, py::handle lon, py::handle lat_field,
                            py::handle lon_field, py::handle site_id, py::handle variable,
                            py::handle station_radius, py::handle start_date, py::handle end_date,
                            py::handle config) {
    const bool idx_ok = PyLong_Check(idx.ptr()) || is_real_number(idx);
    require_argument(idx_ok, "idx", "an int (or a number convertible to one)", idx);
    const std::pair<const char*, py::handle> texts[] = {
        {"time_field", time_field}, {"var_field", var_field}, {"lat_field", lat_field},
        {"lon_field", lon_field},   {"site_id", site_id},     {"variable", variable},
        {"start_date", start_date}, {"end_date", end_date}};
    for (auto [name, value] : texts) require_argument(is_text(value), name, "a str", value);
    const std::pair<const char*, py::handle> numbers[] = {
        {"lat", lat}, {"lon", lon}, {"station_radius", station_radius}};
    for (auto [name, value] : numbers)
        require_argument(is_real_number(value), name, "a number (int or float)", value);
    require_argument(config.is_none() || PyDict_Check(config.ptr()), "config", "a dict or None",
                     config);
    // int() cuts a fraction toward zero, so 3.9 gives 3; a value too large for long makes the cast
    // throw.
    return py::int_(py::reinterpret_borrow<py::object>(idx)).cast<long>();
}

// ---------------------------------------------------------------- times

DatasetTimes decode_dataset_times(py::handle ds, py::object time_field, py::handle start_date,
                                  py::handle end_date) {
    DatasetTimes result;
    // A dataset without the named field falls back on its first date-time dimension. The name
    // really used is stored in the result, and the pickers must take it from there, not from the
    // request.
    if (!has_variable(ds, time_field)) {
        py::object found = first_datetime_dimension(ds);
        if (found.is_none())
            throw py::value_error("Time field '" + py_str(time_field) + "' not found in dataset.");
        time_field = found;
    }
    result.time_field = time_field;
    py::object units = own_global("get_time_units")(ds, time_field);
    if (units.is_none() || !truthy(units))
        throw py::value_error("Missing 'units' attribute on time field '" + py_str(time_field) +
                              "', and no fallback in metadata.");
    const bool already_decoded = text_equals(units, "already_decoded");
    // Rewrites the reference date in one full form: "hours since 2010-1-1" becomes "hours since
    // 2010-01-01 00:00:00". Units that do not split into exactly two parts are passed on as they
    // are.
    if (is_text(units) && !already_decoded && contains(utf8_view(units), "since")) {
        py::list parts = units.attr("split")(" since ");
        if (parts.size() == 2) {
            py::object reference = to_datetime(parts[1]).attr("strftime")("%Y-%m-%d %H:%M:%S");
            units = py::str(parts[0]) + py::str(" since ") + reference;
        }
    }
    py::object attrs = ds.attr("attrs");
    py::object raw = ds[time_field];
    // Times stored already decoded in the attributes win over the variable itself; raw numbers are
    // decoded with the units just when neither the units nor the values show that they are dates.
    if (truthy(attrs.attr("__contains__")("_decoded_time_values")))
        result.times = to_datetime(attrs["_decoded_time_values"]);
    else if (already_decoded || holds_datetimes(raw))
        result.times = to_datetime(raw.attr("values"));
    else
        result.times = to_datetime(own_global("decode_obs_time")(raw.attr("values"), units));
    result.ns = datetime_nanoseconds(result.times);

    py::handle pandas_timedelta = cached_attr("pandas", "Timedelta");
    py::object start = to_datetime(start_date);
    // Extends the end to the last second of its day: "2010-01-31" becomes 2010-01-31 23:59:59, so
    // hourly data of the final day is included.
    py::object end = to_datetime(end_date) + pandas_timedelta(py::arg("days") = 1) -
                     pandas_timedelta(py::arg("seconds") = 1);
    result.start = start.attr("value").cast<std::int64_t>();
    result.end = end.attr("value").cast<std::int64_t>();
    result.in_period.resize(result.ns.size());
    bool any = false;
    for (std::size_t i = 0; i < result.ns.size(); ++i) {
        const std::int64_t t = result.ns[i];
        // Both bounds are inclusive, and a missing time (kNaT) is outside whatever the bounds are.
        result.in_period[i] = t != kNaT && t >= result.start && t <= result.end;
        any = any || result.in_period[i];
    }
    // Thrown before a layout is chosen, so a period without data ends the extraction for grids
    // too.
    if (!any) throw py::value_error("Expected time range not found in dataset.");
    return result;
}

// ---------------------------------------------------------------- layouts

namespace {

bool has_any_variable(py::handle ds, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (has_variable(ds, name)) return true;
    return false;
}

// The order of the names is their priority: the first one present wins.
py::object first_variable(py::handle ds, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (has_variable(ds, name)) return py::str(name);
    return py::none();
}

bool among(const std::vector<std::string>& dims, const char* name) {
    return std::find(dims.begin(), dims.end(), name) != dims.end();
}

}  // namespace

py::object station_identifier_variable(py::handle ds) {
    return first_variable(ds, {"station_reference", "station", "site_id"});
}

py::object tabular_identifier_variable(py::handle ds) {
    return first_variable(ds, {"SITE_ID", "site_id", "STATION_ID", "station_id"});
}

// The order of the tests decides when several fit. A variable on "lat" and "lon" is a grid even if
// the dataset also has a station dimension, and plain coordinates are tried last because the
// station layouts may carry them as well. The grid test uses the literal dimension names;
// lat_field and lon_field matter for the scattered case alone.
Layout detect_layout(py::handle ds, const std::vector<std::string>& var_dims, py::handle lat_field,
                     py::handle lon_field) {
    const bool grid = among(var_dims, "lat") && among(var_dims, "lon");
    if (grid && !level_dimension_among(var_dims).empty()) return Layout::level_grid;
    if (grid) return Layout::surface_grid;
    if (has_dimension(ds, "station")) return Layout::station;
    if (has_dimension(ds, "record") || has_dimension(ds, "site")) return Layout::record;
    if (has_any_variable(ds, {"SITE_ID", "site_id", "STATION_ID", "station_id"}))
        return Layout::tabular;
    if (has_coordinate(ds, lat_field) && has_coordinate(ds, lon_field)) return Layout::scattered;
    return Layout::unsupported;
}

// ---------------------------------------------------------------- one station

namespace {

py::handle numpy() { return cached_module("numpy"); }

struct TimesAndValues {
    py::object times;   // anything iterable, one time per value
    py::object values;  // numpy array
};

// Converts the char flags to a numpy bool array, since numpy would take an integer array as row
// numbers instead of a mask.
py::object boolean_mask(const std::vector<char>& mask) {
    py::array_t<bool> array(static_cast<py::ssize_t>(mask.size()));
    std::copy(mask.begin(), mask.end(), array.mutable_data());
    return std::move(array);
}

std::optional<TimesAndValues> grid_point(const SeriesRequest& r, const DatasetTimes& t,
                                         const py::dict& method,
                                         const std::vector<std::string>& var_dims,
                                         bool with_level) {
    py::dict selection;
    selection["lat"] = r.lat;
    selection["lon"] = r.lon;
    if (with_level) {
        const std::string dim = level_dimension_among(var_dims);
        const std::size_t position = level_position(r.ds, dim, r.model_level, r.debug);
        // sel and interp look up coordinate values, not indexes, so the chosen position is turned
        // into the level's own coordinate value.
        selection[py::str(dim)] = py::float_(r.ds[py::str(dim)].attr("values")[py::int_(position)]);
    }
    py::object data = r.ds[r.var_field];
    // "sel" picks existing grid points by the given method; any other operation interpolates and
    // passes the extra kwargs along.
    py::object point = text_equals(method["operation"], "sel")
                           ? data.attr("sel")(selection, py::arg("method") = method["method"])
                           : data.attr("interp")(selection, py::arg("method") = method["method"],
                                                 py::arg("kwargs") = method["kwargs"]);
    return TimesAndValues{point[t.time_field].attr("values"), point.attr("values")};
}

std::optional<TimesAndValues> station_dimension(const SeriesRequest& r, const DatasetTimes& t) {
    // The index is just the fallback: where an identifier variable exists, the first station whose
    // normalized identifier equals site_id replaces it. Without a match idx stays in use.
    long station = r.idx;
    py::object id_variable = station_identifier_variable(r.ds);
    if (!id_variable.is_none()) {
        py::object normalize = own_global("normalize_site_id");
        long position = 0;
        py::object raw_ids = r.ds[id_variable].attr("values");
        for (py::handle raw : raw_ids) {
            if (truthy(normalize(raw).attr("__eq__")(r.site_id))) {
                station = position;
                break;
            }
            ++position;
        }
    }
    py::object data = r.ds[r.var_field];
    std::vector<std::string> dims = variable_dimensions(r.ds, r.var_field);
    py::object mask = boolean_mask(t.in_period);
    py::object values = data.attr("values");
    // The mask must stand on the time axis, so the index order follows the variable's dimensions;
    // anything but (station, time) is read as time first.
    py::object picked = dims.size() >= 2 && dims[0] == "station" && dims[1] == "time"
                            ? values[py::make_tuple(station, mask)]
                            : values[py::make_tuple(mask, station)];
    return TimesAndValues{t.times[mask], picked};
}

std::optional<TimesAndValues> records(const SeriesRequest& r, const DatasetTimes& t) {
    py::object ids = r.ds["site_id"].attr("values");
    // idx is a row number here, and its identifier selects the rows: for ids A, A, B an idx of 0
    // takes rows 0 and 1, as far as they lie in the period. This needs one time per record.
    py::object wanted = ids[py::int_(r.idx)];
    py::object rows = ids.attr("__eq__")(wanted).attr("__and__")(boolean_mask(t.in_period));
    if (!truthy(rows.attr("any")())) return std::nullopt;
    return TimesAndValues{t.times[rows], r.ds[r.var_field].attr("values")[rows]};
}

std::optional<TimesAndValues> tabular(const SeriesRequest& r, const DatasetTimes& t) {
    py::object id_variable = tabular_identifier_variable(r.ds);
    std::vector<std::string> texts;
    py::object raw_ids = r.ds[id_variable].attr("values");
    for (py::handle raw : raw_ids) texts.push_back(identifier_text(raw));
    if (r.idx >= static_cast<long>(texts.size())) return std::nullopt;
    // A negative idx counts from the end: with 5 rows, -1 reads row 4. One below -5 wraps to a
    // huge unsigned number, and at() throws.
    const std::string& wanted = texts.at(r.idx < 0 ? texts.size() + r.idx : r.idx);
    // The loop below reads in_period by identifier index, so there must be one time per
    // identifier.
    if (texts.size() != t.in_period.size())
        throw py::value_error("operands could not be broadcast together with shapes (" +
                              std::to_string(texts.size()) + ",) (" +
                              std::to_string(t.in_period.size()) + ",)");
    std::vector<char> rows(texts.size());
    bool any = false;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        rows[i] = texts[i] == wanted && t.in_period[i];
        any = any || rows[i];
    }
    if (!any) return std::nullopt;
    py::object mask = boolean_mask(rows);
    return TimesAndValues{t.times[mask], r.ds[r.var_field].attr("values")[mask]};
}

std::optional<TimesAndValues> scattered(const SeriesRequest& r, const DatasetTimes& t) {
    py::list names;
    names.append(t.time_field);
    names.append(r.var_field);
    // Flattens the data to one row per value; reset_index turns the index levels into ordinary
    // columns, so that time and coordinates can be looked up by name.
    py::object table = r.ds[names].attr("to_dataframe")().attr("reset_index")();
    py::object columns = table.attr("columns");
    if (!truthy(columns.attr("__contains__")(r.lat_field)) ||
        !truthy(columns.attr("__contains__")(r.lon_field))) {
        log::error("[FATAL] Missing lat/lon fields '" + py_str(r.lat_field) + "', '" +
                   py_str(r.lon_field) + "' in dataset.");
        return std::nullopt;
    }
    Array<double> lat = as_array<double>(py::object(table[r.lat_field]));
    Array<double> lon = as_array<double>(py::object(table[r.lon_field]));
    const std::size_t n = static_cast<std::size_t>(lat.size());
    std::vector<double> distance(n);
    degree_distances(lat.data(), lon.data(), n, r.lat.cast<double>(), r.lon.cast<double>(),
                     distance.data());
    py::object column = table[t.time_field];
    // The period is tested on the table's own column, because flattening may repeat times and
    // in_period then no longer matches row by row.
    py::object in_time = column.attr("__ge__")(timestamp_of(t.start))
                             .attr("__and__")(column.attr("__le__")(timestamp_of(t.end)));
    Array<bool> keep_time = as_array<bool>(in_time);
    const double radius = r.station_radius.cast<double>();
    std::vector<long> kept;
    // The radius itself is included; a NaN distance fails the comparison and drops the row.
    for (std::size_t i = 0; i < n; ++i)
        if (keep_time.data()[i] && distance[i] <= radius) kept.push_back(static_cast<long>(i));
    // Nearest rows come first, and equal distances keep their table order: distances 0.4, 0.1, 0.4
    // give rows 1, 0, 2. The series is therefore ordered by distance, not by time.
    std::stable_sort(kept.begin(), kept.end(),
                     [&](long a, long b) { return distance[a] < distance[b]; });
    if (kept.empty()) {
        log::warning("[NO MATCH] No records within radius for station " + py_str(r.site_id));
        return std::nullopt;
    }
    py::array_t<long> rows(static_cast<py::ssize_t>(kept.size()), kept.data());
    py::object times = to_datetime(column.attr("to_numpy")()[rows]);
    py::object values = table[r.var_field].attr("to_numpy")()[rows];
    return TimesAndValues{times, values};
}

py::object build_series(const SeriesRequest& r, const TimesAndValues& found) {
    py::object np = py::reinterpret_borrow<py::object>(numpy());
    py::object values = np.attr("ravel")(found.values).attr("astype")("float64");
    // Date-time indexes give time stamps; a grid point's own time values
    // stay as the dataset stores them.
    py::list times = py::isinstance(found.times, cached_attr("pandas", "DatetimeIndex"))
                         ? py::list(found.times)
                         : py::list(np.attr("ravel")(found.times));
    const py::ssize_t n = py::len(values);
    // Times and values must pair one to one. A variable with a further dimension, say 10 times by
    // 3 levels, ravels to 30 values and yields None here.
    if (static_cast<py::ssize_t>(times.size()) != n || n == 0) return py::none();
    // A series of nothing but NaN counts as no data; single NaN values stay in.
    if (truthy(np.attr("isnan")(values).attr("all")())) return py::none();

    // The list type serves as the default factory, so a key that is not set reads as an empty
    // list.
    py::object series = own_global("defaultdict")(py::type::of(py::list()));
    py::list time_list, site_ids, lats, lons, variables, value_list;
    py::list floats = values.attr("tolist")();
    // The station's identifier, coordinates and variable name are repeated for every time, which
    // keeps the six lists equally long.
    for (py::ssize_t i = 0; i < n; ++i) {
        time_list.append(times[i]);
        site_ids.append(r.site_id);
        lats.append(r.lat);
        lons.append(r.lon);
        variables.append(r.variable);
        value_list.append(floats[i]);
    }
    series["time"] = time_list;
    series["site_id"] = site_ids;
    series["lat"] = lats;
    series["lon"] = lons;
    series["variable"] = variables;
    series["value"] = value_list;
    return series;
}

py::object extract(const SeriesRequest& r) {
    // Comes first because the pickers need its mask, bounds and resolved time field, and a dataset
    // without usable times fails here before any data is picked.
    DatasetTimes t = decode_dataset_times(r.ds, r.time_field, r.start_date, r.end_date);
    // The spatial choice is made for every layout (its warnings included).
    py::dict method =
        own_global("get_interpolation_method")(r.config, py::arg("method_type") = "spatial");
    std::vector<std::string> var_dims = variable_dimensions(r.ds, r.var_field);
    std::optional<TimesAndValues> found;
    switch (detect_layout(r.ds, var_dims, r.lat_field, r.lon_field)) {
        case Layout::level_grid: found = grid_point(r, t, method, var_dims, true); break;
        case Layout::surface_grid: found = grid_point(r, t, method, var_dims, false); break;
        case Layout::station: found = station_dimension(r, t); break;
        case Layout::record: found = records(r, t); break;
        case Layout::tabular: found = tabular(r, t); break;
        case Layout::scattered: found = scattered(r, t); break;
        case Layout::unsupported:
            log::error("[FATAL] Cannot extract data for station " + py_str(r.site_id) +
                       " — unsupported coordinate structure.");
            return py::none();
    }
    if (!found) return py::none();
    return build_series(r, *found);
}

}  // namespace

py::object extract_station_timeseries(const SeriesRequest& r) {
    // A failure yields None just as missing data does, and its message is logged in debug mode
    // alone, so a caller looping over stations can carry on with the next one.
    return guarded([&] { return extract(r); },
                   [&](const Failure& failure) -> py::object {
                       if (r.debug)
                           log::error("Failed to extract time series for station " +
                                      py_str(r.site_id) + " (idx=" + std::to_string(r.idx) +
                                      "): " + failure.message());
                       return py::none();
                   });
}

}  // namespace plixa::stations
