/*
 * Turns one variable of one dataset into a list of records for a date: one per station with valid
 * model values around it, or a single one for the region box or whole field.
 * process_single_variable picks the path by whether stations are given and the dataset has
 * coordinates. On two ordered 1-D axes the stations are averaged straight from the field's buffer
 * without the GIL; on other grids each station gets a mask. Every mean passes through the unit
 * conversion before it is put in a record.
 */
#include "station_values.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/geo.hpp"
#include "plixa/pure/strings.hpp"
#include "station_windows.hpp"

namespace plixa::processing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// convert_units(values, unit, "unknown", var_requested): the function the
// module holds when the operation starts; with the target "unknown" it hands
// the values back in the unit of the mapping.
struct UnitConversion {
    py::object convert;
    py::object unit;
    py::object variable;
    py::object operator()(const py::object& values) const {
        return convert(values, unit, "unknown", variable);
    }
};

// The place part of an output record. The defaults are what a region or whole-field mean carries,
// so those records have the same keys as station records.
struct Record {
    py::object lat = py::float_(kNaN);
    py::object lon = py::float_(kNaN);
    py::object site_id = py::none();
    py::object site_name = py::none();
    py::object elevation = py::none();
};

// The value is stored under the requested variable's name, not under the mapped name that the
// dataset uses.
py::dict make_record(const py::object& date, const py::str& key, double value,
                     const Record& where) {
    py::dict record;
    record["time"] = date;
    record[key] = py::float_(value);
    record["lat"] = where.lat;
    record["lon"] = where.lon;
    record["site_id"] = where.site_id;
    record["site_name"] = where.site_name;
    record["elevation"] = where.elevation;
    return record;
}

// A float32 dtype of foreign byte order does not compare equal, so such data takes the float64 way
// in the callers.
bool is_float32(const py::array& values) { return values.dtype().equal(py::dtype::of<float>()); }

// The NaN-skipping mean of any array-like, as a value of its own precision
// (a float32 field gives a float32 mean, as numpy's would).
WindowMean values_mean(const py::object& values) {
    py::array array = cached_attr("numpy", "asarray")(values);
    WindowMean result{kNaN, 0};
    if (is_float32(array)) {
        Array<float> floats = as_array<float>(array);
        {
            py::gil_scoped_release unlocked;
            result = buffer_mean(floats.data(), static_cast<std::size_t>(floats.size()));
        }
        // The sum runs in double and is rounded once at the end: the float32 values 0, 0, 1 have
        // the mean 0.3333333333, which becomes 0.3333333433.
        result.mean = static_cast<float>(result.mean);
    } else {
        Array<double> doubles = as_array<double>(array);
        // Declared after the arrays, so it is destroyed before them and the GIL is held again when
        // their references are dropped.
        py::gil_scoped_release unlocked;
        result = buffer_mean(doubles.data(), static_cast<std::size_t>(doubles.size()));
    }
    return result;
}

// The mean of what the unit conversion returns: the mean already taken
// when it handed the selection back as it was.
double converted_mean(const UnitConversion& conversion, const py::object& selection,
                      const std::optional<double>& mean_of_selection) {
    // The conversion always runs, even when a mean is at hand. The test below is on object
    // identity, so it relies on changed values coming back as a new object; an equal copy is
    // simply averaged again.
    py::object converted = conversion(selection);
    if (mean_of_selection && converted.is(selection)) return *mean_of_selection;
    return values_mean(converted).mean;
}

// A coordinate's values as float64 and its dimensions.
struct Coordinate {
    // Kept beside the plain values because the mask paths copy it with boolean data, which gives
    // the mask the coordinate's own dimensions.
    py::object array;  // the DataArray
    Array<double> values;
    py::tuple dims;
    // 1 for a plain axis, 2 for a curvilinear grid whose coordinate varies along both directions.
    std::size_t ndim() const { return dims.size(); }
};

Coordinate coordinate(const py::object& ds, const py::object& name) {
    py::object array = ds[name];
    return {array, as_array<double>(cached_attr("numpy", "asarray")(array)),
            py::tuple(array.attr("dims"))};
}

