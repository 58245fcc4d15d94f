// Model datasets: every station's cell found once on the grid axes and the
// field read once, all stations' series gathered in one pass.
#include <cmath>
#include <optional>

#include "dataset_support.hpp"
#include "grid_cells.hpp"
#include "gridded_series.hpp"
#include "level_choice.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/levels.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/geo.hpp"
#include "value_sources.hpp"

namespace plixa::stations {

namespace {

// A 1-D float coordinate as a double axis; the dtype of the coordinate
// decides how selection labels are rounded.
struct CoordinateAxis {
    std::vector<double> values;
    bool single = false;  // float32
    bool increasing = true;
};

// An empty result means the one-pass reading cannot use this axis. It has to be a one-dimensional
// dimension coordinate of floats, finite and strictly monotonic, because the searches in the grid
// are binary.
std::optional<CoordinateAxis> float_axis(py::handle ds, py::handle name) {
    if (!has_dimension(ds, name) || !has_coordinate(ds, name)) return std::nullopt;
    py::object coord = ds[name];
    if (py::len(coord.attr("dims")) != 1) return std::nullopt;
    py::array values = coord.attr("values");
    if (values.dtype().kind() != 'f' || values.itemsize() > 8) return std::nullopt;
    CoordinateAxis axis;
    axis.single = values.itemsize() == 4;
    Array<double> as_double = as_array<double>(values);
    // The values are copied, so the axis does not depend on the numpy array staying alive.
    axis.values.assign(as_double.data(), as_double.data() + as_double.size());
    if (!is_strictly_monotonic(axis.values.data(), axis.values.size(), axis.increasing))
        return std::nullopt;
    return axis;
}

// Rounds a target the way a float32 coordinate was rounded. A double 0.1 differs from a float32
// 0.1 widened to double, so without this an exact match would be missed and a tie could fall to
// the other side.
double as_label(double value, bool single) {
    return single ? static_cast<double>(static_cast<float>(value)) : value;
}

// The field of the variable as the one-pass reading takes it: the values
// of a (time, lat, lon) array in any axis order, and the dataset's times.
struct ReadField {
    // Owns the array whose raw data pointer the gathering reads.
    py::array values;
    // Positions within the array's dimensions; -1 means not found, and read_field returns a field
    // only with all three set.
    int lat_axis = -1, lon_axis = -1, time_axis = -1;
    std::vector<std::int64_t> times;
};

// The stations' target positions on the grid axes.
struct Targets {
    // Indices into the station list, in ascending order; lat[k] and lon[k] belong to station
    // taken[k], and k is also its row in the gathered values.
    std::vector<std::size_t> taken;  // the stations the one-pass reading takes
    std::vector<double> lat, lon;
};

// Every target's series over the field's times (nearest cell or linear
// interpolation), the first value of each repeated instant kept; `times`
// then holds the instants kept. `beyond` counts the nearest targets more
// than one grid step outside the grid. Runs without the GIL.
std::vector<double> gather_targets(const ReadField& f, const CoordinateAxis& lat_axis,
                                   const CoordinateAxis& lon_axis, bool nearest,
                                   const Targets& targets, std::vector<std::int64_t>& times,
                                   std::size_t& beyond) {
    const py::array& field = f.values;
    const std::vector<std::size_t>& taken = targets.taken;
    // Dataset times: of repeated instants the first counts.
    std::vector<std::size_t> kept = first_of_each_instant(times);
    // An empty kept list stands for times without repeats, in which case every step stays.
    const std::size_t nt = kept.empty() ? times.size() : kept.size();
    // numpy gives strides in bytes, the layout wants elements. A contiguous float32 array of shape
    // 10, 4, 5 has strides 80, 20, 4, which become 20, 5, 1.
    FieldLayout layout{static_cast<std::size_t>(field.shape(f.time_axis)),
                       field.strides(f.time_axis) / field.itemsize(),
                       field.strides(f.lat_axis) / field.itemsize(),
                       field.strides(f.lon_axis) / field.itemsize()};
    // Rows have the field's full time length at first; repeated instants are dropped only after
    // gathering.
    std::vector<double> gathered(taken.size() * layout.times);
    py::gil_scoped_release release;
    const Axis lat_ax{lat_axis.values.data(), lat_axis.values.size(), lat_axis.increasing};
    const Axis lon_ax{lon_axis.values.data(), lon_axis.values.size(), lon_axis.increasing};
    if (nearest) {
        std::vector<std::size_t> lat_cell(taken.size()), lon_cell(taken.size());
        for (std::size_t k = 0; k < taken.size(); ++k) {
            // Cells do not depend on time, so one search per station and axis serves all steps.
            lat_cell[k] = nearest_position(lat_ax, targets.lat[k]);
            lon_cell[k] = nearest_position(lon_ax, targets.lon[k]);
        }
        // read_field lets only 4 and 8 byte floats through, so the item size alone tells float
        // from double.
        if (field.itemsize() == 4)
            gather_cells(static_cast<const float*>(field.data()), layout, lat_cell.data(),
                         lon_cell.data(), taken.size(), gathered.data());
        else
            gather_cells(static_cast<const double*>(field.data()), layout, lat_cell.data(),
                         lon_cell.data(), taken.size(), gathered.data());
        // Only this branch writes beyond; in the linear one, stations outside the grid get NaN
        // rows and the caller's initial 0 stands.
        beyond = 0;
        for (std::size_t k = 0; k < taken.size(); ++k) {
            // The pair lets each axis check read one element, the longitude through one + 1. A
            // station outside on both axes still counts once.
            const double one[2] = {targets.lat[k], targets.lon[k]};
            if (count_beyond_axis(lat_ax, one, 1) || count_beyond_axis(lon_ax, one + 1, 1))
                ++beyond;
        }
    } else {
        const LinearAxes axes{lat_axis.values.data(), lat_axis.values.size(), lat_axis.single,
                              lon_axis.values.data(), lon_axis.values.size(), lon_axis.single};
        if (field.itemsize() == 4)
            interpolate_linear(static_cast<const float*>(field.data()), layout, axes,
                               targets.lat.data(), targets.lon.data(), taken.size(),
                               gathered.data());
        else
            interpolate_linear(static_cast<const double*>(field.data()), layout, axes,
                               targets.lat.data(), targets.lon.data(), taken.size(),
                               gathered.data());
    }
    // Keep the first value of each repeated instant.
    if (!kept.empty()) {
        // The row length changes from layout.times to nt. With times 5, 6, 6, 7 and kept 0, 1, 3,
        // each row of four shrinks to three and its last value moves from column 3 to column 2.
        std::vector<double> compact(taken.size() * nt);
        for (std::size_t k = 0; k < taken.size(); ++k)
            for (std::size_t j = 0; j < nt; ++j)
                compact[k * nt + j] = gathered[k * layout.times + kept[j]];
        gathered.swap(compact);
        std::vector<std::int64_t> compact_times(nt);
        // The times shrink together with the rows, because visit uses the number of times as the
        // row length.
        for (std::size_t j = 0; j < nt; ++j) compact_times[j] = times[kept[j]];
        times.swap(compact_times);
    }
    return gathered;
}

// Serves the stations of one model dataset. The constructor tries to read everything at once;
// visit then hands out a station's row, repeats a recorded failure, or falls back to the
// per-station operation. The context and the station list are held by reference and have to
// outlive the object.
class GriddedSource final : public ValueSource {
public:
    GriddedSource(int id, py::object ds, py::object source_name, const ExtractionContext& c,
                  const std::vector<Station>& stations)
        : id_(id), ds_(std::move(ds)), source_(std::move(source_name)), c_(c), stations_(stations) {
        present_ = has_variable(ds_, c_.var_name);
        // The grid's own axis names when they are not the data type's
        // ("latitude"/"longitude" as well as "lat"/"lon").
        HorizontalNames names = horizontal_names(ds_, c_.lat_field, c_.lon_field, true);
        lat_field_ = names.lat;
        lon_field_ = names.lon;
        // In each of these cases fast_ stays false, so visit either skips the dataset or asks for
        // each station separately.
        if (!present_ || c_.debug || c_.per_station) return;
        // The one-pass reading is an optimisation: whatever it does not cover
        // goes through the per-station operation, which reports it as usual.
        guarded(
            [&] {
                prepare();
                return 0;
            },
            [&](const Failure&) {
                // A failure midway may leave some members filled; with fast_ false, visit does not
                // look at them.
                fast_ = false;
                return 0;
            });
    }

