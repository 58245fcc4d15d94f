// Observation datasets: identifiers indexed and times decoded once per
// dataset, the stations that no identifier matches searched all at once,
// and each station's rows taken from groups formed in one pass.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

#include "dataset_support.hpp"
#include "distances.hpp"
#include "identifier_index.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/time.hpp"
#include "station_series.hpp"
#include "value_sources.hpp"

namespace plixa::stations {

namespace {

// Rows grouped by code, each group in row order.
struct RowGroups {
    // Has one entry more than there are groups, so the last group has an end too; an empty group
    // shows as two equal offsets.
    std::vector<std::size_t> offsets;  // group g: rows[offsets[g] .. offsets[g+1])
    std::vector<std::size_t> rows;

    RowGroups() = default;
    // A counting sort in two passes: sizes are counted one slot to the right, summed into starts,
    // and the rows are then written through moving cursors. Negative codes belong to no group, and
    // a code must be below groups. Codes {1, -1, 0, 1} with 2 groups give offsets {0, 1, 3} and
    // rows {2, 0, 3}.
    RowGroups(const std::vector<std::int32_t>& codes, std::size_t groups) {
        offsets.assign(groups + 1, 0);
        for (std::int32_t c : codes)
            if (c >= 0) ++offsets[c + 1];
        for (std::size_t g = 0; g < groups; ++g) offsets[g + 1] += offsets[g];
        rows.resize(offsets[groups]);
        // The cursors are a copy of the group starts, because offsets must still hold the starts
        // once the rows are filled in.
        std::vector<std::size_t> at(offsets.begin(), offsets.end() - 1);
        for (std::size_t i = 0; i < codes.size(); ++i)
            if (codes[i] >= 0) rows[at[codes[i]]++] = i;
    }
};

// What the one-pass reading of a dataset's series needs, per layout.
struct SeriesPlan {
    Layout layout = Layout::unsupported;
    // Indexed by time step in the station layout and by row in the others.
    DatasetTimes times;
    // station layout
    std::unordered_map<std::string, std::size_t> normalized;  // text -> first station
    Array<double> matrix;                                     // the variable's values
    bool station_first = false;
    std::size_t station_count = 0;
    // record and tabular layouts
    std::vector<std::int32_t> codes;
    RowGroups groups;
    // scattered points: candidate rows per station, ascending distance, and
    // the times as stored
    std::vector<std::vector<std::size_t>> near_rows;
    // Indexed by dataset row; a scattered series reports these as its times in place of times.ns.
    std::vector<std::int64_t> stored;
};

// Serves stations one at a time from work done once in the constructor, which finds the variable,
// the coordinate names, the identifier index and the positions, and then tries to build a series
// plan. visit() turns a station into a dataset index, by identifier first and by distance second,
// and sends its series to the sink from the plan or, where there is none, through the module's
// per-station function. The nearest search waits until a station first needs it and then answers
// for the others as well.
class ObservationSource final : public ValueSource {
public:
    ObservationSource(int id, py::object ds, py::object source_name, const ExtractionContext& c,
                      const std::vector<Station>& stations)
        : ds_(std::move(ds)), source_(std::move(source_name)), c_(c), stations_(stations) {
        (void)id;
        // The order of the steps matters: the plan uses the resolved variable, the coordinate
        // names and the identifier index. When the variable is missing nothing further is set up,
        // and visit() returns before touching any of it.
        resolve_variable();
        if (skip_ != Skip::none) return;
        placed_.assign(stations_.size(), 0);
        // The data type's coordinate names, or the pair the file holds
        // ("latitude"/"longitude" or "lat"/"lon") when it lacks them.
        HorizontalNames names = horizontal_names(ds_, c_.lat_field, c_.lon_field, false);
        lat_field_ = names.lat;
        lon_field_ = names.lon;
        find_identifier_field();
        prepare_positions();
        // A failure while planning isn't passed on. It drops the plan, and the stations then go
        // through the per-station function, as they do in debug and per-station runs.
        if (!c_.debug && !c_.per_station)
            guarded(
                [&] {
                    plan_ = prepare_series();
                    return 0;
                },
                [&](const Failure&) {
                    plan_.reset();
                    return 0;
                });
    }