// The dataset's latitude and longitude: "latitude"/"longitude", or
// "lat"/"lon" as the model loader leaves NetCDF grids.
HorizontalNames grid_names(const py::object& ds) {
    return horizontal_names(ds, py::str("latitude"), py::str("longitude"), false);
}

// Both ends start as NaN, and the negated comparisons are true against NaN, so the first real
// value sets both. For 3, NaN, 1 the range goes from (3, 3) to (1, 3). Without any real value it
// stays (NaN, NaN).
std::pair<double, double> value_range(const Array<double>& values) {
    double low = kNaN, high = kNaN;
    for (double value : span(values)) {
        if (std::isnan(value)) continue;
        if (!(value >= low)) low = value;
        if (!(value <= high)) high = value;
    }
    return {low, high};
}

// The position of dimension `dim` among `dims`, or -1.
py::ssize_t position_of(const py::tuple& dims, py::handle dim) {
    for (py::ssize_t i = 0; i < static_cast<py::ssize_t>(dims.size()); ++i) {
        if (equals(dims[i], dim)) return i;
    }
    return -1;
}

// Latitude and longitude as the two separate 1-D dimensions of the field.
bool separate_axes(const Coordinate& lats, const Coordinate& lons, const py::tuple& field_dims) {
    // The dimension counts are tested first, so dims[0] exists when it is read. Two coordinates
    // along one shared dimension, as in a list of points, fail the second test: rows and columns
    // could not be chosen independently.
    return lats.ndim() == 1 && lons.ndim() == 1 && !equals(lats.dims[0], lons.dims[0]) &&
           position_of(field_dims, lats.dims[0]) >= 0 && position_of(field_dims, lons.dims[0]) >= 0;
}

py::array_t<std::int64_t> index_array(const std::vector<std::int64_t>& indices) {
    py::array_t<std::int64_t> array(static_cast<py::ssize_t>(indices.size()));
    std::copy(indices.begin(), indices.end(), array.mutable_data());
    return array;
}

// What isel takes for the cells of a window: a slice for one range, the
// indices of all ranges otherwise.
py::object window_indexer(const AxisWindow& window) {
    // A window across the grid's seam has two ranges, such as [0, 2) and [358, 360). A slice would
    // take in everything between them, so the indices 0, 1, 358, 359 are listed instead. A window
    // without ranges gives an empty index array.
    if (window.ranges.size() == 1)
        return py::slice(static_cast<py::ssize_t>(window.ranges[0].begin),
                         static_cast<py::ssize_t>(window.ranges[0].end), 1);
    std::vector<std::int64_t> indices;
    for (const IndexRange& range : window.ranges)
        for (std::size_t i = range.begin; i < range.end; ++i)
            indices.push_back(static_cast<std::int64_t>(i));
    return index_array(indices);
}

// Holds each coordinate twice: the stored Python object for the output record, and a double for
// the window search.
struct Station {
    py::object record;  // the station's mapping
    py::object lat;
    py::object lon;
    double lat_value = kNaN;
    double lon_value = kNaN;  // in the grid's convention
    // True when lon_value differs from the stored longitude; station_place then reports lon_value.
    bool shifted = false;
};

// The warning for a station at no place on the globe, once per station in a
// run: the operation runs once per date and experiment.
void warn_unplaceable(py::handle entry, const py::object& lat, const py::object& lon) {
    const std::string text = "Station " + py_str(get(entry, "site_id")) + " (" +
                             py_str(get(entry, "site_name")) + ") lies at lat " + py_str(lat) +
                             ", lon " + py_str(lon) +
                             ", which is no place on the globe; it has no model values.";
    log::once(log::WARNING, text, text);
}

