#include "plixa/core/netcdf_lock.hpp"

#include "plixa/core/imports.hpp"

namespace plixa {
namespace {
constexpr const char* kPackage = "plixa.py";
constexpr const char* kAttribute = "_netcdf_lock";
}  // namespace

py::object netcdf_lock() {
    // No call between the lookup and the store can release the GIL (the
    // package is imported already; RLock() is a C constructor), so two
    // threads asking first still end up with one lock.
    py::module_ package = py::module_::import(kPackage);
    if (py::hasattr(package, kAttribute)) return package.attr(kAttribute);
    py::object lock = cached_attr("threading", "RLock")();
    package.attr(kAttribute) = lock;
    return lock;
}

NetcdfLockGuard::NetcdfLockGuard() : lock_(netcdf_lock()) { lock_.attr("acquire")(); }

NetcdfLockGuard::~NetcdfLockGuard() {
    try {
        lock_.attr("release")();
    } catch (py::error_already_set&) {
        // Releasing a lock this guard acquired cannot fail; nothing to report.
    }
}

}  // namespace plixa