    // s is used unchecked, so it must be a valid index into the stations given to the constructor.
    void visit(std::size_t s, PieceSink& sink) override {
        if (skip_ == Skip::silent) return;
        if (skip_ == Skip::reported) {
            if (c_.debug)
                log::debug("Skipping dataset " + py_str(source_) + " - variable '" +
                           py_str(c_.var_name) + "' not found.");
            return;
        }
        const Station& station = stations_[s];
        std::ptrdiff_t idx = find_by_identifier(station);
        if (idx < 0) idx = find_nearest(s);
        if (idx < 0) return;
        // Set before the series is read, so a station counts as placed even if it turns out to
        // have no values.
        placed_[s] = 1;
        // A station whose coordinates aren't numbers can still get here through its identifier; it
        // is read on its own even when a plan exists.
        if (!plan_ || !station.numeric) {
            visit_per_station(station, idx, sink);
        } else if (!plan_none_) {  // else the series extraction finds nothing here
            visit_planned(station, s, static_cast<std::size_t>(idx), sink);
        }
    }

    bool searched() const override { return skip_ == Skip::none; }
    // The size test covers skipped datasets, for which placed_ is never filled.
    bool placed(std::size_t s) const override { return s < placed_.size() && placed_[s]; }

private:
    // With silent, visit() returns without a word; with reported, it logs the missing variable in
    // debug runs. Either one makes searched() false.
    enum class Skip { none, silent, reported };

    // ---------------------------------------------------------------- variable

    void resolve_variable() {
        var_ = c_.var_name;
        const bool present = has_variable(ds_, var_);
        // GHOST data may hold the variable under a longer name. The first name in the dataset's
        // own order that equals the wanted one as text, or starts with it plus "_prefiltered",
        // replaces var_: for "pm10", "pm10_prefiltered_a" is taken and "pm10_raw" is not. Later
        // reads of the data go through var_, not the context's name.
        if (c_.ghost) {
            if (present) return;
            const std::string name = py::str(var_);
            for (py::handle candidate : ds_.attr("variables")) {
                const std::string text = py::str(candidate);
                if (text == name || starts_with(text, name + "_prefiltered")) {
                    var_ = py::reinterpret_borrow<py::object>(candidate);
                    if (c_.debug)
                        log::debug("Found GHOST variable '" + text + "' (mapped from '" + name +
                                   "')");
                    return;
                }
            }
            skip_ = Skip::silent;
        } else if (!present) {
            skip_ = Skip::reported;
        }
    }

    // ---------------------------------------------------------------- identifiers

    py::list candidates() const {
        py::list names;
        // Goes first so that the context's station dimension wins over the fixed names, which are
        // tried in the order given.
        names.append(c_.station_dim);
        for (const char* name : {"station_reference", "site_id", "SITE_ID", "station_id",
                                 "STATION_ID", "station_name", "STATION_NAME", "station"})
            names.append(py::str(name));
        return names;
    }

    // Stops at the first candidate found among the variables or coordinates. If that one isn't
    // one-dimensional, ids_ stays null and no later candidate is tried; the stations are then
    // looked up by distance.
    void find_identifier_field() {
        py::object variables = ds_.attr("variables");
        py::object coords = ds_.attr("coords");
        for (py::handle name : candidates()) {
            if (truthy(variables.attr("__contains__")(name)) ||
                truthy(coords.attr("__contains__")(name))) {
                id_field_ = py::reinterpret_borrow<py::object>(name);
                break;
            }
        }
        if (id_field_.is_none()) return;
        py::object values = ds_[id_field_].attr("values");
        if (py::len(py::object(values.attr("shape"))) != 1) return;
        ids_ = std::make_shared<IdentifierIndex>(index_identifiers(values));
    }