    void visit(std::size_t s, PieceSink& sink) override {
        if (!present_) {
            if (c_.debug)
                log::debug("Skipping dataset " + py_str(source_) + " - variable '" +
                           py_str(c_.var_name) + "' not found.");
            return;
        }
        const Station& station = stations_[s];
        // The order of the test matters: station_fast_ may still be empty when fast_ is false.
        if (!fast_ || !station_fast_[s]) {
            visit_per_station(station, sink);
            return;
        }
        // Follows extract_gridded_timeseries: an error of the level choice reaches the caller, one
        // of the method lookup is logged and gives no values. The level comes first because it is
        // chosen first there.
        if (level_failure_) reraise(*level_failure_);
        if (method_failure_) {
            log::error("Failed to extract gridded timeseries for " + py_str(c_.var_name) + " at (" +
                       py_str(station.lat) + "," + py_str(lon_in_use(station)) +
                       "): " + method_failure_->message());
            return;
        }
        // The pointers lead into this object's own vectors, which do not change after
        // construction. With 3 times, slot 2 starts at value 6.
        sink.add_view(id_, times_.data(), values_.data() + slot_[s] * times_.size(), times_.size());
    }

private:
    // The longitude as the per-station operation would report it, so that both ways log the same
    // position.
    py::object lon_in_use(const Station& station) const {
        if (lon_0_360_ &&
            PyObject_RichCompareBool(station.lon.ptr(), py::int_(0).ptr(), Py_LT) == 1)
            return station.lon + py::int_(360);
        return station.lon;
    }

