/*
 * Supplies the steps around a station map: loading the table, choosing colours and limits, finding
 * the unit, opening the figure, saving it and writing the statistics row. The functions keep no
 * state between calls; what they share travels in arguments, such as the StationNorm that
 * station_norm builds and station_colour_bar reads for its limits. Saving belongs inside the
 * callback given to on_station_map, since the figure is closed as soon as that callback ends.
 */
#include "station_map_support.hpp"

#include <algorithm>
#include <cmath>

#include "driver_support.hpp"
#include "map_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/figures.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::map_charts {
namespace {

using namespace pybind11::literals;

}  // namespace

std::pair<py::object, py::object> read_station_file(py::handle data_file_base,
                                                    py::handle data_format, bool debug) {
    py::object result = module_attr("read_data")(data_file_base, "data_format"_a = data_format,
                                                 "debug"_a = debug, "return_units"_a = true);
    // The reader may answer with a (table, units) pair or with the table alone. Both end up as a
    // pair here, so callers can look up units without first testing for None.
    if (py::isinstance<py::tuple>(result)) {
        std::vector<py::object> parts = unpack_exactly(result, 2);
        return {parts[0], py::dict(parts[1])};
    }
    return {result, py::dict()};
}

py::object value_colour_map(py::handle config) {
    py::object name = ConfigView(config).given() ? ConfigView(config).get("map_colormap", "turbo")
                                                 : py::str("turbo");
    // A name that matplotlib has not registered raises here.
    py::object registered = cached_attr("matplotlib", "colormaps")[name];
    // The set_ calls below change a colour map in place, so they are made on a copy.
    py::object cmap = registered.attr("copy")();
    // The arguments 0.0 and 1.0 must stay floats: matplotlib reads a float as a position along the
    // map but an integer as an index into its colour table, so 1 would give the second colour
    // instead of the last.
    cmap.attr("set_under")(registered(0.0));
    cmap.attr("set_bad")("white");
    cmap.attr("set_over")(registered(1.0));
    return cmap;
}

StationNorm station_norm(py::handle values, bool debug) {
    // nanmin and nanmax skip missing values, so stations without a value do not affect the limits.
    const double low = as_double(cached_attr("numpy", "nanmin")(values));
    const double high = as_double(cached_attr("numpy", "nanmax")(values));
    const double range = high - low;
    double lower, upper;
    // Values from 10 to 30 have a range of 20, so each side gains 1 and the limits become 9 and
    // 31.
    if (range > 0) {
        lower = low - 0.05 * range;
        upper = high + 0.05 * range;
    } else {
        // With a single value the range is 0 and gives no margin, so the margin comes from the
        // value itself. min and max keep the limits in order for either sign: 10 gives 9.5 and
        // 10.5, while -10 gives -10.5 and -9.5.
        lower = std::min(0.95 * low, 1.05 * low);
        upper = std::max(0.95 * low, 1.05 * low);
    }
    if (debug)
        log::debug("Station map norm: vmin=" + format_value(lower, ".3e") +
                   ", vmax=" + format_value(upper, ".3e"));
    return {cached_attr("matplotlib.colors", "Normalize")("vmin"_a = lower, "vmax"_a = upper),
            lower, upper};
}

void station_colour_bar(py::handle figure, py::handle axes, py::handle scatter,
                        const StationNorm& norm, py::handle values, py::handle variable,
                        const std::string& unit, bool debug) {
    py::object divider = module_attr("make_axes_locatable")(axes);
    // The bar takes its own axes, 3% of the map's width. The plain Axes class is named because
    // append_axes otherwise reuses the class of the map axes, which would make the bar a map too.
    py::object bar_axes =
        divider.attr("append_axes")("right", "size"_a = "3%", "pad"_a = 0.1,
                                    "axes_class"_a = cached_attr("matplotlib.axes", "Axes"));
    bar_axes.attr("grid")(false);  // a styled axes grid would sit over the colours
    py::object bar =
        figure.attr("colorbar")(scatter, "cax"_a = bar_axes, "orientation"_a = "vertical",
                                "extend"_a = "both", "spacing"_a = "uniform");
    // A unit of nothing but spaces counts as no unit and leaves the label's unit part empty.
    const bool has_unit = std::any_of(unit.begin(), unit.end(), [](char c) { return c != ' '; });
    py::object unit_label =
        has_unit ? module_attr("format_unit_scientific")(unit) : py::object(py::str(""));
    // The limits come from the norm, not from the values, so the ticks fit the scale the markers
    // were coloured with.
    module_attr("_format_colorbar_label_and_ticks")(
        "cbar"_a = bar, "vmin"_a = norm.lower, "vmax"_a = norm.upper, "mod_vals"_a = values,
        "variable"_a = variable, "unit_label"_a = unit_label, "use_log_scale"_a = false,
        "use_normalized_scale"_a = false, "scale_factor_for_label"_a = py::none(),
        "debug"_a = debug);
}

