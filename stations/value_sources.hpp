// The datasets of one station value extraction, each worked once for all
// stations: a ValueSource per dataset answers, station by station, with the
// piece of series that dataset gives (or nothing), exactly as the per-station
// extraction operations (extract_gridded_timeseries for model output,
// extract_station_timeseries for observations) would answer. Where a
// dataset has a form the one-pass reading does not cover, or with `debug`
// (whose messages are per station), the source calls those operations per
// station instead.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "series_join.hpp"

namespace plixa::stations {
namespace py = pybind11;

// The settings of one call, resolved before the station loop.
struct ExtractionContext {
    py::object config;
    py::object variable;
    py::object data_type;
    py::object start_date;
    py::object end_date;
    py::object station_radius;
    py::object model_level;
    bool debug = false;
    bool per_station = false;  // every dataset through the per-station operations
    bool ghost = false;
    bool model = false;
    double radius = 0.0;
    std::int64_t start = 0;  // the period's first and last instant (ns)
    std::int64_t end = 0;
    py::object var_name;  // the variable's name inside the datasets
    py::object time_field;
    py::object lat_field;
    py::object lon_field;
    py::object station_dim;  // first identifier candidate, key of the mean records
};

// One station of the list, as the loop reads it.
struct Station {
    py::object record;
    py::object site_id;  // as stored (default "unknown")
    py::object id_text;  // its identifier text (str)
    std::string id;      // the same, UTF-8
    py::object lat;
    py::object lon;
    bool numeric = false;  // lat and lon are real numbers
    double lat_value = 0.0;
    double lon_value = 0.0;
    bool diagnostic = false;  // the station whose identifier search is explained (debug)
};

// Collects a station's pieces; pieces of one-pass sources point into the
// source's buffers, others are owned here.
class PieceSink {
public:
    void add_view(int source, const std::int64_t* times, const double* values, std::size_t n);
    void add_owned(std::vector<std::int64_t> times, std::vector<double> values);
    // The same, of repeated instants only the first value kept.
    void add_owned_first_of_each_instant(std::vector<std::int64_t> times,
                                         std::vector<double> values);
    void clear();
    const std::vector<Piece>& pieces() const { return pieces_; }
    // Sources of the pieces when every piece is a view on a time axis the
    // source shares with all stations (the join can then be reused).
    bool all_shared() const { return all_shared_; }
    const std::vector<int>& sources() const { return sources_; }

private:
    std::vector<Piece> pieces_;
    std::deque<std::vector<std::int64_t>> times_;
    std::deque<std::vector<double>> values_;
    std::vector<int> sources_;
    bool all_shared_ = true;
};

class ValueSource {
public:
    virtual ~ValueSource() = default;
    // Adds what the dataset gives for station `s` of the list. May raise:
    // the caller logs "Could not process station ..." and goes on.
    virtual void visit(std::size_t s, PieceSink& sink) = 0;
    // Whether the dataset was searched for the stations (it holds the
    // variable), and whether it placed station `s` (by identifier or by
    // position, whatever data it then gave).
    virtual bool searched() const { return false; }
    virtual bool placed(std::size_t) const { return false; }
};

// The source of dataset `ds` (number `id` in the call) for the stations.
std::unique_ptr<ValueSource> gridded_source(int id, py::object ds, py::object source_name,
                                            const ExtractionContext& context,
                                            const std::vector<Station>& stations);
std::unique_ptr<ValueSource> observation_source(int id, py::object ds, py::object source_name,
                                                const ExtractionContext& context,
                                                const std::vector<Station>& stations);

// The times of a table column or list parsed as date-times, and the
// positions whose instant came earlier (dropped: the first value of an
// instant counts).
std::vector<std::size_t> first_of_each_instant(const std::vector<std::int64_t>& times);

// A piece from the "time" and "value" entries of an extraction result:
// times parsed as date-times, values as float64 (rounded to float32 when
// `single`), repeated instants keeping their first value.
void add_result_piece(py::handle times, py::handle values, bool single, PieceSink& sink);

}  // namespace plixa::stations
