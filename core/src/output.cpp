#include "plixa/core/output.hpp"

#include "plixa/core/imports.hpp"

namespace plixa {
namespace {

void print_to(const char* stream, const std::string& text) {
    py::object file = cached_module("sys").attr(stream);
    cached_attr("builtins", "print")(py::str(text), py::arg("file") = file);
}

}  // namespace

void print_stdout(const std::string& text) { print_to("stdout", text); }
void print_stderr(const std::string& text) { print_to("stderr", text); }

}  // namespace plixa