    void visit_per_station(const Station& station, PieceSink& sink) {
        py::object table = own_global("extract_gridded_timeseries")(
            ds_, c_.var_name, station.lat, station.lon, c_.model_level, lat_field_, lon_field_,
            c_.config, c_.debug);
        // None means the failure was already logged, and an empty table has nothing to add.
        if (table.is_none() || truthy(table.attr("empty"))) return;
        add_result_piece(table["time"], table["value"], false, sink);
    }

    // Fills the members for the one-pass reading. Each early return leaves fast_ false and thereby
    // sends all stations to the per-station operation; fast_ is set only once the data it vouches
    // for is in place.
    void prepare() {
        lon_0_360_ = grid_is_0_360(ds_, lon_field_);
        const std::string level_dim = level_dimension_of(ds_);
        std::optional<std::size_t> level;
        py::dict method;
        find_level_and_method(level_dim, level, method);
        station_fast_.assign(stations_.size(), false);
        if (level_failure_ || method_failure_) {
            // Every station gets the same report; nothing is read.
            for (std::size_t s = 0; s < stations_.size(); ++s)
                station_fast_[s] = stations_[s].numeric;
            // Stations that are not numeric keep a false flag and still go through the per-station
            // operation.
            fast_ = true;
            return;
        }
        std::optional<ReadField> field = read_field(level_dim, level);
        if (!field) return;

        const std::string op = py::str(method["operation"]);
        const std::string name = py::str(method["method"]);
        const bool nearest = op == "sel" && name == "nearest";
        // With a level, the per-station operation interpolates along the level too, while
        // read_field picks it by position, so that combination is left to the former.
        const bool linear = op == "interp" && name == "linear" && !level;
        if (!nearest && !linear) return;
        std::optional<CoordinateAxis> lat_axis_values = float_axis(ds_, lat_field_);
        std::optional<CoordinateAxis> lon_axis_values = float_axis(ds_, lon_field_);
        if (!lat_axis_values || !lon_axis_values) return;
        // linear_bracket searches an ascending axis only; nearest_position handles both
        // directions.
        if (linear && !(lat_axis_values->increasing && lon_axis_values->increasing)) return;

        const Targets targets = station_targets(nearest, *lat_axis_values, *lon_axis_values);
        // Moving the times out first is fine, since gather_targets takes them as its own argument
        // and uses only the array and axis positions of the field.
        std::vector<std::int64_t> times = std::move(field->times);
        std::vector<double> gathered = gather_targets(*field, *lat_axis_values, *lon_axis_values,
                                                      nearest, targets, times, beyond_);
        times_ = std::move(times);
        values_ = std::move(gathered);
        slot_.assign(stations_.size(), 0);
        // Rows follow the order of the taken stations: if only stations 1 and 3 are taken, their
        // slots are 0 and 1. Other stations keep slot 0, which has no meaning without their flag.
        for (std::size_t k = 0; k < targets.taken.size(); ++k) {
            station_fast_[targets.taken[k]] = true;
            slot_[targets.taken[k]] = k;
        }
        fast_ = true;
        if (beyond_ > 0)
            log::warning(std::to_string(beyond_) + " of " + std::to_string(targets.taken.size()) +
                         " stations lie more than one grid step outside the model grid of " +
                         py_str(source_) + "; they take the nearest edge cell.");
    }

