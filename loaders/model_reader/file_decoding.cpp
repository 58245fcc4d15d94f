/*
 * Loads one model file into a dataset held in memory. load_single_dataset picks a decoder by the
 * file's extension, and common_tail then cuts the result to the period, reads it and closes the
 * file. CSV tables and station files are decoded here; the calls for gridded NetCDF and GRIB share
 * the same settings and the same tail. None travels up through each step as "nothing to use from
 * this file", and an exception ends as a warning and None as well. NetCDF work runs under one lock
 * from open to close.
 */
#include "file_decoding.hpp"

#include <chrono>
#include <optional>

#include "model_support.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/netcdf_check.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/paths.hpp"
#include "plixa/core/regions.hpp"
#include "plixa/core/text.hpp"
#include "plixa/pure/geo.hpp"
#include "plixa/pure/levels.hpp"
#include "time_axis.hpp"

namespace plixa::model_reader {
namespace {

enum class FileKind { csv, netcdf, grib, other };

// Expects the extension with its dot and in lower case; both callers pass it through py_lower
// first.
FileKind file_kind(const std::string& extension) {
    if (extension == ".csv") return FileKind::csv;
    if (extension == ".nc" || extension == ".netcdf") return FileKind::netcdf;
    if (extension == ".grb" || extension == ".grib" || extension == ".grb2") return FileKind::grib;
    return FileKind::other;
}

// The forced copy matters: table_in_region overwrites the longitudes in place, which must not
// reach the table's own column. Integer columns become float64 on the way.
py::object column_as_float(py::handle table, const char* column) {
    return table[py::str(column)].attr("to_numpy")(py::arg("dtype") = "float64",
                                                   py::arg("copy") = true);
}

// Keeps the stations of a model table inside the region box (negative
// longitudes of the table moved onto 0..360 first); None when none is.
py::object table_in_region(const FileSettings& s, py::object table, const std::string& base) {
    py::object columns = table.attr("columns");
    // Without both coordinate columns, or without a region, there is nothing to select by and the
    // table passes unchanged.
    if (!contains_name(columns, "LATITUDE") || !contains_name(columns, "LONGITUDE") ||
        !given(s.region_bounds))
        return table;
    Array<double> lat = as_array<double>(column_as_float(table, "LATITUDE"));
    Array<double> lon = as_array<double>(column_as_float(table, "LONGITUDE"));
    const RegionBox box = region_box(s.region_bounds);
    Array<bool> keep(lat.size());
    const std::size_t n = static_cast<std::size_t>(lat.size());
    double* lons = lon.mutable_data();
    const double* lats = lat.data();
    bool* inside = keep.mutable_data();
    bool shifted = false;
    std::size_t kept;
    {
        // From here only raw pointers and plain numbers are used, so other Python threads may run;
        // the arrays themselves are held by lat, lon and keep.
        py::gil_scoped_release release;
        for (std::size_t i = 0; i < n; ++i) {
            const double moved = longitude_0_360(lons[i]);
            // A longitude of -10 becomes 350 and sets shifted, while 10 stays and does not. A NaN
            // sets it too, since NaN differs from every value.
            shifted = shifted || moved != lons[i];
            lons[i] = moved;
        }
        // Must follow the loop above: the region test is made on the moved longitudes. It returns
        // how many stations are inside.
        kept = StationRegion(box).mark_inside(lats, lons, n, inside);
    }
    if (shifted) {
        // The table keeps the moved longitudes, in the column's own type.
        py::object dtype = table["LONGITUDE"].attr("dtype");
        table["LONGITUDE"] = lon.attr("astype")(dtype);
    }
    // Returning None here makes load_single_dataset skip the file, with a message only in debug
    // mode.
    if (kept == 0) {
        if (s.debug) log::debug("Skipping " + base + ": no stations in selected region.");
        return py::none();
    }
    // The mask is applied only when it drops a station; a table that stays whole is not copied.
    if (kept < n) table = table[keep];
    return table;
}

// The lines that report a dataset's horizontal coordinates.
void report_horizontal_coordinates(py::handle ds, bool netcdf) {
    for (const char* name : {"lat", "lon"}) {
        if (!has_coord(ds, name) && !has_dim(ds, name)) continue;
        py::object values;
        py::object shape;
        {
            // Reading the values of a NetCDF dataset may go to the file, so it happens under the
            // lock; the inner block ends that hold before the log lines are written.
            std::optional<NetcdfLockGuard> lock;
            if (netcdf) lock.emplace();
            py::object variable = ds[py::str(name)];
            shape = variable.attr("shape");
            values = cached_attr("numpy", "ravel")(variable.attr("values"))[py::slice(0, 10, 1)];
        }
        log::debug(std::string(name) + " shape: " + py_str(shape));
        log::debug(std::string(name) + " values (first 10): " + py_str(values));
    }
}

// The load-time warning, the coordinate report and the cut to the period.
py::object common_tail(const FileSettings& s, py::object ds, py::handle path,
                       const std::string& base, FileKind kind,
                       std::chrono::steady_clock::time_point started) {
    // Measured before the cut and the read into memory, so the warning is about decoding time
    // alone.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (elapsed > 5.0)
        log::warning("Loading " + base + " took " + format_fixed(elapsed, 1) + " seconds!");
    const bool netcdf = kind == FileKind::netcdf;
    DatasetCloser closer(netcdf);
    closer.hold(ds);
    if (s.debug) report_horizontal_coordinates(ds, netcdf);
    py::object cut = cut_to_period(ds, s.start_date, s.end_date, s.debug, base);
    if (cut.is_none()) {
        // Nothing of the file lies in the period, so it is closed at once and no data is read.
        closer.close();
        return py::none();
    }
    // Only the period is read, and the file is closed: a dataset holding an
    // open file would have it closed outside the NetCDF lock, in whatever
    // thread drops it.
    py::object owner = closer.release();
    // Both branches read the cut before closing its source, because the cut may still depend on
    // the open file. For NetCDF the close function is handed to read_into_memory, which does both.
    if (netcdf) {
        read_into_memory(cut, owner.attr("close"));
    } else {
        run_finally([&] { cut.attr("load")(); }, [&] { owner.attr("close")(); });
    }
    if (s.debug) log::info("Loaded " + py_str(path));
    return cut;
}

}  // namespace

void report_structure(py::handle ds, const char* indent) {
    log::debug(std::string(indent) + "File dimensions: " + py_str(py::dict(ds.attr("sizes"))));
    log::debug(std::string(indent) + "File coordinates: " + py_str(py::list(ds.attr("coords"))));
    log::debug(std::string(indent) + "File variables: " + py_str(py::list(ds.attr("data_vars"))));
}

// The level is chosen on a float64 copy, but the result keeps the values as given, so
// log_surface_level prints them in their own type.
LevelChoice choose_surface_level(const char* level, py::object values) {
    Array<double> numbers = as_array<double>(values.attr("astype")("float64"));
    return {
        level, values,
        surface_level(level_kind(level), numbers.data(), static_cast<std::size_t>(numbers.size()))};
}

// The index shown differs by kind: pressure levels report the array position, model levels
// reported_index(), and other levels only the value found at the position.
void log_surface_level(const std::string& indent, const LevelChoice& choice) {
    py::object chosen = choice.values[py::int_(choice.surface.position)];
    switch (level_kind(choice.name)) {
        case LevelKind::pressure:
            log::debug(indent + "Using level index " + std::to_string(choice.surface.position) +
                       " (pressure: " + format_fixed(chosen.cast<double>(), 1) + ") for surface");
            break;
        case LevelKind::model:
            log::debug(indent + "Using level index " +
                       std::to_string(choice.surface.reported_index()) +
                       " (level: " + py_str(chosen) + ") for surface");
            break;
        default: log::debug(indent + "Using last level " + py_str(chosen) + " for surface");
    }
}

// An outdir of "/data" gives "/data/metadata/". None means that no metadata is to be exported.
py::object metadata_folder(const FileSettings& s) {
    if (!given(s.outdir)) return py::none();
    return py::str(py_str(s.outdir) + "/metadata/");
}

py::object decode_csv(const FileSettings& s, py::handle path, const std::string& base) {
    // DATEON is parsed as dates because it becomes the table's index below, and from_dataframe
    // turns the index into the dataset's dimension.
    py::list parse_dates;
    parse_dates.append("DATEON");
    py::object table = cached_attr("pandas", "read_csv")(path, py::arg("parse_dates") = parse_dates,
                                                         py::arg("infer_datetime_format") = true);
    // The selection comes before set_index, while the table still has plain rows that a mask with
    // one flag per row can select.
    table = table_in_region(s, table, base);
    if (table.is_none()) return table;
    return cached_attr("xarray", "Dataset")
        .attr("from_dataframe")(table.attr("set_index")("DATEON"));
}

// Works in two passes over the same path: the first opens the file to summarise it, the second
// hands the path over to load the stations. The summary is then attached to the stations as the
// "metadata" attribute.
py::object decode_station_netcdf(const FileSettings& s, py::handle path, const std::string& base) {
    if (s.debug)
        log::debug("Detected ver0d model output: loading station-based data from " + py_str(path));
    py::object resolved = module_attr("resolve_variable_ver0d")(py::arg("data_type") = s.data_type,
                                                                py::arg("variable") = s.var);
    // The first element is the name to load by, which can differ from the requested s.var; the
    // rename further down settles that difference.
    py::object name = resolved[py::int_(0)];

    py::object summary;
    // Comes before the first open, so a file refused here is not handed to the NetCDF library by
    // the steps below.
    refuse_corrupt_netcdf(path);
    {
        NetcdfLockGuard lock;
        DatasetCloser closer(true);
        // xarray gets the same lock that the guard holds, so its own file reads are serialised
        // with the other NetCDF work. decode_times=False leaves the time values as stored.
        closer.hold(cached_attr("xarray", "open_dataset")(path, py::arg("decode_times") = false,
                                                          py::arg("lock") = netcdf_lock()));
        summary = module_attr("summarize_model_data_dataset")(closer.dataset(), s.data_type, path,
                                                              py::arg("debug") = s.debug);
        // Closed while the guard is still held, and before the second pass works on the same path.
        closer.close();
    }

    py::object stations;
    {
        NetcdfLockGuard lock;
        py::list files;
        files.append(path);
        stations = module_attr("load_model_sites_to_dataframe")(
            files, py::arg("variable") = name, py::arg("region_bounds") = s.region_bounds,
            py::arg("start_date") = s.start_date, py::arg("end_date") = s.end_date,
            py::arg("debug") = s.debug);
    }
    // No stations means no dataset: the summary is dropped and no metadata is exported.
    if (stations.is_none()) return stations;

    py::object meta_dir = metadata_folder(s);
    // The attribute is set in either case; the export, which takes the lock for itself, runs only
    // when there is a metadata folder.
    auto attach_and_export = [&](py::handle ds) {
        ds.attr("attrs")["metadata"] = summary;
        if (meta_dir.is_none()) return;
        NetcdfLockGuard lock;
        module_attr("export_metadata")(py::arg("ds") = ds, py::arg("file") = base,
                                       py::arg("meta_dir") = meta_dir, py::arg("debug") = s.debug);
    };
    attach_and_export(stations);
    // rename returns a new object, so stations is assigned again; from here the data carries the
    // requested name.
    if (!name.equal(s.var)) {
        py::dict rename;
        rename[name] = s.var;
        stations = stations.attr("rename")(rename);
    }
    attach_and_export(stations);
    return stations;
}

// Judges by the extension alone, in any letter case, without opening the file: "run.NC" counts as
// NetCDF.
bool is_netcdf_file(py::handle path) {
    py::tuple parts = cached_attr("os.path", "splitext")(path);
    return file_kind(py_lower(py_str(parts[1]))) == FileKind::netcdf;
}

py::object load_single_dataset(const FileSettings& s, py::handle file_date_f_tuple) {
    // Unpacked outside the guarded part, so an argument that is not a pair raises to the caller,
    // whereas a file that cannot be loaded gives a warning and None.
    std::vector<py::object> pair = unpack_exactly(file_date_f_tuple, 2);
    const py::object& key = pair[0];
    const py::object& path = pair[1];
    py::tuple parts = cached_attr("os.path", "splitext")(path);
    const FileKind kind = file_kind(py_lower(py_str(parts[1])));
    const std::string path_text = py_str(path);

    // The second function receives any failure of the first and turns it into a result, so one
    // unreadable file does not stop the loading of the others.
    return guarded(
        [&]() -> py::object {
            // A NetCDF file is loaded under the NetCDF lock from its first open
            // to its cut: the work is serialised by the library anyway, and one
            // runnable worker at a time keeps the others from contending for
            // the interpreter (handing the lock over step by step made eight
            // workers slower than one).
            std::optional<NetcdfLockGuard> lock;
            // The decoders and common_tail take this lock again on the same thread, so it has to
            // be re-entrant. It stays empty for CSV and GRIB files, which do not wait for it.
            if (kind == FileKind::netcdf) lock.emplace();
            // Started after the lock is held, so time spent waiting for other workers does not
            // count as loading time.
            const auto started = std::chrono::steady_clock::now();
            const std::string base = base_name(path);
            // Declared after the lock and therefore destroyed before it: on each way out, also by
            // an exception, this reference is dropped while the lock is still held.
            py::object ds;
            switch (kind) {
                case FileKind::csv: ds = decode_csv(s, path, base); break;
                case FileKind::netcdf:
                    ds = s.use_ver0d_mod ? decode_station_netcdf(s, path, base)
                                         : decode_gridded_netcdf(s, path, base);
                    break;
                case FileKind::grib: ds = decode_grib(s, path, base); break;
                case FileKind::other:
                    if (s.debug) log::warning("Unsupported file format: " + path_text);
                    return py::none();
            }
            // A decoder that found nothing to use returns None, which common_tail could not cut or
            // close.
            if (ds.is_none()) return ds;
            ds = common_tail(s, ds, path, base, kind, started);
            if (ds.is_none()) return ds;
            return py::make_tuple(key, ds);
        },
        [&](const Failure& failure) -> py::object {
            log::warning("Failed to load " + path_text + ": " + failure.message());
            return py::none();
        });
}

}  // namespace plixa::model_reader
