// Network tables (CSV): each network's time column and format, the date
// window, and the dataset over time with the network's coordinates.
#include <pybind11/numpy.h>

#include "decoding_steps.hpp"
#include "loader_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/times.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/time.hpp"

namespace plixa::obs_reader {
namespace {

// How the tables of a network give their times, tried in this order on the
// lower-cased data type: the first rule whose word it contains applies.
// `data_type` is the name the network's built-in coordinate entry has.
struct NetworkTimeRule {
    // Must be lower case, as it is searched for in the lower-cased type.
    const char* word;
    const char* time_column;
    const char* time_format;
    const char* data_type;
};

constexpr NetworkTimeRule kNetworkTimeRules[] = {
    {"amon", "startDate", "%Y-%m-%d %H:%M", "AMoN"},
    {"castnet", "DATEON", "%m/%d/%Y %H:%M:%S", "castnet"},
    {"nndmn", "Date", "%Y-%m-%d", "NNDMN"},
};

// Matches the word anywhere in the type, so "x/castnet" takes the castnet rule. The pointer refers
// to the constant table and stays valid; null means no rule applies and the catalogue entry
// decides.
const NetworkTimeRule* network_time_rule(const std::string& lower_type) {
    for (const NetworkTimeRule& rule : kNetworkTimeRules)
        if (lower_type.find(rule.word) != std::string::npos) return &rule;
    return nullptr;
}

bool has_variable(py::handle ds, py::handle name) { return contains(ds.attr("variables"), name); }

}  // namespace

// Turns one CSV into a dataset over "time". Times are parsed before the window is applied, and
// rows are cut before the conversion, so xarray sees only rows in the period. Throws Skipped when
// the window keeps no row.
py::object decode_table(const DecodingSettings& s, py::handle path, const std::string& base) {
    py::object mapping = coordinate_mapping(s.obs_type);
    py::object coords = get(mapping, "coords", py::dict());
    py::object time_column = get(coords, "time", py::str("DATEON"));
    py::object lat_column = get(coords, "lat", py::str("LATITUDE"));
    py::object lon_column = get(coords, "lon", py::str("LONGITUDE"));
    py::object time_format = get(mapping, "time_format", py::none());

    py::object table = cached_attr("pandas", "read_csv")(path);
    py::handle to_datetime = cached_attr("pandas", "to_datetime");

    const NetworkTimeRule* rule = network_time_rule(py_lower(py_str(s.obs_type)));
    if (rule != nullptr) {
        // The rule's column and format take precedence over those in the catalogue entry.
        time_column = py::str(rule->time_column);
        if (contains(table.attr("columns"), time_column))
            table[time_column] =
                to_datetime(table[time_column], py::arg("format") = rule->time_format,
                            py::arg("errors") = "coerce");
    } else {
        // An empty format is turned into None, with which pandas works out the format itself. In
        // both branches "coerce" turns unreadable times into missing ones instead of failing the
        // file.
        py::object format = truthy(time_format) ? time_format : py::none();
        table[time_column] = to_datetime(table[time_column], py::arg("format") = format,
                                         py::arg("errors") = "coerce");
    }

    if (s.debug) {
        log::debug(base + ": Loaded " + std::to_string(py::len(table)) + " rows");
        log::debug(base + ": Columns = " + py_repr(py::list(table.attr("columns"))));
        log::debug(base + ": " + py_str(time_column) +
                   " non-null = " + py_str(table[time_column].attr("notna")().attr("sum")()));
    }

    // The window needs both bounds; with either one absent all rows stay. An end of 31 January at
    // midnight still keeps a row of 31 January 13:00, since date_window extends it over that day.
    if (truthy(s.start_date) && truthy(s.end_date)) {
        const DateWindow window =
            date_window(timestamp_value(s.start_date), timestamp_value(s.end_date));
        std::size_t kept;
        Array<bool> keep = mask_in_window(table[time_column], window, &kept);
        if (kept == 0) {
            if (s.debug) log::debug("Skipping " + base + ": no data in selected date range.");
            throw Skipped{};
        }
        // When every row passed, the table is used as it is, which saves an indexing copy.
        if (kept != static_cast<std::size_t>(keep.size())) table = table[keep];
    }

    // from_dataframe makes the index the dimension and the remaining columns variables, so the
    // time column must become the index first.
    py::object ds = cached_attr("xarray", "Dataset")
                        .attr("from_dataframe")(table.attr("set_index")(time_column));
    // The steps below address the dimension as "time", whatever the network calls its column.
    if (py_str(time_column) != "time") {
        py::dict rename;
        rename[time_column] = "time";
        ds = ds.attr("rename")(rename);
    }
    // Moved to coordinates only as a pair; if either is absent, the other stays an ordinary
    // variable.
    if (has_variable(ds, lat_column) && has_variable(ds, lon_column))
        ds = ds.attr("set_coords")(py::make_tuple(lat_column, lon_column));

    py::object time_units = get(mapping, "time_units", py::none());
    py::object calendar = get(mapping, "calendar", py::none());
    if (truthy(time_units)) {
        py::object time_attrs = ds["time"].attr("attrs");
        time_attrs["units"] = time_units;
        if (truthy(calendar)) time_attrs["calendar"] = calendar;
    }

    py::dict units;
    // Stored even when the catalogue gives no units, in which case it is None, while the attribute
    // on "time" above is set only for a real value.
    units["time"] = time_units;
    py::dict variables;
    py::dict metadata;
    metadata["units"] = units;
    metadata["coords"] = coords;
    metadata["variables"] = variables;
    py::object mapped_variables = get(mapping, "variables", py::dict());
    for (py::handle item : mapped_variables.attr("items")()) {
        py::tuple entry = py::reinterpret_borrow<py::tuple>(item);
        py::object name = entry[0];
        // The catalogue goes from name to (column, unit), the metadata from column to record: "A":
        // ("col_a", "ppb") becomes "col_a": {name "A", unit "ppb"}. If two names share a column,
        // the later one replaces the earlier.
        py::sequence column_and_unit = py::reinterpret_borrow<py::sequence>(entry[1]);
        py::dict record;
        record["name"] = name;
        record["unit"] = column_and_unit[1];
        variables[column_and_unit[0]] = record;
    }
    ds.attr("attrs")["metadata"] = metadata;
    return ds;
}

py::object coordinate_mapping(py::handle obs_type) {
    const std::string given = py_str(obs_type);
    const std::string lower = py_lower(given);
    std::string data_type = lower;
    // Needs the whole type to equal the word, unlike the substring test in network_time_rule:
    // "AMON" is looked up as "AMoN", but "amon-x" stays "amon-x".
    for (const NetworkTimeRule& rule : kNetworkTimeRules)
        if (lower == rule.word) data_type = rule.data_type;
    return own_global("get_var_catalog")(py::arg("data_type") = data_type);
}

}  // namespace plixa::obs_reader
