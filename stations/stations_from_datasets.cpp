/*
 * Builds the station list of a run from its datasets. The request's variable is first mapped to
 * the names of its latitude and longitude fields, and without a mapping the result is an empty
 * list. Each dataset then takes one of two paths, grid axes for model types or listed positions
 * for the others, and both append records to one list. The paths share one set of position keys,
 * so a later dataset adds only positions that are still new. The numeric search runs without the
 * GIL; records are made afterwards, only for the positions it returns.
 */
#include "stations_from_datasets.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dataset_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/gc.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/geo.hpp"
#include "station_keys.hpp"
#include "station_names.hpp"

namespace plixa::stations {

namespace {

// The coordinate names as the mapping gives them, kept as Python objects because they serve
// directly as dataset keys.
struct Fields {
    py::object lat;
    py::object lon;
};

// An exact match on three names: any other type, even one that starts with "mod", is looked up in
// the catalogue and read as observations.
bool is_model_type(const std::string& data_type) {
    return data_type == "mod" || data_type == "mod_tavg" || data_type == "mod_ver0d";
}

// Station records {lat, lon, site_id, site_name, elevation}, built with the
// keys made once.
class RecordMaker {
public:
    // Makes two new float objects for each record. Observation stations use this form, while grid
    // points call the overload below to share theirs.
    py::object operator()(double lat, double lon, py::handle site_id, py::handle site_name,
                          py::handle elevation) const {
        return (*this)(py::float_(lat), py::float_(lon), site_id, site_name, elevation);
    }
    // With the coordinate objects given (a grid's axis values are shared by
    // the points of a row and of a column).
    py::object operator()(py::handle lat, py::handle lon, py::handle site_id, py::handle site_name,
                          py::handle elevation) const {
        // A copy of a template with the five keys is the quickest new dict.
        PyObject* r = PyDict_Copy(template_.ptr());
        if (!r) throw py::error_already_set();
        // Takes over the new reference from PyDict_Copy, so the dict is released if one of the
        // writes below throws.
        py::object record = py::reinterpret_steal<py::object>(r);
        set(r, lat_, lat.ptr());
        set(r, lon_, lon.ptr());
        set(r, site_id_, site_id.ptr());
        // None needs no write: the template already holds None under this key, so a record has all
        // five keys even without a name or a height.
        if (!site_name.is_none()) set(r, site_name_, site_name.ptr());
        if (!elevation.is_none()) set(r, elevation_, elevation.ptr());
        return record;
    }

