// NetCDF station files: opened under the NetCDF lock, "since" times decoded
// (files whose times are all one instant rejected), stations tested against
// the region.
#include <pybind11/numpy.h>

#include <optional>
#include <utility>

#include "decoding_steps.hpp"
#include "loader_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/netcdf_check.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/times.hpp"
#include "plixa/pure/cf_time.hpp"
#include "plixa/pure/geo.hpp"
#include "plixa/pure/strings.hpp"
#include "time_decoding.hpp"

namespace plixa::obs_reader {
namespace {

bool has_variable(py::handle ds, py::handle name) { return contains(ds.attr("variables"), name); }
bool has_variable(py::handle ds, const char* name) { return contains(ds.attr("variables"), name); }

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
        // Dates a noleap, all_leap or 360_day calendar has and the standard
        // one lacks (30 February) are NaT: no series takes those steps.
        std::size_t absent = 0;
        py::object decoded = decode_since_times(values, units, calendar, &absent);
        const py::ssize_t n = py::len(decoded);
        if (absent > 0)
            log::warning("Left out " + std::to_string(absent) + " of " + std::to_string(n) +
                         " time steps of " + base + ": their dates (calendar " + py_str(calendar) +
                         ") are not in the standard calendar");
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

}  // namespace

py::object decode_netcdf(const DecodingSettings& s, py::handle path, const std::string& base) {
    py::object ds;
    refuse_corrupt_netcdf(path);
    {
        NetcdfLockGuard lock;
        ds = cached_attr("xarray", "open_dataset")(path, py::arg("decode_times") = false,
                                                   py::arg("chunks") = py::none(),
                                                   py::arg("lock") = netcdf_lock());
    }
    // The file leaves this function closed, whatever happens: a dataset left
    // open would have its file closed outside the lock once dropped.
    auto close = [&] {
        NetcdfLockGuard lock;
        ds.attr("close")();
    };
    return cleanup_on_failure(
        [&]() -> py::object {
            if (has_variable(ds, "time")) {
                bool accepted = guarded(
                    [&] { return decode_station_times(s, ds, base); },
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
            if (region_asked) box = region_box(s.region_bounds);
            const bool needs_positions = box && !is_global_box(*box);
            if (!names) {
                if (needs_positions)
                    throw py::value_error(
                        "no station coordinates (latitude/longitude or lat/lon) for the region "
                        "test");
                log::warning("No station coordinates (latitude/longitude or lat/lon) in " + base +
                             "; the file is kept without station positions.");
            } else if (needs_positions && !stations_in_region(*box, ds, *names)) {
                if (s.debug) log::debug("Skipping " + base + ": no stations in selected region.");
                throw Skipped{};
            }
            return read_into_memory(ds);
        },
        close);
}

}  // namespace plixa::obs_reader
