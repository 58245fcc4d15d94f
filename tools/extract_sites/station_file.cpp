#include "station_file.hpp"

#include <cmath>
#include <limits>

#include "plixa/core/arrays.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "station_tables.hpp"
#include "station_text.hpp"

namespace plixa::extract_sites {
namespace {

constexpr const char* kHeader = "# Site ID, Site Name, Latitude, Longitude, Altitude (m)\n";

// A numeric column's values as float64, missing NaN; a column without
// values (absent) is all missing. Cells that are present but not numbers
// (a text) cannot be written as numbers: ValueError naming the station.
Array<double> numeric_column(py::handle stations, const char* primary, const char* alias,
                             const ObjectColumn& ids, std::size_t n) {
    const char* name = has_column(stations, primary)                     ? primary
                       : alias != nullptr && has_column(stations, alias) ? alias
                                                                         : nullptr;
    if (name == nullptr) return missing_values(n);
    py::object series = column_of(stations, name);
    if (series.attr("dtype").attr("kind").cast<std::string>() != "O") return series_values(series);
    ObjectColumn cells = object_column(series);
    Array<double> values(static_cast<py::ssize_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        PyObject* cell = cells[i];
        double value = NAN;
        if (!is_missing_cell(cell)) {
            if (PyUnicode_Check(cell) || !PyNumber_Check(cell))
                throw py::value_error("station " + py_str(ids[i]) + ": " + name + " " +
                                      py_repr(cell) + " is not a number");
            value = as_double(cell);
        }
        values.mutable_data()[i] = value;
    }
    return values;
}

// The text of an identifier or name cell: a str as it is, another value in
// its text form.
std::string_view cell_text(PyObject* cell, std::vector<py::object>& keep_alive) {
    std::string_view view;
    if (text_view(cell, view)) return view;
    keep_alive.push_back(py::str(cell));
    text_view(keep_alive.back().ptr(), view);
    return view;
}

struct Summary {
    std::size_t with_coordinates = 0;
    std::size_t with_altitude = 0;
    double lat_min = std::numeric_limits<double>::infinity();
    double lat_max = -std::numeric_limits<double>::infinity();
    double lon_min = std::numeric_limits<double>::infinity();
    double lon_max = -std::numeric_limits<double>::infinity();
};

// The data lines and the figures of the summary (GIL released: plain
// buffers and UTF-8 views only).
std::string format_rows(const std::vector<std::string_view>& ids,
                        const std::vector<std::string_view>& names, const std::vector<bool>& named,
                        const double* lat, const double* lon, const double* alt, Summary& summary) {
    std::string out = kHeader;
    out.reserve(out.size() + ids.size() * 64);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        append_csv_field(out, ids[i]);
        out.push_back(',');
        if (named[i]) append_csv_field(out, names[i]);
        out.push_back(',');
        if (!std::isnan(lat[i])) append_fixed(out, lat[i], 6);
        out.push_back(',');
        if (!std::isnan(lon[i])) append_fixed(out, lon[i], 6);
        out.push_back(',');
        // An altitude of 0 stands for "unknown" in the networks' files.
        if (!std::isnan(alt[i]) && alt[i] != 0.0) {
            append_fixed(out, alt[i], 1);
            ++summary.with_altitude;
        }
        out.append("\r\n");
        if (!std::isnan(lat[i]) && !std::isnan(lon[i])) {
            ++summary.with_coordinates;
            summary.lat_min = std::min(summary.lat_min, lat[i]);
            summary.lat_max = std::max(summary.lat_max, lat[i]);
            summary.lon_min = std::min(summary.lon_min, lon[i]);
            summary.lon_max = std::max(summary.lon_max, lon[i]);
        }
    }
    return out;
}

}  // namespace

void write_station_file(py::handle stations, const std::string& output_file) {
    make_parent_directories(str_from_utf8(output_file));

    std::size_t n = row_count(stations);
    log::info("\nWriting station file: " + output_file);
    log::info("  Total stations: " + std::to_string(n));

    ObjectColumn id_cells = object_column(column_values(stations, "site_id"));
    ObjectColumn name_cells = object_column(column_values(stations, "site_name"));
    Array<double> lat = numeric_column(stations, "lat", "latitude", id_cells, n);
    Array<double> lon = numeric_column(stations, "lon", "longitude", id_cells, n);
    Array<double> alt = numeric_column(stations, "altitude", nullptr, id_cells, n);

    std::vector<py::object> keep_alive;
    std::vector<std::string_view> ids(n), names(n);
    std::vector<bool> named(n);
    for (std::size_t i = 0; i < n; ++i) {
        ids[i] = cell_text(id_cells[i], keep_alive);
        named[i] = !is_missing_cell(name_cells[i]);
        if (named[i]) names[i] = cell_text(name_cells[i], keep_alive);
    }

    Summary summary;
    std::string content;
    run_without_gil(n, [&] {
        content = format_rows(ids, names, named, lat.data(), lon.data(), alt.data(), summary);
    });
    // Readers see the previous file or the complete new one, never a part.
    write_file_atomically(str_from_utf8(output_file), content);

    log::info("Station file created successfully");
    log::info("\nStatistics:");
    log::info("  Stations with coordinates: " + count_with_share(summary.with_coordinates, n));
    log::info("  Stations with altitude: " + std::to_string(summary.with_altitude));
    if (summary.with_coordinates > 0) {
        log::info("  Latitude range: [" + format_fixed(summary.lat_min, 2) + ", " +
                  format_fixed(summary.lat_max, 2) + "]");
        log::info("  Longitude range: [" + format_fixed(summary.lon_min, 2) + ", " +
                  format_fixed(summary.lon_max, 2) + "]");
    }
}

}  // namespace plixa::extract_sites