    // Returns a negative number when there is no identifier index or no match, which sends visit()
    // on to find_nearest().
    std::ptrdiff_t find_by_identifier(const Station& station) {
        const bool explain = c_.debug && station.diagnostic;
        if (!ids_) {
            if (explain) {
                log::debug("Station ID field not found. Tried: " + py_repr(candidates()));
                py::list names(ds_.attr("variables"));
                log::debug("  Available variables: " + py_repr(names[py::slice(0, 20, 1)]));
                log::debug("  Available coords: " + py_repr(py::list(ds_.attr("coords"))));
            }
            return -1;
        }
        if (explain) {
            log::debug("Station ID matching: field='" + py_str(id_field_) +
                       "' (from candidates: " + py_repr(candidates()) + ")");
            log::debug("  Seeking '" + station.id + "' in " + std::to_string(ids_->size) +
                       " stations");
            // A failure stored with the index is raised before any of its texts are listed.
            if (ids_->failure) reraise(*ids_->failure);
            py::list first;
            for (std::size_t i = 0; i < std::min<std::size_t>(10, ids_->size); ++i)
                first.append(py::str(ids_->text_at(i)));
            log::debug("  First 10 station IDs in dataset: " + py_repr(first));
        }
        const std::ptrdiff_t position = ids_->first_position(station.id);
        if (position >= 0 && c_.debug)
            log::debug("[ID MATCH] " + station.id + " matched at index " +
                       std::to_string(position));
        return position;
    }

    // ---------------------------------------------------------------- nearest station

    void prepare_positions() {
        // Without both coordinates positions_present_ stays false, and find_nearest() gives up at
        // once.
        if (!has_variable(ds_, lat_field_) || !has_variable(ds_, lon_field_)) return;
        positions_present_ = true;
        py::object lat = ds_[lat_field_].attr("values");
        py::object lon = ds_[lon_field_].attr("values");
        const py::ssize_t lat_dims = py::len(py::object(lat.attr("shape")));
        const py::ssize_t lon_dims = py::len(py::object(lon.attr("shape")));
        // A failure to read the coordinates is kept rather than raised: find_nearest() raises it
        // for a station that needs a position, so a dataset whose stations are all matched by
        // identifier isn't disturbed. Shapes other than two scalars or two equally long vectors,
        // such as a two-dimensional grid, leave the position lists empty, and no nearest station
        // is found.
        guarded(
            [&] {
                if (lat_dims == 0 && lon_dims == 0) {
                    single_ = true;
                    lat_.push_back(as_double(lat));
                    lon_.push_back(as_double(lon));
                } else if (lat_dims == 1 && lon_dims == 1 && py::len(lat) == py::len(lon)) {
                    Array<double> la = as_array<double>(lat), lo = as_array<double>(lon);
                    lat_.assign(la.data(), la.data() + la.size());
                    lon_.assign(lo.data(), lo.data() + lo.size());
                    unique_positions();
                }
                return 0;
            },
            [&](const Failure& failure) {
                position_failure_ = failure;
                return 0;
            });
    }

    // Positions without repeats (a record dataset repeats its stations once
    // per record), each standing for its first occurrence.
    void unique_positions() {
        struct PairHash {
            std::size_t operator()(const std::pair<double, double>& p) const {
                return std::hash<double>()(p.first) * 31 + std::hash<double>()(p.second);
            }
        };
        std::unordered_map<std::pair<double, double>, std::size_t, PairHash> seen;
        for (std::size_t i = 0; i < lat_.size(); ++i) {
            // NaN doesn't equal itself, so each NaN pair would enter the map as a new position;
            // skipping them also keeps them out of the tree.
            if (std::isnan(lat_[i]) || std::isnan(lon_[i])) continue;
            // try_emplace changes nothing for a known pair, so its first index stays. Positions
            // (50, 8), (51, 9), (50, 8) give unique_first_ {0, 1}, with unique_lat_ and
            // unique_lon_ running parallel to it.
            if (seen.try_emplace({lat_[i], lon_[i]}, i).second) {
                unique_first_.push_back(i);
                unique_lat_.push_back(lat_[i]);
                unique_lon_.push_back(lon_[i]);
            }
        }
    }

