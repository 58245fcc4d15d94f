#include "time_averaging.hpp"

#include "plixa/core.hpp"

namespace plixa::averaging {
namespace {

// pandas' resampling rules of the period names ("W": weeks ending on Sunday,
// "M" and "A": labelled by the period's last day).
const char* resampling_rule(const std::string& time_avg) {
    if (time_avg == "daily") return "D";
    if (time_avg == "weekly") return "W";
    if (time_avg == "monthly") return "M";
    if (time_avg == "annual") return "A";
    return nullptr;
}

}  // namespace

py::object apply_time_averaging(const py::object& df, const py::object& time_avg,
                                const py::object& variable, const py::object& debug) {
    // The debug switch is accepted for the callers' sake; the frame lines
    // follow the root logger's level alone.
    OperationLog operation("apply_time_averaging");
    py::object indexed = df.attr("set_index")("time");
    std::string name = is_text(time_avg) ? utf8_bytes(time_avg) : std::string();
    const char* rule = is_text(time_avg) ? resampling_rule(name) : nullptr;
    py::object averaged;
    if (rule != nullptr) {
        averaged = indexed.attr("resample")(rule).attr("mean")();
    } else if (is_text(time_avg) && name == "mean") {
        py::object period_mean = indexed[variable].attr("mean")();
        py::dict columns;
        columns[variable] = period_mean;
        averaged =
            cached_attr("pandas", "DataFrame")(columns, py::arg("index") = indexed.attr("index"));
    } else {
        averaged = indexed.attr("copy")();
    }
    py::object result = averaged.attr("reset_index")();
    operation.finish();
    return result;
}

}  // namespace plixa::averaging
