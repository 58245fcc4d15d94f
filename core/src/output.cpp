#include "plixa/core/output.hpp"

#include "plixa/core/imports.hpp"

namespace plixa {
void print_stdout(const std::string& text) {
    py::object file = cached_module("sys").attr("stdout");
    cached_attr("builtins", "print")(py::str(text), py::arg("file") = file);
}

}  // namespace plixa
