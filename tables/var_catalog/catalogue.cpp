// Construction of the catalogue, the table registry, the model-name table
// and the configuration overrides.
#include "catalogue.hpp"

#include <cmath>

#include "module_state.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::var_catalog {
namespace detail {

bool is_missing_cell(const py::handle& value) {
    if (value.is_none()) return true;
    // PyFloat_Check also accepts subclasses of float such as numpy.float64. Text counts as present
    // even when it is empty, so callers that care about blank cells test for them after stripping.
    if (PyFloat_Check(value.ptr())) return std::isnan(PyFloat_AS_DOUBLE(value.ptr()));
    return false;
}

}  // namespace detail

using namespace detail;

// The order matters: the containers must exist before the loaders fill them, and the overrides
// come last so that they can change records already in the index. A missing registry or model-name
// file is only logged, and construction goes on without its entries.
VarCatalogManager::VarCatalogManager(const py::object& home, const py::object& overrides) {
    if (!overrides.is_none() && !PyDict_Check(overrides.ptr()))
        raise_type_error("config_overrides must be dict or None, got " + type_name(overrides));

    // None and an empty string both select the default under the user's home directory.
    if (truthy(home))
        plixa_home = as_path(home);
    else
        plixa_home = path_child(cached_attr("pathlib", "Path").attr("home")(), "plixa");
    // A non-empty dict is kept by reference, so later edits by the caller are seen when the
    // overrides are applied again. An empty one is replaced by a new dict, which the caller
    // reaches only through the attribute.
    config_overrides = (!overrides.is_none() && truthy(overrides)) ? overrides : py::dict();
    model_tables = py::dict();
    obs_tables = py::dict();
    model_name_to_table = py::dict();
    table_registry = py::dict();
    master_index = py::dict();
    used_variables = py::set();
    loaded_obs_tables = py::set();
    loaded_model_tables = py::set();
    tables_dir = path_child(path_child(plixa_home, "config"), "tables");
    model_dir = path_child(tables_dir, "model_variables");
    obs_dir = path_child(tables_dir, "obs_database");
    // Must be set before the observation load below, which is one of the loads it serialises.
    // Being re-entrant, it lets a thread that holds it start a nested load.
    load_lock_ = cached_attr("threading", "RLock")();

    load_table_registry(model_dir);
    load_model_name_mapping(model_dir);
    // Without the directory the generation step is skipped as well, not just the load.
    if (path_is_present(obs_dir)) {
        ensure_ghost_tables(obs_dir);
        load_obs_tables(obs_dir);
    }
    apply_config_overrides();
    log::debug("VarCatalogManager initialized with " + std::to_string(py::len(obs_tables)) +
               " observation tables");
}

py::object VarCatalogManager::obs_tables_fully_loaded_flag() const {
    // This tests for a null reference, not for Python truth: a flag set to False or None exists
    // and is returned as it is.
    if (!obs_tables_fully_loaded_) {
        // An AttributeError makes hasattr() answer False and lets getattr() use its default. It
        // has to be set first, because error_already_set picks up the pending Python error.
        PyErr_SetString(PyExc_AttributeError,
                        "'VarCatalogManager' object has no attribute '_obs_tables_fully_loaded'");
        throw py::error_already_set();
    }
    return obs_tables_fully_loaded_;
}

void VarCatalogManager::set_obs_tables_fully_loaded_flag(const py::object& value) {
    obs_tables_fully_loaded_ = value;
}

bool VarCatalogManager::obs_tables_fully_loaded() const {
    // The null test must come first, since there is no object to ask for its truth before the flag
    // is created. A missing flag counts as not loaded.
    return obs_tables_fully_loaded_ && truthy(obs_tables_fully_loaded_);
}

namespace {

constexpr const char* kNoRegistry =
    "Cannot proceed without table registry. No model tables will be available.";
constexpr const char* kDefaultModelMapping = "Using default mapping: all models \u2192 'ifs' table";

py::object read_catalogue_csv(const py::object& path) {
    // Everything after an unquoted '#' is dropped, not only whole comment lines: a last cell
    // written as Ozone # total is read as 'Ozone '. pandas also infers column types, so a column
    // of bare digits arrives as numbers rather than text.
    return cached_attr("pandas", "read_csv")(path, py::arg("comment") = "#");
}

bool has_column(const py::object& frame, const char* column) {
    return truthy(frame.attr("columns").attr("__contains__")(column));
}

py::list column_cells(const py::object& frame, const char* column) {
    if (!has_column(frame, column))
        throw py::value_error(std::string("table registry has no column '") + column + "'");
    // tolist() turns the column into plain Python values; an empty cell comes out as a float NaN,
    // which is_missing_cell recognises.
    return frame[py::str(column)].attr("tolist")();
}

// str.strip() of a cell that must be text; any other value fails as the
// string method would.
py::object stripped(const py::handle& cell) { return cell.attr("strip")(); }

}  // namespace

