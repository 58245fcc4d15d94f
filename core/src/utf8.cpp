/*
 * Converts between Python text and UTF-8 bytes, carrying lone surrogates through in both
 * directions instead of failing on them. Text that strict UTF-8 can encode takes a direct path;
 * the codec call is the fallback.
 */
#include "plixa/core/utf8.hpp"

namespace plixa {

std::string utf8_bytes(py::handle text) {
    Py_ssize_t size = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size))
        return {data, static_cast<std::size_t>(size)};
    // The failed strict encoding left a Python error set, which must be gone before the next API
    // call.
    PyErr_Clear();
    py::object bytes = py::reinterpret_steal<py::object>(
        PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass"));
    if (!bytes) throw py::error_already_set();
    return bytes.cast<std::string>();
}

py::str str_from_utf8(std::string_view bytes) {
    PyObject* text =
        PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogatepass");
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

py::str shown_str(std::string_view bytes) {
    PyObject* text =
        PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogatepass");
    if (text == nullptr) {
        // Bytes still undecodable come out escaped, 0xFF as \xff.
        PyErr_Clear();
        text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                    "backslashreplace");
        if (text == nullptr) throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(text);
}

}  // namespace plixa
