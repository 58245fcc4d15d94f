/*
 * Turns datasets and a station list into two parallel lists, a series record and a mean record for
 * each station that has a position. The request becomes a context, which the name mapping and a
 * trial argument check complete; the value sources are built after that, because they are given
 * this context. Stations then pass one at a time through the sources, whose pieces collect in a
 * reused sink and are either laid on a uniform grid or joined along their own times. A station is
 * known to the sources by its index in the list, so that order must stay fixed.
 */
#include "station_values.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "dataset_support.hpp"
#include "identifier_index.hpp"
#include "module_state.hpp"
#include "plixa/core/gc.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/progress.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/geo.hpp"
#include "plixa/pure/strings.hpp"
#include "series_records.hpp"
#include "station_names.hpp"
#include "station_series.hpp"
#include "value_sources.hpp"

namespace plixa::stations {

namespace {

const char* const kOperation = "extract_station_values";

// Runs before the operation log is opened, so a wrong type raises before any work is done. The
// datasets and stations must be real lists: a tuple is refused. The variable and the config may be
// None.
void check_arguments(const ValuesRequest& r) {
    require_argument(PyList_Check(r.datasets.ptr()), "datasets", "a list", r.datasets);
    require_argument(PyList_Check(r.station_coords.ptr()), "station_coords", "a list",
                     r.station_coords);
    require_argument(r.variable.is_none() || is_text(r.variable), "variable", "a str or None",
                     r.variable);
    require_argument(is_text(r.start_date), "start_date", "a str", r.start_date);
    require_argument(is_text(r.end_date), "end_date", "a str", r.end_date);
    require_argument(is_text(r.data_type), "data_type", "a str", r.data_type);
    require_argument(
        r.config.is_none() || py::isinstance(r.config, cached_attr("collections.abc", "Mapping")),
        "config", "a mapping or None", r.config);
    require_argument(is_real_number(r.station_radius), "station_radius", "a number (int or float)",
                     r.station_radius);
}

// check_arguments has already limited the variable to a str or None, so these three cases cover
// every way of giving none.
bool no_variable(py::handle variable) {
    return variable.is_none() || text_equals(variable, "") || text_equals(variable, "None");
}

// An empty mapping is treated like None, so the callers need not expect any key in it.
bool non_empty_mapping(py::handle config) { return !config.is_none() && truthy(config); }

std::string formatted(std::int64_t ns) {
    return py_str(timestamp_of(ns).attr("strftime")("%Y-%m-%d %H:%M:%S"));
}

// The uniform grid of the period, or none when it cannot be made (logged).
std::optional<TimeGrid> uniform_grid(const ExtractionContext& c, const std::string& frequency) {
    return guarded(
        [&]() -> std::optional<TimeGrid> {
            py::handle date_range = cached_attr("pandas", "date_range");
            // The grid starts at the period's start and stops at the last step not after its end:
            // hourly steps from 00:00:00 to 23:59:59 of one day give 24 points, the last at 23:00.
            py::object grid =
                date_range(py::arg("start") = timestamp_of(c.start),
                           py::arg("end") = timestamp_of(c.end), py::arg("freq") = frequency);
            std::vector<std::int64_t> instants = datetime_nanoseconds(grid);
            if (c.debug && !instants.empty())
                log::debug("Created uniform time grid: " + std::to_string(instants.size()) +
                           " points from " + formatted(c.start) + " to " + formatted(c.end) +
                           " at " + frequency);
            // This only warns, and the grid is still used. Steps of one minute pass 100000 points
            // after about 69.4 days.
            if (instants.size() > 100000)
                log::warning("Uniform time grid is very large (" + std::to_string(instants.size()) +
                             " points). Consider using use_uniform_time_grid=false.");
            // A frequency longer than the period can leave no instant at all. The empty optional
            // then makes the extraction work on the datasets' own times.
            if (instants.empty()) {
                log::error("Failed to create uniform time grid with freq=" + frequency +
                           ". Falling back to actual timestamps.");
                return std::nullopt;
            }
            std::int64_t step = 0;
            if (instants.size() >= 2) {
                // The step is the distance between the first two instants, 3600 seconds in
                // nanoseconds for an hourly grid.
                step = instants[1] - instants[0];
            } else {
                // A single instant has no neighbour to measure from, as with a daily grid over one
                // day. Two periods from that instant are made just to read their distance, here
                // 86400 seconds in nanoseconds. If that fails the step stays 0 and the grid is
                // kept.
                guarded(
                    [&] {
                        std::vector<std::int64_t> two = datetime_nanoseconds(
                            date_range(py::arg("start") = timestamp_of(instants[0]),
                                       py::arg("periods") = 2, py::arg("freq") = frequency));
                        step = two[1] - two[0];
                        return 0;
                    },
                    [](const Failure&) { return 0; });
            }
            return TimeGrid(std::move(instants), step);
        },
        [&](const Failure& failure) -> std::optional<TimeGrid> {
            log::error("Failed to create uniform time grid: " + failure.message() +
                       ". Falling back to actual timestamps.");
            return std::nullopt;
        });
}

// The dataset variable name and the coordinate names of the data type;
// false when the variable cannot be mapped (logged).
bool map_names(ExtractionContext& c, py::handle datasets) {
    return guarded(
        [&] {
            py::object model = py::none();
            // The catalog is asked for the configuration's var_spec where there is one, otherwise
            // for the plain variable.
            py::object spec = c.variable;
            if (non_empty_mapping(c.config)) {
                model = c.config.attr("get")("model");
                spec = c.config.attr("get")("var_spec", c.variable);
            }
            py::object catalog = own_global("get_var_catalog");
            py::object mapping = catalog(py::arg("data_type") = c.data_type,
                                         py::arg("variable") = spec, py::arg("model_name") = model);
            c.var_name = mapping["variable"];
            py::object coordinates =
                catalog(py::arg("data_type") = c.data_type, py::arg("model_name") = model);
            py::object coords = coordinates.attr("get")("coords", py::dict());
            // The default of get applies only to an absent key; a "coords" entry that is present
            // but None needs this second step before the names can be read from it.
            if (coords.is_none()) coords = py::dict();
            c.time_field = coords.attr("get")("time", "time");
            c.lat_field = coords.attr("get")("lat", "lat");
            c.lon_field = coords.attr("get")("lon", "lon");
            // This is the key under which the mean records store the station identifier; it comes
            // from the "lev" entry, or is "site_id" without one.
            c.station_dim = coords.attr("get")("lev", "site_id");
            // Checks the declared time name against the first dataset that is not None. All
            // datasets share one time field, so the loop ends after that one.
            for (py::handle ds : datasets) {
                if (ds.is_none()) continue;
                if (!has_variable(ds, c.time_field)) {
                    for (py::handle dim : dimension_names(ds)) {
                        // The first dimension holding datetimes wins. If there is none, the
                        // declared name stays in place.
                        if (!holds_datetimes(ds[dim])) continue;
                        c.time_field = py::reinterpret_borrow<py::object>(dim);
                        if (c.debug)
                            log::debug("Auto-detected time field '" + py_str(dim) + "' for " +
                                       py_str(c.data_type) + " (declared field was absent)");
                        break;
                    }
                }
                break;
            }
            return true;
        },
        [&](const Failure& failure) {
            log::error("Could not map variable '" + py_str(c.variable) + "' for data_type '" +
                       py_str(c.data_type) + "': " + failure.message());
            return false;
        });
}

void spatial_method_box(const ExtractionContext& c) {
    if (!non_empty_mapping(c.config)) return;
    if (!truthy(c.config.attr("__contains__")("spatial_interp_method"))) return;
    py::object method = c.config["spatial_interp_method"];
    // The box is shown for a method other than "nearest", and the module flag keeps it from being
    // repeated for later variables and calls.
    if (text_equals(method, "nearest") || module_flag("_spatial_interp_warning_shown")) return;
    const std::string rule(80, '=');
    log::warning(rule);
    log::warning("SPATIAL INTERPOLATION (NON-DEFAULT) IS CURRENTLY UNDER DEVELOPMENT");
    log::warning("Requested method: '" + py_str(method) + "'");
    log::warning("Falling back to default behavior: 'nearest' (index-based selection)");
    log::warning(rule);
    set_module_flag("_spatial_interp_warning_shown", true);
    // Writes into the mapping the caller passed, not into a copy, so later readers of the same
    // config find "nearest" too.
    c.config["spatial_interp_method"] = "nearest";
}

// A joined series reused by every station whose pieces come from the same
// shared time axes.
struct SharedJoin {
    // Held by shared pointer because the series of many stations refer to this one vector. Once it
    // is filled it must not change, or the times of all those series would change with it.
    std::shared_ptr<std::vector<std::int64_t>> times =
        std::make_shared<std::vector<std::int64_t>>();
    std::vector<std::size_t> order;
};

// The result has one entry for each record, in the same order, including those without a position.
// The value sources are asked by this index, so no record may be dropped here.
std::vector<Station> read_stations(py::handle coords, bool debug) {
    std::vector<Station> stations;
    py::object first_id = py::none();
    const bool any = py::len(coords) > 0;
    if (debug && any) first_id = coords[py::int_(0)].attr("get")("site_id");
    for (py::handle record : coords) {
        Station station;
        station.record = py::reinterpret_borrow<py::object>(record);
        // Only an absent site_id becomes "unknown"; lat and lon become None when they are absent.
        station.site_id = record.attr("get")("site_id", "unknown");
        station.lat = record.attr("get")("lat");
        station.lon = record.attr("get")("lon");
        stations.push_back(std::move(station));
    }
    for (Station& station : stations) {
        station.id = identifier_text(station.site_id);
        station.id_text = py::str(station.id);
        // The double values are set only when both coordinates are real numbers, so numeric must
        // be tested before lat_value or lon_value is used.
        station.numeric = is_real_number(station.lat) && is_real_number(station.lon);
        if (station.numeric) {
            station.lat_value = as_double(station.lat);
            station.lon_value = as_double(station.lon);
        }
        // In debug mode this marks the station whose site_id equals that of the first record, so
        // any duplicates of that identifier are marked too.
        if (debug && any) station.diagnostic = truthy(station.site_id.attr("__eq__")(first_id));
    }
    return stations;
}

// The stations with a position that no dataset holding the variable could
// place (no identifier matched, none within the radius), in one line: they
// get an empty series, and must not go unnoticed.
void report_unplaced(const std::vector<Station>& stations,
                     const std::vector<std::unique_ptr<ValueSource>>& sources,
                     const ExtractionContext& c) {
    // Only sources that report a search can speak about placement. If none does, nothing is
    // reported, since every station would otherwise look unplaced.
    std::vector<const ValueSource*> searched;
    for (const std::unique_ptr<ValueSource>& source : sources)
        if (source->searched()) searched.push_back(source.get());
    if (searched.empty()) return;
    std::size_t total = 0;
    std::vector<std::size_t> unplaced;
    for (std::size_t s = 0; s < stations.size(); ++s) {
        if (stations[s].lat.is_none() || stations[s].lon.is_none()) continue;
        ++total;
        // One source that placed the station is enough. With two searched sources, a station found
        // only in the second is not reported.
        if (std::none_of(searched.begin(), searched.end(),
                         [&](const ValueSource* source) { return source->placed(s); }))
            unplaced.push_back(s);
    }
    if (unplaced.empty()) return;
    std::vector<std::string> ids;
    for (std::size_t s : unplaced) ids.push_back(stations[s].id);
    const std::string names = capped_list(ids, 20);
    log::warning(std::to_string(unplaced.size()) + " of " + std::to_string(total) +
                 " stations are in no dataset of " + py_str(c.data_type) +
                 " (no identifier matches, no position within " + format_g(c.radius) +
                 " degrees): " + names);
}

// The context of the extraction: the request's values, the kind of data
// type and the period, whose end at midnight covers that whole day.
ExtractionContext extraction_context(const ValuesRequest& r) {
    ExtractionContext c;
    c.config = r.config;
    c.variable = r.variable;
    c.data_type = r.data_type;
    c.start_date = r.start_date;
    c.end_date = r.end_date;
    c.station_radius = r.station_radius;
    c.model_level = r.model_level;
    c.debug = r.debug;
    c.per_station = r.per_station;
    c.radius = as_double(r.station_radius);
    const std::string data_type = py::str(r.data_type);
    // Both spellings of the prefix count, "ghost_" and "ghost-".
    c.ghost = starts_with(data_type, "ghost_") || starts_with(data_type, "ghost-");
    c.model = data_type == "mod" || data_type == "mod_ver0d" || data_type == "mod_tavg";

    py::object start = to_datetime(r.start_date);
    py::object end = to_datetime(r.end_date);
    // An end at 00:00:00 is moved forward by a day less one second, so the 31st becomes the 31st
    // at 23:59:59. An end with a time of day, such as 12:00:00, is kept as given. The start is
    // never moved.
    if (end.attr("hour").cast<int>() == 0 && end.attr("minute").cast<int>() == 0 &&
        end.attr("second").cast<int>() == 0)
        end = end + cached_attr("pandas", "Timedelta")(py::arg("days") = 1) -
              cached_attr("pandas", "Timedelta")(py::arg("seconds") = 1);
    c.start = start.attr("value").cast<std::int64_t>();
    c.end = end.attr("value").cast<std::int64_t>();
    return c;
}

// The per-station series extraction refuses some argument types for every
// station alike; then every station goes through it and reports.
void check_per_station_arguments(ExtractionContext& c) {
    if (c.model) return;
    guarded(
        [&] {
            // Index 0, position 0.0, 0.0 and an empty site_id stand in for a station, so that the
            // arguments common to all stations decide the outcome. The field names must be mapped
            // before this call.
            check_series_arguments(py::int_(0), c.time_field, c.var_name, py::float_(0.0),
                                   py::float_(0.0), c.lat_field, c.lon_field, py::str(""),
                                   c.variable, c.station_radius, c.start_date, c.end_date,
                                   c.config);
            return 0;
        },
        [&](const Failure&) {
            // The failure is not raised or logged here; it only switches the context to the
            // per-station way, so this has to happen before the sources are built.
            c.per_station = true;
            return 0;
        });
}

// The datasets as value sources, with their names; a dataset that is None
// has none but keeps its number.
struct Sources {
    std::vector<std::unique_ptr<ValueSource>> sources;
    std::vector<py::object> names;
};

Sources value_sources(py::handle datasets, const ExtractionContext& c,
                      const std::vector<Station>& stations) {
    Sources out;
    int id = 0;
    for (py::handle ds : datasets) {
        if (!ds.is_none()) {
            py::object name = dataset_source(ds, py::str("unknown"));
            py::object dataset = py::reinterpret_borrow<py::object>(ds);
            out.sources.push_back(c.model ? gridded_source(id, dataset, name, c, stations)
                                          : observation_source(id, dataset, name, c, stations));
            out.names.push_back(name);
        }
        // Counts None entries as well, so the number is the place in the datasets list. For [None,
        // A, B] the sources get 1 and 2, while they sit at 0 and 1 in the two vectors, which stay
        // parallel.
        ++id;
    }
    return out;
}

// Every station's series and period mean, one station after the other, in
// buffers reused from station to station.
class SeriesGathering {
public:
    // The context and the optional grid are held by reference, so both must outlive this object
    // and stay unchanged while stations are added.
    SeriesGathering(const ExtractionContext& c, const std::optional<TimeGrid>& grid,
                    py::object value_key)
        : c_(c),
          grid_(grid),
          value_key_(std::move(value_key)),
          marks_(grid ? grid->instants().size() : 0, 0) {
        // The grid's instants are copied once, and every station's series then shares that vector.
        if (grid_) grid_times_ = std::make_shared<std::vector<std::int64_t>>(grid_->instants());
    }

