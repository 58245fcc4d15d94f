#include "site_means.hpp"

#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "field_reductions.hpp"
#include "plixa/core.hpp"
#include "plixa/pure/sums.hpp"

namespace plixa::maps {
namespace {

py::array_t<double> to_numpy(const std::vector<double>& values) {
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

bool is_missing(PyObject* value) {
    if (value == Py_None) return true;
    if (PyFloat_Check(value)) return std::isnan(PyFloat_AS_DOUBLE(value));
    return false;
}

struct PyHash {
    std::size_t operator()(PyObject* value) const {
        const Py_hash_t hash = PyObject_Hash(value);
        if (hash == -1) throw py::error_already_set();
        return static_cast<std::size_t>(hash);
    }
};

struct PyEqual {
    bool operator()(PyObject* a, PyObject* b) const {
        if (a == b) return true;
        const int equal = PyObject_RichCompareBool(a, b, Py_EQ);
        if (equal < 0) throw py::error_already_set();
        return equal == 1;
    }
};

// Codes of site identifiers held as Python objects, in order of first
// appearance (missing identifiers -1), as pandas' factorize gives them. The
// rows of a station table come site by site, so a row whose identifier is
// the previous row's takes its code without a lookup.
std::pair<py::array_t<std::int64_t>, py::list> factorize_objects(const py::array& ids) {
    const std::size_t rows = static_cast<std::size_t>(ids.size());
    PyObject* const* items = static_cast<PyObject* const*>(ids.data());
    py::array_t<std::int64_t> codes(static_cast<py::ssize_t>(rows));
    std::int64_t* out = codes.mutable_data();
    py::list uniques;
    std::unordered_map<PyObject*, std::int64_t, PyHash, PyEqual> seen;
    PyObject* previous = nullptr;
    std::int64_t previous_code = -1;
    PyEqual equal;
    for (std::size_t i = 0; i < rows; ++i) {
        PyObject* item = items[i];
        if (previous != nullptr && equal(item, previous)) {
            out[i] = previous_code;
            continue;
        }
        std::int64_t code = -1;
        if (!is_missing(item)) {
            auto found = seen.find(item);
            if (found == seen.end()) {
                code = static_cast<std::int64_t>(seen.size());
                seen.emplace(item, code);
                uniques.append(py::reinterpret_borrow<py::object>(item));
            } else {
                code = found->second;
            }
        }
        out[i] = code;
        previous = code >= 0 ? item : nullptr;
        previous_code = code;
    }
    return {codes, uniques};
}

}  // namespace

SiteMeans site_means(py::handle table, const std::string& column) {
    py::object column_values = table[py::str("site_id")].attr("to_numpy")();
    py::array ids = cached_attr("numpy", "asarray")(column_values);
    Array<std::int64_t> codes;
    py::object site_ids;
    if (ids.dtype().kind() == 'O') {
        auto factorized = factorize_objects(ids);
        codes = factorized.first;
        const py::ssize_t count = static_cast<py::ssize_t>(factorized.second.size());
        site_ids = cached_attr("numpy", "empty")(count, py::arg("dtype") = "object");
        for (py::ssize_t k = 0; k < count; ++k) site_ids[py::int_(k)] = factorized.second[k];
    } else {
        // Numbers and other typed identifiers: pandas' own factorisation.
        py::tuple factorized = cached_attr("pandas", "factorize")(ids, py::arg("sort") = false);
        codes = Array<std::int64_t>::ensure(factorized[0]);
        site_ids = factorized[1];
    }
    const std::size_t sites = py::len(site_ids);
    Array<double> lat = series_values(table[py::str("lat")]);
    Array<double> lon = series_values(table[py::str("lon")]);
    Array<double> values = series_values(table[py::str(column)]);
    const std::size_t rows = static_cast<std::size_t>(codes.size());
    std::vector<double> lats(sites), lons(sites), means;
    {
        py::gil_scoped_release release;
        const std::vector<std::int64_t> first = first_rows(codes.data(), rows, sites);
        means = group_means(codes.data(), values.data(), rows, sites);
        for (std::size_t k = 0; k < sites; ++k) {
            lats[k] = lat.data()[first[k]];
            lons[k] = lon.data()[first[k]];
        }
    }
    return {site_ids, codes, to_numpy(lats), to_numpy(lons), to_numpy(means)};
}

}  // namespace plixa::maps
