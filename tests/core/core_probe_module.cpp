// _core_probe: a test-only extension module (built beside the tests, not
// into the package) through which pytest drives core's Python-facing helpers
// as a module of the package would use them.
#include <new>
#include <stdexcept>
#include <string>

#include <pybind11/stl.h>

#include "plixa/core/arrays.hpp"
#include "plixa/core/classes.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/experiment_labels.hpp"
#include "plixa/core/figures.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/gc.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/locks.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/netcdf_check.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/processes.hpp"
#include "plixa/core/progress.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/periods.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/time.hpp"

namespace py = pybind11;

namespace {

// Exposes core's helpers to Python tests as thin wrappers, each turning Python arguments into the
// C++ call and the outcome back into Python values. Callables passed in from a test serve as the
// bodies and callbacks, so the test decides what happens inside a guard, lock, context or worker.
// This function supplies the C++ exceptions for the failure probes: it throws the exact standard
// type named, because a handler for a base such as std::runtime_error would also take range_error
// or overflow_error. An unknown kind still throws, so it never returns.
[[noreturn]] void throw_kind(const std::string& kind) {
    if (kind == "invalid_argument") throw std::invalid_argument("bad argument");
    if (kind == "domain_error") throw std::domain_error("outside the domain");
    if (kind == "length_error") throw std::length_error("too long");
    if (kind == "range_error") throw std::range_error("out of range");
    if (kind == "out_of_range") throw std::out_of_range("no such index");
    if (kind == "overflow_error") throw std::overflow_error("too large");
    if (kind == "underflow_error") throw std::underflow_error("too small");
    if (kind == "logic_error") throw std::logic_error("a logic error");
    if (kind == "runtime_error") throw std::runtime_error("a runtime error");
    if (kind == "bad_alloc") throw std::bad_alloc();
    if (kind == "py_value_error") throw py::value_error("a pybind11 value error");
    throw std::runtime_error("unknown kind " + kind);
}

}  // namespace

