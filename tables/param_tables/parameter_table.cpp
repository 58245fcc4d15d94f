#include "parameter_table.hpp"

#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "fuzzy_index.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"
#include "table_text.hpp"
#include "variable_definition.hpp"

namespace plixa::param_tables {
namespace {

// The index dict `name` of the table, emptied. A dict that only the table
// holds (the usual case, right after construction) is replaced by a new one
// sized for `expected` entries, which no one can tell apart from emptying it
// and spares the growing; a dict someone else holds is emptied in place.
py::dict emptied_index(py::handle self, const char* name, Py_ssize_t expected) {
    py::object current = py::getattr(self, name, py::none());
    if (PyDict_CheckExact(current.ptr()) && Py_REFCNT(current.ptr()) > 2) {
        PyDict_Clear(current.ptr());
        return py::reinterpret_borrow<py::dict>(current);
    }
    py::dict fresh = py::reinterpret_steal<py::dict>(_PyDict_NewPresized(expected));
    if (!fresh) throw py::error_already_set();
    self.attr(name) = fresh;
    return fresh;
}

py::object index_lookup(py::handle self, const char* index, py::handle key) {
    py::object mapping = self.attr(index);
    if (PyDict_CheckExact(mapping.ptr())) {
        PyObject* found = PyDict_GetItemWithError(mapping.ptr(), key.ptr());
        if (found == nullptr && PyErr_Occurred()) throw py::error_already_set();
        return found == nullptr ? py::object(py::none())
                                : py::reinterpret_borrow<py::object>(found);
    }
    return mapping.attr("get")(key);
}

py::object steal(PyObject* obj) {
    if (obj == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(obj);
}

// Substring test on UTF-8, which matches the test on code points.
inline bool contains(PyObject* lowered_text, std::string_view needle) {
    if (lowered_text == Py_None) return false;
    return contains_bytes(utf8_view(lowered_text), needle);
}

// The lower-cased form of a searched attribute of a record that is not a
// VariableDefinition (a table's list may hold any object): None and, for the
// GRIB code, an empty value give nothing to search.
py::object generic_lowered(py::handle item, const char* attribute, bool only_when_true) {
    py::object value = item.attr(attribute);
    if (value.is_none() || (only_when_true && !truthy(value))) return py::none();
    py::object text = PyUnicode_Check(value.ptr()) ? value : py::str(value);
    return steal(lower_text(text.ptr()));
}

py::object generic_key(py::handle item, bool varname) {
    py::object name = item.attr("var_id");
    const char* field = "var_id";
    if (varname) {
        py::object netcdf = item.attr("netcdf_name");
        if (truthy(netcdf)) {
            name = netcdf;
            field = "netcdf_name";
        }
    }
    require_str(name, field);
    return steal(lower_text(name.ptr()));
}

// Walks the items of `variables` in order, holding each while `visit` runs,
// so that the walk stays sound even if the list changes under it.
template <class Visit>
void for_each_record(py::handle variables, Visit&& visit) {
    if (PyList_Check(variables.ptr())) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(variables.ptr()); ++i) {
            py::object item =
                py::reinterpret_borrow<py::object>(PyList_GET_ITEM(variables.ptr(), i));
            visit(item);
        }
        return;
    }
    for (py::handle item : variables) visit(py::reinterpret_borrow<py::object>(item));
}

}  // namespace

void init_table(py::handle self, py::handle table_path, py::handle table_type) {
    require_str(table_type, "table_type");
    self.attr("table_path") = cached_attr("pathlib", "Path")(table_path);
    self.attr("table_type") = table_type;
    self.attr("variables") = py::list();
    self.attr("_index_by_name") = py::dict();
    self.attr("_index_by_grib") = py::dict();
    self.attr("_index_by_varname") = py::dict();
    py::object path = self.attr("table_path");
    if (path.attr("exists")().cast<bool>()) {
        self.attr("load")();
        self.attr("_build_indices")();
    } else {
        log::warning("Table file not found: " + py_str(path));
    }
}

void load_not_implemented(py::handle) {
    PyErr_SetString(PyExc_NotImplementedError, "Subclasses must implement load()");
    throw py::error_already_set();
}

