#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa {
namespace py = pybind11;

// print(text) to sys.stdout as it is at the time of the call, so that
// redirection and test capture see it. Never std::cout. `text` is UTF-8;
// lone surrogates of utf8_bytes() are printed as Python would print them,
// or escaped ("\udce9") where the stream's encoding cannot show them.
void print_stdout(const std::string& text);

}  // namespace plixa
