// plixa.py.model_reader._kernels: the per-element steps of model loading on
// numpy arrays, for tests and benchmarks (and the station reader of utils).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "model_kernels.hpp"
#include "model_reader_bindings.hpp"
#include "model_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/times.hpp"
#include "plixa/pure/geo.hpp"
#include "time_axis.hpp"

namespace plixa::model_reader {
namespace {

// These texts are part of what step_hours returns to Python, so changing one changes the result
// callers compare against. The switch has no default, which lets a compiler warn about a new
// enumerator left out; undetermined leaves the switch for the shared return.
const char* source_name(StepSource source) {
    switch (source) {
        case StepSource::durations: return "durations";
        case StepSource::unit_word: return "unit";
        case StepSource::small_values: return "guessed hours";
        case StepSource::medium_values: return "guessed seconds";
        case StepSource::huge_values: return "guessed nanoseconds";
        case StepSource::undetermined: break;
    }
    return "undetermined";
}

}  // namespace

// The functions go into the submodule _kernels of m, and each lambda only converts arguments and
// results around the C++ step it calls.
void register_kernels(py::module_& m) {
    py::module_ k = m.def_submodule("_kernels", "The per-element steps of model loading.");

    k.def(
        "step_hours",
        [](py::object values, std::string units) {
            StepHours found = netcdf_step_hours(values, units);
            return py::make_tuple(found.hours, source_name(found.source));
        },
        py::arg("values"), py::arg("units") = "",
        "Forecast steps in hours and how they were read: 'durations', 'unit' (the\n"
        "lower-cased units text), or a guess from the size of plain numbers.");

    // The steps are converted to doubles here, while base_times is handed on as the Python object
    // it came as.
    k.def(
        "valid_times",
        [](py::object base_times, py::object hours) {
            return valid_times(base_times, as_array<double>(hours));
        },
        py::arg("base_times"), py::arg("hours"),
        "datetime64[ns] valid times: every base time plus every step (base outer).");

    // Both bounds are converted first and joined into one window, so the mask is tested against a
    // single pair of limits for the whole array.
    k.def(
        "period_mask",
        [](py::object times, py::object start, py::object end) {
            return mask_in_window(times,
                                  period_window(timestamp_value(start), timestamp_value(end)));
        },
        py::arg("times"), py::arg("start"), py::arg("end"),
        "Which times lie in start..end (an end at midnight keeps its whole day).");

    k.def(
        "stations_in_region",
        [](Array<double> lat, Array<double> lon, py::object region_bounds) {
            // The box is built from a Python object and therefore has to be ready before the
            // interpreter lock is released below.
            const RegionBox box = region_box(region_bounds);
            // mark_inside gets one count for both pointers, so a shorter longitude array would be
            // read past its end.
            if (lat.size() != lon.size())
                throw py::value_error("latitudes and longitudes differ in number");
            Array<bool> inside(lat.size());
            // The raw pointers are taken while the interpreter lock is held; lat, lon and inside
            // keep the memory alive during the loop.
            const double* lats = lat.data();
            const double* lons = lon.data();
            bool* out = inside.mutable_data();
            const std::size_t n = static_cast<std::size_t>(lat.size());
            {
                // The release lets other Python threads run during the loop. Nothing in this block
                // may touch a Python object, and its end takes the lock back before inside is
                // returned.
                py::gil_scoped_release release;
                StationRegion(box).mark_inside(lats, lons, n, out);
            }
            return inside;
        },
        py::arg("lat"), py::arg("lon"), py::arg("region_bounds"),
        "Which stations lie inside the region box (the loaders' region rule).");
}

}  // namespace plixa::model_reader
