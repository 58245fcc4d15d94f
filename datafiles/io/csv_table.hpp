// Station tables written as CSV by the C++ formatter.
#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

namespace plixa::io {
namespace py = pybind11;

// Writes the DataFrame `frame` to `path` (UTF-8, as write_replacing hands a
// temporary over) without its index, byte for byte as
// frame.to_csv(path, index=False, float_format="%.12e") would, with a
// datetime64 column named "time" always written with its time of day. Does
// so only when every column name is text and every column float64,
// float32, a numpy integer, boolean, datetime64[ns] or objects that are
// text or missing; returns false, having written nothing, for any other
// table. A failed write raises OSError naming `path`.
// With `read_back`, also the table read_data would read back from the file
// when that can be told without parsing it (None otherwise), and its size.
struct ReadBackTable {
    py::object table = py::none();
    std::size_t bytes = 0;
};
bool write_csv_table(const py::object& frame, const std::string& path,
                     ReadBackTable* read_back = nullptr);

}  // namespace plixa::io
