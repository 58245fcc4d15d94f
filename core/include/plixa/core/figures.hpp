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

// Makes the major tick locators of every axes of `figure` remember their
// ticks while the figure is laid out and drawn. Layout asks an axis for its
// ticks dozens of times per figure (each tight box, each title position,
// each pass of the constrained layout), and matplotlib's automatic date
// locator builds a recurrence rule each time. The ticks of those locators
// depend only on the view interval and, for the value locator, on the tick
// space of the axis: the locator keeps the ticks of the last interval and
// space asked for and hands back a copy while they stay the same, so the
// figure draws exactly as before. Only matplotlib's AutoDateLocator,
// AutoLocator and MaxNLocator are changed (into a subclass of their own
// that remembers; set_params forgets); other locators are left as they are.
// Needs the GIL.
void remember_ticks(py::handle figure);

}  // namespace plixa
