// The renderer's colour bar, title and legend, its statistics (box and
// table) and the saving of the map.
#include <cmath>

#include "colorbar_labels.hpp"
#include "field_reductions.hpp"
#include "figure_saving.hpp"
#include "file_naming.hpp"
#include "map_statistics.hpp"
#include "map_support.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/experiment_labels.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "render_state.hpp"

namespace plixa::map_charts {
namespace {

// Three decimals are for the log line and the box only; the CSV table takes the unrounded values
// straight from the statistics.
std::string f3(double value) { return format_fixed(value, 3); }

// Absent text, empty text and text of nothing but whitespace all count as blank. The test for a
// value comes first because the optional is dereferenced after it.
bool non_blank(const std::optional<std::string>& text) {
    return text && !text->empty() && !py_strip(*text).empty();
}

// The label of an experiment from the configured lists, or its own name.
py::object label_of(py::handle name, py::handle config) {
    return experiment_label(experiment_label_map(config, kLabelsUpToShorterList), name);
}

// Builds a table of exactly one row, its columns in the order of the list. Each value is wrapped
// in a one-element list because pandas refuses a dict of bare scalars without an index.
py::object table_of(std::initializer_list<std::pair<const char*, py::object>> columns) {
    py::dict data;
    for (const auto& [name, value] : columns) {
        py::list cell;
        cell.append(value);
        data[name] = cell;
    }
    return cached_attr("pandas", "DataFrame")(data);
}

// Collocation is a parameter and not read from the state, because model_statistics asks for a base
// without it whatever the run's flag says.
std::string file_base(MapRenderState& s, bool collocation, py::handle data_type) {
    // The values are matched by position, so their order must follow the members of
    // PlotBaseRequest. The experiment goes in twice: as a one-element tuple (None when the name is
    // empty) and as the bare name.
    PlotBaseRequest request{
        s.output_base,
        s.config,
        s.region,
        s.variable,
        s.time_avg,
        s.start_date,
        s.end_date,
        s.obs_type,
        truthy(s.exp_name) ? py::object(py::make_tuple(s.exp_name)) : py::object(py::none()),
        s.exp_name,
        collocation};
    (void)data_type;  // the data type does not change the base
    return get_plot_file_base(request);
}

// Both conditions are needed for the collocated form: with collocation on and obs_type "abc" the
// result is "collocated_obs_abc", while without an observation type it falls back to data_type.
std::string filename_data_type(MapRenderState& s) {
    if (s.use_collocation && truthy(s.obs_type)) return "collocated_obs_" + py_str(s.obs_type);
    return py_str(s.data_type);
}

// The statistics of the field at the sites (logged, saved as
// '<base>_map_stats.csv'): the text of the map's box, empty without
// statistics.
std::string site_statistics(MapRenderState& s) {
    // Works from the site lists and the two-dimensional model coordinates, so the stages that fill
    // them must have run before this one.
    py::object stats = compute_map_statistics(s.obs_lats, s.obs_lons, s.obs_vals, s.mod_lats_2d,
                                              s.mod_lons_2d, s.mod_vals, s.debug);
    // No result or an empty one ends here: nothing is logged or saved, and the empty text later
    // makes place_title_and_statistics leave out the box.
    if (stats.is_none() || !truthy(stats)) return "";
    auto value = [&](const char* key) { return f3(as_double(stats[key])); };
    const std::string n = py_str(stats["N"]);
    log::info("Map statistics [" + py_str(s.exp_name) + "]: N=" + n + ", MB=" + value("MB") +
              ", RMSE=" + value("RMSE") + ", R=" + value("R") + ", Mean_Obs=" + value("Mean_Obs") +
              ", Mean_Mod=" + value("Mean_Mod"));
    const std::string stats_text = "N=" + n + "  MB=" + value("MB") + "  RMSE=" + value("RMSE") +
                                   "  R=" + value("R") + "  O-Mean=" + value("Mean_Obs") +
                                   "  M-Mean=" + value("Mean_Mod");
    // A base given by the caller wins. Otherwise one is formed for this table alone and not stored
    // in the state; save_map forms its own when it needs one.
    std::string base = s.plot_file_base.is_none()
                           ? file_base(s, s.use_collocation, py::str(filename_data_type(s)))
                           : py_str(s.plot_file_base);
    // The suffix goes on the local copy, so the figure's file name is not touched. The test keeps
    // it from being doubled: "x_burden" stays as it is, "x" becomes "x_burden".
    if (s.use_burden && !contains(base, "_burden")) base += "_burden";
    py::object table = table_of({{"Variable", s.variable},
                                 {"Experiment", s.exp_name},
                                 {"Region", s.region},
                                 {"TimeAvg", s.time_avg},
                                 {"N_Stations", stats["N"]},
                                 {"MB", stats["MB"]},
                                 {"RMSE", stats["RMSE"]},
                                 {"R", stats["R"]},
                                 {"Mean_Obs", stats["Mean_Obs"]},
                                 {"Mean_Mod", stats["Mean_Mod"]}});
    // The answer of the save only decides whether the debug message appears; the text for the box
    // is returned either way.
    if (save_statistics_table(table, base + "_map_stats", s.debug) && s.debug)
        log::debug("Saved statistics to: " + base + "_map_stats.csv");
    return stats_text;
}

// The model's own statistics, over the cells the map shows (saved as
// '<base>_map_stats.csv'): the text of the map's box.
std::string model_statistics(MapRenderState& s) {
    std::vector<double> cells = field_values_in_region(s);
    FieldSummary model;
    {
        // The interpreter lock is released for the summary alone, which is handed only a pointer
        // to plain doubles and a count. The block must end before the tables and strings below
        // touch Python objects again.
        py::gil_scoped_release release;
        model = summarize(cells.data(), cells.size());
    }
    const std::string stats_text =
        "Model stats: Min=" + format_exp(model.min, 2) + "  Max=" + format_exp(model.max, 2) +
        "  Mean=" + format_exp(model.mean, 2) + "  Std=" + format_exp(model.std, 2) +
        "  N=" + std::to_string(model.count);
    if (s.debug) log::debug("Mod-only stats: " + stats_text);
    // A base formed here passes false for collocation, since these figures describe the model
    // alone.
    const std::string base =
        s.plot_file_base.is_none() ? file_base(s, false, s.data_type) : py_str(s.plot_file_base);
    // The table takes the summary's numbers at full precision; the rounding above concerns only
    // the text of the box.
    py::object table = table_of({{"Variable", s.variable},
                                 {"Experiment", s.exp_name},
                                 {"Region", s.region},
                                 {"TimeAvg", s.time_avg},
                                 {"N_Gridpoints", py::int_(model.count)},
                                 {"Min", py::float_(model.min)},
                                 {"Max", py::float_(model.max)},
                                 {"Mean", py::float_(model.mean)},
                                 {"Std", py::float_(model.std)}});
    save_statistics_table(table, base + "_map_stats", s.debug);
    return stats_text;
}

// The title and, when the configuration shows statistics, their box.
void place_title_and_statistics(MapRenderState& s, const std::string& stats_text) {
    // The title is set before the early return below, so a map without statistics still gets it.
    // Its text must already have been composed by add_colorbar_and_title.
    s.ax.attr("set_title")(s.title, py::arg("fontsize") = 16, py::arg("pad") = 10,
                           py::arg("fontfamily") = "serif");
    // A missing or empty configuration counts as "show"; only a configuration that turns
    // map_show_stats off hides the box.
    const bool show_stats = !truthy(s.config) || ConfigView(s.config).flag("map_show_stats", true);
    if (stats_text.empty() || !show_stats) return;
    py::dict box;
    box["boxstyle"] = "round,pad=0.3";
    box["facecolor"] = "white";
    box["alpha"] = 0.85;
    box["edgecolor"] = "black";
    box["linewidth"] = 0.5;
    // With transAxes the position is a fraction of the axes and not degrees, so the box sits at
    // the top centre whatever region is drawn. Aligned by its top edge, it grows downwards from
    // 0.97, and the high zorder keeps it above the field and the sites.
    s.ax.attr("text")(0.5, 0.97, stats_text, py::arg("transform") = s.ax.attr("transAxes"),
                      py::arg("fontsize") = s.publication_style ? 12 : 10, py::arg("ha") = "center",
                      py::arg("va") = "top", py::arg("fontfamily") = "serif",
                      py::arg("zorder") = 100, py::arg("bbox") = box);
}

// The legend: proxies for the field and, with sites, the observations.
void add_legend(MapRenderState& s, bool has_sites) {
    py::handle line = cached_attr("matplotlib.lines", "Line2D");
    py::list entries;
    const int marker = 10;
    const bool difference = ConfigView(s.config).flag("is_diff_plot", false);
    // Each entry is a line of a single point with no line width, so only its marker shows. The
    // proxies are handed to the legend and never added to the axes, so nothing appears on the map
    // at (0, 0).
    auto proxy = [&](const char* shape, py::handle face, const char* label) {
        py::list zero;
        zero.append(0);
        return line(zero, zero, py::arg("marker") = shape, py::arg("color") = "w",
                    py::arg("markerfacecolor") = face, py::arg("markeredgecolor") = "black",
                    py::arg("markersize") = marker, py::arg("linewidth") = 0,
                    py::arg("label") = label);
    };
    // The square takes the colour from the middle of the colour map, as one marker cannot show the
    // whole range.
    entries.append(proxy("s", s.cmap(0.5), difference ? "Diff" : "Mod"));
    if (has_sites) entries.append(proxy("o", py::str("red"), "Obs"));
    // Matplotlib ignores fontsize once prop is given, so the size in this dict is the one that
    // sets the legend's text.
    py::dict font;
    font["family"] = "serif";
    font["size"] = 12;
    py::object legend = s.ax.attr("legend")(
        py::arg("handles") = entries, py::arg("loc") = "lower left", py::arg("fontsize") = 12,
        py::arg("prop") = font, py::arg("framealpha") = 0.9,
        py::arg("fancybox") = s.publication_style, py::arg("shadow") = s.publication_style,
        py::arg("handlelength") = 0.5, py::arg("handleheight") = 0.5, py::arg("borderpad") = 0.3,
        py::arg("labelspacing") = 0.2, py::arg("handletextpad") = 0.3);
    for (py::handle text : legend.attr("get_texts")()) text.attr("set_color")("black");
}

// The figure saved in every format under the plot file base (formed when
// none was given), then closed.
void save_map(MapRenderState& s) {
    // Stored in the state and not kept local, because both the save and the closing message below
    // read it from there.
    if (s.plot_file_base.is_none())
        s.plot_file_base =
            str_from_utf8(file_base(s, s.use_collocation, py::str(filename_data_type(s))));
    // The kind only describes the map in the text passed to the save; the file suffix is "_map" in
    // every case. The combined test must come before the plain burden test, which would otherwise
    // catch it. Burden with collocation but without observations gives "burden", and model with
    // observations but no collocation keeps "map".
    std::string kind = "map";
    if (s.use_burden && s.use_collocation && s.use_obs)
        kind = "burden-collocated";
    else if (s.use_burden)
        kind = "burden";
    else if (s.use_collocation && s.use_obs)
        kind = "collocated";
    else if (s.use_mod && !s.use_obs)
        kind = "mod-only";
    save_plot_file(s.fig, s.plot_file_base, py::str("_map"), s.save_plot_formats,
                   s.publication_style, s.config, py::str(kind + " map"));
    if (ConfigView(s.config).flag("is_diff_plot", false))
        log::info(s.tag + "plot_gridded_model_with_obs EXIT: Successfully saved diff plot to " +
                  py_str(s.plot_file_base) + "_map");
    // pyplot holds on to every figure it created until it is closed, so without this a run over
    // many maps would keep them all in memory. It has to follow the save, which still needs the
    // figure.
    py::reinterpret_borrow<py::object>(pyplot()).attr("close")(s.fig);
}

}  // namespace

// Runs after the field is drawn, since the bar is built from the drawn object in cs. It only
// composes the title; write_statistics_and_save places it.
void add_colorbar_and_title(MapRenderState& s) {
    if (s.debug)
        log::debug(s.tag +
                   "Colorbar settings: spacing='uniform', drawedges=False, scientific_mode=" +
                   flag_text(s.use_scientific_colorbar));
    py::object plt = py::reinterpret_borrow<py::object>(pyplot());
    py::object mappable = s.cs;
    // Without a model field there is no drawn field to describe, so a stand-alone mappable with
    // the same colour map and norm carries the bar. The empty array is there because some
    // Matplotlib releases refuse a colour bar for a mappable that has none.
    if (!s.use_mod) {
        mappable = plt.attr("cm").attr("ScalarMappable")(py::arg("cmap") = s.cmap,
                                                         py::arg("norm") = s.norm);
        mappable.attr("set_array")(py::list());
    }
    // Pointed ends on both sides mark that values beyond the colour range may occur and take the
    // end colours.
    py::object cbar = plt.attr("colorbar")(
        mappable, py::arg("ax") = s.ax, py::arg("orientation") = "horizontal",
        py::arg("pad") = 0.05, py::arg("aspect") = 28, py::arg("shrink") = 0.5,
        py::arg("spacing") = "uniform", py::arg("drawedges") = false, py::arg("extend") = "both");
    cbar.attr("outline").attr("set_edgecolor")("black");
    cbar.attr("outline").attr("set_linewidth")(0.5);
    py::object axes = cbar.attr("ax");
    axes.attr("tick_params")(py::arg("labelsize") = 10, py::arg("direction") = "out",
                             py::arg("length") = 4, py::arg("width") = 0.5);
    axes.attr("tick_params")(py::arg("which") = "minor", py::arg("direction") = "out",
                             py::arg("length") = 2, py::arg("width") = 0.3);
    for (py::handle label : axes.attr("xaxis").attr("get_ticklabels")())
        label.attr("set_fontfamily")("serif");

    std::string unit_label;
    // The target unit is shown only when a conversion was decided and the unit has visible text. A
    // target of "  " falls through to unit_from, and when that is blank too the label becomes
    // "unknown" with a warning.
    if (truthy(s.should_convert_units) && non_blank(s.unit_to)) {
        unit_label = *s.unit_to;
        log::info(s.tag + "Colorbar unit: '" + unit_label + "' (converted from " + s.unit_from +
                  ")");
    } else if (!s.unit_from.empty() && !py_strip(s.unit_from).empty()) {
        unit_label = s.unit_from;
        log::info(s.tag + "Colorbar unit: '" + unit_label + "' (original, no conversion applied)");
    } else {
        unit_label = "unknown";
        log::warning(s.tag +
                     "Colorbar unit: unknown - both unit_from and unit_to are empty or invalid");
    }
    // Only the formatted copy goes on the bar. The raw unit_label is kept for the comparisons
    // below, which formatting could otherwise defeat by changing the spelling.
    py::object formatted = module_attr("format_unit_scientific")(unit_label);
    // A burden map that was not brought to a column unit shows the plain sum
    // of the field over its levels: the label says so.
    if (s.use_burden && !truthy(s.should_convert_units) && unit_label != "unknown" &&
        unit_label != "kg/m2")
        formatted = py::str(py_str(formatted) + ", sum over model levels");
    ColorbarLabelRequest label{cbar,
                               s.vmin,
                               s.vmax,
                               s.mod_vals,
                               s.variable,
                               formatted,
                               py::none(),
                               s.minor_tick_positions,
                               s.tick_positions_temp,
                               s.use_log_scale,
                               s.use_normalized_scale,
                               s.scale_factor_for_label,
                               s.debug};
    format_colorbar_label_and_ticks(label);

    // The title text; it is placed after the statistics tables.
    const std::string region_label = py_str(module_attr("get_readable_region_name")(s.region));
    py::object exp_label = label_of(s.exp_name, s.config);
    // A difference map replaces the single label by both experiments: without configured labels,
    // "A" and "B" give "A - B".
    if (ConfigView(s.config).flag("is_diff_plot", false)) {
        py::object experiment = ConfigView(s.config).get("diff_exp_name", "");
        py::object reference = ConfigView(s.config).get("diff_ref_name", "");
        exp_label = py::str(py_str(label_of(experiment, s.config)) + " - " +
                            py_str(label_of(reference, s.config)));
    }
    const std::string dates =
        strftime(s.start_date, "%Y-%m-%d") + " to " + strftime(s.end_date, "%Y-%m-%d");
    // Only whole days count. A span from midnight to 18:00 of the same day has days = 0 and shows
    // time_avg, while a span of 30 days shows "average".
    py::object elapsed = s.end_date - s.start_date;
    const bool averaged = as_double(elapsed.attr("days")) > 0;
    const std::string time_label = averaged ? "average" : py_str(s.time_avg);
    s.title = region_label + (s.use_burden ? ": Burden " : ": ") + py_str(exp_label) + " " +
              py_str(module_attr("format_variable_name")(s.variable)) + " (" + dates + ", " +
              time_label + ")" + (s.use_log_scale ? " (log scale)" : "");
}

// Saving comes last because save_map closes the figure; the box, the title and the legend must be
// on it by then.
void write_statistics_and_save(MapRenderState& s) {
    std::string stats_text;
    const bool has_sites = py::len(s.obs_lats) > 0;
    // A field left in its own unit is not scored against observations in
    // the run's unit.
    if (has_sites && !s.conversion_failed) stats_text = site_statistics(s);
    // Read before the model's statistics so that a hidden box also spares their computation and
    // their table. The site statistics above do not depend on this flag and are saved regardless.
    const bool show_stats_config =
        !truthy(s.config) || ConfigView(s.config).flag("map_show_stats", true);
    // Sites that were gathered but are not in use give way here: the model's text replaces theirs.
    // With sites in use and a failed conversion neither text is made, and the map has no box.
    if (show_stats_config && (!has_sites || !s.use_obs)) stats_text = model_statistics(s);
    place_title_and_statistics(s, stats_text);
    add_legend(s, has_sites);
    save_map(s);
}

}  // namespace plixa::map_charts
