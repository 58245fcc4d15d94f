/*
 * Turns Python arguments into C++ values for the bound operations. Each converter tests the kind
 * first and sends a mismatch to wrong_kind, which throws, so nothing after that call sees an
 * unsuitable object. The operation and argument names serve only the error message.
 */
#include "arguments.hpp"

#include "plixa/core/imports.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa::extract_sites {
namespace {

[[noreturn]] void wrong_kind(py::handle value, const char* operation, const char* argument,
                             const char* expected) {
    throw py::type_error(std::string(operation) + "() argument '" + argument + "' must be " +
                         expected + ", not " + type_name(value));
}

}  // namespace

// Texts as UTF-8 bytes with the undecodable bytes of file names kept
// (core's conversions; they go back to Python through str_from_utf8).
std::string text_argument(py::handle value, const char* operation, const char* argument) {
    if (!py::isinstance<py::str>(value)) wrong_kind(value, operation, argument, "str");
    return utf8_bytes(value);
}

const char* const kFolderNameRule =
    "is not a folder name: it must not be empty, '.' or '..', nor hold '/' or '\\'";

bool is_folder_name(const std::string& name) {
    // Dots count only as the whole name, so '..x' passes while '..' and 'a/b' do not.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

long long integer_argument(py::handle value, const char* operation, const char* argument) {
    if (PyLong_Check(value.ptr())) return value.cast<long long>();
    // Text is refused even where int() could parse it, so '12' is a TypeError.
    if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) || !PyNumber_Check(value.ptr()))
        wrong_kind(value, operation, argument, "int");
    // int() truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    return py::int_(py::reinterpret_borrow<py::object>(value)).cast<long long>();
}

std::optional<long long> optional_integer(py::handle value, const char* operation,
                                          const char* argument) {
    if (value.is_none()) return std::nullopt;
    return integer_argument(value, operation, argument);
}

std::vector<std::string> optional_text_list(py::handle value, const char* operation,
                                            const char* argument) {
    std::vector<std::string> texts;
    if (value.is_none()) return texts;
    // A bare str or a tuple is refused too; 'O3' is not taken as a one-item list.
    if (!py::isinstance<py::list>(value)) wrong_kind(value, operation, argument, "a list or None");
    for (py::handle item : value) {
        if (!py::isinstance<py::str>(item)) wrong_kind(item, operation, argument, "a list of str");
        texts.push_back(utf8_bytes(item));
    }
    return texts;
}

py::object optional_date(py::handle value, const char* operation, const char* argument) {
    // datetime is a subclass of date, so this one test admits both, and None comes back as None.
    if (value.is_none() || py::isinstance(value, cached_attr("datetime", "date")))
        return py::reinterpret_borrow<py::object>(value);
    wrong_kind(value, operation, argument, "a datetime or None");
}

}  // namespace plixa::extract_sites
