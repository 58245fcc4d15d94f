/*
 * Averages a table by moving time into the index, letting pandas work on the indexed frame, and
 * turning the index back into a column. Period names are tried first, then the word mean;
 * everything else, including a time_avg that is not text, ends in a plain copy.
 */
#include "time_averaging.hpp"

#include <optional>

#include "plixa/core/imports.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/periods.hpp"

namespace plixa::averaging {

py::object apply_time_averaging(const py::object& df, const py::object& time_avg,
                                const py::object& variable) {
    // The frame lines follow the root logger's level alone.
    OperationLog operation("apply_time_averaging");
    py::object indexed = df.attr("set_index")("time");
    std::string name = is_text(time_avg) ? utf8_bytes(time_avg) : std::string();
    const std::optional<AveragePeriod> period =
        is_text(time_avg) ? average_period(name) : std::nullopt;
    py::object averaged;
    if (period) {
        // pandas resamples by the periods and labels of the station series.
        averaged = indexed.attr("resample")(resampling_rule(*period)).attr("mean")();
    } else if (is_text(time_avg) && name == "mean") {
        // For a single column name this is one number, which the index below spreads over the
        // rows: 1, 2 and 6 give 3 three times.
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
