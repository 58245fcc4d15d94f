// Text between Python and C++ for text that may come from outside: command
// lines and file names reach Python with their undecodable bytes as lone
// surrogates ("\udcff"), which strict UTF-8 refuses. These keep them, so a
// value read from Python goes back unchanged.
#pragma once
#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

namespace plixa {
namespace py = pybind11;

// The UTF-8 bytes of a str (lone surrogates encoded as their three bytes).
std::string utf8_bytes(py::handle text);

// The str of such bytes: utf8_bytes(str_from_utf8(b)) == b, and
// str_from_utf8(utf8_bytes(s)) == s. Invalid UTF-8 otherwise raises
// UnicodeDecodeError.
py::str str_from_utf8(std::string_view bytes);

// The same for text that is shown (messages, log records, printed lines):
// bytes that are not UTF-8 even with surrogates become "\xNN" escapes, so
// showing a text never fails.
py::str shown_str(std::string_view bytes);

}  // namespace plixa
