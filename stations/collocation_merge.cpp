/*
 * Joins an observation file and the files of the experiments into one collocated table and hands
 * it to save_data. merge_obs_mod drives the rest: it names all inputs, settles the target unit,
 * then reads, renames and converts one file after another, and finally merges the frames. Position
 * carries meaning throughout, since file 0 is the observations and file i belongs to experiment i
 * - 1. The outcome of the conversions is collected in one ConvertedUnits, which feeds both the
 * column units and the global attributes of the saved file.
 */
#include "collocation_merge.hpp"

#include <set>

#include "dataset_support.hpp"
#include "module_state.hpp"
#include "plixa/core/config.hpp"
#include "plixa/core/gc.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/settings.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::stations {

namespace {

// The comparison is exact and case-sensitive. A word outside this list makes converted_frame read
// the mapping's 'unit_obs' instead of 'unit_model'.
bool is_model_word(const std::string& data_type) {
    return data_type == "mod" || data_type == "model" || data_type == "mod_tavg" ||
           data_type == "mod_ver0d";
}

// Uses Python's own number formatting, so 0.00012345 is logged as 1.234500e-04.
std::string format_e6(double value) {
    return py::str("{:.6e}").attr("format")(value).cast<std::string>();
}

// The specification and the model name the variable mapping is asked for.
std::pair<py::object, py::object> spec_and_model(const MergeRequest& r) {
    // With a configuration, 'var_spec' replaces the variable as the key of the catalog lookup, and
    // the variable itself is the fallback. Without one there is no model name to give either.
    const ConfigView settings(r.config);
    if (settings.given()) return {settings.get("var_spec", r.variable), settings.get("model")};
    return {r.variable, py::none()};
}

// What is known of an input before its file is read. The entries stand in the order of the file
// list, so inputs[i] describes files[i] even when earlier files are skipped. The label appears in
// log lines and selects the conversion settings, and the column is the name of the values in the
// merged table.
struct Input {
    std::string label;
    std::string column;
    py::object data_type;
};

// Label, value column and data type of every input, before any file is
// read: two inputs that would write one value column are refused.
std::vector<Input> input_names(const MergeRequest& r, std::size_t count,
                               const std::vector<py::object>& experiments) {
    const std::string variable = py::str(r.variable);
    std::vector<Input> inputs;
    std::set<std::string> seen;
    // For variable O3, experiments ['a'] and three files the columns are O3_obs, O3_a and O3_exp1.
    // An experiment without a name is numbered from 0 by its place among the experiments, so with
    // no names at all the first one is exp0.
    for (std::size_t i = 0; i < count; ++i) {
        Input input;
        if (i == 0) {
            input = {"OBS", variable + "_obs", r.obs_type};
        } else {
            input.label = i - 1 < experiments.size() ? py_str(experiments[i - 1])
                                                     : "exp" + std::to_string(i - 1);
            input.column = variable + "_" + input.label;
            input.data_type = r.mod_type;
        }
        // insert reports false when the column is already in the set. An experiment named 'obs' is
        // refused as well, because its column would equal that of the observations.
        if (!seen.insert(input.column).second)
            throw py::value_error("Two inputs of the collocation would write the value column '" +
                                  input.column + "' (check the experiment names)");
        inputs.push_back(input);
    }
    return inputs;
}

// The settings handed to the unit conversion of one frame: the observation
// frame never takes the model-side factor `unit_fac`.
py::object conversion_settings(const MergeRequest& r, const Input& input) {
    // Experiments get the run's configuration unchanged, and without a configuration there is
    // nothing to adapt.
    if (input.label != "OBS" || r.config.is_none()) return r.config;
    const std::string obs_type = py_lower(py_str(r.obs_type));
    const ConfigView settings(r.config);
    // Observation types that start with 'ghost', in any letter case, do not look at 'obs_fac' and
    // go on to the configuration without the model's factor.
    if (!starts_with(obs_type, "ghost") && settings.given()) {
        py::object factor = settings.get("obs_fac", py::float_(1.0));
        if (!truthy(factor.attr("__eq__")(1.0))) {
            // The conversion reads its factor from 'unit_fac', so the observations' own factor is
            // handed over under that key. The dict holds nothing else, which means no other
            // setting of the run reaches this conversion.
            py::dict own;
            own["unit_fac"] = factor;
            return std::move(own);
        }
    }
    return without_unit_factor(r.config);
}

// Only reports which time matching applies. It returns nothing, and the merge takes place in the
// same way whatever it finds.
void temporal_method_box(const MergeRequest& r) {
    bool requested = false;
    py::object method = py::none();
    if (ConfigView(r.config).given() &&
        truthy(r.config.attr("__contains__")("temporal_interp_method"))) {
        method = r.config["temporal_interp_method"];
        // An empty string and the text 'None' count as no request, just like a real None.
        requested = !method.is_none() && !text_equals(method, "") && !text_equals(method, "None");
    }
    if (requested) {
        // The flag lives in the module's state, so the box appears at the first merge that
        // requests a method and later merges stay quiet.
        if (module_flag("_temporal_interp_warning_shown")) return;
        const std::string rule(80, '=');
        log::warning(rule);
        log::warning("TEMPORAL INTERPOLATION FEATURE IS CURRENTLY UNDER DEVELOPMENT");
        log::warning("Requested method: '" + py_str(method) + "'");
        log::warning("Falling back to default behavior: exact time matching (no interpolation)");
        log::warning(rule);
        set_module_flag("_temporal_interp_warning_shown", true);
    } else if (r.debug) {
        log::debug("Temporal interpolation DISABLED: using exact time matching (default)");
    }
}

// The path of an input without its format's extension (only a trailing
// one: a folder named like "run.csv.d" stays whole).
py::object without_extension(py::handle path, const std::string& extension) {
    // With extension '.csv' the path 'run.csv.d/o3.csv' becomes 'run.csv.d/o3'. A path that does
    // not end in the extension is returned as the same Python object, not as text.
    const std::string text = py_str(path);
    if (ends_with(text, extension))
        return str_from_utf8(text.substr(0, text.size() - extension.size()));
    return py::reinterpret_borrow<py::object>(path);
}

// The experiments' names, as given.
std::vector<py::object> experiment_names(const MergeRequest& r) {
    // Each name is kept as an owned reference and is turned into text only where a label is
    // needed. None gives an empty list, and input_names then numbers the experiments.
    std::vector<py::object> experiments;
    if (!r.experiments.is_none())
        for (py::handle e : r.experiments)
            experiments.push_back(py::reinterpret_borrow<py::object>(e));
    return experiments;
}

// Whether the configuration says that the variable has no target unit
// ("unit_to" given as None).
bool unit_not_applicable(const MergeRequest& r) {
    // A key that is present with the value None differs from an absent key: {'unit_to': None}
    // gives true, {} gives false. The order of the tests matters, since a missing configuration
    // cannot be asked for a key and an absent key cannot be read.
    return !r.config.is_none() && truthy(r.config.attr("__contains__")("unit_to")) &&
           r.config["unit_to"].is_none();
}

// The target unit: the model mapping's, else the configured one; empty when
// neither says (the observations' unit is then taken, see obs_unit_fallback).
std::string target_unit(const MergeRequest& r, const std::string& variable, bool not_applicable) {
    // Stays empty for a variable without a target unit. The caller tests not_applicable again
    // before it falls back to the observations' unit, so an intended empty target is not filled in
    // later.
    std::string target;
    const ConfigView run_settings(r.config);
    py::object configured = run_settings.given() ? run_settings.get("unit_to", "") : py::str("");
    auto configured_text = [&] {
        return configured.is_none() ? std::string() : py_str(configured);
    };
    if (not_applicable) {
        log::info("Variable '" + variable +
                  "': target unit is N/A — skipping unit conversion in merge_obs_mod");
    } else {
        auto [spec, model] = spec_and_model(r);
        py::object mapping = own_global("get_var_catalog")(py::arg("data_type") = r.mod_type,
                                                           py::arg("variable") = spec,
                                                           py::arg("model_name") = model);
        py::object unit_to = mapping.attr("get")("unit_to");
        // If the mapping says 'unknown' and the configuration 'ppb', the first line yields
        // 'unknown' and the second replaces it by 'ppb'. With nothing configured the result is
        // empty, which lets the caller try the observations' unit. A configured 'unknown' is not
        // empty and therefore stops that search.
        target = !unit_to.is_none() && truthy(unit_to) ? py_str(unit_to) : configured_text();
        if (target.empty() || target == "unknown") target = configured_text();
    }
    if (r.debug && !target.empty()) log::debug("Target unit for collocation: " + target);
    return target;
}

// The table of input file i, without the file's row counts and row
// numbers; none when it is empty or unreadable (reported).
py::object read_input_frame(const MergeRequest& r, const py::object& file, std::size_t i,
                            std::size_t count) {
    const std::string format = py_str(r.save_data_format);
    if (r.debug)
        log::debug("Reading file " + std::to_string(i + 1) + "/" + std::to_string(count) + ": " +
                   py_str(file));
    py::object base;
    // read_data takes the base name and the format separately, so the extension has to come off
    // first. Other formats end the whole merge with a ValueError, unlike an unreadable file, which
    // is only skipped.
    if (format == "csv" || format == "nc") {
        base = without_extension(file, "." + format);
    } else {
        log::error("save_data_format [" + format + "] unknown!");
        throw py::value_error("save_data_format [" + format + "] unknown!");
    }
    py::object read =
        own_global("read_data")(base, py::arg("data_format") = r.save_data_format,
                                py::arg("return_units") = true, py::arg("debug") = r.debug);
    // With return_units the reader may give a (table, units) pair or a bare table. Only the table
    // is used, because the source units are taken from the variable mapping in converted_frame.
    py::object table =
        PyTuple_Check(read.ptr()) && py::len(read) == 2 ? py::object(read[py::int_(0)]) : read;
    // None has to be tested first, since it has no 'empty' attribute.
    if (table.is_none() || truthy(table.attr("empty"))) {
        log::warning(py_str(file) + " is empty or unreadable.");
        return py::none();
    }
    // The copy keeps the later renaming and new columns away from the table that read_data
    // returned.
    py::object frame = table.attr("copy")();
    // Row counts and the reader's row numbers belong to the file, not to
    // the collocated table.
    for (const char* dropped : {"n_valid", "index"})
        if (truthy(frame.attr("columns").attr("__contains__")(dropped)))
            frame = frame.attr("drop")(py::arg("columns") = dropped);
    return frame;
}

// The observations' unit as the target when nothing else gave one.
std::string obs_unit_fallback(const MergeRequest& r) {
    // Asks the catalog with the observation type and without a model name, where target_unit asks
    // with the model type. It is the last source of a target, so instead of an empty text it
    // returns 'unknown' when it finds no unit.
    auto [spec, model] = spec_and_model(r);
    py::object mapping = own_global("get_var_catalog")(py::arg("data_type") = r.obs_type,
                                                       py::arg("variable") = spec);
    py::object unit =
        import_now("plixa.py.style").attr("get_unit_from_mapping")(mapping, r.obs_type);
    const std::string target = unit.is_none() || !truthy(unit) ? "unknown" : py_str(unit);
    if (target == "unknown")
        log::warning(
            "Could not determine target unit from variable spec, config, or obs "
            "mapping - unit_to set to 'unknown'");
    else
        log::debug("Using obs unit as final fallback: " + target);
    return target;
}

// The units of the collocated file and the value columns whose conversion
// failed.
struct ConvertedUnits {
    // Keyed by value column. A converted column is entered with the target unit and a failed one
    // with its source unit, so inputs of one merge can end up with different units. `failed` keeps
    // the order of the inputs.
    py::dict units;
    std::vector<std::string> failed;
};

// The frame's variable column renamed to the input's value column and
// converted from its source's unit to `target`; a failed conversion keeps
// the source unit (reported).
py::object converted_frame(const MergeRequest& r, const Input& input, py::object frame,
                           const std::string& variable, const std::string& target,
                           bool debug_extended, ConvertedUnits& out) {
    // Expects a frame that contains the variable's column; merge_obs_mod checks this before the
    // call. The returned frame has that column under the input's own name, and the unit is
    // recorded in `out`.
    auto [spec, model] = spec_and_model(r);
    py::object mapping =
        own_global("get_var_catalog")(py::arg("data_type") = input.data_type,
                                      py::arg("variable") = spec, py::arg("model_name") = model);
    const std::string frame_type = py_str(input.data_type);
    py::object unit =
        mapping.attr("get")(is_model_word(frame_type) ? "unit_model" : "unit_obs", "");
    std::string source = unit.is_none() ? "" : py_str(unit);
    // A blank unit counts as not found. The conversion is still attempted with 'unknown' as the
    // source, and whether that works is left to convert_units.
    if (strip(source).empty()) {
        source = "unknown";
        log::warning("[" + input.label + "] Source unit not found in mapping for " + frame_type +
                     "/" + variable + " - unit_from set to 'unknown'");
    }
    // All files use the same column name for their values, so each needs its own before the merge:
    // O3 becomes O3_obs in the observations and O3_a for experiment a.
    py::dict rename;
    rename[py::str(variable)] = input.column;
    frame = frame.attr("rename")(py::arg("columns") = rename);
    py::object settings = conversion_settings(r, input);
    py::str column(input.column);
    // An exception inside the first function is passed to the second as a Failure instead of
    // leaving merge_obs_mod, so one input that cannot be converted does not stop the others.
    guarded(
        [&] {
            if (r.debug)
                log::debug("[" + input.label + "] Data BEFORE conversion: mean=" +
                           format_e6(frame[column].attr("mean")().cast<double>()) +
                           ", unit=" + source);
            // convert_units works on a copy, and the frame is assigned only after it has returned.
            // If it throws, the column still holds the source values that the failure branch
            // labels with the source unit.
            py::object converted = own_global("convert_units")(frame[column].attr("copy")(), source,
                                                               target, variable, settings);
            frame[column] = converted;
            out.units[column] = target;
            log::info("[" + input.label + "] Converted unit of " + input.column + ": " + source +
                      " → " + target);
            if (r.debug)
                log::debug("[" + input.label + "] Data AFTER conversion: mean=" +
                           format_e6(frame[column].attr("mean")().cast<double>()) +
                           ", unit=" + target);
            if (debug_extended)
                frame.attr("to_csv")(py_str(r.output_file_base) + "_" + input.column + ".csv",
                                     py::arg("index") = false);
            return 0;
        },
        [&](const Failure& failure) {
            log::error("[" + input.label + "] Unit conversion failed for " + input.column + ": " +
                       failure.message());
            log::warning("[" + input.label + "] Continuing with original units: " + source);
            out.units[column] = source;
            out.failed.push_back(input.column);
            return 0;
        });
    return frame;
}

// The collocated file's station count and units in the caller's global
// attributes, when they are a mapping.
void store_attributes(const MergeRequest& r, std::size_t stations, const std::string& target,
                      const std::vector<std::string>& failed) {
    // Writes into the caller's own object, so the entries remain visible to the caller after the
    // merge. Anything that is not a mapping, None included, is left alone.
    if (!py::isinstance(r.global_attributes, cached_attr("collections.abc", "Mapping"))) return;
    r.global_attributes["valid_station_count"] = std::to_string(stations) + " Sites";
    r.global_attributes["unit_to"] = target;
    // The names are joined by commas, such as 'O3_obs,O3_a'. Without a failure the key is not
    // written at all, so readers can test for its presence.
    if (!failed.empty()) {
        std::string names;
        for (const std::string& name : failed) names += (names.empty() ? "" : ",") + name;
        r.global_attributes["unit_conversion_failed"] = names;
    }
    log::info("Stored unit_to='" + target + "' in collocated file metadata");
}

}  // namespace