    // The surface level (or the given one) and the spatial method; a failure
    // of either is kept for every station's report.
    void find_level_and_method(const std::string& level_dim, std::optional<std::size_t>& level,
                               py::dict& method) {
        // Without a level dimension the level stays unset, and read_field then uses the variable
        // as it is.
        if (!level_dim.empty()) {
            guarded(
                [&] {
                    level = level_position(ds_, level_dim, c_.model_level, false);
                    return 0;
                },
                [&](const Failure& failure) {
                    level_failure_ = failure;
                    return 0;
                });
        }
        // Runs even after a failed level choice; both failures are recorded and visit decides
        // which one counts.
        guarded(
            [&] {
                method = own_global("get_interpolation_method")(c_.config,
                                                                py::arg("method_type") = "spatial");
                return 0;
            },
            [&](const Failure& failure) {
                method_failure_ = failure;
                return 0;
            });
    }

    // The field as the selection leaves it: the level taken, then one
    // dimension left beside latitude and longitude, along the dataset's
    // "time" coordinate; none when the field has another form.
    std::optional<ReadField> read_field(const std::string& level_dim,
                                        const std::optional<std::size_t>& level) {
        py::object data = ds_[c_.var_name];
        if (level) {
            if (!truthy(data.attr("dims").attr("__contains__")(level_dim))) return std::nullopt;
            py::object level_values = ds_[py::str(level_dim)];
            // Selection by label and by position agree only while labels are unique: on levels 1,
            // 1, 2 the label 1 names two positions, whereas isel takes one.
            if (!truthy(level_values.attr("to_index")().attr("is_unique"))) return std::nullopt;
            py::dict pick;
            pick[py::str(level_dim)] = *level;
            data = data.attr("isel")(pick);
        }
        std::vector<std::string> dims;
        for (py::handle dim : data.attr("dims")) dims.push_back(py::str(dim));
        const std::string lat_name = py::str(lat_field_), lon_name = py::str(lon_field_);
        ReadField f;
        // Latitude and longitude are recognised by name, and the one dimension left over is taken
        // as time whatever it is called; its length is compared with the time coordinate further
        // down.
        for (int k = 0; k < static_cast<int>(dims.size()); ++k) {
            if (dims[k] == lat_name)
                f.lat_axis = k;
            else if (dims[k] == lon_name)
                f.lon_axis = k;
            else if (f.time_axis < 0)
                f.time_axis = k;
            else
                return std::nullopt;  // a further dimension: no two-column table
        }
        if (f.lat_axis < 0 || f.lon_axis < 0 || f.time_axis < 0 || dims.size() != 3)
            return std::nullopt;
        if (!has_variable(ds_, "time") || py::len(ds_["time"].attr("dims")) != 1)
            return std::nullopt;
        // Converted before the field is read, so times that cannot be converted stop the attempt
        // ahead of the large read.
        f.times = datetime_nanoseconds(ds_["time"].attr("values"));
        {
            // The braces limit the lock to the read itself.
            NetcdfLockGuard lock;  // a lazily opened file is read here
            f.values = data.attr("values");
        }
        const char kind = f.values.dtype().kind();
        // Integer fields are turned away too, as the gathering knows only float and double.
        if (kind != 'f' || (f.values.itemsize() != 4 && f.values.itemsize() != 8))
            return std::nullopt;
        // A leftover dimension of another length than the time coordinate would pair values with
        // the wrong instants.
        if (static_cast<std::size_t>(f.values.shape(f.time_axis)) != f.times.size())
            return std::nullopt;
        return f;
    }