// The stations with both coordinates, their longitude in the grid's
// convention; a station lacking either is left out, and so is one whose
// coordinates are no place on the globe (not finite, or fill values such as
// 1e20), with a warning naming it.
std::vector<Station> stations_with_coordinates(const py::object& station_coords, double grid_min,
                                               double grid_max) {
    std::vector<Station> stations;
    for (py::handle entry : station_coords) {
        Station station{py::reinterpret_borrow<py::object>(entry), get(entry, "lat"),
                        get(entry, "lon")};
        // Must come before as_double, as None is no number.
        if (station.lat.is_none() || station.lon.is_none()) continue;
        station.lat_value = as_double(station.lat);
        const double stored = as_double(station.lon);
        // Tested on the stored longitude, before it is moved into the grid's convention.
        if (!is_placeable_position(station.lat_value, stored)) {
            warn_unplaceable(entry, station.lat, station.lon);
            continue;
        }
        station.lon_value = longitude_in_grid_convention(stored, grid_min, grid_max);
        // NaN differs from itself, so without the second test a NaN longitude would count as
        // shifted. A stored -10 placed at 350 is shifted; a 10 left at 10 is not.
        station.shifted = station.lon_value != stored && !std::isnan(stored);
        stations.push_back(std::move(station));
    }
    return stations;
}

// An unshifted longitude is handed on as the stored object, so it keeps its Python type; a shifted
// one becomes a new float.
Record station_place(const Station& station) {
    Record place;
    place.lat = station.lat;
    place.lon = station.shifted ? py::object(py::float_(station.lon_value)) : station.lon;
    place.site_id = get(station.record, "site_id");
    place.site_name = get(station.record, "site_name");
    place.elevation = get(station.record, "elevation");
    return place;
}

// The field's values as float32 or float64 buffer, with where the latitude
// and longitude axes and the others lie in it.
struct FieldBuffer {
    // The layout's strides are in bytes and describe this very array, so the two must be replaced
    // together.
    py::array values;
    GridLayout layout;
};

std::optional<FieldBuffer> field_buffer(const py::object& field, const py::tuple& dims,
                                        const py::handle& lat_dim, const py::handle& lon_dim) {
    py::array values = cached_attr("numpy", "asarray")(field.attr("values"));
    const std::string kind = py::str(values.dtype().attr("kind")).cast<std::string>();
    // Takes booleans, signed and unsigned integers and floats by numpy's kind codes. For other
    // kinds, such as dates or objects, the empty result sends station_records to the mask path.
    if (kind.empty() || std::string("biuf").find(kind[0]) == std::string::npos) return std::nullopt;
    const bool native_float =
        (is_float32(values) || values.dtype().equal(py::dtype::of<double>())) &&
        values.attr("flags").attr("aligned").cast<bool>();
    // Integers, half floats, foreign byte order and unaligned data are copied to float64, so
    // station_windows has just two element types to tell apart.
    if (!native_float) values = values.attr("astype")(py::dtype::of<double>());
    FieldBuffer buffer{values, {}};
    // The caller has checked with separate_axes that both dimensions occur in the field, so
    // neither position is -1.
    const py::ssize_t lat_axis = position_of(dims, lat_dim), lon_axis = position_of(dims, lon_dim);
    // Strides are read only now because the conversion above may have laid the data out anew. The
    // axes that are neither latitude nor longitude keep their order, and window_mean steps through
    // them with the last one fastest.
    for (py::ssize_t axis = 0; axis < values.ndim(); ++axis) {
        if (axis == lat_axis) {
            buffer.layout.lat_stride = values.strides(axis);
        } else if (axis == lon_axis) {
            buffer.layout.lon_stride = values.strides(axis);
        } else {
            buffer.layout.outer_shape.push_back(values.shape(axis));
            buffer.layout.outer_strides.push_back(values.strides(axis));
        }
    }
    return buffer;
}

// The defaults describe a station without cells: no ranges, a NaN mean and a valid count of 0.
struct StationWindow {
    AxisWindow lat;
    AxisWindow lon;
    WindowMean mean{kNaN, 0};
};

