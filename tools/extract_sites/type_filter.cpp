// The urban/rural filter of the station table.
#include <memory>

#include "plixa/core/arrays.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/text.hpp"
#include "station_filters.hpp"
#include "station_tables.hpp"
#include "urban_classification.hpp"

namespace plixa::extract_sites {

// The mask is positional and must have one entry per row of the table.
py::object rows_where(py::handle stations, const std::vector<bool>& keep) {
    py::array_t<bool> mask(static_cast<py::ssize_t>(keep.size()));
    // vector<bool> packs its bits and has no bool buffer to hand to numpy, so the entries are
    // copied one by one.
    for (std::size_t i = 0; i < keep.size(); ++i) mask.mutable_data()[i] = keep[i];
    return stations.attr("loc")[mask];
}

py::object filter_stations_by_type(py::handle stations, const std::string& station_type,
                                   double urban_radius_km) {
    if (station_type == "all") return stations.attr("copy")();
    log::info("\nFiltering stations by type: " + station_type);
    log::info("  Urban classification radius: " + float_repr(urban_radius_km) + " km");

    Array<double> lat = float_column(stations, "latitude");
    Array<double> lon = float_column(stations, "longitude");
    std::size_t total = static_cast<std::size_t>(lat.size());
    // classify_stations writes through a bool pointer, which a vector<bool> cannot supply.
    std::unique_ptr<bool[]> urban(new bool[total]);
    std::size_t urban_count = 0;
    {
        // The loop reads just the raw buffers, which lat and lon keep alive; the block's end takes
        // the GIL back before Python objects are used again.
        py::gil_scoped_release unlocked;
        urban_count =
            classify_stations(lat.data(), lon.data(), total, urban_radius_km, urban.get());
    }
    // Stations with a NaN coordinate count as rural, since near_major_city returns false for them.
    std::size_t rural_count = total - urban_count;
    log::info("  Total stations: " + std::to_string(total));
    log::info("  Urban stations: " + count_with_share(urban_count, total));
    log::info("  Rural stations: " + count_with_share(rural_count, total));

    // An unrecognised type still gets the summary above, then a copy of all rows.
    if (station_type != "urban" && station_type != "rural") return stations.attr("copy")();
    bool want_urban = station_type == "urban";
    std::vector<bool> keep(total);
    // One comparison serves both types: with flags 1, 0, 0, "rural" keeps the last two rows.
    for (std::size_t i = 0; i < total; ++i) keep[i] = urban[i] == want_urban;
    py::object filtered = rows_where(stations, keep);
    log::info("  Selected " + std::to_string(want_urban ? urban_count : rural_count) + " " +
              station_type + " stations");
    return filtered;
}

}  // namespace plixa::extract_sites