    // The order matters: append_records reads what visit_sources has left in the sink and the grid
    // buffer for this station.
    void add(std::size_t s, const Station& station, const Sources& sources) {
        visit_sources(s, station, sources);
        append_records(station);
    }

    py::list series_list, means_list;

private:
    // The station's pieces from every source (laid on the grid when there
    // is one).
    void visit_sources(std::size_t s, const Station& station, const Sources& sources) {
        // Both buffers still hold the previous station's data. The grid is refilled with NaN, so
        // slots that no piece reaches count as missing.
        sink_.clear();
        if (grid_)
            grid_series_.assign(grid_->instants().size(), std::numeric_limits<float>::quiet_NaN());
        // A station at no place on the globe (coordinates not finite, or
        // fill values such as 1e20) is looked up on no grid: its series
        // stays empty.
        const bool placeable = !c_.model || !station.numeric ||
                               is_placeable_position(station.lat_value, station.lon_value);
        if (!placeable)
            log::warning("Station " + station.id + " lies at lat " + py_str(station.lat) +
                         ", lon " + py_str(station.lon) +
                         ", which is no place on the globe; it has no model values.");
        // An unplaceable station skips the whole loop but still gets its two records, with no
        // values from any source.
        for (std::size_t k = 0; placeable && k < sources.sources.size(); ++k) {
            const std::size_t before = sink_.pieces().size();
            // A failure in one dataset becomes a warning, and the station goes on to the next
            // dataset.
            guarded(
                [&] {
                    sources.sources[k]->visit(s, sink_);
                    return 0;
                },
                [&](const Failure& failure) {
                    log::warning("Could not process station " + station.id + " in dataset " +
                                 py_str(sources.names[k]) + ": " + failure.message());
                    return 0;
                });
            // Lays only the pieces added by this source, from the count taken before its visit.
            // Each piece gets a new generation number, so marks left by earlier pieces or stations
            // need no clearing.
            if (grid_)
                for (std::size_t p = before; p < sink_.pieces().size(); ++p)
                    grid_->update(grid_series_.data(), sink_.pieces()[p], marks_, ++generation_);
        }
    }