// Windows and their means for every station, found by binary search on the
// ordered axes and averaged in one pass over the buffer without the GIL.
std::vector<StationWindow> station_windows(const std::vector<Station>& stations,
                                           const Coordinate& lats, const Coordinate& lons,
                                           AxisOrder lat_order, AxisOrder lon_order,
                                           const FieldBuffer& buffer, double radius) {
    // Entry k belongs to station k; the caller pairs the two lists by index.
    std::vector<StationWindow> windows(stations.size());
    // The dtype test calls into Python, so it has to come before the GIL is released. The loop
    // below works on plain buffers and C++ values only.
    const bool single = is_float32(buffer.values);
    const void* data = buffer.values.data();
    py::gil_scoped_release unlocked;
    const std::size_t n_lat = static_cast<std::size_t>(lats.values.size());
    const std::size_t n_lon = static_cast<std::size_t>(lons.values.size());
    for (std::size_t k = 0; k < stations.size(); ++k) {
        StationWindow& window = windows[k];
        window.lat =
            latitude_window(lats.values.data(), n_lat, lat_order, stations[k].lat_value, radius);
        window.lon =
            longitude_window(lons.values.data(), n_lon, lon_order, stations[k].lon_value, radius);
        // Leaves the valid count at 0, which makes the caller drop the station.
        if (window.lat.empty() || window.lon.empty()) continue;
        window.mean = single ? window_mean(static_cast<const float*>(data), buffer.layout,
                                           window.lat, window.lon)
                             : window_mean(static_cast<const double*>(data), buffer.layout,
                                           window.lat, window.lon);
        // Rounded to the field's precision as in values_mean, so both paths report a float32 field
        // alike.
        if (single) window.mean.mean = static_cast<float>(window.mean.mean);
    }
    return windows;
}

// The result has the coordinate's shape, 1-D or 2-D, so that it can stand in for the coordinate's
// data in masked_window.
py::array_t<bool> within(const Coordinate& axis, double centre, double radius,
                         bool round_the_circle) {
    py::array_t<bool> inside(
        std::vector<py::ssize_t>(axis.values.shape(), axis.values.shape() + axis.values.ndim()));
    // The pointer is taken while the GIL is still held, as pybind11 checks here that the array is
    // writeable and may throw.
    bool* out = inside.mutable_data();
    {
        py::gil_scoped_release unlocked;
        mark_within(axis.values.data(), static_cast<std::size_t>(axis.values.size()), centre,
                    radius, round_the_circle, out);
    }
    return inside;
}

// The window of one station on coordinates that are not two ordered axes:
// the field outside the window set to NaN, rows and columns without a cell
// inside dropped.
py::object masked_window(const py::object& field, const Coordinate& lats, const Coordinate& lons,
                         const Station& station, double radius) {
    // xarray combines the two masks by dimension name: 1-D masks of 3 latitudes and 4 longitudes
    // give a 3 by 4 mask, while 2-D masks on the same dimensions combine cell by cell.
    py::object lat_inside =
        lats.array.attr("copy")(py::arg("data") = within(lats, station.lat_value, radius, false));
    py::object lon_inside =
        lons.array.attr("copy")(py::arg("data") = within(lons, station.lon_value, radius, true));
    // Dropping removes only whole rows and columns, so cells outside the window can remain as NaN;
    // values_mean skips them.
    return field.attr("where")(lat_inside & lon_inside, py::arg("drop") = true);
}

