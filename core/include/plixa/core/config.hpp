#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace plixa {
namespace py = pybind11;

// The task configuration (`config`) as an operation reads it: one key at a
// time, each read naming the default that operation gives the key (shared
// keys keep the default of each reader). Any mapping is read through its
// `get`; plain dicts without a method call. Needs the GIL.
class ConfigView {
public:
    // What reading a configuration of None does: raise, as `config.get`
    // would (AttributeError: 'NoneType' object has no attribute 'get'), or
    // read it as an empty configuration, every key its default (operations
    // that take config=None).
    enum class IfNone { raise, reads_empty };

    explicit ConfigView(py::handle config, IfNone if_none = IfNone::raise)
        : config_(config), if_none_(if_none) {}

    // `if config:`: not None and not empty.
    bool given() const;

    // `config.get(key, fallback)`.
    py::object get(const char* key, py::handle fallback = py::none()) const;
    py::object get(const char* key, const char* fallback) const;

    // The truth of `config.get(key, fallback)` (a value whose truth test
    // fails raises its own error).
    bool flag(const char* key, bool fallback = false) const;

    // `str(config.get(key, fallback))`.
    std::string text(const char* key, const char* fallback = "") const;

    py::handle mapping() const { return config_; }

private:
    py::handle config_;
    IfNone if_none_;
};

}  // namespace plixa
