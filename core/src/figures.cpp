#include "plixa/core/figures.hpp"

#include "plixa/core/files.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"

namespace plixa {

py::object save_figure(py::handle savefig, py::handle target, py::dict keywords) {
    py::object path = cached_attr("os", "fspath")(target);
    py::object format = get(keywords, "format", py::none());
    if (format.is_none()) {
        // As matplotlib's print_figure decides it from the file name.
        py::object extension = cached_attr("os.path", "splitext")(path)[py::int_(1)];
        format = extension[py::slice(1, py::ssize_t(py::len(extension)), 1)];
        if (!truthy(format)) {
            format = cached_attr("matplotlib", "rcParams")["savefig.format"];
            if (py::isinstance<py::str>(path))
                path = path.attr("rstrip")(".") + py::str(".") + format;
        }
        keywords["format"] = format;
    }
    write_replacing(path, [&](const py::str& temporary) { savefig(temporary, **keywords); });
    return path;
}

}  // namespace plixa