    // The station's series record and mean record from its pieces.
    void append_records(const Station& station) {
        SeriesColumns::Times series_times;
        std::int64_t earliest = 0, latest = 0;
        bool spanned = false;
        double mean;
        if (grid_) {
            series_times = grid_times_;
            // The grid is kept in float and widened to double here for the columns; the mean is
            // taken from the float buffer.
            values_.assign(grid_series_.begin(), grid_series_.end());
            mean = mean_present(grid_series_.data(), grid_series_.size());
        } else {
            if (sink_.all_shared() && !sink_.pieces().empty()) {
                // Stations fed by the same sources on shared time axes need the same merge of
                // times. The first one computes it; the others find it under the list of sources
                // and only gather their values.
                auto [it, added] = joins_.try_emplace(sink_.sources());
                if (added) join_order(sink_.pieces(), *it->second.times, it->second.order);
                gather_joined(sink_.pieces(), it->second.order, values_);
                series_times = it->second.times;
            } else {
                join_order(sink_.pieces(), times_, order_);
                gather_joined(sink_.pieces(), order_, values_);
                // Times of its own are copied into a new vector, because times_ is overwritten by
                // the next station that needs a join.
                series_times = std::make_shared<std::vector<std::int64_t>>(times_);
            }
            mean = mean_present(values_.data(), values_.size());
        }
        spanned = time_span(series_times->data(), series_times->size(), earliest, latest);
        const bool no_values = values_.empty();
        // The number returned by the columns ties the series record to its data, so the add must
        // come before the record is made.
        const std::size_t number = columns_->add(series_times, values_);
        series_list.append(
            station_series_record(station.record, station.id_text, value_key_, columns_, number));

        // Works on a copy, so the caller's station record does not gain the mean's keys.
        py::object mean_record = station.record.attr("copy")();
        mean_record[c_.station_dim] = station.id_text;
        if (spanned) {
            // Halving the difference avoids adding two large nanosecond counts. Times from 00:00
            // to 06:00 give 03:00; on a uniform grid this is the middle of the grid, even if all
            // its values are missing.
            mean_record[time_key_] = columns_->stamp(earliest + (latest - earliest) / 2);
        } else if (no_values) {
            // A series without entries has no times of its own, so its mean is dated at the middle
            // of the requested period.
            mean_record[time_key_] = timestamp_of(c_.start + (c_.end - c_.start) / 2);
        } else {
            // Values exist but none of their times is usable, so the mean has no date.
            mean_record[time_key_] = cached_attr("pandas", "NaT");
        }
        mean_record[value_key_] = py::float_(mean);
        means_list.append(mean_record);
    }