std::string mapped_unit(py::handle config, py::handle variable, py::handle given_type,
                        py::handle region, bool debug) {
    py::object obs_type = py::reinterpret_borrow<py::object>(given_type);
    // A collocated table is in the run's unit, and its data type is no
    // network: the unit is the configured one, else the network's.
    if (is_text(given_type) && starts_with(text(given_type), "collocated_obs_") &&
        ConfigView(config).given()) {
        // A configured unit ends the search at once: "ppb" is returned as it stands, while a blank
        // text or "unknown" falls through to the network's unit.
        py::object configured = ConfigView(config).get("unit_to", "");
        if (is_text(configured) && !py_strip(text(configured)).empty() &&
            text(configured) != "unknown")
            return text(configured);
        // obs_type is tried before obs_dataset_type. If neither is set, the collocated type itself
        // goes into the lookup below.
        py::object network = ConfigView(config).get("obs_type", py::none());
        if (!truthy(network)) network = ConfigView(config).get("obs_dataset_type", py::none());
        if (truthy(network)) obs_type = network;
    }
    // The configuration's var_spec takes precedence in the catalogue lookup; the variable passed
    // in is the fallback.
    py::object spec = ConfigView(config).given() ? ConfigView(config).get("var_spec", variable)
                                                 : py::reinterpret_borrow<py::object>(variable);
    py::object mapping = style_name("get_var_catalog")("data_type"_a = obs_type,
                                                       "region"_a = region, "variable"_a = spec);
    py::object unit = style_name("get_unit_from_mapping")(mapping, obs_type);
    // A lookup without result gives an empty string. "unknown" is returned unchanged and merely
    // not logged, so callers can receive either.
    const std::string found = truthy(unit) ? text(unit) : std::string();
    if (!found.empty() && found != "unknown" && debug)
        log::debug("Retrieved unit '" + found + "' from mapping for obs variable '" +
                   text(variable) + "' (obs_type='" + text(obs_type) + "')");
    return found;
}

void write_station_statistics(py::handle variable, py::handle obs_type, py::handle region,
                              py::handle time_avg, py::handle plot_file_base, std::size_t count,
                              double min, double max, double mean, double std, bool debug) {
    py::dict row;
    row["Variable"] = variable;
    row["Observation_Type"] = obs_type;
    row["Region"] = region;
    row["TimeAvg"] = time_avg;
    row["N_Stations"] = count;
    row["Min"] = min;
    row["Max"] = max;
    row["Mean"] = mean;
    row["Std"] = std;
    // A list holding one dict makes a one-row DataFrame, with columns in the order the keys were
    // set above.
    py::list rows;
    rows.append(row);
    py::object table = cached_attr("pandas", "DataFrame")(rows);
    module_attr("save_data")(
        "df"_a = table, "output_file_base"_a = str_from_utf8(text(plot_file_base) + "_map_stats"),
        "save_format"_a = "csv", "debug"_a = debug);
}

// pyplot keeps a reference to each figure it manages until it is closed, so figures would pile up
// in memory over many maps without the closing step.
bool on_station_map(py::handle region_bounds,
                    const std::function<bool(const py::object&, const py::object&)>& draw) {
    std::vector<py::object> frame =
        unpack_exactly(module_attr("setup_cartopy_map1")("region_bounds"_a = region_bounds), 2);
    const py::object &figure = frame[0], &axes = frame[1];
    // The figure is closed when drawing ends, also when it fails.
    return run_finally([&] { return draw(figure, axes); },
                       [&] { cached_attr("matplotlib.pyplot", "close")(figure); });
}

void save_station_map(py::handle figure, py::handle plot_file_base, const char* suffix,
                      py::handle save_plot_formats, py::handle config, const char* message) {
    // The suffix carries its own separator: "_map." and "png" turn base "out/o3" into
    // "out/o3_map.png".
    const std::string base = text(plot_file_base);
    for (py::handle format : save_plot_formats) {
        const std::string file = base + suffix + text(format);
        // Asked anew for each format, so formats may be saved at different resolutions.
        py::object dpi = module_attr("get_plot_dpi")(config, format);
        py::dict keywords;
        keywords["dpi"] = dpi;
        keywords["bbox_inches"] = "tight";
        // Gets the bound savefig method and its arguments, not a finished call. The log line
        // follows it, so a save that throws is not reported as written.
        save_figure(figure.attr("savefig"), str_from_utf8(file), keywords);
        log::info(message + file);
    }
}

}  // namespace plixa::map_charts