// Fills table_registry in place, one dict per row under its table key. Rows are entered as they
// are read, so if the third row fails, the first two stay and the handler only logs the error.
void VarCatalogManager::load_table_registry(const py::object& dir) {
    py::object path = path_child(as_path(dir), "table_registry.csv");
    if (!path_is_present(path)) {
        log::error("Table registry file not found: " + py_str(path));
        log::error(kNoRegistry);
        return;
    }
    guarded(
        [&] {
            py::object frame = read_catalogue_csv(path);
            py::list keys = column_cells(frame, "table_key");
            py::list files = column_cells(frame, "table_file");
            py::list classes = column_cells(frame, "table_class");
            // The two optional columns may be absent: each row then has none.
            py::object fallbacks = has_column(frame, "fallback_key")
                                       ? py::object(column_cells(frame, "fallback_key"))
                                       : py::object(py::none());
            py::object descriptions = has_column(frame, "description")
                                          ? py::object(column_cells(frame, "description"))
                                          : py::object(py::none());
            size_t rows = keys.size();
            for (size_t i = 0; i < rows; ++i) {
                // The key, file and class cells are required: an empty one arrives as NaN, a float
                // without strip(), and the AttributeError ends the load.
                py::object key = stripped(keys[i]);
                py::dict entry;
                entry["file"] = stripped(files[i]);
                entry["class"] = stripped(classes[i]);
                py::object fallback = py::none();
                if (!fallbacks.is_none()) {
                    py::object cell = fallbacks[py::int_(i)];
                    if (!is_missing_cell(cell)) {
                        py::object value = stripped(cell);
                        // A cell of blanks strips to an empty string and is treated like a missing
                        // one, so fallback is either None or a non-empty key: ' ifs ' gives 'ifs',
                        // '  ' gives None.
                        if (truthy(value)) fallback = value;
                    }
                }
                entry["fallback"] = fallback;
                py::object description = py::str("");
                if (!descriptions.is_none()) {
                    py::object cell = descriptions[py::int_(i)];
                    if (!is_missing_cell(cell)) description = stripped(cell);
                }
                entry["description"] = description;
                // With a duplicate key the later row wins.
                table_registry[key] = entry;
            }
            log::debug("Loaded table registry: " + std::to_string(py::len(table_registry)) +
                       " table definitions");
            log::debug("Available tables: " +
                       py::repr(py::list(table_registry)).cast<std::string>());
        },
        [&](const Failure& failure) {
            log::error("Failed to load table registry: " + failure.message());
            log::error(format_traceback(failure.value));
        });
}

void VarCatalogManager::load_model_name_mapping(const py::object& dir) {
    py::object path = path_child(as_path(dir), "model_name_table.csv");
    if (!path_is_present(path)) {
        log::warning("Model name mapping file not found: " + py_str(path));
        log::info(kDefaultModelMapping);
        return;
    }
    guarded(
        [&] {
            py::object frame = read_catalogue_csv(path);
            py::list names = frame[py::str("model_name")].attr("tolist")();
            py::list keys = frame[py::str("table_key")].attr("tolist")();
            // Built aside and assigned only when complete, so a missing column or another failure
            // leaves the previous mapping in place. For a repeated model name the last row wins.
            py::dict mapping;
            for (size_t i = 0; i < names.size(); ++i) mapping[names[i]] = keys[i];
            model_name_to_table = mapping;
            log::debug("Loaded model name mappings: " + std::to_string(py::len(mapping)) +
                       " entries");
            log::debug("Model mappings: " + py::repr(mapping).cast<std::string>());
        },
        [&](const Failure& failure) {
            log::error("Failed to load model name mapping: " + failure.message());
            log::info(kDefaultModelMapping);
        });
}

void VarCatalogManager::remember_owner(const py::object& key, const py::object& record,
                                       const py::object& table) {
    // The record is stored beside its table so that owner_of can tell whether the entry still
    // belongs to the record it is asked about.
    index_owner_[key] = py::make_tuple(record, table);
}

