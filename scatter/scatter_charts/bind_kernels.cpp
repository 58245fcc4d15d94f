// The per-element steps of the scatter plots, bound in the private submodule
// `_kernels`, so tests can hold each against the plain numpy/scipy
// computation and the benchmark can time it alone.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "plixa/core.hpp"
#include "scatter_bindings.hpp"
#include "scatter_kernels.hpp"
#include "scatter_plot.hpp"
#include "scatter_support.hpp"

namespace plixa::scatter {
namespace {

py::tuple valid_pairs(py::handle ref_values, py::handle exp_values) {
    Array<double> ref = float64_values(ref_values), exp = float64_values(exp_values);
    if (ref.size() != exp.size()) throw py::value_error("ref and exp differ in length");
    const auto n = static_cast<std::size_t>(ref.size());
    Array<double> ref_kept(static_cast<py::ssize_t>(n)), exp_kept(static_cast<py::ssize_t>(n));
    std::size_t kept;
    {
        const double *a = ref.data(), *b = exp.data();
        double *out_a = ref_kept.mutable_data(), *out_b = exp_kept.mutable_data();
        py::gil_scoped_release release;
        kept = keep_valid_pairs(a, b, n, out_a, out_b);
    }
    ref_kept.resize({static_cast<py::ssize_t>(kept)});
    exp_kept.resize({static_cast<py::ssize_t>(kept)});
    return py::make_tuple(ref_kept, exp_kept);
}

py::dict statistics(py::handle ref, py::handle exp) {
    const PairStatistics stats = statistics_of(ref, exp);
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
    kernels.def("density_order", &density, py::arg("ref"), py::arg("exp"), py::arg("bins") = 50,
                "The pairs ordered by ascending density (the count of their own cell of the\n"
                "bins x bins histogram), with the densities: (ref, exp, density).");
}

}  // namespace plixa::scatter
