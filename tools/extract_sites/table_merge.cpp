// The merge of the per-file station tables into one row per station.
#include "plixa/core/arrays.hpp"
#include "station_extraction.hpp"
#include "station_merge.hpp"
#include "station_tables.hpp"

namespace plixa::extract_sites {

// Flattens the tables into parallel vectors, lets merged_station_rows pick one position per
// identifier, and builds the result from those positions. The argument must be a Python list, as
// the cast does not check it.
py::object merge_station_metadata(py::handle station_dataframes) {
    py::list tables = py::reinterpret_borrow<py::list>(station_dataframes);
    if (tables.empty()) return station_table_without_rows();

    // Every table's columns, end to end, in list order; identifiers that are
    // not text take their text form.
    std::vector<py::object> keep_alive;
    // These pointers are borrowed and id_views points into the same str objects; keep_alive holds
    // the owners until the result is built.
    std::vector<PyObject*> ids, names;
    std::vector<std::string_view> id_views;
    std::vector<double> lat, lon, alt;
    std::size_t total = 0;
    for (py::handle table : tables) total += row_count(table);
    for (auto* texts : {&ids, &names}) texts->reserve(total);
    id_views.reserve(total);
    for (auto* values : {&lat, &lon, &alt}) values->reserve(total);
    for (py::handle table : tables) {
        ObjectColumn table_ids = object_column(column_values(table, "site_id"));
        ObjectColumn table_names = object_column(column_values(table, "site_name"));
        Array<double> table_lat = float_column(table, "latitude");
        Array<double> table_lon = float_column(table, "longitude");
        Array<double> table_alt = float_column(table, "altitude");
        // The column objects end with each pass of the loop, so their arrays are retained here,
        // including any cells boxed during conversion.
        keep_alive.push_back(table_ids.values);
        keep_alive.push_back(table_names.values);
        for (std::size_t i = 0; i < table_ids.size; ++i) {
            PyObject* id = table_ids[i];
            std::string_view view;
            // An integer id 7 becomes "7" and so merges with a text "7" from another table; the
            // new str is kept alive because both the pointer and the view refer to it.
            if (!text_view(id, view)) {
                keep_alive.push_back(py::str(id));
                id = keep_alive.back().ptr();
                text_view(id, view);
            }
            ids.push_back(id);
            id_views.push_back(view);
            names.push_back(table_names[i]);
        }
        // Position k must mean the same source row in all vectors, so each table appends its
        // coordinates in the row order of its ids.
        lat.insert(lat.end(), table_lat.data(), table_lat.data() + table_lat.size());
        lon.insert(lon.end(), table_lon.data(), table_lon.data() + table_lon.size());
        alt.insert(alt.end(), table_alt.data(), table_alt.data() + table_alt.size());
    }

    std::vector<std::size_t> rows;
    // The merge touches just views and doubles, no Python object, which is what permits running it
    // without the GIL.
    run_without_gil(id_views.size(),
                    [&] { rows = merged_station_rows(id_views, lat.data(), lon.data()); });
    std::size_t n = rows.size();
    std::vector<PyObject*> kept_ids(n), kept_names(n);
    std::vector<double> kept_lat(n), kept_lon(n), kept_alt(n);
    // Rows come ordered by identifier, not by table: gathered rows B at latitude 10, B at 5 and A
    // at 3 give positions 2, 1, so A comes first and B keeps latitude 5.
    for (std::size_t i = 0; i < n; ++i) {
        kept_ids[i] = ids[rows[i]];
        kept_names[i] = names[rows[i]];
        kept_lat[i] = lat[rows[i]];
        kept_lon[i] = lon[rows[i]];
        kept_alt[i] = alt[rows[i]];
    }
    // No labels are passed, so rows are numbered from 0. station_table takes its own references
    // and copies the numbers before the local owners go away.
    return station_table(kept_ids, kept_names, kept_lat.data(), kept_lon.data(), kept_alt.data());
}

}  // namespace plixa::extract_sites
