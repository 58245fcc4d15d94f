// The per-element steps of decoding, bound one by one in the private
// submodule `_kernels`, so tests can hold each against the plain pandas or
// numpy computation and the benchmark can time it alone.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>

#include "loader_support.hpp"
#include "obs_reader_bindings.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/times.hpp"
#include "plixa/pure/cf_time.hpp"
#include "plixa/pure/geo.hpp"
#include "plixa/pure/time.hpp"
#include "time_decoding.hpp"

namespace plixa::obs_reader {
namespace {

// Both ends become time stamps before the window is built, so the mask compares times with one
// ready window.
py::array date_window_mask(py::handle times, py::handle start, py::handle end) {
    return mask_in_window(times, date_window(timestamp_value(start), timestamp_value(end)));
}

bool stations_inside(py::handle lat, py::handle lon, py::handle bounds) {
    const StationRegion region(region_box(bounds));
    Array<double> lats = as_array<double>(lat), lons = as_array<double>(lon);
    // any_station_inside receives a single count, taken from the latitudes. Without this check a
    // shorter longitude array would be read past its end.
    if (lats.size() != lons.size()) throw py::value_error("lat and lon differ in length");
    ConstSpan<double> a = span(lats), b = span(lons);
    // The conversions above need the GIL; the search works on raw pointers and does not. The
    // arrays outlive the search because lats and lons hold them. As release is declared last it is
    // destroyed first, so the GIL is held again when the arrays drop their references.
    py::gil_scoped_release release;
    return any_station_inside(region, a.data, b.data, static_cast<std::size_t>(a.size));
}

// The C++ decoding of "since" times alone: datetime64[ns] values, or None
// where netCDF4 must decide.
py::object decode_since_directly(py::handle values, py::handle units, py::handle calendar,
                                 bool whole_seconds) {
    // An empty result means the direct decoding declines these values, units or calendar. It
    // becomes None instead of an error, so a test can tell a declined input from a decoded one.
    std::optional<Array<std::int64_t>> stamps =
        decode_since_stamps(values, units, calendar,
                            whole_seconds ? CfPrecision::whole_seconds : CfPrecision::microseconds);
    if (!stamps) return py::none();
    // The view reads the same 64-bit integers as datetime64[ns] without converting them. A stamp
    // of INT64_MIN therefore shows up as NaT.
    return stamps->attr("view")("datetime64[ns]");
}

}  // namespace

void register_kernels(py::module_& m) {
    py::module_ kernels = m.def_submodule("_kernels", "Per-element steps of decoding.");
    kernels.def("date_window_mask", &date_window_mask, py::arg("times"), py::arg("start"),
                py::arg("end"),
                "Rows whose time lies in the window from start to end (an end at midnight "
                "covers its day).");
    kernels.def(
        "times_all_identical", [](py::handle times) { return times_all_identical(times); },
        py::arg("times"), "Whether two or more times are all one instant.");
    kernels.def("stations_inside", &stations_inside, py::arg("lat"), py::arg("lon"),
                py::arg("bounds"), "Whether any station lies in the region box.");
    kernels.def(
        "dates_to_timestamps", [](py::handle dates) { return dates_to_timestamps(dates); },
        py::arg("dates"), "Time stamps of datetime or cftime dates, seconds kept.");
    // The lambda fixes the three-argument call. combine_pair passes a fourth argument, a counter
    // for absent dates, which Python callers are not offered here.
    kernels.def(
        "decode_since_times",
        [](py::handle values, py::handle units, py::handle calendar) {
            return decode_since_times(values, units, calendar);
        },
        py::arg("values"), py::arg("units"), py::arg("calendar"),
        "Stored time numbers in '<unit> since <date>' units as time stamps.");
    // whole_seconds defaults to true, so a test of the microsecond precision has to pass False
    // explicitly.
    kernels.def("decode_since_directly", &decode_since_directly, py::arg("values"),
                py::arg("units"), py::arg("calendar"), py::arg("whole_seconds") = true,
                "Stored time numbers decoded in C++ as datetime64[ns] values (each cut to its "
                "whole second, or to netCDF4's microsecond), or None where netCDF4 must decide.");
}

}  // namespace plixa::obs_reader