// Appends to `records` in station order. A station without a valid cell leaves no record, so the
// list can be shorter than the station list.
void station_records(py::list& records, const py::object& ds, const py::object& date,
                     const py::str& key, const py::object& field, const py::object& station_coords,
                     const py::object& station_radius, const UnitConversion& conversion) {
    const HorizontalNames names = grid_names(ds);
    Coordinate lats = coordinate(ds, names.lat);
    Coordinate lons = coordinate(ds, names.lon);
    // Taken over all longitudes of the grid; it tells stations_with_coordinates which convention
    // to place the stations in.
    const auto [grid_min, grid_max] = value_range(lons.values);
    std::vector<Station> stations = stations_with_coordinates(station_coords, grid_min, grid_max);
    // Leaves before the field's values are read.
    if (stations.empty()) return;
    const double radius = as_double(station_radius);
    const py::tuple dims(field.attr("dims"));

    // The window search bisects, so it needs an axis that runs one way. Coordinates that are not
    // 1-D are marked unordered without being scanned.
    const AxisOrder lat_order = lats.ndim() == 1
                                    ? axis_order(lats.values.data(), lats.values.size())
                                    : AxisOrder::unordered;
    const AxisOrder lon_order = lons.ndim() == 1
                                    ? axis_order(lons.values.data(), lons.values.size())
                                    : AxisOrder::unordered;
    // Stays empty when the grid does not suit the fast path or field_buffer declines the data
    // type; both cases end in the mask loop below.
    std::optional<FieldBuffer> buffer;
    if (separate_axes(lats, lons, dims) && lat_order != AxisOrder::unordered &&
        lon_order != AxisOrder::unordered)
        buffer = field_buffer(field, dims, lats.dims[0], lons.dims[0]);

    if (buffer) {
        std::vector<StationWindow> windows =
            station_windows(stations, lats, lons, lat_order, lon_order, *buffer, radius);
        for (std::size_t k = 0; k < stations.size(); ++k) {
            const StationWindow& window = windows[k];
            // Covers an empty window as well as one holding only NaN. Past this line both windows
            // have at least one range, so the indexers below are not empty.
            if (window.mean.valid == 0) continue;
            py::dict cells;
            cells[lats.dims[0]] = window_indexer(window.lat);
            cells[lons.dims[0]] = window_indexer(window.lon);
            // Picks the same cells that were just averaged, as a DataArray for the unit
            // conversion.
            py::object selection = field.attr("isel")(cells);
            // Passing the mean spares a second pass over the cells when the conversion hands the
            // selection back unchanged.
            const double mean = converted_mean(conversion, selection, window.mean.mean);
            records.append(make_record(date, key, mean, station_place(stations[k])));
        }
        return;
    }
    // Curvilinear or unordered coordinates: the window as a mask.
    for (const Station& station : stations) {
        py::object selection = masked_window(field, lats, lons, station, radius);
        // No cell lies within the radius, so there is nothing to average.
        if (py::int_(selection.attr("size")).cast<py::ssize_t>() == 0) continue;
        WindowMean mean = values_mean(selection);
        // The window has cells, but all of them are NaN.
        if (mean.valid == 0) continue;
        records.append(make_record(date, key, converted_mean(conversion, selection, mean.mean),
                                   station_place(station)));
    }
}

// Marks of false, true, true, false give the indices 1, 2. Without a mark the array is empty, and
// isel then returns a selection of size 0.
py::array_t<std::int64_t> marked_indices(const py::array_t<bool>& marks) {
    std::vector<std::int64_t> indices;
    const bool* values = marks.data();
    for (py::ssize_t i = 0; i < marks.size(); ++i)
        if (values[i]) indices.push_back(i);
    return index_array(indices);
}

// The field inside the region box: latitudes by value (either axis order),
// longitudes by the shared longitude-range rule (grid and bounds on 0..360,
// a minimum above the maximum across the zero meridian, a span of 360 or
// equal bounds the whole circle). Empty when no cell is inside.
std::pair<py::object, bool> region_selection(const py::object& ds, const py::object& field,
                                             const py::object& region_bounds) {
    // The bounds come in the order latitude minimum, latitude maximum, longitude minimum,
    // longitude maximum. Latitude bounds are not swapped: a minimum above the maximum matches no
    // cell.
    const double lat_min = as_double(region_bounds[py::int_(0)]);
    const double lat_max = as_double(region_bounds[py::int_(1)]);
    const LongitudeRange longitudes(as_double(region_bounds[py::int_(2)]),
                                    as_double(region_bounds[py::int_(3)]));
    const HorizontalNames names = grid_names(ds);
    Coordinate lats = coordinate(ds, names.lat);
    Coordinate lons = coordinate(ds, names.lon);
    py::array_t<bool> lat_inside(
        std::vector<py::ssize_t>(lats.values.shape(), lats.values.shape() + lats.values.ndim()));
    py::array_t<bool> lon_inside(
        std::vector<py::ssize_t>(lons.values.shape(), lons.values.shape() + lons.values.ndim()));
    {
        // All pointers are fetched before the GIL is released; the loops then touch raw memory
        // only.
        bool* lat_out = lat_inside.mutable_data();
        bool* lon_out = lon_inside.mutable_data();
        const double* lat = lats.values.data();
        const double* lon = lons.values.data();
        py::gil_scoped_release unlocked;
        // Both bounds are inclusive, and a NaN latitude fails the comparisons and counts as
        // outside.
        for (py::ssize_t i = 0; i < lats.values.size(); ++i)
            lat_out[i] = lat[i] >= lat_min && lat[i] <= lat_max;
        for (py::ssize_t i = 0; i < lons.values.size(); ++i)
            lon_out[i] = longitudes.contains(lon[i]);
    }
    const py::tuple dims(field.attr("dims"));
    // Unlike the station windows this needs no ordered axes, since each index is marked on its
    // own.
    if (separate_axes(lats, lons, dims)) {
        py::dict cells;
        cells[lats.dims[0]] = marked_indices(lat_inside);
        cells[lons.dims[0]] = marked_indices(lon_inside);
        py::object selection = field.attr("isel")(cells);
        // The size is 0 as soon as either index list is empty, so the flag is true only when both
        // axes have cells in the box.
        return {selection, py::int_(selection.attr("size")).cast<py::ssize_t>() > 0};
    }
    py::object mask = lats.array.attr("copy")(py::arg("data") = lat_inside) &
                      lons.array.attr("copy")(py::arg("data") = lon_inside);
    py::object selection = field.attr("where")(mask, py::arg("drop") = true);
    // Here the flag comes from the mask itself: one cell inside both the latitude and the
    // longitude bounds is enough.
    return {selection, truthy(mask.attr("any")())};
}

}  // namespace

