/*
 * Formats numbers and moves text between Python str objects and UTF-8 strings, following Python's
 * own rules for the results. Double formatting shares one helper that owns the C buffer, and case
 * changes take a short path for ASCII before falling back on the Python method. Views of text
 * borrow their bytes from the str itself or, where it has no strict UTF-8 form, from a small
 * rotating store shared by the process.
 */
#include "plixa/core/text.hpp"

#include <Python.h>

#include <memory>

#include "plixa/core/imports.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa {
namespace {

// Takes ownership of the buffer, which has to go back through PyMem_Free; null means that a Python
// error is pending.
std::string from_py_buffer(char* text) {
    if (text == nullptr) throw py::error_already_set();
    std::string result(text);
    PyMem_Free(text);
    return result;
}

}  // namespace

// Gives the shortest digits that read back as the same double, with ".0" added to whole values: 1
// gives "1.0".
std::string float_repr(double value) {
    return from_py_buffer(PyOS_double_to_string(value, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr));
}

// Trailing zeros are dropped: with precision 6, 0.5 gives "0.5" and 1234567 gives "1.23457e+06".
std::string format_g(double value, int precision) {
    return from_py_buffer(PyOS_double_to_string(value, 'g', precision, 0, nullptr));
}

std::string format_fixed(double value, int digits) {
    return from_py_buffer(PyOS_double_to_string(value, 'f', digits, 0, nullptr));
}

std::string format_value(py::handle value, std::string_view spec) {
    PyObject* result = PyObject_Format(value.ptr(), str_from_utf8(spec).ptr());
    if (result == nullptr) throw py::error_already_set();
    // PyObject_Format returns a new reference, so it is stolen and not borrowed, which would leak
    // it.
    return utf8_bytes(py::reinterpret_steal<py::str>(result));
}

std::string format_value(double value, std::string_view spec) {
    return format_value(py::float_(value), spec);
}

std::string py_str(py::handle obj) { return utf8_bytes(py::str(obj)); }
std::string py_repr(py::handle obj) { return py::repr(obj).cast<std::string>(); }

std::string py_lower(const std::string& text) {
    if (is_ascii(text)) return ascii_lower(text);
    return utf8_bytes(str_from_utf8(text).attr("lower")());
}

std::string py_upper(const std::string& text) {
    // Outside ASCII the length can change, as when "ß" becomes "SS", so that case is left to
    // Python.
    if (is_ascii(text)) return ascii_upper(text);
    return utf8_bytes(str_from_utf8(text).attr("upper")());
}

std::string py_strip(const std::string& text) {
    return utf8_bytes(str_from_utf8(text).attr("strip")());
}

py::object str_lower(py::handle text) {
    PyObject* object = text.ptr();
    // A subclass of str may define its own lower, so only exact ASCII str objects take the short
    // path.
    if (!PyUnicode_CheckExact(object) || !PyUnicode_IS_ASCII(object)) return text.attr("lower")();
    const char* data = static_cast<const char*>(PyUnicode_DATA(object));
    const std::string_view view(data, static_cast<size_t>(PyUnicode_GET_LENGTH(object)));
    // Text without capitals comes back as the same object, with no new string made.
    if (!has_ascii_upper(view)) return py::reinterpret_borrow<py::object>(text);
    return py::str(ascii_lower(view));
}

std::string strip(const std::string& text) { return std::string(strip_python_space(text)); }

// Empty parts are kept: "a,,b" gives "a", "" and "b", and empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool text_equals(py::handle value, const char* text) {
    if (!is_text(value)) return false;
    return utf8_view(value) == text;
}

std::string type_name(py::handle value) {
    return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

namespace {

// The surrogatepass bytes of the last texts that had no strict UTF-8 form,
// kept so that views of them stay valid for a while (such text is rare: file
// names and command lines that are not UTF-8). Touched with the GIL only.
class FallbackBytes {
public:
    // The view holds until the slot is used again, 64 calls later, so callers must not store it
    // for long.
    std::string_view keep(py::handle text) {
        PyObject* bytes = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass");
        if (bytes == nullptr) throw py::error_already_set();
        // The slots are used in turn: the 65th text takes the first slot again and releases the
        // bytes held there.
        PyObject*& slot = slots_[next_++ % kSlots];
        Py_XDECREF(slot);
        slot = bytes;
        return {PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes))};
    }

private:
    static constexpr size_t kSlots = 64;
    PyObject* slots_[kSlots] = {};
    size_t next_ = 0;
};

}  // namespace

std::string_view utf8_view(py::handle text) {
    PyObject* object = text.ptr();
    // The macro reads the object's memory as a str without checking, so the caller must pass a
    // str.
    if (PyUnicode_IS_COMPACT_ASCII(object))  // the common case, read in place
        return {static_cast<const char*>(PyUnicode_DATA(object)),
                static_cast<size_t>(PyUnicode_GET_LENGTH(object))};
    Py_ssize_t size = 0;
    // Python keeps this UTF-8 form inside the str, so the view lasts as long as the object does.
    const char* data = PyUnicode_AsUTF8AndSize(object, &size);
    if (data != nullptr) return {data, static_cast<size_t>(size)};
    // Only an encoding failure leads to the fallback; others, such as lack of memory, are passed
    // on.
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw py::error_already_set();
    PyErr_Clear();
    static auto* fallback = new FallbackBytes();  // kept for the process
    return fallback->keep(text);
}

py::object text_or_none(const std::optional<std::string>& text) {
    if (!text) return py::none();
    return str_from_utf8(*text);
}

std::string require_text(py::handle value, const char* method) {
    // Words the error as Python does for a missing method: an int with method "lower" gives "'int'
    // object has no attribute 'lower'".
    if (!is_text(value))
        throw py::attribute_error("'" + type_name(value) + "' object has no attribute '" + method +
                                  "'");
    return utf8_bytes(value);
}

// Python's list repr supplies the quotes and escapes, so the items a and b give "['a', 'b']".
std::string list_repr(const std::vector<std::string>& items) {
    py::list list;
    for (const auto& item : items) list.append(str_from_utf8(item));
    return py_repr(list);
}

}  // namespace plixa