    // Targets of the stations that the one-pass reading takes.
    Targets station_targets(bool nearest, const CoordinateAxis& lat_axis,
                            const CoordinateAxis& lon_axis) const {
        Targets targets;
        for (std::size_t s = 0; s < stations_.size(); ++s) {
            const Station& station = stations_[s];
            // Stations left out here keep a false flag and are handled one by one.
            if (!station.numeric || !is_placeable_position(station.lat_value, station.lon_value))
                continue;
            double lon = station.lon_value;
            // The same shift as in the per-station operation: -75 becomes 285 on a 0 to 360 grid.
            if (lon_0_360_ && lon < 0.0) lon += 360.0;
            double lat = station.lat_value;
            // Rounding comes after the shift because the shifted longitude is the label looked up.
            // Linear targets stay double, and interpolate_linear does its float32 steps itself.
            if (nearest) {
                lat = as_label(lat, lat_axis.single);
                lon = as_label(lon, lon_axis.single);
            }
            // Checked after rounding, since a double too large for float32 turns infinite there,
            // and nearest_position expects finite targets.
            if (!std::isfinite(lat) || !std::isfinite(lon)) continue;
            targets.taken.push_back(s);
            targets.lat.push_back(lat);
            targets.lon.push_back(lon);
        }
        return targets;
    }

    int id_;
    py::object ds_;
    py::object source_;
    const ExtractionContext& c_;
    const std::vector<Station>& stations_;
    py::object lat_field_ = py::none();
    py::object lon_field_ = py::none();
    bool present_ = false;
    bool fast_ = false;
    bool lon_0_360_ = false;
    std::optional<Failure> level_failure_;
    std::optional<Failure> method_failure_;
    // One flag per station, empty until prepare has found the level and method.
    std::vector<char> station_fast_;
    // Row of each flagged station in values_.
    std::vector<std::size_t> slot_;
    std::vector<std::int64_t> times_;
    // Station rows laid end to end, each as long as times_.
    std::vector<double> values_;
    std::size_t beyond_ = 0;
};

}  // namespace

// The context and the stations are not copied, so the caller keeps them alive for as long as the
// returned source is used.
std::unique_ptr<ValueSource> gridded_source(int id, py::object ds, py::object source_name,
                                            const ExtractionContext& context,
                                            const std::vector<Station>& stations) {
    return std::make_unique<GriddedSource>(id, std::move(ds), std::move(source_name), context,
                                           stations);
}

}  // namespace plixa::stations
