// The renderer's unit conversion of the reduced field, and of a colour
// range common to several maps.
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "field_buffers.hpp"
#include "map_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "render_state.hpp"

namespace plixa::map_charts {
namespace {

// Python's `a and b and ...`: the first false value, else the last.
py::object python_and(std::initializer_list<py::object> values) {
    // An empty list gives None. The deciding value itself is returned and not a bool, so the log
    // lines can show which value stopped a conversion.
    py::object last = py::none();
    for (const py::object& value : values) {
        if (!truthy(value)) return value;
        last = value;
    }
    return last;
}

py::object text_or_none(const std::optional<std::string>& text) {
    return text ? py::object(py::str(*text)) : py::object(py::none());
}

// Pairs whose scales differ by an offset alone, listed in both directions. The match is on exact
// spelling, so another way of writing the same unit is not found.
bool additive_pair(const std::string& from, const std::string& to) {
    static const std::set<std::pair<std::string, std::string>> pairs = {
        {"K", "degC"}, {"degC", "K"}, {"K", "°C"}, {"°C", "K"}, {"K", "celsius"}, {"celsius", "K"}};
    return pairs.count({from, to}) > 0;
}

std::string traceback_text(const Failure& failure) { return format_traceback(failure.value); }

// Runs values through convert_units with the units now held in the state, so unit_from and unit_to
// must still be the planned ones. The copy going in protects the caller's array from changes in
// place, and the copy coming out shares no memory with the result. Failures propagate to the
// caller.
py::array converted(MapRenderState& s, py::handle values) {
    py::object result = module_attr("convert_units")(
        py::arg("data_var") = cached_attr("numpy", "array")(values, py::arg("copy") = true),
        py::arg("unit_from") = s.unit_from, py::arg("unit_to") = text_or_none(s.unit_to),
        py::arg("variable") = s.variable, py::arg("config") = s.config);
    return cached_attr("numpy", "array")(result, py::arg("copy") = true);
}

}  // namespace

// Decides whether the field needs converting, converts it together with any common colour range,
// and leaves the outcome in the state. After success should_convert_units is true and unit_from
// still names the source unit. After a failure unit_to is empty, should_convert_units is false and
// conversion_failed is set.
void convert_field_units(MapRenderState& s) {
    const bool is_surface_map = !(s.use_zonal || s.use_meridional);
    py::object unit_to = text_or_none(s.unit_to);
    // All the values are built before the first one is tested, so each has to guard against a
    // missing target itself. A missing target gives None, "unknown" gives False, a blank one gives
    // an empty string, and "K" gives "K".
    py::object unit_to_valid = python_and(
        {unit_to, py::bool_(!s.unit_to || *s.unit_to != "unknown"),
         s.unit_to ? py::object(py::str(py_strip(*s.unit_to))) : py::object(py::none())});
    // Units are compared as exact text; equal spellings mean there is nothing to convert.
    s.should_convert_units = python_and(
        {py::str(s.unit_from), unit_to_valid, py::bool_(!s.unit_to || s.unit_from != *s.unit_to)});
    // The truth test must come before the dereference: a true result implies that a target unit is
    // present.
    if (s.is_diff_plot && truthy(s.should_convert_units) &&
        additive_pair(s.unit_from, *s.unit_to)) {
        s.should_convert_units = py::bool_(false);
        const std::string original = *s.unit_to;
        // An offset drops out of a difference: 275.15 K minus 273.15 K is 2, and so is 2 °C minus
        // 0 °C. Applying it would shift the result by about 273. The target becomes the source
        // unit so that it names what the data are in.
        s.unit_to = s.unit_from;
        log::info(s.tag + "Diff plot: skipping additive offset conversion " + s.unit_from + "→" +
                  original + " (offset cancels; data stays in '" + s.unit_from + "')");
    }
    if (s.debug)
        log::debug(s.tag + "Unit conversion check: use_collocation=" +
                   flag_text(s.use_collocation) + ", use_burden=" + flag_text(s.use_burden) +
                   ", is_surface_map=" + flag_text(is_surface_map) + ", unit_from=" + s.unit_from +
                   ", unit_to=" + unit_text(s.unit_to) +
                   ", should_convert=" + py_str(s.should_convert_units));
    if (truthy(s.should_convert_units)) {
        guarded(
            [&] {
                // Taken before mod_vals is replaced, because the logged factor needs both means.
                const double before = summarize_values(s.mod_vals).mean;
                log::debug(s.tag + "BEFORE conversion: mean=" + format_exp(before, 6) +
                           ", unit=" + s.unit_from);
                s.mod_vals = converted(s, s.mod_vals);
                const double after = summarize_values(s.mod_vals).mean;
                // Used in the log line alone. A zero mean would divide by zero, so it reports 1.
                // For an offset conversion the ratio is no true factor: 300 K to 26.85 °C gives
                // about 0.09.
                const double factor = before != 0.0 ? after / before : 1.0;
                log::debug(s.tag + "AFTER conversion: mean=" + format_exp(after, 6) +
                           ", unit=" + unit_text(s.unit_to));
                log::info(s.tag + "Unit conversion APPLIED: " + s.unit_from + " -> " +
                          unit_text(s.unit_to) + ", factor ~" + format_exp(factor, 2));
                // Both ends must be set, as they are converted as one two-element array: 273.15
                // and 300 K become 0 and 26.85 °C. Without this the range would stay in the source
                // unit while the field had moved on.
                if (!s.unified_vmin.is_none() && !s.unified_vmax.is_none()) {
                    // The common range takes the field's own conversion (an
                    // offset as well as a factor), not a ratio of means.
                    py::array pair =
                        converted(s, cached_attr("numpy", "array")(
                                         py::make_tuple(s.unified_vmin, s.unified_vmax),
                                         py::arg("dtype") = "float64"));
                    Array<double> ends = Array<double>::ensure(pair);
                    s.unified_vmin = py::float_(ends.data()[0]);
                    s.unified_vmax = py::float_(ends.data()[1]);
                    log::info(s.tag + "Unified colorbar range converted: vmin=" +
                              format_g(ends.data()[0]) + ", vmax=" + format_g(ends.data()[1]));
                }
                if (s.use_burden)
                    log::info(s.tag + "BURDEN conversion applied: " + s.unit_from + " → " +
                              unit_text(s.unit_to) + ", mean before=" + format_exp(before, 6) +
                              ", mean after=" + format_exp(after, 6));
            },
            [&](const Failure& failure) {
                log::warning(s.tag + "Unit conversion failed: " + failure.message() +
                             ". Continuing with original units");
                log::warning(s.tag + "Traceback: " + traceback_text(failure));
                // This message names the planned unit, so it has to be written before unit_to is
                // reset.
                log::error(s.tag + "The map of " + py_str(s.variable) + " stays in '" +
                           s.unit_from + "', not in '" + unit_text(s.unit_to) +
                           "', and is not compared with the observations; give a target unit, "
                           "or a model table with the unit of " +
                           py_str(s.variable));
                s.conversion_failed = true;
                // The field stays in its own unit: no later stage may name
                // the planned one.
                s.unit_to.reset();
                // Stages that read this flag afterwards must not take the field for a converted
                // one.
                s.should_convert_units = py::bool_(false);
            });
        // Reached after success and failure alike, which keeps the "NO conversion" lines below for
        // maps where none was attempted.
        return;
    }
    if (s.use_burden)
        log::warning(s.tag + "BURDEN: NO conversion applied! unit_from=" + s.unit_from +
                     ", unit_to=" + unit_text(s.unit_to) + ", unit_to_valid=" +
                     py_str(unit_to_valid) + ", is_diff_plot=" + flag_text(s.is_diff_plot) +
                     ", use_log_scale=" + flag_text(s.use_log_scale));
    // The summary has to go through the field, so it is made only when the debug level will print
    // it.
    if (log::enabled(log::DEBUG)) {
        FieldSummary values = summarize_values(s.mod_vals);
        log::debug(s.tag + "NO conversion: data range " + format_exp(values.min, 6) + " to " +
                   format_exp(values.max, 6) + ", mean=" + format_exp(values.mean, 6));
    }
    log::info(s.tag + "NO unit conversion: unit_from='" + s.unit_from + "', unit_to='" +
              unit_text(s.unit_to) + "', unit_to_valid=" + py_str(unit_to_valid) +
              ", should_convert=" + py_str(s.should_convert_units));
}

}  // namespace plixa::map_charts
