#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plixa {
namespace py = pybind11;

// Python's repr(float): shortest round-trip text, always with a "." or an
// exponent ("1000000000.0", "1e-09", "nan", "inf").
std::string float_repr(double value);

// Python's "{:g}".format(value) (six significant digits, "1e+09", "2").
// `precision` as in "{:.<precision>g}".
std::string format_g(double value, int precision = 6);

// Python's "{:.<digits>f}".format(value).
std::string format_fixed(double value, int digits);

// Python's format(value, spec), spec as in "{:<spec>}" (".2e", ">8.3f");
// a float is formatted as a Python float ("nan", "inf", "1e+09").
std::string format_value(py::handle value, std::string_view spec);
std::string format_value(double value, std::string_view spec);

// str(obj) and repr(obj) through Python, as UTF-8 (lone surrogates, which
// file names that are not UTF-8 hold, encoded as utf8_bytes does, so that
// str_from_utf8 gives the text back).
std::string py_str(py::handle obj);
std::string py_repr(py::handle obj);

// Unicode-aware casing through Python's str.lower() / str.upper() / strip().
std::string py_lower(const std::string& text);
std::string py_upper(const std::string& text);
std::string py_strip(const std::string& text);

// text.lower() of a str, as a str: ASCII text is lower-cased in C++ (an
// exact str without upper-case letters is returned itself), anything else
// through str.lower().
py::object str_lower(py::handle text);

// Python's list notation of texts: ['a', 'b'] (quotes chosen as repr does).
std::string list_repr(const std::vector<std::string>& items);

// str.strip(): Python's white space (Unicode spaces included) removed at
// both ends (plixa/pure/strings.hpp's strip_python_space).
std::string strip(const std::string& text);

// Splits at every occurrence of `separator` (like str.split(sep)).
std::vector<std::string> split(const std::string& text, char separator);

// Whether `value` is a str equal to `text` (anything else is not).
bool text_equals(py::handle value, const char* text);

// The name of the type of `value` ("int", "NoneType"), as messages show it.
std::string type_name(py::handle value);

// The UTF-8 bytes of a str, without a copy (valid while the str lives). A
// str with lone surrogates (a file name that is not UTF-8) gives its
// surrogatepass bytes, as utf8_bytes does, kept for the next 64 such views.
std::string_view utf8_view(py::handle text);

// A Python str, or None for an absent text.
py::object text_or_none(const std::optional<std::string>& text);

// Whether `obj` is a Python str (bytes are not text).
inline bool is_text(py::handle obj) { return py::isinstance<py::str>(obj); }

// The text of an argument that must be a str. Anything else fails as the
// string operation `method` would in Python:
// AttributeError("'int' object has no attribute 'upper'").
std::string require_text(py::handle value, const char* method);

}  // namespace plixa
