// The per-element steps of the scatter plots, bound in the private submodule
// `_kernels`, so tests can hold each against the plain numpy/scipy
// computation and the benchmark can time it alone.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "scatter_bindings.hpp"
#include "scatter_kernels.hpp"
#include "scatter_plot.hpp"
#include "scatter_support.hpp"

namespace plixa::scatter_charts {
namespace {

// Position i of both returned arrays belongs to the same pair, because a pair is dropped as a
// whole: ref [1, NaN, 3] with exp [4, 5, NaN] leaves [1] and [4].
py::tuple valid_pairs(py::handle ref, py::handle exp) {
    auto [kept_ref, kept_exp] = jointly_valid(ref, exp);
    return py::make_tuple(kept_ref, kept_exp);
}

// The keys repeat the struct's field names, and a field added there shows up in Python only once
// it is copied here too. The reference is x, so slope and intercept describe exp as a function of
// ref.
py::dict statistics(py::handle ref, py::handle exp) {
    const ScatterStatistics stats = statistics_of(ref, exp);
    py::dict result;
    result["n"] = stats.n;
    result["r"] = stats.r;
    result["slope"] = stats.slope;
    result["intercept"] = stats.intercept;
    result["rmse"] = stats.rmse;
    result["bias"] = stats.bias;
    result["ref_min"] = stats.ref_min;
    result["ref_max"] = stats.ref_max;
    result["exp_min"] = stats.exp_min;
    result["exp_max"] = stats.exp_max;
    return result;
}

// A histogram needs at least one cell per axis, so 0 or a negative count is refused before the
// arrays are touched. The three results share one order: a cell holding one pair and another
// holding three give densities 1, 3, 3, 3.
py::tuple density(py::handle ref, py::handle exp, int bins) {
    if (bins < 1) throw py::value_error("bins must be at least 1");
    DensitySorted sorted = sort_by_density(ref, exp, bins);
    return py::make_tuple(sorted.ref, sorted.exp, sorted.density);
}

}  // namespace

void register_kernels(py::module_& m) {
    py::module_ kernels = m.def_submodule("_kernels", "Per-element steps of the scatter plots.");
    kernels.def("valid_pairs", &valid_pairs, py::arg("ref"), py::arg("exp"),
                "The pairs (ref[i], exp[i]) where neither value is NaN, as two float64 arrays.");
    kernels.def("pair_statistics", &statistics, py::arg("ref"), py::arg("exp"),
                "n, r, slope, intercept, rmse, bias and the NaN-skipping extremes of a pair set "
                "(reference as x).");
    // The default of 50 bins makes a grid of 2500 cells.
    kernels.def("density_order", &density, py::arg("ref"), py::arg("exp"), py::arg("bins") = 50,
                "The pairs ordered by ascending density (the count of their own cell of the\n"
                "bins x bins histogram), with the densities: (ref, exp, density).");
}

}  // namespace plixa::scatter_charts