void build_indices(py::handle self) {
    py::object variables = self.attr("variables");
    Py_ssize_t expected = PyList_CheckExact(variables.ptr()) ? PyList_GET_SIZE(variables.ptr()) : 0;
    py::dict by_name = emptied_index(self, "_index_by_name", expected);
    py::dict by_grib = emptied_index(self, "_index_by_grib", expected);
    py::dict by_varname = emptied_index(self, "_index_by_varname", expected);
    size_t count = 0;
    std::optional<CollectorPause> pause;
    if (PyList_CheckExact(variables.ptr())) pause.emplace();  // no Python code runs in the walk
    auto file_in_varname_index = [&](py::handle key, py::handle item) {
        PyObject* records = PyDict_GetItemWithError(by_varname.ptr(), key.ptr());
        if (records != nullptr) {
            if (PyList_Append(records, item.ptr()) < 0) throw py::error_already_set();
            return;
        }
        if (PyErr_Occurred()) throw py::error_already_set();
        py::object fresh = steal(PyList_New(1));
        Py_INCREF(item.ptr());
        PyList_SET_ITEM(fresh.ptr(), 0, item.ptr());
        if (PyDict_SetItem(by_varname.ptr(), key.ptr(), fresh.ptr()) < 0)
            throw py::error_already_set();
    };
    for_each_record(variables, [&](const py::object& item) {
        ++count;
        if (is_record(item.ptr())) {
            auto* record = reinterpret_cast<RecordObject*>(item.ptr());
            if (PyDict_SetItem(by_name.ptr(), lowered(record, kLowerVarId), item.ptr()) < 0)
                throw py::error_already_set();
            PyObject* grib = record->fields[kGribParam];
            if (grib != nullptr) {
                int present = PyObject_IsTrue(grib);
                if (present < 0) throw py::error_already_set();
                if (present && PyDict_SetItem(by_grib.ptr(), grib, item.ptr()) < 0)
                    throw py::error_already_set();
            }
            file_in_varname_index(lowered(record, kLowerVarname), item);
            return;
        }
        by_name[generic_key(item, false)] = item;
        py::object grib = item.attr("grib_param");
        if (truthy(grib)) by_grib[grib] = item;
        file_in_varname_index(generic_key(item, true), item);
    });
    pause.reset();
    if (log::enabled(log::DEBUG)) {
        log::debug("Built indices for " + std::to_string(count) + " variables from " +
                   py_str(self.attr("table_path").attr("name")));
        log::debug("  _index_by_name has " + std::to_string(py::len(by_name)) + " entries");
        log::debug("  _index_by_varname has " + std::to_string(py::len(by_varname)) + " entries");
    }
}

py::object get_by_name(py::handle self, py::handle name) {
    require_str(name, "name");
    py::object key = steal(lower_text(name.ptr()));
    return index_lookup(self, "_index_by_name", key);
}

py::object get_by_grib(py::handle self, py::handle grib_code) {
    require_str(grib_code, "grib_code");
    return index_lookup(self, "_index_by_grib", grib_code);
}

py::object search_by_varname(py::handle self, py::handle varname) {
    require_str(varname, "varname");
    py::object key = steal(lower_text(varname.ptr()));
    py::object found = index_lookup(self, "_index_by_varname", key);
    if (found.is_none()) return py::list();
    return found;
}

py::list search_fuzzy(py::handle self, py::handle pattern) {
    require_str(pattern, "pattern");
    py::object lowered_pattern = steal(lower_text(pattern.ptr()));
    std::string_view needle = utf8_view(lowered_pattern.ptr());
    py::object variables = self.attr("variables");
    // Searches keep the GIL: the texts belong to the records, and another
    // thread could change a record mid-scan. A search of the largest table
    // takes a fraction of a millisecond.
    if (needle.find('\0') == std::string_view::npos) {
        py::object found = indexed_fuzzy_search(self, variables, needle);
        if (!found.is_none()) return found;
    }
    // Lists holding other objects, or patterns with a NUL: record by record.
    py::list result;
    uint64_t mark = next_search_mark();
    std::unordered_set<PyObject*> taken;  // for records of other kinds
    for_each_record(variables, [&](const py::object& item) {
        bool match;
        if (is_record(item.ptr())) {
            auto* record = reinterpret_cast<RecordObject*>(item.ptr());
            if (record->search_mark == mark) return;  // listed twice: taken once
            match = contains(lowered(record, kLowerVarId), needle) ||
                    contains(lowered(record, kLowerDisplayName), needle) ||
                    contains(lowered(record, kLowerDescription), needle) ||
                    contains(lowered(record, kLowerGrib), needle);
            if (match) {
                record->search_mark = mark;
                if (PyList_Append(result.ptr(), item.ptr()) < 0) throw py::error_already_set();
            }
            return;
        } else {
            match = contains(generic_key(item, false).ptr(), needle) ||
                    contains(generic_lowered(item, "display_name", false).ptr(), needle) ||
                    contains(generic_lowered(item, "long_description", false).ptr(), needle) ||
                    contains(generic_lowered(item, "grib_param", true).ptr(), needle);
        }
        if (match && taken.insert(item.ptr()).second) result.append(item);
    });
    return result;
}

}  // namespace plixa::param_tables
