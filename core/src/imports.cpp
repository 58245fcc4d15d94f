#include "plixa/core/imports.hpp"

#include <string>
#include <unordered_map>

namespace plixa {
namespace {

// Strong references that are never released: the cache must outlive every
// module and must not run Python code during interpreter shutdown. Only
// touched with the GIL held, and the GIL is never released between the
// lookup and the insert of one entry.
std::unordered_map<std::string, PyObject*>& cache() {
    static auto* entries = new std::unordered_map<std::string, PyObject*>();
    return *entries;
}

}  // namespace

py::handle cached_module(const char* name) {
    auto& entries = cache();
    auto found = entries.find(name);
    if (found != entries.end()) return found->second;
    py::object module = py::module_::import(name);
    auto inserted = entries.emplace(name, module.release().ptr());
    return inserted.first->second;
}

py::handle cached_attr(const char* module, const char* attr) {
    std::string key = std::string(module) + ":" + attr;
    auto& entries = cache();
    auto found = entries.find(key);
    if (found != entries.end()) return found->second;
    py::object value = cached_module(module).attr(attr);
    auto inserted = entries.emplace(key, value.release().ptr());
    return inserted.first->second;
}

py::module_ import_now(const char* name) { return py::module_::import(name); }

}  // namespace plixa