PYBIND11_MODULE(_core_probe, m) {
    plixa::begin_module(m, "Test probe of core's Python-facing helpers.");

    // What guarded() hands to on_failure for a C++ exception of `kind`.
    m.def("failure_of", [](const std::string& kind) {
        // The return type is spelled out because the body only throws; left to deduction it would
        // be void and could not agree with the tuple made on failure.
        return plixa::guarded([&]() -> py::object { throw_kind(kind); },
                              [](const plixa::Failure& failure) -> py::object {
                                  return py::make_tuple(failure.type, failure.message());
                              });
    });
    // guarded() whose on_failure raises the failure again.
    m.def("reraised", [](const std::string& kind) {
        // Both callbacks are void here, as the failure is expected to leave through reraise rather
        // than become a value.
        plixa::guarded([&] { throw_kind(kind); },
                       [](const plixa::Failure& failure) { plixa::reraise(failure); });
    });
    // guarded() around a Python callable: its result, or ("failed", type).
    m.def("guarded_call", [](py::object function) {
        return plixa::guarded([&] { return function(); },
                              [](const plixa::Failure& failure) -> py::object {
                                  return py::make_tuple("failed", failure.type);
                              });
    });

    // with manager as value: body(value), or a C++ exception of `kind`.
    m.def("with_context", [](py::object manager, py::object body) {
        return plixa::with_context(manager, [&](py::object value) { return body(value); });
    });
    m.def("with_context_throwing", [](py::object manager, const std::string& kind) {
        // The body ends in a C++ exception instead of a Python one, so a test can observe how the
        // manager is left in that case. As above, the explicit type is needed because nothing is
        // returned.
        return plixa::with_context(manager, [&](py::object) -> py::object { throw_kind(kind); });
    });
    // try: body() finally: cleanup()
    m.def("run_finally", [](py::object body, py::object cleanup) {
        // The result of cleanup is dropped; only what body returns is handed back.
        return plixa::run_finally([&] { return body(); }, [&] { cleanup(); });
    });

    m.def("require_str", [](py::object value, bool got, bool or_none) {
        // got selects the wording of the error and or_none the check, so one probe covers all four
        // combinations.
        const auto wording = got ? plixa::TypeWording::got_type : plixa::TypeWording::not_type;
        if (or_none)
            plixa::require_str_or_none(value, "name", wording);
        else
            plixa::require_str(value, "name", wording);
    });
    m.def("raise_from",
          [](py::object cause) { plixa::raise_from(PyExc_ValueError, "wrapped", cause); });
    m.def("import_names", [](const char* module, std::vector<std::string> names) {
        // PyModule_New returns a new reference, which steal takes over; borrowing it would leak
        // the module. The module is not entered in sys.modules, so each call starts with an empty
        // target.
        auto target = py::reinterpret_steal<py::module_>(PyModule_New("_target"));
        // One call per name, because the names are known only at run time and cannot form a single
        // braced list. The c_str() pointer stays valid for the length of the call.
        for (const std::string& name : names) plixa::import_names(target, module, {name.c_str()});
        return target;
    });
    m.def("own_global", [](const char* name) { return plixa::own_global(name); });
    // A global with a known value in this very module, for own_global to be tried on.
    m.attr("marker") = "own";

    m.def("contains",
          [](py::object container, py::object key) { return plixa::contains(container, key); });
    m.def("get", [](py::object mapping, py::object key, py::object fallback) {
        return plixa::get(mapping, key, fallback);
    });
    // One read of a configuration view: "given", "get", "flag" or "text".
    m.def("config_read",
          [](py::object config, const std::string& what, const char* key, py::object fallback,
             bool reads_empty) -> py::object {
              // reads_empty decides how a config of None is treated: as an empty configuration or
              // as an error.
              const plixa::ConfigView view(config, reads_empty
                                                       ? plixa::ConfigView::IfNone::reads_empty
                                                       : plixa::ConfigView::IfNone::raise);
              if (what == "given") return py::bool_(view.given());
              if (what == "flag") return py::bool_(view.flag(key, plixa::truthy(fallback)));
              // The fallback is turned into text first, so None becomes "None". The temporary
              // string behind c_str() lives until the whole expression ends, which covers the
              // call.
              if (what == "text")
                  return py::str(view.text(key, py::str(fallback).cast<std::string>().c_str()));
              // Any other value of what, not only "get", ends up here.
              return view.get(key, fallback);
          });
    // The label (ns) of the averaging period of each time (ns) of a period
    // name, or None for a name that has no periods.
    m.def("period_labels",
          [](const std::vector<std::int64_t>& times, const std::string& name) -> py::object {
              const std::optional<plixa::AveragePeriod> period = plixa::average_period(name);
              if (!period) return py::none();
              std::vector<std::int64_t> labels;
              for (std::int64_t t : times) {
                  // Floor division puts times before the origin on the right day: -1 ns belongs to
                  // day -1, while C++ division would truncate to day 0.
                  const std::int64_t day = plixa::floor_div(t, plixa::kNanosPerDay);
                  // Time to day, day to period number, period number to label day, and back to
                  // nanoseconds, so a label falls on a whole day.
                  labels.push_back(
                      plixa::period_label_day(*period, plixa::period_number(*period, day)) *
                      plixa::kNanosPerDay);
              }
              // The resampling rule travels with the labels, so a test can compare them with what
              // a resampling under that rule gives.
              return py::make_tuple(plixa::resampling_rule(*period), labels);
          });
    m.def("as_double", [](py::object value) { return plixa::as_double(value); });
    m.def("try_as_double", [](py::object value) -> py::object {
        double number;
        // number has no value until the conversion succeeds, so it is read only after this test.
        if (!plixa::try_as_double(value, number)) return py::none();
        return py::float_(number);
    });
    m.def("experiment_labels", [](py::object config, py::object experiment) {
        return plixa::experiment_label(plixa::experiment_label_map(config), experiment);
    });
    // The same under one of the named pairings.
    m.def("experiment_labels_with", [](py::object config, py::object experiment,
                                       const std::string& pairing) {
        // Any other pairing name, a misspelt one included, selects kLabelsOfEqualLists.
        const plixa::LabelPairing& chosen = pairing == "shorter"  ? plixa::kLabelsUpToShorterList
                                            : pairing == "series" ? plixa::kSeriesFigureLabels
                                            : pairing == "collocated"
                                                ? plixa::kCollocatedFigureLabels
                                                : plixa::kLabelsOfEqualLists;
        return plixa::experiment_label(plixa::experiment_label_map(config, chosen), experiment);
    });
    m.def("find_directory_ignoring_case", [](py::object parent, const std::string& name) {
        // An empty optional becomes None; the py::object around it gives both branches of the
        // conditional one type.
        auto found = plixa::find_directory_ignoring_case(parent, name);
        return found ? *found : py::object(py::none());
    });
    // The guard lives until the lambda ends, so body runs entirely within its scope, and the scope
    // is also left when body raises.
    m.def("locked", [](py::object lock, py::object body) {
        plixa::PythonLockGuard held(lock);
        return body();
    });

    // Text that is not UTF-8 (a str with lone surrogates) crossing into C++
    // and back: in a C++ exception, a raised error, a log record, a text rule.
    m.def("throw_with",
          [](py::object message) { throw std::invalid_argument(plixa::utf8_bytes(message)); });
    m.def("raise_error", [](py::object message) {
        plixa::raise_error(PyExc_ValueError, plixa::utf8_bytes(message));
    });
    m.def("log_warning", [](py::object message, py::object logger) {
        // Kept in a variable of its own because only its c_str() pointer is passed on; it has to
        // outlive the warning call. A logger of None becomes a null pointer instead of an empty
        // name.
        const std::string name = logger.is_none() ? std::string() : plixa::utf8_bytes(logger);
        plixa::log::warning(plixa::utf8_bytes(message), logger.is_none() ? nullptr : name.c_str());
    });
    // Goes from str to C++ text, is stripped there and comes back, so both conversions are tested
    // along with the rule.
    m.def("stripped", [](py::object text) {
        return plixa::str_from_utf8(plixa::py_strip(plixa::py_str(text)));
    });

    m.def("gc_paused", [](py::object body) {
        // Must be a named object: an unnamed temporary would be destroyed at the end of its
        // statement, before body runs.
        const plixa::GcPause pause;
        return body();
    });
    m.def("for_each_in_processes",
          [](std::size_t count, unsigned workers, py::object body, py::object done) {
              return plixa::for_each_in_processes(
                  count, workers, [&](std::size_t i) { return plixa::truthy(body(i)); },
                  [&](std::size_t i) {
                      // done may be None when a test is interested only in the return value.
                      if (!done.is_none()) done(i);
                  });
          });
    m.def("for_each_with_results",
          [](std::size_t count, unsigned workers, py::object body, py::object done) {
              // Unlike the probe before it, this one passes on the Python object each body
              // returns, together with its index.
              plixa::for_each_in_processes_with_results(
                  count, workers, [&](std::size_t i) { return body(i); },
                  [&](std::size_t i, py::object result) { done(i, result); });
          });
    m.def("for_each_in_order",
          [](std::size_t count, unsigned workers, py::object body, std::vector<std::size_t> order) {
              // The results are thrown away; the probe exists for the order argument, whose effect
              // a test has to observe through body itself.
              plixa::for_each_in_processes_with_results(
                  count, workers, [&](std::size_t i) { return body(i); },
                  [](std::size_t, py::object) {}, order);
          });
    m.def("while_next_pool_draws", [](py::object call, py::object meanwhile) {
        // Return values of both callables are discarded; a test sees the interplay only through
        // their side effects.
        plixa::while_next_pool_draws([&] { call(); }, [&] { meanwhile(); });
    });
    m.def("forget_once", [] { plixa::log::forget_once(); });
    m.def("log_once", [](py::object key, py::object message) {
        plixa::log::once(plixa::log::WARNING, plixa::utf8_bytes(key), plixa::utf8_bytes(message));
    });
    m.def("remember_ticks", [](py::object figure) { plixa::remember_ticks(figure); });
    m.def("figure_workers", [](py::object config, std::size_t count) {
        return plixa::figure_workers(config, count);
    });
    // Returned as bytes because pybind11 would decode a C++ string as UTF-8, which fails for other
    // content.
    m.def("read_file", [](py::object path) { return py::bytes(plixa::read_file(path)); });
    m.def("write_file_atomically", [](py::object path, py::bytes content) {
        // The conversion takes the length from the bytes object, so NUL bytes inside the content
        // are kept.
        plixa::write_file_atomically(path, std::string(content));
    });
    // write_replacing with the target as C++ text, the writer a Python call.
    m.def("write_replacing_text", [](py::object target, py::object write) {
        plixa::write_replacing(plixa::utf8_bytes(target), [&](const std::string& temporary) {
            // The writer receives the temporary path, not the target, and has to write there. The
            // path is turned back into a str, as the C++ side handles it as text.
            write(plixa::str_from_utf8(temporary));
        });
    });
    m.def("write_replacing", [](py::object target, py::object write) {
        // Here the target stays a Python object and the temporary path already arrives as a str,
        // so neither needs converting.
        plixa::write_replacing(target, [&](const py::str& temporary) { write(temporary); });
    });

    m.def("float_values", [](py::object values) {
        auto array = plixa::as_array<double>(values);
        // An empty array has no element 0 to read, so its pair is (0, 0.0); the values 2.5 and 4
        // give (2, 2.5).
        return py::make_tuple(array.size(), array.size() ? array.at(0) : 0.0);
    });
    m.def("refuse_corrupt_netcdf", [](py::object path) { plixa::refuse_corrupt_netcdf(path); });

    // A bar of `total` steps; `step(i)` (a Python call) runs before the
    // bar advances past step i, logging or printing as a loop body would.
    m.def(
        "progress",
        [](py::ssize_t total, py::object step, bool leave) {
            plixa::ProgressBar bar(total, "Probing", "step", leave, "green");
            // A total of zero or less runs no step, though the bar is still created and destroyed.
            for (py::ssize_t i = 0; i < total; ++i) {
                step(i);
                bar.update();
            }
        },
        py::arg("total"), py::arg("step"), py::arg("leave") = true);
    m.def("in_stage_part", [](const char* name, py::object body) {
        // Named so that it lasts until body has returned or raised.
        plixa::StagePart part(name);
        return body();
    });

    // Sample class for the definition helpers; its state is an attribute of the Python instance,
    // which tests can read and set directly.
    py::object cls = plixa::define_class(m, "Counter", py::handle(), "Counts calls.");
    // The default is declared with py::arg, so Counter() starts at 0 and Counter(3) at 3.
    plixa::define_init(
        cls, "Counter.__init__", [](py::handle self, int start) { self.attr("count") = start; },
        py::arg("start") = 0);
    plixa::define_method(cls, "step", [](py::handle self) {
        // Reads the attribute, adds one and stores it again, so Counter(3).step() returns 4. A
        // count that a test has set to something other than an integer makes the cast raise.
        self.attr("count") = self.attr("count").cast<int>() + 1;
        return self.attr("count");
    });
}
