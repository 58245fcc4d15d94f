// Station metadata of NetCDF observation files, read through netCDF4 with
// CF decoding: fill and missing values become missing, packed values are
// unpacked, character arrays become one text per element.
#include <cmath>
#include <stdexcept>

#include "plixa/core/arrays.hpp"
#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/netcdf_check.hpp"
#include "plixa/core/netcdf_lock.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "station_extraction.hpp"
#include "station_tables.hpp"
#include "station_text.hpp"

namespace plixa::extract_sites {
namespace {

const std::vector<const char*> kIdVariables = {"station", "site_id", "station_id", "stationid",
                                               "station_reference"};
const std::vector<const char*> kNameVariables = {"station_name", "site_name", "name"};
const std::vector<const char*> kLatVariables = {"lat", "latitude"};
const std::vector<const char*> kLonVariables = {"lon", "longitude"};
const std::vector<const char*> kAltVariables = {"alt", "altitude", "elevation", "height"};

py::object first_present(const std::vector<const char*>& aliases, py::handle variables,
                         std::string& found) {
    for (const char* name : aliases) {
        if (truthy(variables.attr("__contains__")(name))) {
            found = name;
            return variables[py::str(name)];
        }
    }
    return py::none();
}

std::vector<py::ssize_t> shape_of(py::handle variable) {
    std::vector<py::ssize_t> shape;
    for (py::handle extent : variable.attr("shape")) shape.push_back(extent.cast<py::ssize_t>());
    return shape;
}

bool is_char_variable(py::handle variable) {
    py::object dtype = variable.attr("dtype");
    if (!py::isinstance<py::dtype>(dtype)) return false;  // variable-length str
    return dtype.attr("kind").cast<std::string>() == "S" && dtype.attr("itemsize").cast<int>() == 1;
}

bool is_string_variable(py::handle variable) {
    return !py::isinstance<py::dtype>(variable.attr("dtype"));
}

// The elements along the first dimension of a variable holding one value per
// element (trailing dimensions of length 1 are allowed); `what` names the
// variable in errors.
void require_one_value_per_element(const std::vector<py::ssize_t>& shape, std::size_t skip_last,
                                   const std::string& what) {
    if (shape.size() <= skip_last) throw std::invalid_argument(what + " has no dimension");
    for (std::size_t d = 1; d + skip_last < shape.size(); ++d)
        if (shape[d] != 1)
            throw std::invalid_argument(what + " holds more than one value per station");
}

void require_length(const std::vector<py::ssize_t>& shape, std::size_t n, const std::string& what) {
    if (static_cast<std::size_t>(shape[0]) < n)
        throw std::invalid_argument(what + " has " + std::to_string(shape[0]) + " values for " +
                                    std::to_string(n) + " stations");
}

// A character array (elements x characters): one text per element, trailing
// NUL bytes removed, decoded with the variable's _Encoding (UTF-8 when it
// has none; invalid sequences are an error).
std::vector<py::object> texts_of_char_variable(py::handle variable,
                                               const std::vector<py::ssize_t>& shape,
                                               std::size_t n) {
    std::string encoding = "utf-8";
    if (py::hasattr(variable, "_Encoding")) encoding = py::str(variable.attr("_Encoding"));
    variable.attr("set_auto_maskandscale")(false);
    variable.attr("set_auto_chartostring")(false);
    py::object raw = variable[py::slice(0, static_cast<py::ssize_t>(n), 1)];
    std::string bytes =
        cached_attr("numpy", "ascontiguousarray")(raw).attr("tobytes")().cast<std::string>();
    std::size_t width = 1;
    for (std::size_t d = 1; d < shape.size(); ++d) width *= static_cast<std::size_t>(shape[d]);
    std::vector<py::object> texts;
    texts.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t length = width;
        const char* start = bytes.data() + i * width;
        while (length > 0 && start[length - 1] == '\0') --length;
        PyObject* text =
            PyUnicode_Decode(start, static_cast<Py_ssize_t>(length), encoding.c_str(), "strict");
        if (text == nullptr) throw py::error_already_set();
        texts.push_back(py::reinterpret_steal<py::object>(text));
    }
    return texts;
}

// Text forms of the first n values of a variable: texts as they are, byte
// strings decoded as UTF-8, integers as decimal digits, other numbers in
// Python's text form, missing values "nan".
std::vector<py::object> texts_of(py::handle variable, std::size_t n, const std::string& what,
                                 bool is_identifier) {
    std::vector<py::ssize_t> shape = shape_of(variable);
    bool chars = is_char_variable(variable);
    require_one_value_per_element(shape, chars ? 1 : 0, what);
    if (is_identifier) n = static_cast<std::size_t>(shape[0]);
    require_length(shape, n, what);
    if (chars) return texts_of_char_variable(variable, shape, n);

    py::object values = variable[py::slice(0, static_cast<py::ssize_t>(n), 1)];
    py::object numpy_ma = cached_module("numpy").attr("ma");
    py::list masked = numpy_ma.attr("getmaskarray")(values).attr("reshape")(-1).attr("tolist")();
    // tolist() gives Python values: int, float, str or bytes.
    py::list cells =
        cached_attr("numpy", "ravel")(numpy_ma.attr("getdata")(values)).attr("tolist")();
    std::vector<py::object> texts;
    texts.reserve(n);
    py::str missing("nan");
    for (std::size_t i = 0; i < n; ++i) {
        py::handle value = cells[i];
        if (truthy(masked[i])) {
            texts.push_back(missing);
        } else if (py::isinstance<py::str>(value)) {
            texts.push_back(py::reinterpret_borrow<py::object>(value));
        } else if (py::isinstance<py::bytes>(value)) {
            char* data = nullptr;
            Py_ssize_t size = 0;
            if (PyBytes_AsStringAndSize(value.ptr(), &data, &size) != 0)
                throw py::error_already_set();
            PyObject* text = PyUnicode_DecodeUTF8(data, size, "strict");
            if (text == nullptr) throw py::error_already_set();
            texts.push_back(py::reinterpret_steal<py::object>(text));
        } else {
            texts.push_back(py::str(value));
        }
    }
    return texts;
}

// The first n values of a coordinate variable as float64 (fill values NaN;
// texts parsed as decimal numbers).
Array<double> numbers_of(py::handle variable, std::size_t n, const std::string& what) {
    if (variable.is_none()) return missing_values(n);
    std::vector<py::ssize_t> shape = shape_of(variable);
    bool chars = is_char_variable(variable);
    require_one_value_per_element(shape, chars ? 1 : 0, what);
    require_length(shape, n, what);
    if (chars || is_string_variable(variable)) {
        std::vector<py::object> texts = texts_of(variable, n, what, false);
        Array<double> result(static_cast<py::ssize_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            std::string text = texts[i].cast<std::string>();
            double value = NAN;
            if (text != "nan" && !parse_number(text, value))
                throw std::invalid_argument(what + " value '" + text + "' is not a number");
            result.mutable_data()[i] = value;
        }
        return result;
    }
    py::object values = variable[py::slice(0, static_cast<py::ssize_t>(n), 1)];
    py::object numpy_ma = cached_module("numpy").attr("ma");
    py::object as_float = numpy_ma.attr("asarray")(values).attr("astype")("float64");
    Array<double> filled = as_array<double>(
        numpy_ma.attr("filled")(as_float, cached_attr("numpy", "nan")).attr("reshape")(-1));
    return filled;
}

py::object stations_of_dataset(py::handle dataset, const std::string& file_name) {
    py::object variables = dataset.attr("variables");
    std::string id_name;
    py::object id_variable = first_present(kIdVariables, variables, id_name);
    if (id_variable.is_none()) {
        log::debug("  No station ID variable found in " + file_name);
        return empty_station_table();
    }
    std::vector<py::object> ids = texts_of(id_variable, 0, "variable '" + id_name + "'", true);
    std::size_t n = ids.size();
    if (n == 0) throw std::invalid_argument("variable '" + id_name + "' holds no values");

    std::string name_name;
    py::object name_variable = first_present(kNameVariables, variables, name_name);
    std::vector<py::object> names =
        name_variable.is_none() ? ids
                                : texts_of(name_variable, n, "variable '" + name_name + "'", false);
    std::string lat_name, lon_name, alt_name;
    py::object lat_variable = first_present(kLatVariables, variables, lat_name);
    py::object lon_variable = first_present(kLonVariables, variables, lon_name);
    py::object alt_variable = first_present(kAltVariables, variables, alt_name);
    Array<double> lat = numbers_of(lat_variable, n, "variable '" + lat_name + "'");
    Array<double> lon = numbers_of(lon_variable, n, "variable '" + lon_name + "'");
    Array<double> alt = numbers_of(alt_variable, n, "variable '" + alt_name + "'");

    std::vector<PyObject*> id_cells(n), name_cells(n);
    for (std::size_t i = 0; i < n; ++i) {
        id_cells[i] = ids[i].ptr();
        name_cells[i] = names[i].ptr();
    }
    return station_table(id_cells, name_cells, lat.data(), lon.data(), alt.data());
}

std::string lower_suffix(const std::string& file_name) {
    std::size_t dot = file_name.rfind('.');
    // A leading dot starts a hidden name, not a suffix (".csv" has none).
    if (dot == std::string::npos || dot == 0) return "";
    std::string suffix = file_name.substr(dot);
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return suffix;
}

}  // namespace

py::object extract_sites_from_netcdf(const std::string& nc_file) {
    return extract_file_sites(nc_file, nullptr);
}

py::object extract_file_sites(const std::string& path, std::vector<std::string>* variable_names) {
    std::string file_name = file_name_of(path);
    if (lower_suffix(file_name) == ".csv") {
        if (variable_names) *variable_names = csv_column_names(path);
        return extract_sites_from_csv(path);
    }
    return guarded(
        [&] {
            py::str name = str_from_utf8(path);
            refuse_corrupt_netcdf(name);
            NetcdfLockGuard lock;
            py::object dataset = cached_attr("netCDF4", "Dataset")(name, "r");
            try {
                if (variable_names)
                    for (py::handle variable : dataset.attr("variables"))
                        variable_names->push_back(py_str(variable));
                py::object stations = stations_of_dataset(dataset, file_name);
                dataset.attr("close")();
                return stations;
            } catch (...) {
                // Closing must not hide the error that ended the reading.
                try {
                    dataset.attr("close")();
                } catch (py::error_already_set&) {
                }
                throw;
            }
        },
        [&](const Failure& failure) {
            log::debug("  Error reading " + file_name + ": " + failure.message());
            return empty_station_table();
        });
}

}  // namespace plixa::extract_sites
