// What both observation loaders share: the checks made at entry, value
// unpacking and debug records.
#pragma once
#include <pybind11/pybind11.h>

#include <string>
#include <utility>

#include "plixa/core/guard.hpp"
#include "plixa/core/log.hpp"
#include "plixa/pure/geo.hpp"

namespace plixa::obs_reader {
namespace py = pybind11;

// A missing period bound (None or NaT) is refused at entry, naming it.
void require_period_bound(py::handle value, const char* argument);

// `value.strftime(format)` as text.
std::string format_date(py::handle value, const char* format);

// `first, second = value` as Python unpacks it, with its errors.
std::pair<py::object, py::object> unpack_two(py::handle value);

// Writes debug records through `write` when `debug` is set; should building
// or writing them fail, the fallback record instead (when there is one).
template <class Write>
void debug_records(bool debug, Write&& write, const char* fallback) {
    if (!debug) return;
    guarded([&] { write(); },
            [&](const Failure&) {
                if (fallback != nullptr) log::debug(fallback);
            });
}

}  // namespace plixa::obs_reader
