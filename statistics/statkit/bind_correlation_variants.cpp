/*
 * Exposes three Pearson correlation variants and the CSV writer for statistics to Python. Each is
 * bound directly by address, so pybind11 converts the arguments according to the C++ signatures.
 */
#include <pybind11/pybind11.h>

#include "correlation_variants.hpp"
#include "statkit_bindings.hpp"

namespace plixa::statkit {

void register_correlation_variants(py::module_& m) {
    // The names must stay distinct: a second def under the same name would be chained as an
    // overload, not replace the first.
    m.def("compute_pearson_r_with_shift", &compute_pearson_r_with_shift, py::arg("obs_series"),
          py::arg("mod_series"), py::arg("shift") = 0,
          "Pearson correlation after moving the observation times by `shift` calendar months\n"
          "(positive: each observation against the model value that many months later),\n"
          "pairing by time; pairs with a missing value do not count. NaN for fewer than 2\n"
          "pairs.");
    // The shift counts positions here, not months: with shift 2, obs_vals[0] meets mod_vals[2].
    m.def("compute_pearson_r_with_shift2", &compute_pearson_r_with_shift2, py::arg("obs_vals"),
          py::arg("mod_vals"), py::arg("shift") = 0,
          "Step-by-step Pearson correlation of obs_vals[i] against mod_vals[i + shift], the\n"
          "pairs with a NaN left out; NaN for fewer than 3 pairs or a constant series.");
    m.def("compute_pearson_r2", &compute_pearson_r2, py::arg("obs_vals"), py::arg("mod_vals"),
          "Step-by-step Pearson correlation of the pairs without NaN (NaN for fewer than 3\n"
          "pairs or a constant series); prints the means, numerator, denominator, the\n"
          "correlation and the flipped correlation.");
    // An output_csv of "run.csv" leads to a file named "run_stats.csv".
    m.def("save_stats", &save_stats, py::arg("stats"), py::arg("output_csv"),
          "Write R, R_squared, RMSE, MB, Bias and STD_dev of `stats` as a one-row CSV file\n"
          "(row label 'dateTime') to output_csv with its '.csv' ending replaced by\n"
          "'_stats.csv', and print where it went.");
}

}  // namespace plixa::statkit
