// Progress of long loops on the console, and the parts of a call whose time
// a caller counts apart.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa {
namespace py = pybind11;

// A tqdm progress bar on standard error. On a terminal it is drawn live,
// coloured when `colour` is given, and log records reach the console
// through tqdm's logging redirect while it is shown, so that a record never
// shares a line with the bar. Elsewhere (a file, a pipe) nothing is drawn
// while it runs, and a bar that is left when it closes (`leave`) writes one
// plain line with its final count. `settings` are further tqdm keywords
// (ncols, smoothing, bar_format, ...), used on a terminal. Needs the GIL.
class ProgressBar {
public:
    ProgressBar(py::ssize_t total, const std::string& description, const std::string& unit,
                bool leave = true, const char* colour = nullptr, py::dict settings = py::dict());
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // The bar over an iterable: iterating it advances the bar by one per item.
    py::object over(py::handle iterable);
    void update(py::ssize_t steps = 1);
    // Closes the bar and ends the redirect; later calls do nothing.
    void close();

private:
    py::object bar_;
    py::object redirect_;  // the entered logging_redirect_tqdm, or None
    bool live_ = false;
    bool leave_ = true;
    bool closed_ = false;
    std::string description_;
    double started_ = 0.0;
    py::ssize_t total_ = 0;
};

// The part `name` of the caller's current stage, for the scope of this
// object: when the evaluation has set a stage listener on plixa.py
// (`_stage_listener`, a callable taking the part's name and giving a context
// manager), the scope runs inside that context, so that the part's time is
// counted apart; without one it changes nothing. The context is left
// without an error whichever way the scope ends (the time counts either way).
class StagePart {
public:
    explicit StagePart(const char* name);
    ~StagePart();
    StagePart(const StagePart&) = delete;
    StagePart& operator=(const StagePart&) = delete;

private:
    py::object context_;  // the entered context manager, or None
};

}  // namespace plixa
