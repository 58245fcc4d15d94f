/*
 * Speeds up repeated tick computation and saves figures through a temporary file. Locators of a
 * few known types are switched to a subclass that keeps the last ticks with the view they were
 * computed for, and computes again when the view changes or parameters are set.
 */
#include "plixa/core/figures.hpp"

#include "plixa/core/classes.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/objects.hpp"

namespace plixa {
namespace {

constexpr const char* kRemembered = "_plixa_remembered_ticks";

// The subclass of `base` that remembers its ticks (made once per base).
py::object remembering_class(const py::handle& base, bool by_tick_space) {
    // base -> subclass, kept for the life of the process (never destroyed:
    // the interpreter may be gone when statics are).
    static py::dict& made = *new py::dict();
    if (made.contains(base)) return made[base];
    py::object subclass = cached_attr("builtins", "type")(
        py::str("Remembering") + base.attr("__name__"), py::make_tuple(base), py::dict());
    // Both methods are taken from the base class and called with self; looked up on the instance
    // they would lead back into the overrides and recurse without end.
    py::object base_call = base.attr("__call__");
    py::object base_set_params = base.attr("set_params");
    define_method(subclass, "__call__", [base_call, by_tick_space](py::object self) -> py::object {
        py::object axis = self.attr("axis");
        if (axis.is_none()) return base_call(self);
        py::object view = axis.attr("get_view_interval")();
        // The ticks hold only for this key: the two view limits and, for locators by value, the
        // tick space, which can change while the limits stay the same.
        py::object key = py::make_tuple(
            py::float_(view[py::int_(0)]), py::float_(view[py::int_(1)]),
            by_tick_space ? py::object(axis.attr("get_tick_space")()) : py::object(py::none()));
        py::dict state = self.attr("__dict__");
        if (state.contains(kRemembered)) {
            py::tuple kept = state[kRemembered];
            // A copy goes out, so a caller that changes its ticks in place leaves the kept ones
            // intact.
            if (py::object(kept[0]).equal(key)) return kept[1].attr("copy")();
        }
        py::object ticks = base_call(self);
        state[kRemembered] =
            py::make_tuple(key, cached_attr("numpy", "array")(ticks, py::arg("copy") = true));
        return ticks;
    });
    define_method(subclass, "set_params",
                  [base_set_params](py::object self, py::args args, py::kwargs kwargs) {
                      py::dict state = self.attr("__dict__");
                      // Deleting a missing key would set a KeyError, so presence is tested first.
                      // The entry must go because new parameters can give other ticks for the same
                      // key.
                      if (state.contains(kRemembered))
                          PyDict_DelItemString(state.ptr(), kRemembered);
                      return base_set_params(self, *args, **kwargs);
                  });
    made[base] = subclass;
    return subclass;
}

void remember_axis_ticks(const py::handle& axis) {
    py::object locator = axis.attr("get_major_locator")();
    py::handle type = py::type::handle_of(locator);
    // The types are compared exactly, so subclasses are left alone, and so is a locator already
    // switched by an earlier call.
    const bool by_date = type.is(cached_attr("matplotlib.dates", "AutoDateLocator"));
    const bool by_value = type.is(cached_attr("matplotlib.ticker", "AutoLocator")) ||
                          type.is(cached_attr("matplotlib.ticker", "MaxNLocator"));
    if (!by_date && !by_value) return;
    // The instance keeps its settings and every reference to it (a date
    // formatter holds its locator); only its class changes.
    locator.attr("__class__") = remembering_class(type, by_value);
}

}  // namespace

void remember_ticks(py::handle figure) {
    for (py::handle axes : figure.attr("axes"))
        for (const char* name : {"xaxis", "yaxis"}) remember_axis_ticks(axes.attr(name));
}

py::object save_figure(py::handle savefig, py::handle target, py::dict keywords) {
    py::object path = cached_attr("os", "fspath")(target);
    py::object format = get(keywords, "format", py::none());
    if (format.is_none()) {
        // As matplotlib's print_figure decides it from the file name.
        py::object extension = cached_attr("os.path", "splitext")(path)[py::int_(1)];
        // Drops the dot: ".png" becomes "png", and an empty extension stays empty.
        format = extension[py::slice(1, py::ssize_t(py::len(extension)), 1)];
        if (!truthy(format)) {
            format = cached_attr("matplotlib", "rcParams")["savefig.format"];
            // "plot" and "plot." both become "plot.png" when the default format is png. The
            // returned path can therefore differ from the target.
            if (py::isinstance<py::str>(path))
                path = path.attr("rstrip")(".") + py::str(".") + format;
        }
        // The format has to be explicit because savefig is given a temporary name ending in
        // ".tmp". The entry is written into the dict object the caller passed.
        keywords["format"] = format;
    }
    write_replacing(path, [&](const py::str& temporary) { savefig(temporary, **keywords); });
    return path;
}

}  // namespace plixa