    // Returns an index into the dataset's own positions, or -1 when none is found within the
    // radius. Apart from a dataset with a single position, the answer comes from nearest_, which
    // the first call to get that far fills for the other stations too.
    std::ptrdiff_t find_nearest(std::size_t s) {
        if (!positions_present_) return -1;
        if (position_failure_) reraise(*position_failure_);
        const Station& station = stations_[s];
        if (!station.numeric)
            throw py::type_error("station coordinates must be numbers, got " +
                                 type_name(station.lat) + " and " + type_name(station.lon));
        if (single_) {
            const double d =
                degree_distance(lat_[0], lon_[0], station.lat_value, station.lon_value);
            // The radius is inclusive, and 0 is the index of the dataset's one position.
            return d <= c_.radius ? 0 : -1;
        }
        if (unique_first_.empty()) return -1;
        if (!nearest_searched_) search_unmatched();
        return nearest_[s];
    }

    // The nearest position of every station that no identifier matches, in
    // one search: a k-d tree over the positions, longitudes periodic (its
    // candidates are then measured as the station search measures them).
    void search_unmatched() {
        nearest_searched_ = true;
        nearest_.assign(stations_.size(), -1);
        std::vector<std::size_t> wanted;
        for (std::size_t s = 0; s < stations_.size(); ++s) {
            const Station& station = stations_[s];
            if (!station.numeric || std::isnan(station.lat_value) || std::isnan(station.lon_value))
                continue;
            // A station with an identifier match doesn't reach find_nearest(), so it is left out
            // of the search. An index with a stored failure isn't asked.
            if (ids_ && !ids_->failure && ids_->first_position(station.id) >= 0) continue;
            wanted.push_back(s);
        }
        if (wanted.empty()) return;
        const std::size_t n = unique_lat_.size();
        // Small problems are measured directly, station by station: 10,000 positions and 2,000
        // stations make exactly 20,000,000 pairs and still take this branch. The loop works on
        // plain C++ numbers and touches no Python object, which is what allows the interpreter
        // lock to be released.
        if (n * wanted.size() <= 20'000'000) {
            py::gil_scoped_release release;
            for (std::size_t s : wanted) {
                double d;
                const std::ptrdiff_t u =
                    closest_position(unique_lat_.data(), unique_lon_.data(), n,
                                     stations_[s].lat_value, stations_[s].lon_value, d);
                // u counts among the unique positions, so unique_first_ turns it back into a
                // dataset index; d is read only once u shows that a position was found.
                if (u >= 0 && d <= c_.radius) nearest_[s] = unique_first_[u];
            }
            return;
        }
        py::array_t<double> points({static_cast<py::ssize_t>(n), py::ssize_t{2}});
        py::array_t<double> queries({static_cast<py::ssize_t>(wanted.size()), py::ssize_t{2}});
        auto p = points.mutable_unchecked<2>();
        for (std::size_t i = 0; i < n; ++i) {
            p(i, 0) = unique_lat_[i];
            // The periodic tree takes longitudes from 0 up to but not including 360. The inner
            // fmod can be negative, hence the added turn and the second fmod: -10 becomes 350, and
            // 370 becomes 10.
            p(i, 1) = std::fmod(std::fmod(unique_lon_[i], 360.0) + 360.0, 360.0);
        }
        auto q = queries.mutable_unchecked<2>();
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            q(k, 0) = stations_[wanted[k]].lat_value;
            q(k, 1) = std::fmod(std::fmod(stations_[wanted[k]].lon_value, 360.0) + 360.0, 360.0);
        }
        // A box size of 0 leaves latitude without wrap-around, while 360 puts longitudes 359.9 and
        // 0.1 just 0.2 apart.
        py::object tree = cached_attr("scipy.spatial", "cKDTree")(
            points, py::arg("boxsize") = py::make_tuple(0.0, 360.0));
        // Slightly wider than the radius, so that rounding in the tree doesn't lose a position on
        // the edge: a radius of 0.1 gives 0.100000000101. The radius itself is applied further
        // down, to the distance measured again.
        const double reach = c_.radius * (1 + 1e-9) + 1e-12;
        py::tuple found =
            tree.attr("query")(queries, py::arg("k") = 1, py::arg("distance_upper_bound") = reach);
        // The tree reports an infinite distance for a query with nothing in reach; those stations
        // keep their -1.
        Array<double> distance = as_array<double>(py::object(found[0]));
        // Equally near candidates: everything within the nearest distance.
        std::vector<std::size_t> near;
        for (std::size_t k = 0; k < wanted.size(); ++k)
            if (std::isfinite(distance.data()[k])) near.push_back(k);
        if (near.empty()) return;
        py::array_t<double> near_queries({static_cast<py::ssize_t>(near.size()), py::ssize_t{2}});
        py::array_t<double> near_reach(static_cast<py::ssize_t>(near.size()));
        auto nq = near_queries.mutable_unchecked<2>();
        // Each second query reaches as far as the station's own nearest distance, widened for
        // rounding: 0.05 becomes 0.050000000051. It brings back the positions tied for nearest, of
        // which the first query names just one, and closest_candidate() then chooses among them.
        for (std::size_t j = 0; j < near.size(); ++j) {
            nq(j, 0) = q(near[j], 0);
            nq(j, 1) = q(near[j], 1);
            near_reach.mutable_data()[j] = distance.data()[near[j]] * (1 + 1e-9) + 1e-12;
        }
        py::list ties = tree.attr("query_ball_point")(near_queries, near_reach).attr("tolist")();
        for (std::size_t j = 0; j < near.size(); ++j) {
            const std::size_t k = near[j];
            std::vector<long> candidates = ties[j].cast<std::vector<long>>();
            const Station& station = stations_[wanted[k]];
            double d;
            const std::ptrdiff_t u =
                closest_candidate(unique_lat_.data(), unique_lon_.data(), candidates,
                                  station.lat_value, station.lon_value, d);
            // Three ways of counting meet here: k among the wanted stations, wanted[k] among all
            // stations, and u among the unique positions.
            if (u >= 0 && d <= c_.radius) nearest_[wanted[k]] = unique_first_[u];
        }
    }

