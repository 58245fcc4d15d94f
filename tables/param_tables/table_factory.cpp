#include "table_factory.hpp"

#include <string>

#include "parameter_table.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "table_text.hpp"
#include "variable_definition.hpp"

namespace plixa::param_tables {
namespace {

constexpr Py_ssize_t kCacheSize = 32;

// The factory's store: a dict in least-recently-used-first order (a hit is
// moved to the end). Every change happens with the GIL held and without
// running Python code in between, so concurrent callers keep it consistent.
// Never released: it lives as long as the process.
py::dict& factory_cache() {
    static auto* cache = new py::dict();
    return *cache;
}

// The class name and whether the type is handed to it.
const char* class_for(const std::string& table_type, bool& pass_type) {
    pass_type = false;
    if (table_type == "ifs-param-db") return "IFSParameterTable";
    if (table_type == "ifs-compo-hamm7") return "IFSCompoHAMM7Table";
    if (table_type == "ifs-compo-aer") return "IFSCompoAERTable";
    pass_type = true;
    return "ParameterTable";
}

std::string detected_type(py::handle path) {
    std::string name_lower = py_lower(py_str(path.attr("name")));
    if (contains(name_lower, "ifs-param-db")) return "ifs-param-db";
    if (contains(name_lower, "hamm7")) return "ifs-compo-hamm7";
    if (contains(name_lower, "aerver8") || contains(name_lower, "types")) return "ifs-compo-aer";
    return "generic";
}

}  // namespace

py::object load_table(py::handle table_path, py::handle table_type) {
    require_str(table_path, "table_path");
    require_str(table_type, "table_type");
    py::dict& cache = factory_cache();
    py::tuple key = py::make_tuple(table_path, table_type);
    PyObject* hit = PyDict_GetItemWithError(cache.ptr(), key.ptr());
    if (hit != nullptr) {
        py::object table = py::reinterpret_borrow<py::object>(hit);
        PyDict_DelItem(cache.ptr(), key.ptr());
        cache[key] = table;
        return table;
    }
    if (PyErr_Occurred()) throw py::error_already_set();

    py::object path = cached_attr("pathlib", "Path")(table_path);
    std::string type = utf8_bytes(table_type);
    if (type == "auto") type = detected_type(path);
    bool pass_type = false;
    py::object cls = own_global(class_for(type, pass_type));
    py::object table = pass_type ? cls(path, py::str(type)) : cls(path);

    // The build may have let other threads in: store under the key now.
    if (PyDict_Contains(cache.ptr(), key.ptr()) == 1) PyDict_DelItem(cache.ptr(), key.ptr());
    while (PyDict_GET_SIZE(cache.ptr()) >= kCacheSize) {
        Py_ssize_t at = 0;
        PyObject *oldest, *value;
        PyDict_Next(cache.ptr(), &at, &oldest, &value);
        py::object doomed = py::reinterpret_borrow<py::object>(oldest);
        if (PyDict_DelItem(cache.ptr(), doomed.ptr()) < 0) throw py::error_already_set();
    }
    cache[key] = table;
    return table;
}

py::object normalize_variable_name(py::handle name) {
    require_str(name, "name");
    if (PyUnicode_IS_ASCII(name.ptr())) {
        Py_ssize_t size = 0;
        const char* data = PyUnicode_AsUTF8AndSize(name.ptr(), &size);
        std::string text = ascii_lower(std::string_view(data, static_cast<size_t>(size)));
        for (char& c : text)
            if (c == 'p') c = '.';
        std::string_view trimmed = strip_python_space(text);
        return py::str(trimmed.data(), trimmed.size());
    }
    py::object text = name.attr("lower")();
    text = text.attr("replace")("\u2082", "2")
               .attr("replace")("\u2083", "3")
               .attr("replace")("\u2084", "4");
    return text.attr("replace")("p", ".").attr("strip")();
}

}  // namespace plixa::param_tables