    const ExtractionContext& c_;
    const std::optional<TimeGrid>& grid_;
    const py::object value_key_;
    const py::object time_key_ = py::str("time");
    // The series as columns; the records make their lists when read.
    std::shared_ptr<SeriesColumns> columns_ = std::make_shared<SeriesColumns>();
    SeriesColumns::Times grid_times_;
    std::map<std::vector<int>, SharedJoin> joins_;
    PieceSink sink_;
    std::vector<float> grid_series_;
    std::vector<std::uint32_t> marks_;
    // Raised before each use, so the first piece carries 1 and cannot be confused with the zeros
    // the marks start from.
    std::uint32_t generation_ = 0;
    std::vector<std::int64_t> times_;
    std::vector<std::size_t> order_;
    std::vector<double> values_;
};

}  // namespace

py::tuple extract_station_values(const ValuesRequest& r) {
    // Declared first, so it lasts until every other local is gone, on a normal return and on an
    // exception alike.
    const GcPause no_collections;
    check_arguments(r);
    OperationLog op(kOperation, r.debug);
    if (r.debug)
        log::debug(std::string("Use uniform time grid: ") +
                   (r.use_uniform_time_grid ? "True" : "False"));
    if (no_variable(r.variable)) {
        if (r.debug) log::debug("No variable given - returning station coordinates only.");
        return py::make_tuple(r.station_coords, py::list());
    }
    ExtractionContext c = extraction_context(r);
    const std::string data_type = py::str(r.data_type);

    const std::string frequency = py::str(own_global("infer_time_frequency_from_datasets")(
        r.datasets, py::arg("time_field") = "time", py::arg("debug") = r.debug));
    std::optional<TimeGrid> grid;
    // uniform_grid may come back empty, so the code below asks the optional and not the request's
    // flag.
    if (r.use_uniform_time_grid) grid = uniform_grid(c, frequency);
    if (!grid && r.debug) log::debug("Using actual data timestamps (no uniform grid)");

    // Without a mapped variable there is nothing to look up, and the caller gets two empty lists
    // instead of an exception.
    if (!map_names(c, r.datasets)) return py::make_tuple(py::list(), py::list());
    spatial_method_box(c);
    const py::object value_key =
        import_now("plixa.py.style").attr("extract_var_from_spec")(r.variable);
    check_per_station_arguments(c);

    ProgressBar bar(py::len(r.station_coords), "Extracting " + data_type + " data", "it", false);
    py::list series_list, means_list;
    try {
        std::vector<Station> stations = read_stations(r.station_coords, r.debug);
        const Sources sources = value_sources(r.datasets, c, stations);
        SeriesGathering gathering(c, grid, value_key);
        for (std::size_t s = 0; s < stations.size(); ++s) {
            // Counts stations without a position as well, since the bar's total is the length of
            // the whole list.
            bar.update();
            const Station& station = stations[s];
            // Such a station gets neither a series nor a mean. Both lists may therefore be shorter
            // than the input, but they stay parallel to each other.
            if (station.lat.is_none() || station.lon.is_none()) continue;
            gathering.add(s, station, sources);
        }
        report_unplaced(stations, sources.sources, c);
        series_list = gathering.series_list;
        means_list = gathering.means_list;
    } catch (...) {
        // Closes the bar before the exception goes on to the caller, as the normal path does
        // below.
        bar.close();
        throw;
    }
    bar.close();
    if (r.debug) log::debug("Total stations processed: " + std::to_string(series_list.size()));
    op.finish();
    return py::make_tuple(series_list, means_list);
}

}  // namespace plixa::stations
