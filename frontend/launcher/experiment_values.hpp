// Archive settings given once per run but meant per experiment: the class
// list and the GRIB parameter groups spread over the real experiments.
#pragma once
#include <pybind11/pybind11.h>

namespace plixa::launcher {
namespace py = pybind11;

// The entries of `experiments` that are not placeholders ("none" in any
// letter case), in order.
py::list real_experiments(py::handle experiments);

// {experiment: class}: one value broadcast, one per real experiment, or one
// per slot (placeholders' values dropped); empty for an empty class text.
// ValueError when the number of values fits none of these.
py::dict resolve_class_per_experiment(py::handle cmdline_class, py::handle all_experiments,
                                      py::handle real_experiments);

// {experiment: "name,grib;name,grib"}: the display names of `myvar_str`
// with, per experiment, the entry of each ";"-separated group of
// `param_str` (one entry broadcast, else one per real experiment).
// ValueError on a count mismatch.
py::dict resolve_param_per_experiment(py::handle myvar_str, py::handle param_str,
                                      py::handle real_experiments);

}  // namespace plixa::launcher