    // ---------------------------------------------------------------- series

    void visit_per_station(const Station& station, std::ptrdiff_t idx, PieceSink& sink) {
        // Passes var_, the name found in the dataset, which for GHOST data can differ from the one
        // asked for. None or an empty result adds no piece.
        py::object series = own_global("extract_station_timeseries")(
            ds_, idx, c_.time_field, var_, station.lat, station.lon, lat_field_, lon_field_,
            station.id_text, c_.variable, c_.station_radius, c_.start_date, c_.end_date,
            c_.model_level, py::arg("config") = c_.config, py::arg("debug") = c_.debug);
        if (series.is_none() || !truthy(series)) return;
        add_result_piece(series["time"], series["value"], true, sink);
    }

    // Has three outcomes. A filled plan lets visit_planned() serve the stations. No value means a
    // layout or shape the plan doesn't cover, and leaves them to the per-station function. A bare
    // plan with plan_none_ set means no series can be had, so visit() adds nothing for stations
    // with numeric coordinates.
    std::optional<SeriesPlan> prepare_series() {
        SeriesPlan plan;
        std::optional<DatasetTimes> times;
        guarded(
            [&] {
                times = decode_dataset_times(ds_, c_.time_field, c_.start_date, c_.end_date);
                // Called just to see whether it fails; the result is dropped. A failure here has
                // the same effect as times that can't be decoded.
                own_global("get_interpolation_method")(c_.config,
                                                       py::arg("method_type") = "spatial");
                return 0;
            },
            [&](const Failure&) {
                plan_none_ = true;
                return 0;
            });
        if (plan_none_) return plan;
        // times surely holds a value here, as a failed decoding has already returned through
        // plan_none_.
        plan.times = std::move(*times);
        const std::size_t n_times = plan.times.ns.size();
        std::vector<std::string> dims = variable_dimensions(ds_, var_);
        plan.layout = detect_layout(ds_, dims, lat_field_, lon_field_);
        py::object data = ds_[var_];
        switch (plan.layout) {
            case Layout::station: {
                if (dims.size() != 2) return std::nullopt;
                py::tuple shape = data.attr("shape");
                // The matrix is accepted either way round, but its time axis must be as long as
                // the decoded times, since visit_planned() computes offsets from both lengths.
                plan.station_first = dims[0] == "station" && dims[1] == "time";
                if (!plan.station_first && dims[1] != "station") return std::nullopt;
                const std::size_t time_extent =
                    shape[plan.station_first ? 1 : 0].cast<std::size_t>();
                if (time_extent != n_times) return std::nullopt;
                plan.station_count = shape[plan.station_first ? 0 : 1].cast<std::size_t>();
                plan.matrix = as_array<double>(py::object(data.attr("values")));
                py::object id_variable = station_identifier_variable(ds_);
                if (!id_variable.is_none()) {
                    py::object normalize = own_global("normalize_site_id");
                    std::size_t position = 0;
                    py::object raw_ids = ds_[id_variable].attr("values");
                    // Identifiers that don't normalize to text are skipped but still counted, so
                    // that positions keep matching the matrix. A repeated text keeps its first
                    // position.
                    for (py::handle raw : raw_ids) {
                        py::object text = normalize(raw);
                        if (is_text(text)) plan.normalized.try_emplace(py::str(text), position);
                        ++position;
                    }
                }
                return plan;
            }
            case Layout::record:
            case Layout::tabular: {
                py::object id_variable = plan.layout == Layout::record
                                             ? py::object(py::str("site_id"))
                                             : tabular_identifier_variable(ds_);
                if (!has_variable(ds_, id_variable)) return std::nullopt;
                py::object ids = ds_[id_variable].attr("values");
                // There must be one identifier, one time and one value per row, because
                // visit_planned() uses the same row number for the codes, the times and the
                // values.
                if (dims.size() != 1 || py::len(py::object(ids.attr("shape"))) != 1 ||
                    py::len(ids) != n_times || py::len(data) != n_times)
                    return std::nullopt;
                // The index from find_identifier_field() is reused when a tabular dataset keeps
                // its identifiers in that same field; otherwise a new one is built from the
                // variable chosen here.
                std::shared_ptr<IdentifierIndex> index =
                    plan.layout == Layout::record || !id_field_.equal(id_variable)
                        ? std::make_shared<IdentifierIndex>(index_identifiers(ids))
                        : ids_;
                if (!index || index->failure) return std::nullopt;
                plan.codes = plan.layout == Layout::record ? index->value_codes : index->text_codes;
                // For records the group count is the highest code plus one: a highest code of 4
                // gives 5 groups, and codes that are all -1 give none.
                const std::size_t groups =
                    plan.layout == Layout::record
                        ? index->value_codes.empty()
                              ? 0
                              : static_cast<std::size_t>(
                                    *std::max_element(index->value_codes.begin(),
                                                      index->value_codes.end()) +
                                    1)
                        : index->texts.size();
                plan.groups = RowGroups(plan.codes, groups);
                plan.matrix = as_array<double>(py::object(data.attr("values")));
                return plan;
            }
            case Layout::scattered: return prepare_scattered(std::move(plan), dims);
            default: return std::nullopt;  // gridded or unsupported: per station
        }
    }

