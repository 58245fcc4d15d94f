/*
 * Reads settings from a Python config object. The text, flag and literal-fallback getters all go
 * through the first get, so its rule for None holds for them as well.
 */
#include "plixa/core/config.hpp"

#include "plixa/core/objects.hpp"
#include "plixa/core/text.hpp"

namespace plixa {

bool ConfigView::given() const { return !config_.is_none() && truthy(config_); }

py::object ConfigView::get(const char* key, py::handle fallback) const {
    // Under any other IfNone value, None goes on to plixa::get.
    if (config_.is_none() && if_none_ == IfNone::reads_empty)
        return py::reinterpret_borrow<py::object>(fallback);
    return plixa::get(config_, key, fallback);
}

py::object ConfigView::get(const char* key, const char* fallback) const {
    return get(key, py::str(fallback));
}

bool ConfigView::flag(const char* key, bool fallback) const {
    return truthy(get(key, py::bool_(fallback)));
}

std::string ConfigView::text(const char* key, const char* fallback) const {
    return py_str(get(key, fallback));
}

}  // namespace plixa
