// The front end's console: one line per message on standard output,
// "[<local time>] [<LEVEL>] <text>", never through logging; fatal errors end
// the process through SystemExit, as sys.exit does.
#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa::launcher {
namespace py = pybind11;

// The local time now as "%Y-%m-%d %H:%M:%S".
std::string log_timestamp();

// Prints "[<time stamp>] [<level>] <text>" to sys.stdout as it is now, with
// a fresh time stamp.
void print_message(const char* level, const std::string& text);
inline void print_info(const std::string& text) { print_message("INFO", text); }
inline void print_warning(const std::string& text) { print_message("WARNING", text); }
inline void print_error(const std::string& text) { print_message("ERROR", text); }

// Raises SystemExit(status), as sys.exit(status) does.
[[noreturn]] void exit_process(int status);

}  // namespace plixa::launcher
