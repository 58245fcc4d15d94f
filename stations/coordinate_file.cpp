/*
 * Collects station records column by column, adds a running station number and hands the resulting
 * pandas table to save_data. Without records it warns and writes nothing. The target name comes
 * from file_base, which adds the optional suffix to the output base.
 */
#include <vector>

#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "station_files.hpp"
#include "table_columns.hpp"

namespace plixa::stations {

// Base "out" with suffix "o3" gives "out_o3". With None or an empty suffix the base object itself
// is returned, not turned into a string.
py::object file_base(py::handle base, py::handle suffix) {
    if (!suffix.is_none() && truthy(suffix)) return py::str(base) + py::str("_") + py::str(suffix);
    return py::reinterpret_borrow<py::object>(base);
}

void save_station_coordinates(const CoordinateFile& r) {
    OperationLog op("save_station_coordinates", r.debug);
    if (r.station_data.is_none() || !truthy(r.station_data)) {
        log::warning("No station data to save.");
        return;
    }
    // The mapped names serve twice, as the keys read from each record and as the column names:
    // {"lat": "latitude"} reads "latitude" and writes a "latitude" column, while lon keeps its
    // default.
    py::object mapping = r.coords_mapping.is_none() ? py::dict() : r.coords_mapping;
    py::object lat_key = mapping.attr("get")("lat", "lat");
    py::object lon_key = mapping.attr("get")("lon", "lon");
    const std::size_t n = py::len(r.station_data);
    CellColumn site_id(n), site_name(n), lat(n), lon(n), elevation(n);
    std::size_t row = 0;
    for (py::handle record : r.station_data) {
        py::object get = record.attr("get");
        site_id.set(row, get("site_id"));
        site_name.set(row, get("site_name"));
        lat.set(row, get(lat_key));
        lon.set(row, get(lon_key));
        elevation.set(row, get("elevation"));
        ++row;
    }
    // Numbers follow record order and start at 1, so three records get 1, 2 and 3.
    py::array_t<std::int64_t> numbers(static_cast<py::ssize_t>(n));
    for (std::size_t i = 0; i < n; ++i)
        numbers.mutable_data()[i] = static_cast<std::int64_t>(i + 1);
    py::dict columns;
    columns["station_number"] = numbers;
    columns["site_id"] = site_id.to_array();
    columns["site_name"] = site_name.to_array();
    columns[lat_key] = lat.to_array();
    columns[lon_key] = lon.to_array();
    columns["elevation_m"] = elevation.to_array();
    py::object table = cached_attr("pandas", "DataFrame")(columns);

    py::object base = file_base(r.output_base_name, r.suffix);
    // Runs outside the guard, so an error here reaches the caller, whereas a failed save below is
    // only logged.
    make_parent_directories(r.output_base_name);
    guarded(
        [&] {
            own_global("save_data")(table, base, r.save_format, py::arg("debug") = r.debug,
                                    py::arg("variable_units") = r.variable_units,
                                    py::arg("global_attributes") = r.global_attributes);
            return 0;
        },
        [&](const Failure& failure) {
            log::error("Failed to save station coordinates to " + py_str(base) + ": " +
                       failure.message());
            return 0;
        });
    op.finish();
}

}  // namespace plixa::stations
