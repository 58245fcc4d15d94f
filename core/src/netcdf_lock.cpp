#include "plixa/core/netcdf_lock.hpp"

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstring>

#include "plixa/core/imports.hpp"

namespace plixa {
namespace {
constexpr const char* kPackage = "plixa.py";
constexpr const char* kAttribute = "_netcdf_lock";

// H5Eset_auto2(hid_t stack, H5E_auto2_t func, void* client_data); hid_t is
// 64 bits since HDF5 1.10, and H5E_DEFAULT is 0.
using SetAutomaticErrorPrinting = int (*)(std::int64_t, void*, void*);

// The HDF5 library is loaded by netCDF4's extension (privately), so it is
// found among the loaded objects rather than linked.
int find_set_auto(struct dl_phdr_info* info, size_t, void* found) {
    const char* name = info->dlpi_name;
    if (name == nullptr || std::strstr(name, "libhdf5") == nullptr ||
        std::strstr(name, "_hl") != nullptr)
        return 0;
    void* library = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return 0;
    void* symbol = dlsym(library, "H5Eset_auto2");
    if (symbol == nullptr) return 0;
    *static_cast<void**>(found) = symbol;
    return 1;
}

SetAutomaticErrorPrinting set_automatic_error_printing() {
    static void* found = nullptr;  // looked for until the library is loaded
    if (found == nullptr) dl_iterate_phdr(find_set_auto, &found);
    return reinterpret_cast<SetAutomaticErrorPrinting>(found);
}

}  // namespace

void quiet_hdf5_diagnostics() {
    thread_local bool quiet = false;
    if (quiet) return;
    if (SetAutomaticErrorPrinting set_auto = set_automatic_error_printing()) {
        set_auto(0, nullptr, nullptr);
        quiet = true;
    }
}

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

NetcdfLockGuard::NetcdfLockGuard() : held_(netcdf_lock()) { quiet_hdf5_diagnostics(); }

}  // namespace plixa
