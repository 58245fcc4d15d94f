#include "model_loader.hpp"

#include <optional>
#include <string>
#include <vector>

#include "file_decoding.hpp"
#include "model_kernels.hpp"
#include "model_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/time.hpp"
#include "variable_transformation.hpp"

namespace plixa::model_reader {
namespace {

constexpr const char* kOperation = "load_model_data";

// One entry of the result: a file start, its dataset, and the file(s) it
// came from (for the messages).
struct Entry {
    py::object key;
    py::object ds;
    py::object path;    // the first file
    std::string files;  // every file, for messages
};

// The results of the loading by selection position: (key, dataset) or None.
// NetCDF files are decoded one after another in the calling thread, once
// every other file is submitted to the pool: netCDF-C runs under one
// process-wide lock, so workers gain nothing on them, and the interpreter
// work of their decoding hopping between threads on different cores ran
// about twice as slow as in one thread. The other files (GRIB, CSV) are
// decoded in the pool meanwhile. Every file gets the same arguments either
// way, the caller's debug flag going to the first selected file.
std::vector<py::object> load_in_pool(const ModelRequest& r,
                                     const std::vector<SelectedFile>& files) {
    const SelectionRequest& q = r.selection;
    py::cpp_function loader = single_dataset_loader(q.var);
    // The pair of file `i` and the loader's keywords for it.
    auto pair = [&](std::size_t i) { return py::make_tuple(files[i].start, files[i].path); };
    auto keywords = [&](std::size_t i) {
        py::dict k;
        k["variable"] = q.var;
        k["region_bounds"] = r.region_bounds;
        k["debug"] = py::bool_(i == 0 ? q.debug : false);
        k["data_type"] = r.mod_type;
        k["lazy_load_nc"] = r.lazy_load_nc;
        k["use_ver0d_mod"] = py::bool_(q.use_ver0d_mod);
        k["start_date"] = q.start_date;
        k["end_date"] = q.end_date;
        k["outdir"] = r.outdir;
        k["use_forecast"] = py::bool_(r.use_forecast);
        return k;
    };
    py::object executor = cached_attr("concurrent.futures",
                                      "ThreadPoolExecutor")(py::arg("max_workers") = r.max_workers);
    std::vector<py::object> results(files.size(), py::none());
    std::vector<std::size_t> in_caller;
    py::dict position_of;
    try {
        py::object submit = executor.attr("submit");
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (is_netcdf_file(files[i].path))
                in_caller.push_back(i);
            else
                position_of[submit(loader, pair(i), **keywords(i))] = i;
        }
        for (std::size_t i : in_caller) results[i] = loader(pair(i), **keywords(i));
        for (py::handle future : cached_attr("concurrent.futures", "as_completed")(position_of))
            results[position_of[future].cast<std::size_t>()] = future.attr("result")();
    } catch (...) {
        py::error_scope keep_error;
        executor.attr("shutdown")(py::arg("wait") = true);
        throw;
    }
    executor.attr("shutdown")(py::arg("wait") = true);
    return results;
}

// The name of the time axis a set of datasets shares: "time", else the
// "DATEON" axis of station tables; empty when they share neither.
std::string shared_time_axis(const std::vector<py::object>& datasets) {
    for (const char* axis : {"time", "DATEON"}) {
        bool all = true;
        for (const py::object& ds : datasets) all = all && has_dim(ds, axis);
        if (all) return axis;
    }
    return "";
}

py::object concatenated(const std::vector<py::object>& datasets) {
    const std::string axis = shared_time_axis(datasets);
    if (axis.empty()) throw py::value_error("they have no time axis in common");
    py::list parts;
    for (const py::object& ds : datasets) parts.append(ds);
    NetcdfLockGuard lock;  // lazily opened NetCDF data is read here
    return cached_attr("xarray", "concat")(
        parts, py::arg("dim") = axis, py::arg("data_vars") = "minimal",
        py::arg("coords") = "minimal", py::arg("compat") = "override", py::arg("join") = "exact",
        py::arg("combine_attrs") = "override");
}

// Datasets of files sharing a start, in path order, as one entry: joined
// along time; where two cannot be joined, the later file wins, with a
// warning naming both.
Entry join_files(py::object key, const std::vector<py::object>& datasets,
                 const std::vector<py::object>& paths) {
    Entry entry{key, datasets[0], paths[0], py_str(paths[0])};
    if (datasets.size() == 1) return entry;
    std::string all = entry.files;
    for (std::size_t i = 1; i < paths.size(); ++i) all += ", " + py_str(paths[i]);
    bool joined = guarded(
        [&] {
            entry.ds = concatenated(datasets);
            entry.files = all;
            return true;
        },
        [&](const Failure&) { return false; });
    if (joined) return entry;

    for (std::size_t i = 1; i < datasets.size(); ++i) {
        const std::string path = py_str(paths[i]);
        guarded(
            [&] {
                entry.ds = concatenated({entry.ds, datasets[i]});
                entry.files += ", " + path;
            },
            [&](const Failure& failure) {
                log::warning("Files " + entry.files + " and " + path + " share the start " +
                             py_str(key) + " but cannot be joined along time (" +
                             failure.message() + "); " + path + " is used.");
                entry = Entry{key, datasets[i], paths[i], path};
            });
    }
    return entry;
}

// The entries in the order of the selection (start ascending, equal starts
// in path order), files sharing a start joined.
std::vector<Entry> entries_by_start(const std::vector<SelectedFile>& files,
                                    const std::vector<py::object>& results) {
    std::vector<Entry> entries;
    std::optional<py::object> key;
    std::vector<py::object> datasets, paths;
    auto flush = [&] {
        if (key) entries.push_back(join_files(*key, datasets, paths));
        datasets.clear();
        paths.clear();
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (results[i].is_none()) continue;
        std::vector<py::object> pair = unpack_exactly(results[i], 2);
        if (!key || !pair[0].equal(*key)) {
            flush();
            key = pair[0];
        }
        datasets.push_back(pair[1]);
        paths.push_back(files[i].path);
    }
    flush();
    return entries;
}

void drop_entry(py::dict& datasets, const Entry& entry, const char* step, const Failure& failure) {
    log::error(std::string(step) + " failed for " + entry.files + ": " + failure.message() +
               "; the file is left out.");
    if (contains_name(datasets, entry.key)) datasets.attr("__delitem__")(entry.key);
}

// "Inferred time resolution: ..." from the mean step of the dataset's times.
void report_time_resolution(py::handle ds) {
    if (!has_coord(ds, "time")) return;
    py::object values = cached_attr("numpy", "ravel")(ds["time"].attr("values"));
    if (py::len(values) < 2 || !is_datetime_array(values)) return;
    Array<std::int64_t> times = datetime_ns(values);
    const std::int64_t first = times.data()[0];
    const std::int64_t last = times.data()[times.size() - 1];
    for (std::int64_t t : span(times))
        if (t == kNaT) return;
    // The mean of successive differences is the whole span over their number.
    const std::int64_t mean_seconds = (last - first) / (times.size() - 1) / 1'000'000'000;
    if (mean_seconds < 7200)
        log::debug("Inferred time resolution: Hourly");
    else if (mean_seconds < 172800)
        log::debug("Inferred time resolution: Daily");
    else
        log::debug("Inferred time resolution: Monthly or coarser");
}

py::dict store_entries(const ModelRequest& r, const std::vector<Entry>& entries) {
    py::dict datasets;
    for (const Entry& entry : entries) {
        datasets[entry.key] = entry.ds;
        if (py::len(datasets) != 1) continue;
        guarded(
            [&] {
                module_attr("print_metadata")(entry.ds, py::arg("label") = entry.path,
                                              py::arg("debug") = r.selection.debug);
                if (r.selection.debug) report_time_resolution(entry.ds);
            },
            [&](const Failure& failure) {
                drop_entry(datasets, entry, "Reporting the metadata", failure);
            });
    }
    return datasets;
}

int array_flags(py::handle array) { return py::detail::array_proxy(array.ptr())->flags; }

// The array of a variable along "lon" that only this dataset holds, read
// into memory by the loader itself: C-ordered and writeable, with no other
// reference to it or to its variable, and owning its memory or a view of an
// array that only it holds (what the read of the period leaves).
std::optional<py::array> own_array(const py::object& variable) {
    if (Py_REFCNT(variable.ptr()) != 2) return std::nullopt;  // the dataset's and ours
    py::object data = variable.attr("_data");
    if (!py::isinstance<py::array>(data) || Py_REFCNT(data.ptr()) != 2) return std::nullopt;
    py::array array = py::reinterpret_borrow<py::array>(data);
    if (!(array_flags(array) & py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_) || !array.writeable())
        return std::nullopt;
    for (py::object held = array; !(array_flags(held) & py::detail::npy_api::NPY_ARRAY_OWNDATA_);) {
        py::object base = held.attr("base");
        // The view's reference and ours, nothing else.
        if (!py::isinstance<py::array>(base) || Py_REFCNT(base.ptr()) != 2) return std::nullopt;
        held = base;
    }
    return array;
}

// A grid whose longitudes come on 0..360 in the order of a rotation (a grid
// from -10 to 40, or from -180) rolled in place in the loader's own arrays,
// with its "lon" coordinate rolled alike, so that the longitudes that
// normalize_longitude_to_0_360 then moves up by 360 are in order and no
// field is copied. Any array held elsewhere leaves the dataset as it is.
py::object roll_own_longitudes(py::object ds) {
    if (!contains_name(ds.attr("dims"), "lon") || !contains_name(ds.attr("coords"), "lon"))
        return ds;
    py::object lon = ds.attr("variables")["lon"];
    if (py::len(lon.attr("dims")) != 1) return ds;
    Array<double> values = as_array<double>(lon.attr("values"));
    const std::optional<std::size_t> shift =
        longitude_rotation(values.data(), static_cast<std::size_t>(values.size()));
    if (!shift) return ds;
    struct Rolled {
        py::array array;
        std::size_t outer = 1, inner = 1;
    };
    std::vector<Rolled> rolled;
    py::object variables = ds.attr("variables");
    for (py::handle name : variables) {
        if (text_equals(name, "lon")) continue;
        py::object variable = variables[name];
        if (!contains_name(variable.attr("dims"), "lon")) continue;
        std::optional<py::array> array = own_array(variable);
        if (!array) return ds;
        const auto axis = variable.attr("get_axis_num")("lon").cast<py::ssize_t>();
        Rolled r{*array};
        for (py::ssize_t d = 0; d < array->ndim(); ++d)
            (d < axis ? r.outer : r.inner) *= d == axis ? 1 : array->shape(d);
        rolled.push_back(std::move(r));
    }
    const std::size_t n = static_cast<std::size_t>(values.size());
    {
        py::gil_scoped_release unlocked;
        for (Rolled& r : rolled)
            rotate_middle_axis(static_cast<char*>(r.array.mutable_data()), r.outer, n, r.inner,
                               static_cast<std::size_t>(r.array.itemsize()), *shift, 4);
    }
    py::object coordinate = lon.attr("copy")(
        py::arg("deep") = false, py::arg("data") = cached_attr("numpy", "roll")(
                                     lon.attr("values"), -static_cast<py::ssize_t>(*shift)));
    py::dict replaced;
    replaced["lon"] = coordinate;
    return ds.attr("assign_coords")(replaced);
}

void normalize_longitudes(const ModelRequest& r, py::dict& datasets,
                          const std::vector<Entry>& entries) {
    py::object normalize = utils_attr("normalize_longitude_to_0_360");
    for (const Entry& entry : entries) {
        if (!contains_name(datasets, entry.key)) continue;
        guarded(
            [&] {
                py::object own = roll_own_longitudes(datasets[entry.key]);
                datasets[entry.key] = own;
                own = py::object();
                datasets[entry.key] = normalize(datasets[entry.key], py::arg("lon_coord") = "lon",
                                                py::arg("debug") = r.selection.debug);
            },
            [&](const Failure& failure) {
                drop_entry(datasets, entry, "Putting the longitudes on 0..360", failure);
            });
    }
}

void transform_variables(const ModelRequest& r, py::dict& datasets,
                         const std::vector<Entry>& entries) {
    std::optional<Transformation> t = model_transformation(r.variable_context, r.selection.var);
    if (!t) return;
    if (r.selection.debug)
        log::debug("Applying transformation to model data: " + py_str(t->operation) + " " +
                   factor_text(t->factor));
    for (const Entry& entry : entries) {
        if (!contains_name(datasets, entry.key)) continue;
        guarded([&] { transform_dataset(*t, datasets[entry.key], entry.key, r.selection.debug); },
                [&](const Failure& failure) {
                    drop_entry(datasets, entry, "The transformation", failure);
                });
    }
}

}  // namespace

py::dict load_model_data(const ModelRequest& r) {
    const SelectionRequest& q = r.selection;
    OperationLog operation(kOperation, q.debug);
    log::debug("Extract dates " + py_str(q.start_date) + " to " + py_str(q.end_date) +
               " for exp: " + py_str(q.exp) + " and var: " + py_str(q.var));
    std::optional<py::object> directory = experiment_directory(q);
    if (!directory) return py::dict();

    std::vector<SelectedFile> files = select_files(q, model_files(q, *directory));
    std::vector<py::object> results = load_in_pool(r, files);
    std::vector<Entry> entries = entries_by_start(files, results);
    py::dict datasets = store_entries(r, entries);
    normalize_longitudes(r, datasets, entries);
    transform_variables(r, datasets, entries);
    operation.finish();
    return datasets;
}

}  // namespace plixa::model_reader