py::object VarCatalogManager::owner_of(const py::object& key, const py::object& record) const {
    if (index_owner_.contains(key)) {
        py::tuple owner = index_owner_[key];
        // Compared by identity: a caller may have put another record under this key through
        // _master_index, and the remembered table would then be the wrong one.
        if (py::object(owner[0]).is(record)) return owner[1];
    }
    // The master index was changed by a caller: find the table that holds
    // this very record.
    for (const py::object& tables : {model_tables, obs_tables}) {
        // Model tables are searched before observation tables, and an equal but separate record
        // does not match. The scan can visit every loaded record, which is why the remembered
        // owner is tried first.
        for (auto item : py::iter(tables.attr("values")())) {
            for (auto candidate : py::iter(item.attr("variables")))
                if (candidate.is(record)) return py::reinterpret_borrow<py::object>(item);
        }
    }
    // No table holds the record, as with one created from an override, so there are no table
    // indexes to rebuild.
    return py::none();
}

// Changes indexed records in place and creates records for names the index does not hold. Tables
// whose lookup fields changed are collected on the way and rebuilt at the end.
void VarCatalogManager::apply_config_overrides() {
    if (!truthy(config_overrides)) return;
    py::handle mapping_type = cached_attr("collections.abc", "Mapping");
    py::object record_type = own_global("VariableDefinition");
    std::vector<py::object> tables_to_reindex;

    for (auto item : py::iter(config_overrides.attr("items")())) {
        py::object name = item[py::int_(0)];
        py::object override_ = item[py::int_(1)];
        // Index keys are lower case, so an override for 'GO3' meets the entry 'go3'. If 'O3' and
        // 'o3' are both given and neither is indexed, the first creates the record and the second
        // updates it.
        py::object key = name.attr("lower")();
        // Any Mapping will do for a single override, whereas the constructor insists on a dict for
        // the whole set.
        if (PyObject_IsInstance(override_.ptr(), mapping_type.ptr()) != 1)
            raise_type_error("config_overrides[" + py::repr(name).cast<std::string>() +
                             "] must be a mapping, got " + type_name(override_));
        if (contains(master_index, key)) {
            py::object record = master_index[key];
            bool reindex = false;
            // Only these three fields are changed on an existing record; display_name and levtype
            // in an override take effect only when a record is created.
            for (const char* field : {"grib_param", "unit", "netcdf_name"}) {
                if (!contains(override_, py::str(field))) continue;
                py::object value = override_[py::str(field)];
                py::object previous = record.attr(field);
                // Must be worked out before the assignment below. An override that repeats the
                // current value then causes no rebuild.
                bool changed = !previous.equal(value);
                // Going through the attribute lets the record drop the lower-cased forms it keeps
                // of the field.
                record.attr(field) = value;
                // The unit is not part of the name and GRIB indexes, so a new unit needs no
                // rebuild.
                if (changed && std::string(field) != "unit") reindex = true;
            }
            if (reindex) {
                // The record is the one its table holds: rebuild that table's
                // own name and GRIB indexes so its lookups see the new values.
                py::object table = owner_of(key, record);
                if (!table.is_none()) {
                    bool seen = false;
                    // Several overrides may touch one table; listing it once means ten changed
                    // records cost one rebuild, not ten.
                    for (const auto& t : tables_to_reindex) seen = seen || t.is(table);
                    if (!seen) tables_to_reindex.push_back(table);
                }
            }
        } else {
            // Fields the override leaves out get defaults: {'unit': 'K'} for an unknown 'My_T'
            // gives the display name 'My_T', no GRIB code, unit 'K' and level type 'sfc'. The
            // identifier keeps the caller's spelling while the index key is 'my_t'. The record
            // enters the master index only, not a table.
            py::object record = record_type(
                py::arg("var_id") = name,
                py::arg("display_name") = override_.attr("get")("display_name", name),
                py::arg("grib_param") = override_.attr("get")("grib_param", py::none()),
                py::arg("netcdf_name") = override_.attr("get")("netcdf_name", py::none()),
                py::arg("unit") = override_.attr("get")("unit", "unknown"),
                py::arg("levtype") = override_.attr("get")("levtype", "sfc"),
                py::arg("source_type") = "model", py::arg("data_source") = "user-override");
            master_index[key] = record;
        }
    }
    // Run after the loop so that each rebuild sees all the new field values.
    for (const auto& table : tables_to_reindex) table.attr("_build_indices")();
}

}  // namespace plixa::var_catalog
