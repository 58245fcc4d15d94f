/*
 * Writes the species that one network reports as a CSV table, one row per species, and maps
 * species names to variable names. Arguments are checked before the output folder is made, the
 * whole table is built in memory, and the file is written only once at least one row exists. An
 * error in any entry therefore leaves no new table behind. Entries may be dicts or other mappings,
 * and are read through one lookup helper.
 */
#include <string>

#include "ghost_tables.hpp"
#include "network_table_format.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::ghostkit {
namespace {

// The header order; the cells built for each row must follow it position by position.
const char* const kColumns[] = {"variable",        "native_name",    "unit",
                                "coordinate_time", "coordinate_lat", "coordinate_lon",
                                "coordinate_lev",  "description"};

// A cell as the table writes any value: text unchanged, None empty, anything
// else (a list of units or descriptions) in its Python text form.
std::string cell_text(py::handle value) {
    if (PyUnicode_Check(value.ptr())) return std::string(utf8_view(value));
    if (value.is_none()) return std::string();
    // The view points into a temporary str, so the text is copied before that str is released.
    return std::string(utf8_view(py::str(value)));
}

py::object entry_get(py::handle entry, const char* key, py::handle fallback) {
    if (PyDict_Check(entry.ptr())) {
        // This lookup returns a borrowed reference, and null both for a missing key and for an
        // error, hence the PyErr_Occurred test. A key that is present with the value None yields
        // None and not the fallback.
        PyObject* found = PyDict_GetItemWithError(entry.ptr(), py::str(key).ptr());
        if (found != nullptr) return py::reinterpret_borrow<py::object>(found);
        if (PyErr_Occurred()) throw py::error_already_set();
        return py::reinterpret_borrow<py::object>(fallback);
    }
    // Mappings that are not dicts answer through their own get method.
    return entry.attr("get")(key, fallback);
}

// The network's name of the species: the first item of the network value,
// or nothing when the network does not report it.
py::object network_native_name(py::handle species, py::handle entry, const std::string& key) {
    py::object value = entry_get(entry, key.c_str(), py::none());
    // An empty str counts as not reported, just like None, an empty list or an empty first item.
    if (PyUnicode_Check(value.ptr())) return py::len(value) == 0 ? py::object(py::none()) : value;
    if (value.is_none()) return py::none();
    if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) {
        if (py::len(value) == 0) return py::none();
        py::object first = value[py::int_(0)];
        // For ["a", "b"] this is "a". The item's type is not checked; a first item that is not a
        // str is later written in its Python text form.
        return truthy(first) ? first : py::object(py::none());
    }
    // Other empty or false values, such as 0, also mean not reported; any other type is an error
    // that names the species.
    if (!truthy(value)) return py::none();
    throw py::type_error("the " + key + " value of species " + py_repr(species) +
                         " must be str or a list of str, not " + Py_TYPE(value.ptr())->tp_name);
}

void refuse_unsafe_network_name(const std::string& name) {
    // The name becomes part of a file name, so a separator would move the table to another folder.
    // ".." is refused anywhere, even inside "a..b".
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos || name.find('\0') != std::string::npos)
        throw py::value_error("Invalid network name " + py_repr(py::str(name)) +
                              ": it must not contain a path separator or '..'");
}

// "\r\n" is also the default row ending of Python's csv writer.
void end_row(std::string& content) { content += "\r\n"; }

}  // namespace

[[noreturn]] void raise_wrong_kind(const char* argument, const char* kind, py::handle value) {
    throw py::type_error(std::string(argument) + " must be " + kind + ", not " +
                         Py_TYPE(value.ptr())->tp_name);
}

py::str map_ghost_to_plixa_variable(py::handle ghost_species, py::handle matrix) {
    require_str(ghost_species, "ghost_species");
    require_str(matrix, "matrix");
    // The name depends on the species alone; the matrix has no influence on it.
    std::string name = plixa_variable_name(utf8_view(ghost_species));
    return py::reinterpret_steal<py::str>(
        PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), "surrogatepass"));
}

py::object generate_ghost_network_table(py::handle species_dict, py::handle network_name,
                                        py::handle network_mapping_key, py::handle output_dir) {
    if (!py::isinstance(species_dict, cached_attr("collections.abc", "Mapping")))
        raise_wrong_kind("species_dict", "a mapping", species_dict);
    require_str(network_name, "network_name");
    require_str(network_mapping_key, "network_mapping_key");
    std::string network(utf8_view(network_name));
    std::string key(utf8_view(network_mapping_key));
    refuse_unsafe_network_name(network);

    py::object folder = as_path(output_dir);
    // An existing folder is fine, and missing parents are created. The folder stays even if no
    // table follows.
    folder.attr("mkdir")(py::arg("parents") = true, py::arg("exist_ok") = true);
    py::object output_file = folder.attr("joinpath")("ghost_" + network + "_variables.csv");

    py::str unknown("unknown"), gas("gas");
    std::string content;
    for (size_t i = 0; i < std::size(kColumns); ++i) {
        if (i) content.push_back(',');
        content += kColumns[i];
    }
    end_row(content);
    size_t rows = 0;
    for (py::handle item : species_dict.attr("items")()) {
        // items() of a mapping yields (key, value) tuples, which this unchecked cast relies on.
        py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        py::object species = pair[0], entry = pair[1];
        if (!py::isinstance(entry, cached_attr("collections.abc", "Mapping")))
            throw py::type_error("the entry of species " + py_repr(species) +
                                 " must be a mapping, not " + Py_TYPE(entry.ptr())->tp_name);
        py::object native_name = network_native_name(species, entry, key);
        // A species without a name in this network gets no row and does not count.
        if (native_name.is_none()) continue;
        // The fallbacks apply to missing keys only: a unit of None becomes an empty cell, a
        // missing unit becomes "unknown".
        py::object unit = entry_get(entry, "standard_units", unknown);
        py::object description = entry_get(entry, "long_parameter_name", species);
        py::object matrix = entry_get(entry, "matrix", gas);
        py::str variable = map_ghost_to_plixa_variable(species, matrix);
        // One cell per entry of kColumns, in the same order. The coordinate cells are the same in
        // each row.
        const std::string cells[] = {cell_text(variable), cell_text(native_name),
                                     cell_text(unit),     "time",
                                     "latitude",          "longitude",
                                     "unknown",           cell_text(description)};
        for (size_t i = 0; i < std::size(cells); ++i) {
            if (i) content.push_back(',');
            append_csv_field(content, cells[i]);
        }
        end_row(content);
        ++rows;
    }
    // With no rows nothing is written, not even the header, and a table from an earlier run stays
    // as it was. Callers get None in place of a path.
    if (rows == 0) {
        log::warning("No variables found for network " + network);
        return py::none();
    }
    // Written aside and renamed into place: an interrupted or concurrent run
    // never leaves a partial table that a later run would trust.
    write_file_atomically(output_file, content);
    log::info("Generated " + network + " table: " + py_str(output_file) + " (" +
              std::to_string(rows) + " variables)");
    return output_file;
}

}  // namespace plixa::ghostkit