    std::optional<SeriesPlan> prepare_scattered(SeriesPlan plan,
                                                const std::vector<std::string>& dims) {
        // One dimension along which the variable, its time and both
        // coordinates run: one row per element.
        if (dims.size() != 1) return std::nullopt;
        for (py::handle name : {c_.time_field, lat_field_, lon_field_}) {
            if (!has_variable(ds_, name)) return std::nullopt;
            std::vector<std::string> d = variable_dimensions(ds_, name);
            if (d != dims) return std::nullopt;
        }
        if (!holds_datetimes(ds_[plan.times.time_field])) return std::nullopt;
        // The stored times are read through the context's time field while the period comes from
        // the decoded one, so both must name the same variable.
        if (!py::str(plan.times.time_field).equal(py::str(c_.time_field))) return std::nullopt;
        plan.matrix = as_array<double>(py::object(ds_[var_].attr("values")));
        Array<double> lat = as_array<double>(py::object(ds_[lat_field_].attr("values")));
        Array<double> lon = as_array<double>(py::object(ds_[lon_field_].attr("values")));
        plan.stored = datetime_nanoseconds(ds_[c_.time_field].attr("values"));
        const std::vector<std::int64_t>& stored = plan.stored;
        const std::size_t n = stored.size();
        std::vector<std::size_t> rows;  // in the period, with a position
        for (std::size_t i = 0; i < n; ++i)
            if (stored[i] != kNaT && stored[i] >= plan.times.start && stored[i] <= plan.times.end &&
                !std::isnan(lat.data()[i]) && !std::isnan(lon.data()[i]))
                rows.push_back(i);
        // Sized before the early returns, because visit_planned() indexes it by station; an empty
        // list there means no record within the radius.
        plan.near_rows.assign(stations_.size(), {});
        if (rows.empty()) return plan;
        py::array_t<double> points({static_cast<py::ssize_t>(rows.size()), py::ssize_t{2}});
        auto p = points.mutable_unchecked<2>();
        for (std::size_t k = 0; k < rows.size(); ++k) {
            p(k, 0) = lat.data()[rows[k]];
            p(k, 1) = std::fmod(std::fmod(lon.data()[rows[k]], 360.0) + 360.0, 360.0);
        }
        // Stations without finite coordinates are left out of the query and keep an empty list.
        std::vector<std::size_t> taken;
        for (std::size_t s = 0; s < stations_.size(); ++s)
            if (stations_[s].numeric && std::isfinite(stations_[s].lat_value) &&
                std::isfinite(stations_[s].lon_value))
                taken.push_back(s);
        if (taken.empty()) return plan;
        py::array_t<double> queries({static_cast<py::ssize_t>(taken.size()), py::ssize_t{2}});
        auto q = queries.mutable_unchecked<2>();
        for (std::size_t k = 0; k < taken.size(); ++k) {
            q(k, 0) = stations_[taken[k]].lat_value;
            q(k, 1) = std::fmod(std::fmod(stations_[taken[k]].lon_value, 360.0) + 360.0, 360.0);
        }
        py::object tree = cached_attr("scipy.spatial", "cKDTree")(
            points, py::arg("boxsize") = py::make_tuple(0.0, 360.0));
        py::list near =
            tree.attr("query_ball_point")(queries, c_.radius * (1 + 1e-9) + 1e-12).attr("tolist")();
        for (std::size_t k = 0; k < taken.size(); ++k) {
            const Station& station = stations_[taken[k]];
            std::vector<std::pair<double, std::size_t>> found;
            for (py::handle candidate : near[k]) {
                // The tree counts within the filtered rows, not the dataset: with rows {4, 9},
                // candidate 1 is dataset row 9.
                const std::size_t row = rows[candidate.cast<std::size_t>()];
                const double d = degree_distance(lat.data()[row], lon.data()[row],
                                                 station.lat_value, station.lon_value);
                if (d <= c_.radius) found.emplace_back(d, row);
            }
            // Pairs compare by distance and then by row, so equally near rows stay in dataset
            // order: (0.02, 7), (0.05, 3), (0.02, 5) become rows 5, 7, 3. That is also the order
            // in which they reach the sink.
            std::sort(found.begin(), found.end());
            for (const auto& [d, row] : found) plan.near_rows[taken[k]].push_back(row);
        }
        return plan;
    }

