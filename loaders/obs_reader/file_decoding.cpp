#include "file_decoding.hpp"

#include <pybind11/numpy.h>

#include <chrono>
#include <optional>
#include <utility>

#include "loader_support.hpp"
#include "plixa/core.hpp"
#include "time_decoding.hpp"

namespace plixa::obs_reader {
namespace {

// How the tables of a network give their times, tried in this order on the
// lower-cased data type: the first rule whose word it contains applies.
// `data_type` is the name the network's built-in coordinate entry has.
struct NetworkTimeRule {
    const char* word;
    const char* time_column;
    const char* time_format;
    const char* data_type;
};

constexpr NetworkTimeRule kNetworkTimeRules[] = {
    {"amon", "startDate", "%Y-%m-%d %H:%M", "AMoN"},
    {"castnet", "DATEON", "%m/%d/%Y %H:%M:%S", "castnet"},
    {"nndmn", "Date", "%Y-%m-%d", "NNDMN"},
};

const NetworkTimeRule* network_time_rule(const std::string& lower_type) {
    for (const NetworkTimeRule& rule : kNetworkTimeRules)
        if (lower_type.find(rule.word) != std::string::npos) return &rule;
    return nullptr;
}

bool has_variable(py::handle ds, py::handle name) { return contains(ds.attr("variables"), name); }
bool has_variable(py::handle ds, const char* name) { return contains(ds.attr("variables"), name); }

// Values that would make the result of a step None: a skip, not a failure.
struct Skipped {};

// ---------------------------------------------------------------- tables

py::object decode_table(const DecodingSettings& s, py::handle path, const std::string& base) {
    py::object mapping = coordinate_mapping(s.obs_type);
    py::object coords = get(mapping, "coords", py::dict());
    py::object time_column = get(coords, "time", py::str("DATEON"));
    py::object lat_column = get(coords, "lat", py::str("LATITUDE"));
    py::object lon_column = get(coords, "lon", py::str("LONGITUDE"));
    py::object time_format = get(mapping, "time_format", py::none());

    py::object table = cached_attr("pandas", "read_csv")(path);
    py::handle to_datetime = cached_attr("pandas", "to_datetime");

    const NetworkTimeRule* rule = network_time_rule(py_lower(py_str(s.obs_type)));
    if (rule != nullptr) {
        time_column = py::str(rule->time_column);
        if (contains(table.attr("columns"), time_column))
            table[time_column] =
                to_datetime(table[time_column], py::arg("format") = rule->time_format,
                            py::arg("errors") = "coerce");
    } else {
        py::object format = truthy(time_format) ? time_format : py::none();
        table[time_column] = to_datetime(table[time_column], py::arg("format") = format,
                                         py::arg("errors") = "coerce");
    }

    if (s.debug) {
        log::debug(base + ": Loaded " + std::to_string(py::len(table)) + " rows");
        log::debug(base + ": Columns = " + py_repr(py::list(table.attr("columns"))));
        log::debug(base + ": " + py_str(time_column) +
                   " non-null = " + py_str(table[time_column].attr("notna")().attr("sum")()));
    }

    if (truthy(s.start_date) && truthy(s.end_date)) {
        const DateWindow window =
            date_window(timestamp_value(s.start_date), timestamp_value(s.end_date));
        Array<std::int64_t> times = datetime_ns(table[time_column]);
        Array<bool> keep(times.size());
        ConstSpan<std::int64_t> in = span(times);
        bool* out = keep.mutable_data();
        std::size_t kept;
        {
            py::gil_scoped_release release;
            kept = select_in_window(in.data, static_cast<std::size_t>(in.size), window, out);
        }
        if (kept == 0) {
            if (s.debug) log::debug("Skipping " + base + ": no data in selected date range.");
            throw Skipped{};
        }
        if (kept != static_cast<std::size_t>(times.size())) table = table[keep];
    }

    py::object ds = cached_attr("xarray", "Dataset")
                        .attr("from_dataframe")(table.attr("set_index")(time_column));
    if (py_str(time_column) != "time") {
        py::dict rename;
        rename[time_column] = "time";
        ds = ds.attr("rename")(rename);
    }
    if (has_variable(ds, lat_column) && has_variable(ds, lon_column))
        ds = ds.attr("set_coords")(py::make_tuple(lat_column, lon_column));

    py::object time_units = get(mapping, "time_units", py::none());
    py::object calendar = get(mapping, "calendar", py::none());
    if (truthy(time_units)) {
        py::object time_attrs = ds["time"].attr("attrs");
        time_attrs["units"] = time_units;
        if (truthy(calendar)) time_attrs["calendar"] = calendar;
    }

    py::dict units;
    units["time"] = time_units;
    py::dict variables;
    py::dict metadata;
    metadata["units"] = units;
    metadata["coords"] = coords;
    metadata["variables"] = variables;
    py::object mapped_variables = get(mapping, "variables", py::dict());
    for (py::handle item : mapped_variables.attr("items")()) {
        py::tuple entry = py::reinterpret_borrow<py::tuple>(item);
        py::object name = entry[0];
        py::sequence column_and_unit = py::reinterpret_borrow<py::sequence>(entry[1]);
        py::dict record;
        record["name"] = name;
        record["unit"] = column_and_unit[1];
        variables[column_and_unit[0]] = record;
    }
    ds.attr("attrs")["metadata"] = metadata;
    return ds;
}

// ---------------------------------------------------------------- NetCDF

py::object read_values(py::handle variable) {
    NetcdfLockGuard lock;
    return cached_attr("numpy", "asarray")(variable.attr("values"));
}

// Decodes the times of an opened station file in place. Returns false when
// the file is rejected (all times one instant); a decoding error raises.
bool decode_station_times(const DecodingSettings& s, py::handle ds, const std::string& base) {
    py::object time = ds["time"];
    py::object attrs = time.attr("attrs");
    py::object units = get(attrs, "units", py::none());
    py::object calendar = get(attrs, "calendar", py::str("proleptic_gregorian"));
    py::object values = read_values(time);

    const bool has_units = truthy(units);
    const bool has_since = has_units && contains(units, "since");
    py::object ds_attrs = ds.attr("attrs");
    if (has_since) {
        py::object decoded = decode_since_times(values, units, calendar);
        const py::ssize_t n = py::len(decoded);
        if (n >= 2 && times_all_identical(decoded)) {
            log::error("Time decoding failed for " + base + ": all times are identical (" +
                       py_str(decoded[py::int_(0)]) + ").");
            return false;
        }
        ds_attrs["_decoded_time_values"] = decoded;
        ds_attrs["_time_decoded"] = true;
        if (s.debug && n > 0)
            log::debug("Decoded time for " + base + ": " + py_str(decoded[py::int_(0)]) + " to " +
                       py_str(decoded[py::int_(n - 1)]));
    } else {
        if (s.debug) {
            if (!has_units)
                log::debug("No time units in " + base + ", will use decode_obs_time() fallback");
            else
                log::debug("Time units '" + py_str(units) +
                           "' without 'since', will use decode_obs_time() fallback");
        }
        ds_attrs["_time_decoded"] = false;
    }
    return true;
}

// The names of a station file's latitude and longitude: "latitude" and
// "longitude", else "lat" and "lon", else those the data type's coordinate
// mapping gives; none when the file has no such pair.
std::optional<std::pair<py::object, py::object>> station_coordinate_names(const DecodingSettings& s,
                                                                          py::handle ds) {
    for (auto [lat, lon] : {std::pair{"latitude", "longitude"}, std::pair{"lat", "lon"}})
        if (has_variable(ds, lat) && has_variable(ds, lon))
            return std::pair{py::object(py::str(lat)), py::object(py::str(lon))};
    py::object coords = get(coordinate_mapping(s.obs_type), "coords", py::dict());
    py::object lat = get(coords, "lat", py::none());
    py::object lon = get(coords, "lon", py::none());
    if (!lat.is_none() && !lon.is_none() && has_variable(ds, lat) && has_variable(ds, lon))
        return std::pair{lat, lon};
    return std::nullopt;
}

bool stations_in_region(const RegionBox& box, py::handle ds,
                        const std::pair<py::object, py::object>& names) {
    py::handle as_float = cached_attr("numpy", "ascontiguousarray");
    Array<double> lat = as_array<double>(
        as_float(read_values(ds[names.first]), py::arg("dtype") = "float64").attr("ravel")());
    Array<double> lon = as_array<double>(
        as_float(read_values(ds[names.second]), py::arg("dtype") = "float64").attr("ravel")());
    const StationRegion region(box);
    ConstSpan<double> lats = span(lat), lons = span(lon);
    py::gil_scoped_release release;
    if (lats.size == lons.size)
        return any_station_inside(region, lats.data, lons.data,
                                  static_cast<std::size_t>(lats.size));
    // Separate latitude and longitude axes: the points of their grid.
    return any_grid_point_inside(region, lats.data, static_cast<std::size_t>(lats.size), lons.data,
                                 static_cast<std::size_t>(lons.size));
}

py::object decode_netcdf(const DecodingSettings& s, py::handle path, const std::string& base) {
    py::object ds;
    {
        NetcdfLockGuard lock;
        ds = cached_attr("xarray", "open_dataset")(path, py::arg("decode_times") = false,
                                                   py::arg("chunks") = py::none(),
                                                   py::arg("lock") = netcdf_lock());
    }

    if (has_variable(ds, "time")) {
        bool accepted =
            guarded([&] { return decode_station_times(s, ds, base); },
                    [&](const Failure& failure) {
                        log::error("Failed to decode time for " + base + ": " + failure.message());
                        if (s.debug) print_traceback(failure.value);
                        return false;
                    });
        if (!accepted) throw Skipped{};
    }

    auto names = station_coordinate_names(s, ds);
    const bool region_asked = !s.region_bounds.is_none();
    std::optional<RegionBox> box;
    if (region_asked) box = unpack_region_bounds(s.region_bounds);
    const bool needs_positions = box && !is_global_box(*box);
    if (!names) {
        if (needs_positions)
            throw py::value_error(
                "no station coordinates (latitude/longitude or lat/lon) for the region test");
        log::warning("No station coordinates (latitude/longitude or lat/lon) in " + base +
                     "; the file is kept without station positions.");
    } else if (needs_positions && !stations_in_region(*box, ds, *names)) {
        ds.attr("close")();
        if (s.debug) log::debug("Skipping " + base + ": no stations in selected region.");
        throw Skipped{};
    }
    return ds;
}

}  // namespace

FileKind file_kind(py::handle path) {
    py::tuple parts = cached_attr("os.path", "splitext")(path);
    std::string extension = py_lower(py_str(parts[1]));
    if (extension == ".csv") return FileKind::table;
    if (extension == ".nc" || extension == ".netcdf") return FileKind::netcdf;
    return FileKind::other;
}

py::object coordinate_mapping(py::handle obs_type) {
    const std::string given = py_str(obs_type);
    const std::string lower = py_lower(given);
    std::string data_type = lower;
    for (const NetworkTimeRule& rule : kNetworkTimeRules)
        if (lower == rule.word) data_type = rule.data_type;
    return own_global("get_var_catalog")(py::arg("data_type") = data_type);
}

py::object load_single_dataset(const DecodingSettings& s, py::handle file_date_f_tuple) {
    std::pair<py::object, py::object> pair = unpack_two(file_date_f_tuple);
    const py::object& file_date = pair.first;
    const py::object& path = pair.second;
    const std::string path_text = py_str(path);
    const FileKind kind = file_kind(path);

    return guarded(
        [&]() -> py::object {
            const auto started = std::chrono::steady_clock::now();
            log::info("Observation file available: " + path_text);
            const std::string base = base_name(path);
            py::object ds;
            try {
                if (kind == FileKind::table) {
                    ds = decode_table(s, path, base);
                } else if (kind == FileKind::netcdf) {
                    ds = decode_netcdf(s, path, base);
                } else {
                    if (s.debug) log::warning("Unsupported file format: " + path_text);
                    return py::none();
                }
            } catch (const Skipped&) {
                return py::none();
            }
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (s.debug) log::debug("Loaded " + base + " ...");
            if (elapsed > 5.0)
                log::warning("Loading " + base + " took " + format_fixed(elapsed, 1) + " seconds!");
            py::object key = truthy(file_date) ? file_date : s.start_date;
            return py::make_tuple(key, ds);
        },
        [&](const Failure& failure) -> py::object {
            log::warning("Failed to load " + path_text + ": " + failure.message());
            return py::none();
        });
}

}  // namespace plixa::obs_reader
