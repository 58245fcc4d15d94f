#include "plixa/core/output.hpp"

#include "plixa/core/imports.hpp"
#include "plixa/core/utf8.hpp"

namespace plixa {
void print_stdout(const std::string& text) {
    py::object file = cached_module("sys").attr("stdout");
    cached_attr("builtins", "print")(str_from_utf8(text), py::arg("file") = file);
}

}  // namespace plixa