    // idx is the dataset index that visit() found and s the station's own number; scattered points
    // go by s, because near_rows is kept per station. times and values grow in step, so entry i of
    // one belongs to entry i of the other.
    void visit_planned(const Station& station, std::size_t s, std::size_t idx, PieceSink& sink) {
        SeriesPlan& plan = *plan_;
        std::vector<std::int64_t> times;
        std::vector<double> values;
        const std::vector<std::int64_t>& ns = plan.times.ns;
        const std::vector<char>& in_period = plan.times.in_period;
        const double* data = plan.matrix.data();
        auto take = [&](std::size_t row, double value) {
            times.push_back(ns[row]);
            values.push_back(value);
        };
        switch (plan.layout) {
            case Layout::station: {
                std::size_t station_index = idx;
                // A match on the normalized identifier overrides the index from visit(): if idx is
                // 5 but the station's id maps to 2, station 2 of the matrix is read.
                auto it = plan.normalized.find(station.id);
                if (it != plan.normalized.end()) station_index = it->second;
                if (station_index >= plan.station_count) return;  // IndexError: nothing
                // The flat data is read row by row. With 3 stations and 4 times, station 1 at time
                // 2 is element 1 * 4 + 2 = 6 when stations come first and 2 * 3 + 1 = 7 when times
                // do.
                for (std::size_t t = 0; t < ns.size(); ++t)
                    if (in_period[t])
                        take(t, plan.station_first ? data[station_index * ns.size() + t]
                                                   : data[t * plan.station_count + station_index]);
                break;
            }
            case Layout::record:
            case Layout::tabular: {
                if (idx >= plan.codes.size()) return;
                // idx is just one row of the station; its code leads to the others. With codes {1,
                // -1, 0, 1}, idx 3 has code 1 and so gives rows 0 and 3.
                const std::int32_t code = plan.codes[idx];
                if (code < 0) return;
                for (std::size_t k = plan.groups.offsets[code]; k < plan.groups.offsets[code + 1];
                     ++k) {
                    const std::size_t row = plan.groups.rows[k];
                    if (in_period[row]) take(row, data[row]);
                }
                if (times.empty()) return;
                break;
            }
            case Layout::scattered: {
                // These rows were already limited to the period when the plan was made, so
                // in_period isn't tested again.
                for (std::size_t row : plan.near_rows[s]) take(row, data[row]);
                if (times.empty()) {
                    log::warning("[NO MATCH] No records within radius for station " + station.id);
                    return;
                }
                // The series' times are the times as stored.
                times.clear();
                // Walks near_rows in the same order as above, which keeps the times in step with
                // the values.
                for (std::size_t row : plan.near_rows[s]) times.push_back(plan.stored[row]);
                break;
            }
            default: return;
        }
        // A series without a single real value adds no piece, though the station still counts as
        // placed.
        if (values.empty() ||
            std::all_of(values.begin(), values.end(), [](double v) { return std::isnan(v); }))
            return;
        round_to_float(values.data(), values.size());
        // Both vectors are given up to the sink here, so nothing may read them afterwards.
        sink.add_owned_first_of_each_instant(std::move(times), std::move(values));
    }

