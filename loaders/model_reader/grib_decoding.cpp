// The GRIB branch of the per-file loader: cfgrib opens the file; the fields
// are reduced to the surface level, forecast steps become valid times
// (the first step only, or every step merged into the time axis), and the
// one data variable takes the requested name.
#include <algorithm>
#include <string>
#include <vector>

#include "file_decoding.hpp"
#include "grib_index.hpp"
#include "model_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/errors.hpp"
#include "plixa/core/grib_check.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/text.hpp"
#include "time_axis.hpp"

namespace plixa::model_reader {
namespace {

// Names never counted as data variables.
constexpr const char* kCoordinateLike[] = {
    "number",        "time",         "step",         "valid_time",  "latitude",
    "longitude",     "lat",          "lon",          "level",       "plev",
    "isobaricInhPa", "isobaricInPa", "hybrid",       "hybridLayer", "forecast_period",
    "leadtime",      "ftime",        "forecast_step"};

// The match is exact and case-sensitive. single_data_variable uses it to discount coordinates that
// appear among the data variables.
bool coordinate_like(const std::string& name) {
    return std::find(std::begin(kCoordinateLike), std::end(kCoordinateLike), name) !=
           std::end(kCoordinateLike);
}

// A one-entry dict for the xarray calls that take a mapping; the names are known only at run time,
// so they cannot be written as keyword arguments.
py::dict one(const char* key, py::object value) {
    py::dict mapping;
    mapping[key] = std::move(value);
    return mapping;
}

py::dict one(const std::string& key, py::object value) {
    return one(key.c_str(), std::move(value));
}

// The level axis is looked up in the dimensions of the first data variable only, but the cut
// applies to the whole dataset. Without such an axis the dataset comes back unchanged.
py::object reduce_to_surface(const FileSettings& s, py::object ds, py::handle first) {
    const char* level = first_name_in(first.attr("dims"), kLevelNames);
    if (level == nullptr) return ds;
    if (s.debug) log::debug(std::string("  Pressure/level data detected. Dimension: ") + level);
    // Flattened, because choose_surface_level returns a position in a flat list of values.
    py::object values = cached_attr("numpy", "ravel")(ds[py::str(level)].attr("values"));
    if (s.debug) log::debug(std::string("    ") + level + " values: " + py_str(values));
    const LevelChoice choice = choose_surface_level(level, values);
    if (s.debug) log_surface_level("    ", choice);
    // An integer index removes the dimension rather than leaving it at length 1. Every variable
    // along this axis is cut at the same position, and variables without it are untouched.
    ds = ds.attr("isel")(one(level, py::int_(choice.surface.position)));
    if (s.debug) log::debug("    Selected surface level for all variables");
    return ds;
}

// A single step or base time is a scalar coordinate in cfgrib's datasets;
// it becomes a dimension of length 1, so that one field, an analysis at
// step 0 and a forecast from one base time go through the same steps.
py::object promote_scalar(py::object ds, const char* name) {
    // A coordinate that already has an axis is left alone, so calling this again changes nothing.
    // With a scalar step, a field of shape (181, 360) becomes (1, 181, 360).
    if (has_coord(ds, name) && ds[py::str(name)].attr("ndim").cast<int>() == 0)
        ds = ds.attr("expand_dims")(name);
    return ds;
}

std::string hours_text(double hours) { return float_repr(hours); }

// Keeps one field per base time and moves the time coordinate from base time to valid time. With
// base 00:00 and steps 6, 12 and 24 hours, the result holds the 6-hour field at 06:00. The caller
// must have made the step a dimension already.
py::object first_step_only(const FileSettings& s, py::object ds, const char* step,
                           const Array<double>& hours) {
    if (s.debug) {
        log::debug("  FORECAST mode: extracting FIRST forecast step only");
        log::debug("    Available forecast steps (hours): " + py_str(hours));
    }
    // Checked before the first element is read, which an empty array does not have. The exception
    // ends in the failure handler of decode_grib, so the file yields None.
    if (hours.size() == 0)
        throw py::value_error(std::string("the forecast step axis '") + step + "' is empty");
    const double first = hours.data()[0];
    if (s.debug) log::debug("    Selecting first step: " + hours_text(first) + " hours");
    // The first step is the one at position 0, not the smallest; the order of the file's axis
    // decides. The hours read above come from the same position, so field and valid time agree.
    ds = ds.attr("isel")(one(step, py::int_(0)));
    if (s.debug) log::debug("    Extracted first forecast step - step dimension removed");
    // Without a base time no valid time can be computed, so only the step cut is applied.
    if (!has_coord(ds, "time")) return ds;

    py::object time = ds["time"];
    py::object base = time.attr("values");
    // A one-element step list makes valid_times yield one time per base time, which is what the
    // reshape below relies on.
    Array<double> first_only(1);
    first_only.mutable_data()[0] = first;
    py::object valid = valid_times(base, first_only).attr("reshape")(time.attr("shape"));
    // The new values take the dimensions of the old coordinate, so the length of the time axis and
    // its link to the fields do not change.
    ds = ds.attr("assign_coords")(one("time", py::make_tuple(time.attr("dims"), valid)));
    if (s.debug)
        log::debug("    Calculated valid_time: " + py_str(valid) + " (base_time " + py_str(base) +
                   " + step " + hours_text(first) + "h)");
    return ds;
}

// Every variable along "time" and the step axis is reshaped so that the two
// become one axis "time" (base time outer, step inner) where "time" stood;
// a variable along only one of them is repeated along the other first. The
// valid times are the new time coordinate; the steps stay as a coordinate
// along it.
py::object merge_steps_into_time(py::handle ds, const char* step, py::object valid) {
    // Needs both "time" and the step as dimensions, which forecast_steps_to_times arranges. The
    // dataset is rebuilt from its variables, and valid must hold one entry per base time and step
    // in the same outer and inner order as the data.
    py::handle numpy = cached_module("numpy");
    py::handle variable_type = cached_attr("xarray", "Variable");
    // The sizes come from the dataset and not from a variable, since a variable may lack one of
    // the two axes and still has to be expanded to it.
    py::object sizes = ds.attr("sizes");
    const py::ssize_t n_base = sizes["time"].cast<py::ssize_t>();
    const py::ssize_t n_steps = sizes[step].cast<py::ssize_t>();

    py::dict data_vars, coords;
    py::object data_names = ds.attr("data_vars");
    // This walks coordinates as well as data variables, so a coordinate along time or step is
    // merged the same way as the fields.
    for (py::handle item : ds.attr("variables").attr("items")()) {
        py::tuple entry = item.cast<py::tuple>();
        const std::string name = py_str(entry[0]);
        // Both are replaced after the loop: time by the valid times, the step by its repeated
        // values.
        if (name == "time" || name == step) continue;
        py::object variable = entry[1];
        std::vector<std::string> dims;
        for (py::handle d : variable.attr("dims")) dims.push_back(py_str(d));
        const bool has_time = std::find(dims.begin(), dims.end(), "time") != dims.end();
        const bool has_step = std::find(dims.begin(), dims.end(), step) != dims.end();
        // Variables along neither axis, such as latitude and longitude, go into the new dataset as
        // they are.
        if (has_time || has_step) {
            // The step axis right after time, where the first of the two stood.
            std::vector<std::string> full;
            // Whichever of the two comes first puts in the pair, and the other is then skipped.
            // Dimensions (step, lat, time) become (time, step, lat), and (time, lat) becomes
            // (time, step, lat) as well.
            for (const std::string& d : dims) {
                if (d == step || d == "time") {
                    if (std::find(full.begin(), full.end(), "time") == full.end()) {
                        full.push_back("time");
                        full.push_back(step);
                    }
                } else {
                    full.push_back(d);
                }
            }
            py::dict target;
            py::list merged_dims;
            py::list shape;
            for (const std::string& d : full) {
                target[py::str(d)] = sizes[py::str(d)];
                // The step stays in target for the expansion but gets no axis of its own in the
                // merged shape; its length goes into that of time.
                if (d == step) continue;
                merged_dims.append(d);
                shape.append(d == "time" ? py::int_(n_base * n_steps) : sizes[py::str(d)]);
            }
            // set_dims adds the missing axis by repetition and also transposes to the order of
            // target. The reshape needs that order: with time and step apart or swapped it would
            // mix values of different times.
            py::object expanded = variable.attr("set_dims")(target);
            // The last axis runs fastest in this reshape, so base b and step s land at b * n_steps
            // + s. With 2 base times and 3 steps, the last step of the second base goes to 1 * 3 +
            // 2 = 5. Taking the values loads the whole variable into memory.
            py::object data = numpy.attr("reshape")(numpy.attr("asarray")(expanded.attr("values")),
                                                    py::tuple(shape));
            variable = variable_type(py::tuple(merged_dims), data, variable.attr("attrs"));
        }
        (contains_name(data_names, entry[0]) ? data_vars : coords)[entry[0]] = variable;
    }
    // xarray refuses the dataset if the length of valid differs from the merged time axis, so a
    // mismatch fails instead of shifting the fields.
    coords["time"] = py::make_tuple("time", valid);
    // A step dimension can exist without a coordinate variable; then there are no values to carry
    // over.
    if (contains_name(ds.attr("variables"), step)) {
        // The whole step list is repeated once per base time, matching the step as inner axis:
        // steps 6 and 12 with two base times give 6, 12, 6, 12.
        py::object steps = numpy.attr("tile")(ds[py::str(step)].attr("values"), n_base);
        coords[py::str(step)] = py::make_tuple("time", steps);
    }
    return cached_attr("xarray", "Dataset")(data_vars, coords, ds.attr("attrs"));
}

// Keeps every field, with valid time as the only time axis. The times are neither sorted nor made
// unique here: bases 00:00 and 12:00 with steps 0 and 12 give 00:00, 12:00, 12:00 and 00:00 of the
// next day.
py::object all_steps_merged(const FileSettings& s, py::object ds, const char* step,
                            const Array<double>& hours) {
    if (s.debug) {
        log::debug("  Standard mode: merging all forecast steps into time axis");
        log::debug("    Available forecast steps (hours): " + py_str(hours));
        log::debug("    Merging " + std::to_string(hours.size()) + " steps into time axis");
    }
    // Without a base time the steps cannot be turned into dates, and the dataset goes on with its
    // step axis in place.
    if (!has_coord(ds, "time")) return ds;
    py::object base = ds["time"].attr("values");
    py::object valid = valid_times(base, hours);
    const py::ssize_t n_base = py::len(cached_attr("numpy", "ravel")(base));
    ds = merge_steps_into_time(ds, step, valid);
    if (s.debug) {
        const py::ssize_t n = py::len(valid);
        log::debug("    Merged dimensions: " + std::to_string(n_base) + " base times \xc3\x97 " +
                   std::to_string(hours.size()) + " steps = " + std::to_string(n) + " timesteps");
        if (n > 0)
            log::debug("    Valid time range: " + py_str(valid[py::int_(0)]) + " to " +
                       py_str(valid[py::int_(n - 1)]));
    }
    return ds;
}

// Finds the forecast step and hands over to one of the two modes. A file without any step name
// keeps its time coordinate untouched. The step pointer refers to a constant name table, so it
// stays valid while ds is replaced.
py::object forecast_steps_to_times(const FileSettings& s, py::object ds) {
    // Dimensions are searched before coordinates; the second search finds the scalar step of a
    // file with a single step.
    const char* step = first_name_in(ds.attr("dims"), kStepNames);
    if (step != nullptr) {
        if (s.debug) log::debug(std::string("  Found forecast step dimension: ") + step);
    } else if ((step = first_name_in(ds.attr("coords"), kStepNames)) != nullptr) {
        if (s.debug) log::debug(std::string("  Found forecast step coordinate: ") + step);
    } else {
        return ds;
    }
    py::object values = ds[py::str(step)].attr("values");
    if (s.debug) log::debug(std::string("    ") + step + " values: " + py_str(values));
    // The step is promoted first and time second, so when both are scalars time ends up as the
    // outer axis. Both modes index the step as a dimension, and the merge also needs time as one.
    ds = promote_scalar(promote_scalar(ds, step), "time");
    // Read after the promotion, so a single step arrives as an array of one value and not as a
    // scalar.
    Array<double> hours = hours_of_steps(ds[py::str(step)].attr("values"));
    return s.use_forecast ? first_step_only(s, ds, step, hours)
                          : all_steps_merged(s, ds, step, hours);
}

const char* const kSeveralVariablesHelp[] = {
    "",
    "PLIXA requires GRIB files with only ONE data variable for implicit variable mapping.",
    "Multiple variables are handled by PLIXA through multiple GRIB files.",
    "",
    "SOLUTION:",
    "  1. Split the GRIB file into separate files (one variable per file)",
    "  2. Re-run plixa with A1-MARS step enabled to download correctly formatted files",
    "     (MARS retrieval automatically creates single-variable GRIB files)"};

// The one data variable's name, or none after the error lines.
std::optional<std::string> single_data_variable(const FileSettings& s, py::handle ds,
                                                py::handle path) {
    // Counts what remains once coordinate names are set aside. Exactly one variable must be left,
    // because it is taken to be the requested one whatever its name in the file.
    py::list names;
    for (py::handle name : ds.attr("data_vars"))
        if (!coordinate_like(py_str(name))) names.append(name);
    if (s.debug) {
        log::debug("  Identified data variables: " + py_str(names));
        log::debug("  Coordinate-like variables: " + py_str(py::list(ds.attr("coords"))));
    }
    if (names.empty()) {
        log::error("No data variables found in GRIB file: " + py_str(path));
        log::error("Available variables: " + py_str(py::list(ds.attr("data_vars"))));
        log::error("This GRIB file appears to contain only coordinate data.");
        return std::nullopt;
    }
    // With several variables nothing tells which one is meant, and the requested name is not
    // searched for among them. The file is refused even if one of them carries that name.
    if (names.size() > 1) {
        log::error("Multiple data variables found in GRIB file: " + py_str(path));
        log::error("Data variables: " + py_str(names));
        for (const char* line : kSeveralVariablesHelp) log::error(line);
        return std::nullopt;
    }
    return py_str(names[0]);
}

// Gives the file's only data variable the name the rest of the loader asks for.
py::object named_as_requested(const FileSettings& s, py::object ds, const std::string& grib_name) {
    const std::string var = py_str(s.var);
    // Names that already agree return early, which also keeps the mapping message below out of the
    // log.
    if (grib_name == var) {
        if (s.debug)
            log::debug("  GRIB variable name '" + grib_name +
                       "' already matches requested variable '" + var + "' (no renaming needed)");
        return ds;
    }
    if (s.debug)
        log::debug("  Renaming GRIB variable: '" + grib_name + "' \xe2\x86\x92 '" + var + "'");
    ds = ds.attr("rename")(one(grib_name, s.var));
    // Logged even without debug, since the mapping rests on the variable being the only one and
    // not on a check of what it contains.
    log::info("\xe2\x9c\x93 GRIB variable mapping: '" + grib_name + "' \xe2\x86\x92 '" + var +
              "' (automatic mapping applied)");
    if (s.debug)
        log::debug("  Variable mapping completed: '" + grib_name + "' is now accessible as '" +
                   var + "'");
    return ds;
}

// Turns the long horizontal names into lat and lon. Files that already use the short names give an
// empty mapping and pass unchanged.
py::object horizontal_names(const FileSettings& s, py::object ds) {
    py::dict rename;
    // Either test is enough, because a name can be a dimension without a coordinate or a
    // coordinate that is not a dimension.
    for (auto [from, to] : {std::pair{"latitude", "lat"}, std::pair{"longitude", "lon"}})
        if (has_coord(ds, from) || has_dim(ds, from)) rename[from] = to;
    if (rename.empty()) return ds;
    ds = ds.attr("rename")(rename);
    if (s.debug) log::debug("  Renamed coordinates: " + py_str(rename));
    return ds;
}

}  // namespace

// Every handled failure is logged and gives None, so the caller sees one result for a missing
// module, an unreadable file and a file without exactly one data variable.
py::object decode_grib(const FileSettings& s, py::handle path, const std::string& base) {
    if (s.debug) log::debug("Loading GRIB file: " + py_str(path));
    py::module_ cfgrib;
    try {
        // Imported on use, so the other file formats work on a machine without cfgrib.
        cfgrib = py::module_::import("cfgrib");
    } catch (py::error_already_set& error) {
        // Only a failed import is turned into None; another Python error raised while the module
        // loads goes up to the caller.
        if (!error.matches(PyExc_ImportError)) throw;
        log::error("cfgrib module not installed. GRIB file support requires cfgrib.");
        log::error("Install with: pip install cfgrib");
        log::error(
            "System requirement: eccodes library (brew install eccodes or apt install "
            "libeccodes-dev)");
        return py::none();
    }
    if (s.debug) log::debug("  cfgrib module found: " + py_str(cfgrib.attr("__version__")));

    // Declared outside the guarded body, so it still exists when the failure handler runs.
    DatasetCloser opened(false);
    return guarded(
        [&]() -> py::object {
            // Runs before cfgrib gets to the file; a refusal arrives in the failure handler like
            // any other error.
            refuse_corrupt_grib(path);
            // The index in the user's private cache, never beside the file.
            opened.hold(GribIndexEntry(path, s.debug).open([&](const py::str& indexpath) {
                py::dict options;
                options["indexpath"] = indexpath;
                return cached_attr("xarray", "open_dataset")(path, py::arg("engine") = "cfgrib",
                                                             py::arg("backend_kwargs") = options);
            }));
            py::object ds = opened.dataset();
            if (s.debug) {
                log::debug("  Successfully opened GRIB file with cfgrib");
                report_structure(ds, "  ");
            }
            // Summarised before any reduction, so the metadata describes the file as opened, with
            // all its levels and steps. It is attached further down, once the dataset has its
            // final form.
            py::object summary = module_attr("summarize_model_data_dataset")(
                ds, s.data_type, path, py::arg("debug") = s.debug);
            py::list data_vars(ds.attr("data_vars"));
            if (data_vars.empty()) {
                log::error("No data variables found in " + py_str(path));
                opened.close();
                return py::none();
            }
            // The level cut comes before the step merge, which loads and reshapes whole variables;
            // this way it handles a single level.
            ds = reduce_to_surface(s, ds, ds[data_vars[0]]);
            ds = forecast_steps_to_times(s, ds);
            // The name has to be settled before the renaming below, which takes it as the key to
            // replace.
            std::optional<std::string> grib_name = single_data_variable(s, ds, path);
            if (!grib_name) {
                opened.close();
                return py::none();
            }
            ds = named_as_requested(s, ds, *grib_name);
            ds = horizontal_names(s, ds);

            // Set before the export, so that export_metadata receives a dataset that already
            // carries the summary.
            ds.attr("attrs")["metadata"] = summary;
            py::object meta_dir = metadata_folder(s);
            if (!meta_dir.is_none())
                module_attr("export_metadata")(py::arg("ds") = ds, py::arg("file") = base,
                                               py::arg("meta_dir") = meta_dir,
                                               py::arg("debug") = s.debug);
            if (s.debug) {
                log::debug("  GRIB file loaded successfully");
                if (has_coord(ds, "time"))
                    log::debug("    Time coordinate: " + py_str(ds["time"].attr("values")));
            }
            // Released only after the last processing step: until here a failure leaves the file
            // with opened, and from here the returned dataset is responsible for closing it.
            py::object file = opened.release();
            // The dataset handed on closes the file of the one opened.
            if (!ds.is(file)) ds.attr("set_close")(file.attr("close"));
            return ds;
        },
        [&](const Failure& failure) -> py::object {
            // Errors from any step of the body end here, not just those from opening, so the
            // message of the failure tells which step it was.
            log::error("Failed to open GRIB file with cfgrib: " + failure.message());
            log::error(
                "Ensure eccodes system library is installed (brew install eccodes or apt install "
                "libeccodes-dev)");
            if (s.debug) print_traceback(failure);
            return py::none();
        });
}

}  // namespace plixa::model_reader