// region_bounds are read only when no stations are given and the dataset has coordinates. With
// stations, the box plays no part.
py::list process_single_variable(const py::object& ds, const py::object& date,
                                 const py::object& station_coords, const py::object& region_bounds,
                                 const py::object& mapped_var_info, const py::object& var_requested,
                                 const py::object& station_radius, const py::object& debug) {
    const bool logging = truthy(debug);
    OperationLog operation("process_single_variable", logging);
    py::list records;
    // Both entries are read by subscript, so a mapping without one of them raises before any data
    // is touched.
    py::object mapped_name = mapped_var_info[py::str("mapped_name")];
    py::object unit = mapped_var_info[py::str("unit")];
    // The return value is not used, so this check can stop the run only by raising. It comes
    // before the field is looked up.
    own_global("check_variable_exists")(py::arg("ds") = ds, py::arg("mapped_name") = mapped_name,
                                        py::arg("var_requested") = var_requested,
                                        py::arg("debug") = debug);
    const UnitConversion conversion{own_global("convert_units"), unit, var_requested};
    const py::str key(var_requested);
    const HorizontalNames names = grid_names(ds);
    // Both coordinates must be present; with just one of them the dataset is treated as having
    // none.
    const bool has_coordinates = contains(ds, names.lat) && contains(ds, names.lon);

    if (!is_missing(station_coords)) {
        py::object field = ds[mapped_name];
        if (has_coordinates) {
            station_records(records, ds, date, key, field, station_coords, station_radius,
                            conversion);
        } else {
            // Without coordinates no station can be placed, so the result is one record for the
            // whole field, with NaN coordinates, and not one per station.
            log::warning("Dataset has no lat/lon \u2014 using full dataset for " +
                         py_str(mapped_name));
            // No mean has been taken yet, so nullopt makes converted_mean average whatever the
            // conversion returns.
            records.append(
                make_record(date, key, converted_mean(conversion, field, std::nullopt), Record{}));
        }
    } else {
        py::object selection = ds[mapped_name];
        if (has_coordinates) {
            auto [inside, any_cell] = region_selection(ds, selection, region_bounds);
            // Only a warning: the empty selection is still averaged and its NaN goes into a
            // record. Stations without values are left out instead.
            if (!any_cell)
                log::warning("No grid cell of " + py_str(mapped_name) + " lies in the region box " +
                             py_str(region_bounds) + "; its mean is NaN");
            selection = inside;
        }
        // Every run without stations that gets this far yields exactly one record.
        records.append(
            make_record(date, key, converted_mean(conversion, selection, std::nullopt), Record{}));
    }
    // Skipped when anything above throws; an empty record list still counts as finished.
    operation.finish();
    return records;
}

}  // namespace plixa::processing
