/*
 * Turns the site identifiers of a table into integer codes, then computes each site's position and
 * mean from those codes and the raw column buffers. Identifiers held as Python objects are coded
 * by the local hash table, and typed ones by pandas. Everything that needs the interpreter is done
 * before the numeric passes, which run with its lock released, and the results become numpy arrays
 * once it is held again.
 */
#include "site_means.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "field_reductions.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/pure/sums.hpp"

namespace plixa::map_charts {
namespace {

// Allocates a Python object, so the interpreter lock must be held.
py::array_t<double> to_numpy(const std::vector<double>& values) {
    py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

// None and a float NaN count as missing. A numpy.float64 is covered as well, because it is a
// subclass of float.
bool is_missing(PyObject* value) {
    if (value == Py_None) return true;
    if (PyFloat_Check(value)) return std::isnan(PyFloat_AS_DOUBLE(value));
    return false;
}

// Open addressing over (hash, object): identifiers found by their Python
// hash and equality, as pandas' object hash table finds them.
class ObjectCodes {
public:
    // The size is a power of two so that masking a hash gives a valid slot. It is at least 64 and
    // at least twice the expected count: for 100 identifiers it goes 64, 128, 256.
    explicit ObjectCodes(std::size_t expected) {
        std::size_t size = 64;
        while (size < expected * 2) size <<= 1;
        slots_.assign(size, {0, nullptr, -1});
        mask_ = size - 1;
    }

    // The code of `item`, adding it with `next` when it is new.
    std::int64_t find_or_add(PyObject* item, std::int64_t next, bool& added) {
        const Py_hash_t hash = PyObject_Hash(item);
        // Python reserves the hash -1 for errors, such as an unhashable identifier, so the pending
        // exception is passed on.
        if (hash == -1) throw py::error_already_set();
        std::size_t slot = static_cast<std::size_t>(hash) & mask_;
        while (slots_[slot].item != nullptr) {
            Slot& entry = slots_[slot];
            // The stored hash and the identity test settle most lookups cheaply. The full
            // comparison, which may run Python code and fail, is left for equal hashes on
            // different objects.
            if (entry.hash == hash) {
                if (entry.item == item) return entry.code;
                const int equal = PyObject_RichCompareBool(entry.item, item, Py_EQ);
                if (equal < 0) throw py::error_already_set();
                if (equal == 1) return entry.code;
            }
            slot = (slot + 1) & mask_;
        }
        // At most half the slots are filled, so probing always meets an empty one and ends. With
        // 64 slots the 33rd new item triggers growth. The count raised here is discarded, because
        // grow() recounts the stored entries, and the search restarts since the item's slot has
        // changed.
        if (++used_ * 2 > slots_.size()) {
            grow();
            return find_or_add(item, next, added);
        }
        slots_[slot] = {hash, item, next};
        added = true;
        return next;
    }

private:
    struct Slot {
        Py_hash_t hash;
        // A borrowed pointer: the table takes no reference, so the identifiers must be kept alive
        // elsewhere while it is in use. Here the id array does that.
        PyObject* item;
        std::int64_t code;
    };
    std::vector<Slot> slots_;
    std::size_t mask_ = 0, used_ = 0;

    // Stored entries are already distinct and carry their hashes, so moving them needs neither
    // comparisons nor calls into Python.
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, {0, nullptr, -1});
        mask_ = slots_.size() - 1;
        used_ = 0;
        for (const Slot& entry : old) {
            if (entry.item == nullptr) continue;
            std::size_t slot = static_cast<std::size_t>(entry.hash) & mask_;
            while (slots_[slot].item != nullptr) slot = (slot + 1) & mask_;
            slots_[slot] = entry;
            ++used_;
        }
    }
};

bool same_object(PyObject* a, PyObject* b) {
    if (a == b) return true;
    // Objects of different types can still be equal, as 1 and 1.0 are, so they get the general
    // comparison. Past this point both have the same type, and checking one for being a plain
    // string covers both.
    if (Py_TYPE(a) != Py_TYPE(b)) {
        const int equal = PyObject_RichCompareBool(a, b, Py_EQ);
        if (equal < 0) throw py::error_already_set();
        return equal == 1;
    }
    if (PyUnicode_CheckExact(a)) return PyUnicode_Compare(a, b) == 0;
    const int equal = PyObject_RichCompareBool(a, b, Py_EQ);
    if (equal < 0) throw py::error_already_set();
    return equal == 1;
}

// Values of a float column without a copy; other columns through pandas'
// conversion (missing markers to NaN).
Array<double> column_values(py::handle table, const char* name) {
    py::object column = table[py::str(name)];
    if (py::str(column.attr("dtype")).equal(py::str("float64")))
        return Array<double>::ensure(column.attr("to_numpy")());
    return series_values(column);
}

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
    // Station tables repeat identifiers over many rows, so the first size is capped at 65536
    // expected items. More distinct ones just make the table grow.
    ObjectCodes seen(std::min<std::size_t>(rows, 1 << 16));
    PyObject* previous = nullptr;
    std::int64_t previous_code = -1;
    for (std::size_t i = 0; i < rows; ++i) {
        PyObject* item = items[i];
        if (previous != nullptr && same_object(item, previous)) {
            out[i] = previous_code;
            continue;
        }
        std::int64_t code = -1;
        if (!is_missing(item)) {
            bool added = false;
            // The next code is the current length of `uniques`, so a code is also the position of
            // its identifier there. Identifiers A, A, None, B, A give the codes 0, 0, -1, 1, 0 and
            // the list A, B.
            code = seen.find_or_add(item, static_cast<std::int64_t>(uniques.size()), added);
            if (added) uniques.append(py::reinterpret_borrow<py::object>(item));
        }
        out[i] = code;
        // After a missing identifier there is nothing to compare with, so the next row takes the
        // full route.
        previous = code >= 0 ? item : nullptr;
        previous_code = code;
    }
    return {codes, uniques};
}

}  // namespace