    // Fixes the key order of the records: later writes replace values in a copy and leave the
    // insertion order as it is here.
    RecordMaker() {
        for (const py::str* key : {&lat_, &lon_, &site_id_, &site_name_, &elevation_})
            template_[*key] = py::none();
    }

private:
    // PyDict_SetItem takes its own references to key and value, so callers keep theirs. On failure
    // it leaves a Python error set, which has to be thrown at once.
    static void set(PyObject* r, const py::str& key, PyObject* value) {
        if (PyDict_SetItem(r, key.ptr(), value) != 0) throw py::error_already_set();
    }
    py::str lat_{"lat"}, lon_{"lon"}, site_id_{"site_id"}, site_name_{"site_name"},
        elevation_{"elevation"};
    py::dict template_;
};

// The mapping step: which variables hold latitude and longitude.
std::optional<Fields> map_coordinates(const CoordsRequest& r, const std::string& data_type) {
    // A failure in the lookup goes to the second function, which logs it and returns an empty
    // optional; the caller then returns an empty list instead of raising.
    return guarded(
        [&]() -> std::optional<Fields> {
            py::object name = r.variable;
            // A var_spec in the configuration replaces the variable for the lookup only; the
            // messages still print the requested one. None is ruled out first because it has no
            // __contains__.
            if (!r.config.is_none() && truthy(r.config) &&
                truthy(r.config.attr("__contains__")("var_spec")))
                name = r.config["var_spec"];
            py::object mapping;
            if (is_model_type(data_type)) {
                log::debug("No need to map variable '" + py_str(r.variable) + "' for data_type '" +
                           data_type + "'");
                mapping = own_global("resolve_variable")(py::arg("data_type") = r.data_type,
                                                         py::arg("region") = r.region_name,
                                                         py::arg("variable") = name);
            } else {
                mapping = own_global("get_var_catalog")(py::arg("data_type") = r.data_type,
                                                        py::arg("region") = r.region_name,
                                                        py::arg("variable") = name);
            }
            // "variable" wins over "mapped_name". The name is used only in the debug line below,
            // but a dict with neither key raises KeyError here and ends in the failure branch.
            py::object var_field = truthy(mapping.attr("__contains__")("variable"))
                                       ? py::object(mapping["variable"])
                                       : py::object(mapping["mapped_name"]);
            py::object unit =
                import_now("plixa.py.style").attr("get_unit_from_mapping")(mapping, r.data_type);
            if (unit.is_none() || !truthy(unit)) unit = py::str("unknown");
            // The unit is needed only for the log, yet one that is neither empty nor text makes
            // the mapping fail, with the wording of Python's own error for adding such a value to
            // a string.
            if (!is_text(unit))
                throw py::type_error("can only concatenate str (not \"" + type_name(unit) +
                                     "\") to str");
            py::object levels = mapping.attr("get")("levels", "unknown");
            py::object coords = mapping.attr("get")("coords", py::dict());
            if (coords.is_none() || !truthy(coords)) coords = py::dict();
            // The two names default separately: coords of {"lat": "y"} gives "y" and "longitude".
            Fields fields{coords.attr("get")("lat", "latitude"),
                          coords.attr("get")("lon", "longitude")};
            log::debug("[Mapping] data_type=" + data_type + ", variable=" + py_str(r.variable) +
                       " -> var_field=" + py_str(var_field) + ", lat_field=" + py_str(fields.lat) +
                       ", lon_field=" + py_str(fields.lon) + ", unit=" + py_str(unit) +
                       ", levels=" + py_str(levels));
            return fields;
        },
        [&](const Failure& failure) -> std::optional<Fields> {
            log::error("[MappingError] Could not resolve variable or coordinates for variable='" +
                       py_str(r.variable) + "', data_type='" + data_type +
                       "': " + failure.message());
            return std::nullopt;
        });
}

// Copies the axis into a vector, so it can be read without the GIL and after the numpy array is
// gone. A two-dimensional coordinate raises here, and the caller then skips that dataset with a
// warning.
std::vector<double> axis_values(py::handle ds, py::handle name) {
    py::array values = ds[name].attr("values");
    if (values.ndim() != 1)
        throw py::value_error("the grid coordinate '" + py_str(name) +
                              "' is not a one-dimensional axis");
    Array<double> as_double = as_array<double>(values);
    return {as_double.data(), as_double.data() + as_double.size()};
}

// The search returns index pairs, row in the latitude axis and column in the longitude axis, and
// each pair becomes one pseudo-station without name or height.
void add_grid_points(py::handle ds, const Fields& f, const StationRegion& region,
                     PositionKeys& keys, py::list& records) {
    // The grid's own axis names ("latitude"/"longitude" as well as "lat"/"lon").
    const HorizontalNames names = horizontal_names(ds, f.lat, f.lon, true);
    const std::vector<double> lat = axis_values(ds, names.lat);
    const std::vector<double> lon = axis_values(ds, names.lon);
    std::vector<std::pair<std::size_t, std::size_t>> points;
    // Read before the search adds its own keys, so the numbering goes on across grids: with 3
    // positions already held, the first new point is G0003.
    const std::size_t before = keys.size();
    {
        // No Python object may be touched in this block; the axes were copied into C++ vectors for
        // that reason.
        py::gil_scoped_release release;
        points = new_grid_points(lat.data(), lat.size(), lon.data(), lon.size(), region, keys);
    }
    std::size_t number = before;
    const RecordMaker record;
    // Hundreds of thousands of small acyclic records: no collector pass
    // while they are made.
    GcPause pause;
    // The entries start empty and are filled on first use, then shared. Two rows by three columns
    // inside the region need 5 float objects instead of 12, and axis values outside the region
    // need none.
    std::vector<py::object> lat_objects(lat.size()), lon_objects(lon.size());
    for (auto [i, j] : points) {
        if (!lat_objects[i]) lat_objects[i] = py::float_(lat[i]);
        if (!lon_objects[j]) lon_objects[j] = py::float_(lon[j]);
        char text[32];
        // Pads to four digits and grows beyond them: 7 gives G0007 and 12345 gives G12345. The
        // buffer has room for any 64-bit number, so the length is never cut.
        const int length = std::snprintf(text, sizeof text, "G%04zu", number++);
        py::object site_id =
            py::reinterpret_steal<py::object>(PyUnicode_FromStringAndSize(text, length));
        if (!site_id) throw py::error_already_set();
        py::object made = record(lat_objects[i], lon_objects[j], site_id, py::none(), py::none());
        if (PyList_Append(records.ptr(), made.ptr()) != 0) throw py::error_already_set();
    }
}

// The positions of one observation dataset as numbers; elements that cannot
// be read as numbers are NaN (never inside).
std::vector<double> coordinate_numbers(py::handle values, std::size_t n) {
    // Starting from NaN means that an element which is missing or cannot be read needs no further
    // handling.
    std::vector<double> numbers(n, std::nan(""));
    py::object array = cached_attr("numpy", "asarray")(values);
    // One-dimensional arrays are converted in one go. Another shape, or a conversion that raises a
    // Python error, falls through to the loop below, where a bad element costs only itself.
    if (py::len(py::object(array.attr("shape"))) == 1) {
        try {
            Array<double> as_double = as_array<double>(array);
            // Takes at most n values, and the resize fills a shorter array with NaN: 2 values for
            // n = 3 leave the third position NaN.
            numbers.assign(as_double.data(),
                           as_double.data() + std::min<std::size_t>(n, as_double.size()));
            numbers.resize(n, std::nan(""));
            return numbers;
        } catch (py::error_already_set&) {
        }
    }
    // Element by element, as float() reads each one.
    for (std::size_t i = 0; i < n; ++i) {
        try {
            numbers[i] = py::float_(py::object(array[py::int_(i)])).cast<double>();
        } catch (py::error_already_set& e) {
            // With "10.5" and "x" the first is read as 10.5 and the second stays NaN. Errors
            // outside Exception, such as KeyboardInterrupt, still reach the caller.
            if (!e.matches(PyExc_Exception)) throw;
        }
    }
    return numbers;
}

// The layout decides how many positions there are and which identifier is preferred. The positions
// are filtered first, as plain numbers, and the other columns are read by the same element index
// afterwards.
void add_observation_stations(py::handle ds, const Fields& f, const StationRegion& region,
                              PositionKeys& keys, py::list& records, bool debug) {
    if (!has_variable(ds, f.lat) || !has_variable(ds, f.lon)) return;
    const bool has_site_name = has_variable(ds, "site_name");
    py::object height = has_variable(ds, "elevation")  ? py::object(py::str("elevation"))
                        : has_variable(ds, "altitude") ? py::object(py::str("altitude"))
                                                       : py::object(py::none());
    // One station per element along "station" when the latitude is a
    // coordinate, or any variable that runs along "station" alone (files
    // often keep the positions as data variables).
    const bool station_layout =
        has_dimension(ds, "station") &&
        (has_coordinate(ds, f.lat) ||
         variable_dimensions(ds, f.lat) == std::vector<std::string>{"station"});
    std::size_t n;
    if (station_layout) {
        n = ds.attr("sizes")["station"].cast<std::size_t>();
        if (debug)
            log::debug("Detected 2D format (time, station) with " + std::to_string(n) +
                       " stations");
    } else {
        // Without the station layout each element of the latitude's first axis counts as a
        // position; repeated positions are left to the shared keys.
        n = py::len(ds[f.lat]);
    }
    // The files' own identifiers, in either layout: "station" first where the
    // stations run along it, "site_id" first otherwise; only one that holds an
    // identifier per element (S000... stand in without one).
    py::object id_variable = py::none();
    const char* order[2] = {"station", "site_id"};
    if (!station_layout) std::swap(order[0], order[1]);
    for (const char* name : order) {
        if (!has_variable(ds, name)) continue;
        py::object values = ds[py::str(name)];
        // In the station layout the first name present is taken without a look at its shape.
        // Otherwise it must have one dimension and n elements; the dimensions are tested first
        // because len() of a scalar variable raises.
        if (station_layout || (py::len(values.attr("dims")) == 1 && py::len(values) == n)) {
            id_variable = py::str(name);
            break;
        }
    }
    py::object lat_values = ds[f.lat].attr("values");
    py::object lon_values = ds[f.lon].attr("values");
    std::vector<double> lat = coordinate_numbers(lat_values, n);
    std::vector<double> lon = coordinate_numbers(lon_values, n);
    std::vector<std::size_t> found;
    {
        py::gil_scoped_release release;
        // The records are made from this same vector, so a station at -75 is listed at 285. Grid
        // records keep the values of their own axis.
        for (double& value : lon) value = longitude_0_360(value);
        found = new_station_positions(lat.data(), lon.data(), n, region, keys);
    }
    // Leaving here avoids loading identifiers, names and heights of a dataset that has no new
    // station.
    if (found.empty()) return;
    py::object normalize = own_global("normalize_site_id");
    py::object decode = own_global("safe_decode");
    py::object ids =
        id_variable.is_none() ? py::none() : py::object(ds[id_variable].attr("values"));
    py::object names = has_site_name ? py::object(ds["site_name"].attr("values")) : py::none();
    py::object heights = height.is_none() ? py::none() : py::object(ds[height].attr("values"));
    const RecordMaker record;
    for (std::size_t i : found) {
        py::int_ at(i);
        py::object site_id =
            ids.is_none() ? py::object(py::str(position_name(i))) : normalize(ids[at]);
        py::object site_name = names.is_none() ? py::object(py::none()) : decode(names[at]);
        py::object elevation =
            heights.is_none() ? py::object(py::none()) : to_float(py::object(heights[at]));
        records.append(record(lat[i], lon[i], site_id, site_name, elevation));
    }
}

}  // namespace

py::list get_station_coords_from_obs(const CoordsRequest& r) {
    OperationLog op("get_station_coords_from_obs", r.debug);
    const StationRegion region(region_box(r.region_bounds));
    const std::string data_type = py::str(r.data_type);
    std::optional<Fields> fields = map_coordinates(r, data_type);
    if (!fields) return py::list();

    // Must outlive the loop: new keys for each dataset would list a station again for every file
    // that holds it.
    PositionKeys keys;
    py::list records;
    const bool model = is_model_type(data_type);
    for (py::handle ds : r.datasets) {
        if (ds.is_none()) continue;
        if (model) {
            // One grid that cannot be read costs a warning and the loop goes on. The observation
            // path below has no such guard, so an exception there ends the whole call.
            guarded(
                [&] {
                    add_grid_points(ds, *fields, region, keys, records);
                    return 0;
                },
                [&](const Failure& failure) {
                    log::warning("[ModelCoordExtract] Skipping model dataset due to: " +
                                 failure.message());
                    return 0;
                });
        } else {
            add_observation_stations(ds, *fields, region, keys, records, r.debug);
        }
    }
    if (r.debug)
        log::debug("Extracted " + std::to_string(records.size()) + " station coords for region " +
                   py_str(r.region_name));
    op.finish();
    return records;
}

}  // namespace plixa::stations
