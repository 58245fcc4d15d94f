#include "plixa/core/output.hpp"

#include "plixa/core/imports.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa {
void print_stdout(const std::string& text) {
    py::object file = cached_module("sys").attr("stdout");
    py::str shown = shown_str(text);
    try {
        cached_attr("builtins", "print")(shown, py::arg("file") = file);
    } catch (py::error_already_set& error) {
        // A stream whose encoding cannot show the text (a file name that is
        // not UTF-8 on a strict UTF-8 stream): its escaped form, as
        // "backslashreplace" gives it, so that reporting never fails.
        if (!error.matches(PyExc_UnicodeEncodeError)) throw;
        py::object encoding = py::getattr(file, "encoding", py::none());
        if (encoding.is_none()) encoding = py::str("utf-8");
        py::object escaped =
            shown.attr("encode")(encoding, "backslashreplace").attr("decode")(encoding);
        cached_attr("builtins", "print")(escaped, py::arg("file") = file);
    }
}

}  // namespace plixa