SiteMeans site_means(py::handle table, const std::string& column) {
    py::array ids = cached_attr("numpy", "asarray")(table[py::str("site_id")].attr("to_numpy")());
    Array<std::int64_t> codes;
    py::object site_ids;
    if (ids.dtype().kind() == 'O') {
        auto factorized = factorize_objects(ids);
        codes = factorized.first;
        const py::ssize_t count = static_cast<py::ssize_t>(factorized.second.size());
        // The array is created empty and filled one by one so that it stays one-dimensional.
        // Building it from a list of tuples would make numpy add a dimension.
        site_ids = cached_attr("numpy", "empty")(count, py::arg("dtype") = "object");
        for (py::ssize_t k = 0; k < count; ++k) site_ids[py::int_(k)] = factorized.second[k];
    } else {
        // Numbers and other typed identifiers: pandas' own factorisation.
        py::tuple factorized = cached_attr("pandas", "factorize")(ids, py::arg("sort") = false);
        codes = Array<std::int64_t>::ensure(factorized[0]);
        site_ids = factorized[1];
    }
    const std::size_t sites = py::len(site_ids);
    Array<double> lat = column_values(table, "lat");
    Array<double> lon = column_values(table, "lon");
    Array<double> values = column_values(table, column.c_str());
    const std::size_t rows = static_cast<std::size_t>(codes.size());
    std::vector<double> lats(sites), lons(sites), means;
    {
        // Until the end of this block only raw buffers and C++ vectors may be touched. The arrays
        // behind the buffers are held by local variables.
        py::gil_scoped_release release;
        const std::vector<std::int64_t> first = first_rows(codes.data(), rows, sites);
        means = group_means(codes.data(), values.data(), rows, sites);
        for (std::size_t k = 0; k < sites; ++k) {
            // Codes are handed out only for identifiers seen in a row, so every site has a first
            // row to read.
            lats[k] = lat.data()[first[k]];
            lons[k] = lon.data()[first[k]];
        }
    }
    return {site_ids, codes, to_numpy(lats), to_numpy(lons), to_numpy(means)};
}

}  // namespace plixa::map_charts