// Returns nothing; the result is the file written by save_data plus the entries added to the
// caller's global attributes. Unreadable files and files without the variable are skipped with a
// warning, whereas an empty file list, clashing column names, an unknown format or no usable frame
// at all raise a ValueError.
void merge_obs_mod(const MergeRequest& r) {
    const GcPause no_collections;
    // Without a configuration the extended debug output is off. It does not depend on r.debug, so
    // either can be switched on alone.
    const bool debug_extended =
        ConfigView(r.config).given() && ConfigView(r.config).flag("debug_extended");
    const std::vector<py::object> experiments = experiment_names(r);
    py::list experiment_list;
    for (const py::object& e : experiments) experiment_list.append(e);
    OperationLog op("merge_obs_mod", r.debug);
    if (r.debug) {
        log::debug("Files to merge: " + py_str(r.input_file_list));
        log::debug("Experiments: " + py_str(experiment_list));
        log::debug("Suffix: " + py_str(r.suffix));
    }
    if (r.input_file_list.is_none() || !truthy(r.input_file_list))
        throw py::value_error("At least one input file (obs) is required");
    std::vector<py::object> files;
    for (py::handle path : r.input_file_list)
        files.push_back(py::reinterpret_borrow<py::object>(path));
    // Done before the loop so that a name clash is reported before time is spent on reading. The
    // number of files decides the number of inputs, and surplus experiment names are not used.
    const std::vector<Input> inputs = input_names(r, files.size(), experiments);
    const std::string variable = py::str(r.variable);
    const bool not_applicable = unit_not_applicable(r);
    // Not const, because the loop may still replace an empty target by the observations' unit.
    std::string target = target_unit(r, variable, not_applicable);

    std::vector<py::object> frames;
    std::vector<std::string> value_columns;
    ConvertedUnits converted;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A skipped file adds nothing to frames, but i still advances, so the labels and columns
        // of the files after it stay right.
        py::object frame = read_input_frame(r, files[i], i, files.size());
        if (frame.is_none()) continue;
        // This stands before the column check on purpose of order: an observation table that lacks
        // the variable still settles the target unit for the experiments that follow. It must also
        // precede converted_frame, which needs the target.
        if (i == 0 && target.empty() && !not_applicable) target = obs_unit_fallback(r);
        if (!truthy(frame.attr("columns").attr("__contains__")(variable))) {
            log::warning("Expected column '" + variable +
                         "' not found in file: " + py_str(files[i]));
            continue;
        }
        // frames and value_columns grow together, one entry per accepted file, so that position k
        // means the same input in both when merge_frames receives them.
        frames.push_back(
            converted_frame(r, inputs[i], frame, variable, target, debug_extended, converted));
        value_columns.push_back(inputs[i].column);
    }

    // The next lines use frames[0], so at least one frame is required. One is enough, and it need
    // not be the observations if their file was skipped.
    if (frames.empty()) throw py::value_error("No valid input frames to merge.");
    py::handle to_datetime_fn = cached_attr("pandas", "to_datetime");
    // With 'coerce' pandas turns a time it cannot parse into NaT instead of raising, so a single
    // bad time stamp does not end the merge. All frames need the same treatment, as text and
    // date-times would not match each other.
    frames[0]["time"] = to_datetime_fn(frames[0]["time"], py::arg("errors") = "coerce");
    temporal_method_box(r);
    for (std::size_t k = 1; k < frames.size(); ++k)
        frames[k]["time"] = to_datetime_fn(frames[k]["time"], py::arg("errors") = "coerce");
    MergedTable merged = merge_frames(frames, value_columns);
    py::object table = merged.table;
    // Merges the same frames a second time with the last argument false. This extra table goes
    // only to the debug CSV, and the one that is saved remains merged.table.
    if (debug_extended) {
        // The merged table before the station filter, in the merges' order.
        py::object unfiltered =
            merge_frames(frames, value_columns, false).table.attr("sort_index")();
        unfiltered.attr("to_csv")(
            py_str(r.output_file_base) + "_" + variable + "_collocated_debug.csv",
            py::arg("index") = false);
    }
    log::info("valid stations after collocation: " + std::to_string(merged.stations));
    // Must run before save_data, which receives the same global_attributes object and would
    // otherwise write the file without the station count and unit entries.
    store_attributes(r, merged.stations, target, converted.failed);
    own_global("save_data")(py::arg("df") = table, py::arg("output_file_base") = r.output_file_base,
                            py::arg("save_format") = r.save_data_format, py::arg("debug") = r.debug,
                            py::arg("variable_units") = converted.units,
                            py::arg("global_attributes") = r.global_attributes);
    // Reached only when the merge and the saving have gone through; an exception leaves the
    // function before it.
    op.finish();
}

}  // namespace plixa::stations