    py::object ds_;
    py::object source_;
    const ExtractionContext& c_;
    const std::vector<Station>& stations_;
    py::object var_;
    py::object lat_field_ = py::none();
    py::object lon_field_ = py::none();
    Skip skip_ = Skip::none;
    std::vector<char> placed_;
    py::object id_field_ = py::none();
    std::shared_ptr<IdentifierIndex> ids_;
    bool positions_present_ = false;
    bool single_ = false;
    std::optional<Failure> position_failure_;
    std::vector<double> lat_, lon_;
    std::vector<std::size_t> unique_first_;
    std::vector<double> unique_lat_, unique_lon_;
    bool nearest_searched_ = false;
    // Holds a dataset index or -1 per station; empty until search_unmatched() has run.
    std::vector<std::ptrdiff_t> nearest_;
    std::optional<SeriesPlan> plan_;
    // Goes with a plan_ that holds a value, which keeps stations with numeric coordinates off the
    // per-station path.
    bool plan_none_ = false;
};

}  // namespace

// The source keeps references to context and stations, so the caller must keep both alive, and the
// stations in place, for as long as it uses the source. The two Python objects are moved in and
// held by the source.
std::unique_ptr<ValueSource> observation_source(int id, py::object ds, py::object source_name,
                                                const ExtractionContext& context,
                                                const std::vector<Station>& stations) {
    return std::make_unique<ObservationSource>(id, std::move(ds), std::move(source_name), context,
                                               stations);
}

}  // namespace plixa::stations
