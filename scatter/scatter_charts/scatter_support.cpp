/*
 * Gives the scatter code its link to Python: attribute lookups, text forms, unit tests and the
 * conversion of array-likes to float64 buffers. register_unit_pairs has to run before
 * is_additive_conversion, which reads the set back from the module on each call. missing_in and
 * jointly_valid convert through float64_values first and release the GIL only around the kernel
 * loop.
 */
#include "scatter_support.hpp"

#include <array>

#include "plixa/core/arrays.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/pair_stats.hpp"
#include "scatter_kernels.hpp"

namespace plixa::scatter_charts {
namespace {

// Offsets, not factors: the pairs whose conversion shifts the values.
const std::array<std::pair<const char*, const char*>, 8> kAdditiveUnitPairs = {{
    {"K", "degC"},
    {"degC", "K"},
    {"K", "\u00b0C"},
    {"\u00b0C", "K"},
    {"K", "celsius"},
    {"celsius", "K"},
    {"K", "c"},
    {"c", "K"},
}};

}  // namespace

py::object map_charts_attr(const char* name) {
    return import_now("plixa.py.map_charts").attr(name);
}

std::string text(py::handle value) { return py_str(value); }

std::string date_text(py::handle value, const char* format) {
    return py::str(value.attr("strftime")(format)).cast<std::string>();
}

void register_unit_pairs(py::module_& m) {
    py::list pairs;
    for (const auto& [from, to] : kAdditiveUnitPairs) pairs.append(py::make_tuple(from, to));
    // PyFrozenSet_New returns a new reference, which the steal takes over; borrowing it would leak
    // one.
    m.attr("_ADDITIVE_UNIT_PAIRS") =
        py::reinterpret_steal<py::object>(PyFrozenSet_New(pairs.ptr()));
}

// The comparison is exact, including case and spaces: "deg C" matches, "CELSIUS" does not.
bool is_celsius_unit(const std::string& unit) {
    for (const char* spelling :
         {"degC", "degc", "deg C", "deg.C", "\u00b0C", "C", "c", "celsius", "Celsius"})
        if (unit == spelling) return true;
    return false;
}

bool is_celsius_unit(py::handle unit) {
    // The text test comes first, so None or a number gives false and never reaches utf8_view.
    return is_text(unit) && is_celsius_unit(std::string(utf8_view(unit)));
}

bool is_additive_conversion(const std::string& unit_from, const std::string& unit_to) {
    py::object pairs = own_global("_ADDITIVE_UNIT_PAIRS");
    if (pairs.contains(py::make_tuple(unit_from, unit_to))) return true;
    // Covers spellings the set does not list: "K" to "degc" is found only here. "degC" to "C"
    // stays false, as neither side is Kelvin.
    return (unit_from == "K" && is_celsius_unit(unit_to)) ||
           (is_celsius_unit(unit_from) && unit_to == "K");
}

py::handle numpy_attr(const char* name) { return cached_attr("numpy", name); }

py::handle pyplot(const char* name) { return cached_attr("matplotlib.pyplot", name); }

std::size_t missing_in(py::handle values) {
    Array<double> array = float64_values(values);
    const double* data = array.data();
    const auto n = static_cast<std::size_t>(array.size());
    py::gil_scoped_release release;
    return count_missing(data, n);
}

std::pair<py::object, py::object> jointly_valid(py::handle ref, py::handle exp, bool positive) {
    Array<double> a = float64_values(ref), b = float64_values(exp);
    if (a.size() != b.size()) throw py::value_error("ref and exp differ in length");
    const auto n = static_cast<std::size_t>(a.size());
    // Sized for the case that every pair is kept, then trimmed: 3 pairs kept out of 5 leave two
    // arrays of length 3.
    Array<double> ref_kept(static_cast<py::ssize_t>(n)), exp_kept(static_cast<py::ssize_t>(n));
    std::size_t kept;
    {
        // The inner block ends the GIL release before the resizes, which work on Python objects.
        const double *in_a = a.data(), *in_b = b.data();
        double *out_a = ref_kept.mutable_data(), *out_b = exp_kept.mutable_data();
        py::gil_scoped_release release;
        kept = positive ? keep_positive_pairs(in_a, in_b, n, out_a, out_b)
                        : keep_valid_pairs(in_a, in_b, n, out_a, out_b);
    }
    ref_kept.resize({static_cast<py::ssize_t>(kept)});
    exp_kept.resize({static_cast<py::ssize_t>(kept)});
    return {ref_kept, exp_kept};
}

// The result can share memory with `obj`, so treat it as read-only.
Array<double> float64_values(py::handle obj) {
    // The converting constructor raises on failure (ensure() would hand back
    // an empty array).
    return Array<double>(py::reinterpret_borrow<py::object>(obj));
}

}  // namespace plixa::scatter_charts
