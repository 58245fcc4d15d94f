#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdint>
#include <optional>
#include <string_view>

#include "csv_table.hpp"
#include "csv_units.hpp"
#include "file_name_rules.hpp"
#include "plixa/core/arrays.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/module.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/operation.hpp"
#include "plixa/core/output.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"
#include "plixa/pure/time.hpp"
#include "station_tables.hpp"
#include "unit_cleanup.hpp"

namespace plixa::io {
namespace {

// A column of pandas Timestamps without a time zone (what the station
// records hold) as datetime64[ns], read from each Timestamp's own count of
// nanoseconds: what pandas.to_datetime gives for it, without its parser.
// Anything else (text, dates, NaT, zones) is left to pandas.
std::optional<py::array> naive_timestamps(const py::object& column) {
    if (py_str(column.attr("dtype")) != "object") return std::nullopt;
    py::array cells = column.attr("to_numpy")();
    if (cells.ndim() != 1 || py_str(cells.attr("dtype")) != "object") return std::nullopt;
    PyObject* timestamp = cached_attr("pandas", "Timestamp").ptr();
    py::object tzinfo_name = py::str("tzinfo"), value_name = py::str("value");
    const py::ssize_t n = cells.size();
    py::array_t<std::int64_t> stamps(n);
    auto* out = stamps.mutable_data();
    auto* const* objects = static_cast<PyObject* const*>(cells.data());
    for (py::ssize_t i = 0; i < n; ++i) {
        PyObject* cell = objects[i];
        if (reinterpret_cast<PyObject*>(Py_TYPE(cell)) != timestamp) return std::nullopt;
        py::object zone = py::reinterpret_steal<py::object>(
            PyObject_GetAttr(cell, tzinfo_name.ptr()));
        if (!zone) throw py::error_already_set();
        if (!zone.is_none()) return std::nullopt;
        py::object value = py::reinterpret_steal<py::object>(
            PyObject_GetAttr(cell, value_name.ptr()));
        if (!value) throw py::error_already_set();
        out[i] = PyLong_AsLongLong(value.ptr());
        if (out[i] == -1 && PyErr_Occurred()) throw py::error_already_set();
    }
    return stamps.attr("view")("datetime64[ns]").cast<py::array>();
}

// Date-times in place of whatever the `time` column holds: naive Timestamps
// as their counts, anything else with pandas' default parser (an unparsable
// value raises).
void convert_time_column(py::object& table) {
    if (!contains(table.attr("columns"), "time")) return;
    py::object column = table[py::str("time")];
    if (std::optional<py::array> stamps = naive_timestamps(column))
        table[py::str("time")] = *stamps;
    else
        table[py::str("time")] = cached_attr("pandas", "to_datetime")(column);
}

// pandas writes a date-time column whose values all fall on midnight as the
// dates alone; station files always carry the time of day, so such a `time`
// column is handed to the CSV writer as its text.
void keep_time_of_day(py::object& table) {
    if (!contains(table.attr("columns"), "time")) return;
    py::object column = table[py::str("time")];
    if (py_str(column.attr("dtype")) != "datetime64[ns]") return;
    Array<std::int64_t> ns = datetime_ns(column);
    auto values = span(ns);
    bool dates_only;
    {
        py::gil_scoped_release unlocked;
        dates_only = all_at_midnight(values.data, static_cast<std::size_t>(values.size), kNaT);
    }
    if (!dates_only) return;
    constexpr py::ssize_t width = 19;
    py::array text(py::dtype("U19"), std::vector<py::ssize_t>{values.size});
    auto* characters = static_cast<std::uint32_t*>(text.mutable_data());
    {
        py::gil_scoped_release unlocked;
        char formatted[width];
        for (py::ssize_t i = 0; i < values.size; ++i) {
            std::uint32_t* out = characters + i * width;
            if (values[i] == kNaT) {
                std::fill(out, out + width, 0u);  // the empty text: an empty field
                continue;
            }
            format_date_time(values[i], formatted);
            for (py::ssize_t k = 0; k < width; ++k)
                out[k] = static_cast<unsigned char>(formatted[k]);
        }
    }
    table[py::str("time")] = text;
}

std::string local_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

py::dict default_attributes() {
    py::dict attributes;
    attributes["title"] = "PLIXA Station Time Series Analysis";
    attributes["summary"] =
        "This file contains time series and station metadata from observations processed by "
        "PLIXA.";
    attributes["source"] = "Plixa Processor";
    attributes["history"] = "Created on " + local_time_now();
    attributes["references"] = own_global(kReferencesSetting);
    attributes["Conventions"] = "CF-1.8";
    return attributes;
}

// sanitize_unit as the writer applies it: text only (anything else becomes
// the empty text, which is still written).
std::string cleaned_unit(const py::handle& unit) {
    if (!is_text(unit)) return std::string();
    return sanitize_unit(utf8_bytes(unit));
}

void assign_units(py::object& dataset, const py::object& variable_units, bool debug) {
    for (auto item : variable_units.attr("items")()) {
        auto entry = item.cast<py::tuple>();
        py::object name = entry[0], unit = entry[1];
        if (!dataset.contains(name)) continue;
        py::object variable = dataset[name];
        py::object dtype = variable.attr("dtype");
        std::string kind = py_str(dtype.attr("kind"));
        if (truthy(unit) && (kind == "f" || kind == "i")) {
            variable.attr("attrs")["units"] = cleaned_unit(unit);
        } else if (debug) {
            log::debug("Skipped assigning unit to '" + py_str(name) +
                       "' \u2014 dtype=" + py_str(dtype) + ", unit='" + py_str(unit) + "'");
        }
    }
}

// A `time` coordinate gets CF time attributes. For date-time values xarray
// owns `units` and `calendar` (it refuses them among the attributes and
// writes the values in them), so those two go into the encoding there.
// Values that are neither date-times nor numbers (text labels) cannot be
// seconds since 1970: with those two attributes the file could not be read
// back, so such a coordinate is only named.
void describe_time_coordinate(py::object& dataset) {
    if (!dataset.attr("coords").contains("time")) return;
    py::object time = dataset.attr("coords")["time"];
    py::dict attributes;
    attributes["standard_name"] = "time";
    attributes["long_name"] = "Time";
    py::dict encoded;
    encoded["calendar"] = "standard";
    encoded["units"] = "seconds since 1970-01-01 00:00:00";
    std::string kind = py_str(time.attr("dtype").attr("kind"));
    if (kind == "M") {
        time.attr("encoding").attr("update")(encoded);
    } else if (kind == "i" || kind == "u" || kind == "f") {
        attributes.attr("update")(encoded);
    }
    time.attr("attrs").attr("update")(attributes);
}

// Text variables are stored as character arrays (one "string<N>" dimension
// per variable, "_Encoding" utf-8), as xarray stores text whose encoding
// asks for "S1": xarray and netCDF4 read them back as text, as they read
// variable-length strings, which HDF5 stores one heap object per cell and
// writes tens of times slower. The bytes are made here, in one pass, rather
// than by xarray one cell at a time; missing cells are empty texts, as
// xarray writes them. Only ASCII text: netCDF4 cuts a character array into
// cells by characters after decoding, so cells of multi-byte characters
// would come back shifted. A variable with other text (or a NUL, where a
// character array ends), other objects or no text at all keeps xarray's
// own encoding.
std::optional<py::array> text_as_bytes(const py::object& variable) {
    py::array values = cached_attr("numpy", "ascontiguousarray")(variable.attr("values"));
    if (values.dtype().kind() != 'O' || values.ndim() != 1) return std::nullopt;
    auto* const* cells = static_cast<PyObject* const*>(values.data());
    const py::ssize_t n = values.size();
    std::vector<std::string_view> texts(static_cast<std::size_t>(n));
    bool any_text = false;
    std::size_t width = 1;
    for (py::ssize_t i = 0; i < n; ++i) {
        PyObject* cell = cells[i];
        if (PyUnicode_Check(cell)) {
            if (!PyUnicode_IS_ASCII(cell)) return std::nullopt;
            const std::string_view text(static_cast<const char*>(PyUnicode_DATA(cell)),
                                        static_cast<std::size_t>(PyUnicode_GET_LENGTH(cell)));
            if (text.find('\0') != std::string_view::npos) return std::nullopt;
            texts[i] = text;
            width = std::max(width, text.size());
            any_text = true;
        } else if (!(cell == Py_None ||
                     (PyFloat_Check(cell) && std::isnan(PyFloat_AS_DOUBLE(cell))))) {
            return std::nullopt;
        }
    }
    if (!any_text) return std::nullopt;
    py::array bytes(py::dtype("S" + std::to_string(width)), std::vector<py::ssize_t>{n});
    auto* out = static_cast<char*>(bytes.mutable_data());
    {
        py::gil_scoped_release unlocked;
        std::fill(out, out + n * width, '\0');
        for (py::ssize_t i = 0; i < n; ++i)
            std::copy(texts[i].begin(), texts[i].end(), out + i * width);
    }
    return bytes;
}

void store_text_as_characters(py::object& dataset) {
    py::object variables = dataset.attr("variables");
    for (py::handle name : dataset.attr("data_vars")) {
        py::object variable = variables[name];
        if (std::optional<py::array> bytes = text_as_bytes(variable)) {
            variable.attr("data") = *bytes;
            variable.attr("attrs")["_Encoding"] = "utf-8";
        }
    }
}

void write_csv(py::object table, const std::string& base, const py::object& variable_units,
               bool debug) {
    if (truthy(variable_units))
        log::info(
            "Units are not embedded in CSV output. Use NetCDF format for full metadata "
            "support.");
    convert_time_column(table);
    std::string file_name = base + ".csv";
    ReadBackTable read_back;
    write_replacing(file_name, [&](const std::string& temporary) {
        if (write_csv_table(table, temporary, &read_back)) return;
        keep_time_of_day(table);
        table.attr("to_csv")(str_from_utf8(temporary), py::arg("float_format") = "%.12e",
                             py::arg("index") = false);
    });
    remember_csv_units(file_name, variable_units);
    remember_csv_table(file_name, read_back.table, read_back.bytes);
    if (is_intermediate(file_name)) {
        if (debug) log::debug("Saved intermediate file: " + file_name);
    } else {
        log::info("Saved: " + file_name);
    }
}

void write_netcdf(const py::object& copy, const std::string& base, const py::object& variable_units,
                  const py::object& global_attributes, bool debug) {
    py::object table = copy.attr("copy")();
    if (contains(table.attr("columns"), "units")) {
        if (debug) log::debug("Dropping 'units' column to avoid conflict in NetCDF.");
        table = table.attr("drop")(py::arg("columns") = "units");
    }
    convert_time_column(table);
    py::object dataset = cached_attr("xarray", "Dataset").attr("from_dataframe")(table);
    if (truthy(variable_units)) assign_units(dataset, variable_units, debug);
    describe_time_coordinate(dataset);
    store_text_as_characters(dataset);
    py::object attributes = default_attributes();
    dataset.attr("attrs").attr("update")(truthy(global_attributes) ? global_attributes
                                                                   : attributes);
    std::string file_name = base + ".nc";
    write_netcdf_replacing(dataset, file_name);
    log::info("Saved: " + file_name);
}

}  // namespace

py::object save_data(const py::object& df, const py::object& output_file_base,
                     const py::object& save_format, bool debug, const py::object& variable_units,
                     const py::object& global_attributes) {
    std::string base = py_str(output_file_base);
    std::string format = py_str(save_format);
    if (truthy(df.attr("empty"))) {
        log::warning("DataFrame is empty. Nothing to save to " + base + "." + format);
        return py::none();
    }
    py::object table = df.attr("copy")();
    const bool logging = debug;
    OperationLog operation("save_data", logging);
    guarded(
        [&] {
            if (is_text(save_format) && format == "csv") {
                write_csv(table, base, variable_units, logging);
            } else if (is_text(save_format) && format == "nc") {
                write_netcdf(table, base, variable_units, global_attributes, logging);
            } else {
                throw py::value_error("Unsupported save format: " + format);
            }
        },
        [&](const Failure& failure) {
            std::string message =
                "Failed to save station data to " + base + "." + format + ": " + failure.message();
            print_stdout("[ERROR] " + message);
            log::error(message);
        });
    operation.finish();
    return py::none();
}

}  // namespace plixa::io
