#pragma once
#include <pybind11/pybind11.h>

namespace plixa {
namespace py = pybind11;

// Saves a figure so that no reader ever meets a half-written image: the
// image is written to a temporary file beside `target` and renamed into
// place once complete (write_replacing, files.hpp); an interrupted or failing
// save removes the temporary and leaves `target` as it was. `savefig` is a
// figure's savefig or pyplot.savefig, `keywords` its keywords (dpi,
// bbox_inches, ...). The image format is the keywords' "format" when given,
// else the target's extension, as matplotlib takes it; a target without one
// gets matplotlib's default format with its extension appended, as
// matplotlib does. Returns the path written (a str). Needs the GIL.
py::object save_figure(py::handle savefig, py::handle target, py::dict keywords = py::dict());

}  // namespace plixa
