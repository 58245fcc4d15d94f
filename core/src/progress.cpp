/*
 * Shows progress through a tqdm bar on sys.stderr when that stream is a terminal, and otherwise
 * counts in a bar that draws into a discarded buffer. The constructor settles this in live_;
 * iteration and updates then go to the same Python bar, and closing ends the bar before the log
 * redirection. StagePart stands apart: it holds a context from a Python listener open for the
 * length of a C++ scope.
 */
#include "plixa/core/progress.hpp"

#include <limits>

#include "plixa/core/flow.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa {
namespace {

// A failing isatty counts as no terminal, so an unusual replacement for stderr gives the undrawn
// bar and not an error.
bool is_terminal(py::handle stream) {
    return guarded([&] { return truthy(stream.attr("isatty")()); },
                   [](const Failure&) { return false; });
}

// Only differences between two readings mean anything; a change of the system clock does not
// disturb them.
double now() { return cached_attr("time", "monotonic")().cast<double>(); }

}  // namespace

ProgressBar::ProgressBar(py::ssize_t total, const std::string& description, const std::string& unit,
                         bool leave, const char* colour, py::dict settings)
    : redirect_(py::none()),
      leave_(leave),
      description_(description),
      started_(now()),
      total_(total) {
    py::object stream = cached_module("sys").attr("stderr");
    live_ = is_terminal(stream);
    settings["total"] = total;
    settings["desc"] = shown_str(description);
    settings["unit"] = shown_str(unit);
    settings["leave"] = leave;
    settings["file"] = stream;
    if (live_) {
        if (colour != nullptr) settings["colour"] = colour;
        // Handlers that write to the console straight (not through
        // tqdm.write) are swapped for tqdm's while the bar is shown.
        py::object redirect = cached_attr("tqdm.contrib.logging", "logging_redirect_tqdm")();
        redirect.attr("__enter__")();
        // Stored only after __enter__ has succeeded, so __exit__ is not called on a context that
        // was never entered.
        redirect_ = redirect;
    } else {
        // Counted but never drawn: no redraw litter in a file or a pipe.
        settings["file"] = cached_attr("io", "StringIO")();
        // tqdm holds back its output until the delay has passed, which never happens here, while
        // the count n still advances for the closing line.
        settings["delay"] = py::float_(std::numeric_limits<double>::infinity());
    }
    try {
        bar_ = cached_attr("tqdm", "tqdm")(**settings);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the redirection entered above
        // has to be left here.
        if (!redirect_.is_none()) redirect_.attr("__exit__")(py::none(), py::none(), py::none());
        throw;
    }
}

ProgressBar::~ProgressBar() {
    try {
        close();
    } catch (py::error_already_set& error) {
        error.discard_as_unraisable("ProgressBar.close");
    } catch (...) {
    }
}

// The bar is built without an iterable; once one is attached, a Python loop over the returned bar
// advances it.
py::object ProgressBar::over(py::handle iterable) {
    bar_.attr("iterable") = iterable;
    return bar_;
}

void ProgressBar::update(py::ssize_t steps) {
    if (!closed_) bar_.attr("update")(steps);
}

void ProgressBar::close() {
    if (closed_) return;
    // Set before the work, so the destructor does not repeat a close that threw half way.
    closed_ = true;
    run_finally(
        [&] {
            bar_.attr("close")();
            // A drawn bar is left on screen by tqdm itself. For the undrawn one, 3 of 10 steps
            // after 2.04 s with the description "load" give "load: 3/10 in 2.0 s".
            if (!live_ && leave_) {
                // One line of the final state, on a line of its own.
                const py::ssize_t done = bar_.attr("n").cast<py::ssize_t>();
                cached_attr("tqdm", "tqdm")
                    .attr("write")(shown_str(description_ + ": " + std::to_string(done) + "/" +
                                             std::to_string(total_) + " in " +
                                             format_fixed(now() - started_, 1) + " s"),
                                   py::arg("file") = cached_module("sys").attr("stderr"));
            }
        },
        [&] {
            if (!redirect_.is_none())
                redirect_.attr("__exit__")(py::none(), py::none(), py::none());
            redirect_ = py::none();
        });
}

StagePart::StagePart(const char* name) : context_(py::none()) {
    py::object listener =
        py::getattr(py::module_::import("plixa.py"), "_stage_listener", py::none());
    // Without a listener context_ stays None, and the destructor then has nothing to leave.
    if (listener.is_none()) return;
    py::object context = listener(name);
    context.attr("__enter__")();
    context_ = context;
}

StagePart::~StagePart() {
    if (context_.is_none()) return;
    try {
        // The context is told of a normal exit even when a C++ exception ends the scope.
        context_.attr("__exit__")(py::none(), py::none(), py::none());
    } catch (py::error_already_set& error) {
        error.discard_as_unraisable("StagePart.__exit__");
    }
}

}  // namespace plixa
