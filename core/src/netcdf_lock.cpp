#include "plixa/core/netcdf_lock.hpp"

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstring>

#include "plixa/core/files.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/netcdf_check.hpp"
#include "plixa/core/utf8.hpp"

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

py::object read_into_memory(py::handle ds, py::handle close) {
    NetcdfLockGuard lock;
    py::object closing =
        close.is_none() ? ds.attr("close") : py::reinterpret_borrow<py::object>(close);
    run_finally([&] { ds.attr("load")(); }, [&] { closing(); });
    return py::reinterpret_borrow<py::object>(ds);
}

void write_netcdf_replacing(py::handle dataset, const std::string& target) {
    write_replacing(target, [&](const std::string& temporary) {
        NetcdfLockGuard lock;
        dataset.attr("to_netcdf")(str_from_utf8(temporary));
    });
}

py::object load_netcdf_dataset(py::handle path, const py::dict& keywords) {
    refuse_corrupt_netcdf(path);
    NetcdfLockGuard lock;
    py::object ds = cached_attr("xarray", "open_dataset")(path, **keywords);
    return read_into_memory(ds);
}

}  // namespace plixa
