#include "plixa/core/module.hpp"

#include <stdexcept>
#include <string>

#include "plixa/core/guard.hpp"

namespace plixa {
namespace {

// A strong reference kept for the process: the module outlives every call.
PyObject* g_own_module = nullptr;

// pybind11 turns a Python error raised while a module initialises into
// ImportError("initialization failed") and a C++ exception into an
// ImportError with its text, so a missing name is a C++ ImportError carrying
// Python's text.
[[noreturn]] void raise_cannot_import(py::handle module, const char* module_name,
                                      const char* name) {
    std::string text = "cannot import name " + py::repr(py::str(name)).cast<std::string>() +
                       " from " + py::repr(py::str(module_name)).cast<std::string>();
    PyObject* path =
        PyModule_Check(module.ptr()) ? PyModule_GetFilenameObject(module.ptr()) : nullptr;
    if (path == nullptr) PyErr_Clear();
    py::object location = py::reinterpret_steal<py::object>(path);
    if (location && py::isinstance<py::str>(location))
        text += " (" + location.cast<std::string>() + ")";
    throw py::import_error(text);
}

// A library that cannot be imported reaches the importer as pybind11
// reports it: ImportError("initialization failed") from the library's own
// error (ModuleNotFoundError: No module named ...).
py::module_ import_module(const char* name) { return py::module_::import(name); }

}  // namespace

void begin_module(py::module_& m, const char* doc) {
    m.doc() = doc;
    py::register_local_exception_translator(&translate_cpp_exception);
    if (g_own_module == nullptr) g_own_module = m.inc_ref().ptr();
}

void import_libraries(std::initializer_list<const char*> libraries) {
    for (const char* library : libraries) import_module(library);
}

void bind_libraries(py::module_& m, std::initializer_list<const char*> libraries) {
    for (const char* library : libraries) {
        import_module(library);
        const std::string top = std::string(library).substr(0, std::string(library).find('.'));
        m.attr(py::str(top)) = import_module(top.c_str());
    }
}

void import_names(py::module_& m, const char* module, std::initializer_list<const char*> names) {
    py::module_ source = import_module(module);
    for (const char* name : names) {
        PyObject* value = PyObject_GetAttrString(source.ptr(), name);
        if (value == nullptr) {
            if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
            PyErr_Clear();
            // As Python does, a submodule of that name already imported.
            const std::string full = std::string(module) + "." + name;
            PyObject* submodule = PyDict_GetItemString(PySys_GetObject("modules"), full.c_str());
            if (submodule == nullptr) raise_cannot_import(source, module, name);
            value = Py_NewRef(submodule);
        }
        m.attr(name) = py::reinterpret_steal<py::object>(value);
    }
}

py::object import_name_now(const char* module, const char* name) {
    py::module_ source = import_module(module);
    PyObject* value = PyObject_GetAttrString(source.ptr(), name);
    if (value == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
        PyErr_Clear();
        raise_cannot_import(source, module, name);
    }
    return py::reinterpret_steal<py::object>(value);
}

py::module_ own_module() {
    if (g_own_module == nullptr) throw std::logic_error("own_module() before begin_module()");
    return py::reinterpret_borrow<py::module_>(g_own_module);
}

py::object own_global(const char* name) { return own_module().attr(name); }

}  // namespace plixa
