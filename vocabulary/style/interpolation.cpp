/*
 * Chooses how data are sampled in space or time and which model level counts as the surface.
 * interpolation_choice reads the method from the configuration, checks it against the name lists
 * and packs it with the operation and extra arguments; an unknown spatial or temporal method costs
 * a warning and becomes the default. surface_level_index is stricter and raises for a level it
 * cannot use. The two functions are independent and keep no state.
 */
#include "interpolation.hpp"

#include <initializer_list>

#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/strings.hpp"

namespace plixa::style {
namespace {

// Spatial methods: the first five pick grid points (Dataset.sel), the others
// interpolate between them (Dataset.interp).
const std::initializer_list<const char*> kSelectionMethods = {"nearest", "pad", "ffill", "backfill",
                                                              "bfill"};
// Membership in this list is what switches the operation from "sel" to "interp".
const std::initializer_list<const char*> kInterpolationMethods = {"linear", "cubic", "quadratic",
                                                                  "slinear", "zero"};
// Temporal methods (pandas' interpolate); None is valid too.
const std::initializer_list<const char*> kTemporalMethods = {
    "linear",      "time",  "index",  "nearest",    "zero",  "slinear",
    "quadratic",   "cubic", "spline", "polynomial", "pchip", "akima",
    "cubicspline", "pad",   "ffill",  "backfill",   "bfill"};

// Serves when there is no configuration, when the key is missing and when the configured name is
// not recognised.
constexpr const char* kDefaultMethod = "nearest";

// None and other non-texts are in no list, so a spatial method of None is reported as unknown,
// while the temporal branch lets None pass before it asks.
bool text_in(const py::object& value, std::initializer_list<const char*> names) {
    if (!is_text(value)) return false;
    const std::string text = utf8_bytes(value);
    for (const char* name : names)
        if (text == name) return true;
    return false;
}

std::string set_text(std::initializer_list<std::initializer_list<const char*>> groups) {
    std::string text = "{";
    for (const auto& group : groups)
        for (const char* name : group) {
            // The opening brace accounts for one character, so a longer text means a name has
            // already been written. The separator therefore also falls correctly between two
            // groups.
            if (text.size() > 1) text += ", ";
            text += "'" + std::string(name) + "'";
        }
    return text + "}";
}

// The fallback covers a missing key only: a dict that holds None under the key returns that None.
py::object read_setting(const py::object& config, const char* key, py::object fallback) {
    return config.attr("get")(key, fallback);
}

// Testing against numbers.Integral admits numpy integers as well as Python's int; bool passes too,
// being a subclass of int. A negative result means the check itself raised, and that exception is
// passed on.
bool is_integer(const py::object& value) {
    int integral = PyObject_IsInstance(value.ptr(), cached_attr("numbers", "Integral").ptr());
    if (integral < 0) throw py::error_already_set();
    return integral == 1;
}

}  // namespace

py::dict interpolation_choice(const py::object& config, const py::object& method_type) {
    const bool spatial = text_equals(method_type, "spatial");
    const bool temporal = text_equals(method_type, "temporal");

    py::object method = py::str(kDefaultMethod);
    if (!config.is_none()) {
        if (temporal) {
            method = read_setting(config, "temporal_interp_method", py::str(kDefaultMethod));
        } else {
            if (!spatial)
                log::warning("Unknown method_type '" + py_str(method_type) +
                             "', using spatial default");
            method = read_setting(config, "spatial_interp_method", py::str(kDefaultMethod));
        }
    }

    // Temporal choices keep "sel"; only a spatial interpolation method changes it.
    std::string operation = "sel";
    py::dict kwargs;
    if (spatial) {
        if (text_in(method, kInterpolationMethods)) {
            operation = "interp";
        } else if (!text_in(method, kSelectionMethods)) {
            log::warning("Unknown spatial interpolation method '" + py_str(method) +
                         "'. Valid: " + set_text({kSelectionMethods, kInterpolationMethods}) +
                         ". Using default '" + kDefaultMethod + "'");
            method = py::str(kDefaultMethod);
        }
    } else if (temporal) {
        if (!method.is_none() && !text_in(method, kTemporalMethods)) {
            log::warning("Unknown temporal interpolation method '" + py_str(method) +
                         "'. Using default '" + kDefaultMethod + "'");
            method = py::str(kDefaultMethod);
        } else if (text_equals(method, "spline")) {
            // A spline or polynomial method can only have come from the configuration, since the
            // default is "nearest", so config is not None when the order is read. The order is
            // handed on as found, without a check.
            kwargs["order"] = read_setting(config, "spline_order", py::int_(3));
        } else if (text_equals(method, "polynomial")) {
            kwargs["order"] = read_setting(config, "polynomial_order", py::int_(2));
        }
    }

    py::dict choice;
    choice["method"] = method;
    choice["operation"] = operation;
    choice["kwargs"] = kwargs;
    return choice;
}

// With 137 levels, None selects index 136, and explicit levels run from 0 to 136. Negative levels
// are refused rather than counted from the end.
py::object surface_level_index(const py::object& dataset, const py::object& level_dim,
                               const py::object& user_level, bool debug) {
    py::object dims = dataset.attr("dims");
    const std::string dim_text = py_str(level_dim);
    // Checked before the size lookup, so that a wrong name gets a message listing the dimensions
    // there are.
    if (!contains(dims, level_dim))
        throw py::value_error("Level dimension '" + dim_text +
                              "' not found in dataset. Available: " + py_repr(py::list(dims)));

    const long long n_levels = dataset.attr("sizes")[level_dim].cast<long long>();
    const std::string last = std::to_string(n_levels - 1);
    py::object index;
    if (user_level.is_none()) {
        index = py::int_(n_levels - 1);
    } else if (!is_integer(user_level)) {
        const std::string type = type_name(user_level);
        log::error("FATAL: model_level must be an integer, got " + type + " = " +
                   py_str(user_level));
        log::error("       Valid values: None (auto-detect surface) or 0-" + last +
                   " for explicit level");
        // The type is settled before the range test, because comparing a text with an integer
        // would raise Python's own TypeError instead of this message. The range test compares
        // Python integers, so a huge level cannot overflow.
        throw py::value_error("Invalid model_level type: " + type + ". Must be integer or None.");
    } else if (user_level < py::int_(0) || user_level >= py::int_(n_levels)) {
        const std::string level = py_str(user_level);
        log::error("FATAL: model_level " + level + " is out of bounds for dimension '" + dim_text +
                   "'");
        log::error("       Dataset has " + std::to_string(n_levels) +
                   " levels, valid indices: 0 (TOA) to " + last + " (surface)");
        log::error("       To auto-detect surface level, omit model_level or set to None");
        throw py::value_error("model_level " + level + " out of bounds [0, " + last + "] for '" +
                              dim_text + "'");
    } else {
        index = user_level;
    }

    // The coordinate values are read only for this message. The ".1f" format expects a numeric
    // coordinate.
    if (debug) {
        py::object values = dataset[level_dim].attr("values");
        py::object value = values[index];
        log::debug("Level selection: dim=" + dim_text + ", n_levels=" + std::to_string(n_levels) +
                   ", user_level=" + py_str(user_level) + ", selected_index=" + py_str(index) +
                   ", selected_value=" +
                   py::str(py::module_::import("builtins").attr("format")(value, ".1f"))
                       .cast<std::string>());
    }
    return index;
}

}  // namespace plixa::style
