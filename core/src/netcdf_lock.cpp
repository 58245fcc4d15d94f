#include "plixa/core/netcdf_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plixa/core/arrays.hpp"
#include "plixa/core/files.hpp"
#include "plixa/core/flow.hpp"
#include "plixa/core/hdf5_chunks.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/netcdf_check.hpp"
#include "plixa/core/utf8.hpp"
#include "plixa/pure/deflated_chunks.hpp"
#include "plixa/pure/parallel.hpp"

namespace plixa {
namespace {
constexpr const char* kPackage = "plixa.py";
constexpr const char* kAttribute = "_netcdf_lock";

// H5Eset_auto2(hid_t stack, H5E_auto2_t func, void* client_data); hid_t is
// 64 bits since HDF5 1.10, and H5E_DEFAULT is 0.
using SetAutomaticErrorPrinting = int (*)(std::int64_t, void*, void*);

SetAutomaticErrorPrinting set_automatic_error_printing() {
    return reinterpret_cast<SetAutomaticErrorPrinting>(hdf5_function("H5Eset_auto2"));
}

// Variables smaller than this are left to xarray's read.
constexpr std::size_t kFastReadBytes = std::size_t(256) << 10;

// The selection of one axis a lazy indexer holds: a slice of step 1, one
// position (the axis dropped), or positions in a run without gaps.
struct AxisSelection {
    std::uint64_t start = 0, count = 0;
    bool dropped = false;
};

std::optional<AxisSelection> axis_selection(py::handle key, std::uint64_t extent) {
    if (PySlice_Check(key.ptr())) {
        py::tuple range = key.attr("indices")(extent);
        const auto first = range[0].cast<py::ssize_t>(), stop = range[1].cast<py::ssize_t>();
        if (range[2].cast<py::ssize_t>() != 1 || stop <= first) return std::nullopt;
        return AxisSelection{static_cast<std::uint64_t>(first),
                             static_cast<std::uint64_t>(stop - first)};
    }
    if (PyLong_Check(key.ptr())) {
        const auto at = key.cast<py::ssize_t>();
        if (at < 0 || static_cast<std::uint64_t>(at) >= extent) return std::nullopt;
        return AxisSelection{static_cast<std::uint64_t>(at), 1, true};
    }
    if (!py::isinstance<py::array>(key)) return std::nullopt;
    py::array positions = py::reinterpret_borrow<py::array>(key);
    if (positions.ndim() != 1 || positions.size() == 0 ||
        !py::str(positions.dtype().attr("kind")).equal(py::str("i")))
        return std::nullopt;
    Array<std::int64_t> at = as_array<std::int64_t>(positions);
    const std::int64_t* p = at.data();
    const std::size_t n = static_cast<std::size_t>(at.size());
    if (p[0] < 0 || static_cast<std::uint64_t>(p[n - 1]) >= extent) return std::nullopt;
    for (std::size_t i = 1; i < n; ++i)
        if (p[i] != p[0] + static_cast<std::int64_t>(i)) return std::nullopt;
    return AxisSelection{static_cast<std::uint64_t>(p[0]), n};
}

// A variable still lazily backed by its file, holding values exactly as
// stored (no decoding in between): xarray's cached, copy-on-write, lazily
// indexed array over the netCDF4 variable.
struct LazyStored {
    std::string path, name;
    ItemType type;
    py::object dtype;
    std::vector<std::uint64_t> shape, start, count;
    std::size_t bytes;
};

std::optional<LazyStored> lazy_stored(py::handle variable) {
    py::object data = variable.attr("_data");
    if (!py::type::of(data).is(cached_attr("xarray.core.indexing", "MemoryCachedArray")))
        return std::nullopt;
    data = data.attr("array");
    if (!py::type::of(data).is(cached_attr("xarray.core.indexing", "CopyOnWriteArray")))
        return std::nullopt;
    data = data.attr("array");
    if (!py::type::of(data).is(cached_attr("xarray.core.indexing", "LazilyIndexedArray")))
        return std::nullopt;
    py::object key = data.attr("key");
    py::object stored = data.attr("array");
    if (!py::type::of(stored).is(cached_attr("xarray.backends.netCDF4_", "NetCDF4ArrayWrapper")))
        return std::nullopt;
    py::handle key_type = py::type::of(key);
    if (!key_type.is(cached_attr("xarray.core.indexing", "BasicIndexer")) &&
        !key_type.is(cached_attr("xarray.core.indexing", "OuterIndexer")))
        return std::nullopt;
    py::object store = stored.attr("datastore");
    if (!store.attr("_group").is_none()) return std::nullopt;

    LazyStored lazy;
    lazy.dtype = stored.attr("dtype");
    const std::string kind = py::str(lazy.dtype.attr("kind"));
    const std::string order = py::str(lazy.dtype.attr("byteorder"));
    if ((kind != "f" && kind != "i" && kind != "u") || order == ">") return std::nullopt;
    lazy.type = ItemType{kind[0], lazy.dtype.attr("itemsize").cast<std::size_t>()};
    for (py::handle extent : py::tuple(stored.attr("shape")))
        lazy.shape.push_back(extent.cast<std::uint64_t>());
    py::tuple keys(key.attr("tuple"));
    if (keys.size() != lazy.shape.size()) return std::nullopt;
    std::vector<std::uint64_t> kept;
    lazy.bytes = lazy.type.size;
    for (std::size_t d = 0; d < lazy.shape.size(); ++d) {
        std::optional<AxisSelection> axis = axis_selection(keys[d], lazy.shape[d]);
        if (!axis) return std::nullopt;
        lazy.start.push_back(axis->start);
        lazy.count.push_back(axis->count);
        lazy.bytes *= axis->count;
        if (!axis->dropped) kept.push_back(axis->count);
    }
    py::tuple shape(variable.attr("shape"));
    if (shape.size() != kept.size()) return std::nullopt;
    for (std::size_t d = 0; d < kept.size(); ++d)
        if (shape[d].cast<std::uint64_t>() != kept[d]) return std::nullopt;
    lazy.path = utf8_bytes(cached_attr("os", "fsdecode")(store.attr("_filename")));
    lazy.name = utf8_bytes(stored.attr("variable_name"));
    return lazy;
}

// The large variables of `ds` still lazily backed by a chunked, deflated
// variable of their file read straight from the file, the chunks inflated
// on a few threads (netCDF-C inflates them one after another); the values
// are the ones xarray's read gives. Whatever is stored otherwise, or fails
// to read so, is left to xarray. Needs the GIL and the NetCDF lock.
void read_deflated_variables(py::handle ds) {
    py::object variables = ds.attr("variables");
    for (py::handle name : variables) {
        py::object variable = variables[name];
        std::optional<LazyStored> lazy;
        std::optional<DeflatedVariable> stored;
        try {
            lazy = lazy_stored(variable);
            if (!lazy || lazy->bytes < kFastReadBytes) continue;
            stored = deflated_variable(lazy->path, lazy->name, lazy->type, lazy->shape, lazy->start,
                                       lazy->count);
        } catch (py::error_already_set&) {
            continue;  // not the xarray this reading knows
        }
        if (!stored) continue;
        const int fd = ::open(lazy->path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        std::vector<py::ssize_t> shape;
        for (py::handle extent : py::tuple(variable.attr("shape")))
            shape.push_back(extent.cast<py::ssize_t>());
        py::array values(py::dtype::from_args(lazy->dtype), shape);
        bool read = true;
        {
            py::gil_scoped_release unlocked;
            try {
                read_deflated_selection(fd, stored->layout, stored->chunks, lazy->start,
                                        lazy->count, static_cast<char*>(values.mutable_data()),
                                        default_threads());
            } catch (const std::exception&) {
                read = false;  // xarray's read says what is wrong
            }
            ::close(fd);
        }
        if (read) variable.attr("data") = values;
    }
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
    run_finally(
        [&] {
            read_deflated_variables(ds);
            ds.attr("load")();
        },
        [&] { closing(); });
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
