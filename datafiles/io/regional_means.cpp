/*
 * Reduces a station table to one mean per time, adds the stations' bounding box as four constant
 * columns and writes the result as CSV or NetCDF. The coordinates are gathered first, and the work
 * ends early, with no file written, when there are no latitudes or no longitudes. The means then
 * come from one of two grouping paths, which end in the same two-column table. Python objects are
 * handled under the GIL, which is released just around the numeric kernels.
 */
#include "regional_means.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "plixa/core/arrays.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/geo.hpp"
#include "plixa/pure/sums.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::io {
namespace {

// The `key` entries of the station records in list order, None and NaN left
// out: the values as given (written as they are) and as numbers. A record
// without the entry raises KeyError; a value that is not a real number
// raises TypeError.
struct Coordinates {
    // Position i in both vectors stands for the same record, so an index found among the numbers
    // picks the original object to write. It is not a position in the station list, since skipped
    // records shift it. Latitudes and longitudes are filtered separately: a station with only a
    // longitude still counts for the east-west extent.
    std::vector<py::object> given;
    std::vector<double> numbers;
};

Coordinates coordinate_values(const py::object& station_coords, const char* key) {
    Coordinates values;
    py::str name(key);
    for (auto record : station_coords) {
        py::object value = record[name];
        if (value.is_none()) continue;
        const double number = as_double(value);
        if (std::isnan(number)) continue;
        values.given.push_back(value);
        values.numbers.push_back(number);
    }
    return values;
}

py::object numpy_values(const std::vector<double>& values) {
    Array<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return std::move(array);
}

py::object means_table(const py::object& times, const py::object& var, py::object means) {
    py::dict columns;
    columns["time"] = times;
    columns[var] = std::move(means);
    return cached_attr("pandas", "DataFrame")(columns);
}

Array<double> value_column(const py::object& df, const py::object& var, py::ssize_t rows) {
    Array<double> values = series_values(df[var]);
    // The kernels read one value per key through raw pointers, so the lengths must match. The ndim
    // test turns down a two-dimensional selection, such as pandas gives for a repeated column
    // name.
    if (values.ndim() != 1 || values.size() != rows)
        throw py::value_error("The column '" + py_str(var) + "' must be a single column of values");
    return values;
}

// One row per distinct time (ascending, missing times left out) with the
// mean of `var` over the rows of that time, as grouping by `time` gives it.
// Plain date-times are grouped by their nanoseconds directly; other kinds of
// time go through pandas' factorisation.
py::object means_per_time(const py::object& df, const py::object& var) {
    py::object times = df[py::str("time")];
    if (py_str(times.attr("dtype")) == "datetime64[ns]") {
        Array<std::int64_t> ns = datetime_ns(times);
        Array<double> values = value_column(df, var, ns.size());
        KeyedMeans grouped;
        {
            py::gil_scoped_release unlocked;
            grouped =
                means_by_key(ns.data(), values.data(), static_cast<std::size_t>(ns.size()), kNaT);
        }
        Array<std::int64_t> keys(static_cast<py::ssize_t>(grouped.keys.size()));
        std::copy(grouped.keys.begin(), grouped.keys.end(), keys.mutable_data());
        // The view relabels the 64-bit counts as date-times without converting them, as
        // datetime64[ns] is stored as just such counts.
        return means_table(keys.attr("view")("datetime64[ns]"), var, numpy_values(grouped.means));
    }
    // With sort=True code k stands for the k-th smallest time, so the means line up with the
    // ascending uniques. Times b, a, b give codes 1, 0, 1 and uniques a, b. A missing time gets
    // code -1, which group_means leaves out.
    py::tuple factorized =
        cached_attr("pandas", "factorize")(times, py::arg("sort") = true).cast<py::tuple>();
    Array<std::int64_t> codes = as_array<std::int64_t>(factorized[0]);
    py::object uniques = factorized[1];
    Array<double> values = value_column(df, var, codes.size());
    std::size_t groups = py::len(uniques);
    std::vector<double> means;
    {
        py::gil_scoped_release unlocked;
        means = group_means(codes.data(), values.data(), static_cast<std::size_t>(codes.size()),
                            groups);
    }
    return means_table(uniques, var, numpy_values(means));
}

}  // namespace

py::object save_regional_data(const py::object& df, const py::object& region, const py::object& var,
                              const py::object& time_avg, const py::object& output_base,
                              const py::object& save_data_format, const py::object& station_coords,
                              bool debug) {
    const bool logging = debug;
    OperationLog operation("save_regional_data", logging);
    if (!truthy(station_coords)) {
        operation.finish();
        return py::none();
    }
    Coordinates lats = coordinate_values(station_coords, "lat");
    Coordinates lons = coordinate_values(station_coords, "lon");
    // Past this check both vectors hold at least one number, which longitude_extent and the
    // dereferenced lat_min and lat_max rely on.
    if (lats.numbers.empty() || lons.numbers.empty()) {
        operation.finish();
        return py::none();
    }
    // min_element and max_element keep the first of equal values, as min()
    // and max() do.
    auto lat_min = std::min_element(lats.numbers.begin(), lats.numbers.end());
    auto lat_max = std::max_element(lats.numbers.begin(), lats.numbers.end());
    LongitudeExtent lon = longitude_extent(lons.numbers);

    py::object table = means_per_time(df, var);
    // Assigning a single value repeats it on every row, so each mean carries the whole box.
    table[py::str("lat_min")] = lats.given[lat_min - lats.numbers.begin()];
    table[py::str("lat_max")] = lats.given[lat_max - lats.numbers.begin()];
    // For stations at 350 and 10 degrees this writes lon_min 350 and lon_max 10; a reader must not
    // assume that lon_min is the smaller.
    table[py::str("lon_min")] = lons.given[lon.min];
    table[py::str("lon_max")] = lons.given[lon.max];

    std::string format = py_str(save_data_format);
    std::string output_regional = py_str(output_base) + "_" + py_str(region) + "_" + py_str(var) +
                                  "_" + py_str(time_avg) + "_regional_mean";
    if (is_text(save_data_format) && format == "csv") {
        write_replacing(output_regional + ".csv", [&](const std::string& temporary) {
            table.attr("to_csv")(str_from_utf8(temporary), py::arg("index") = false);
        });
    } else {
        // As the index, time becomes the dimension and coordinate of the dataset, and the mean and
        // the four box columns become variables along it.
        py::object dataset = table.attr("set_index")("time").attr("to_xarray")();
        write_netcdf_replacing(dataset, output_regional + ".nc");
    }
    if (logging) log::info("Regional mean saved to " + output_regional + "." + format);
    operation.finish();
    return py::none();
}

}  // namespace plixa::io
