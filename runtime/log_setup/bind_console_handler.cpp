#include <Python.h>
#include <pybind11/pybind11.h>

#include "console_handler.hpp"
#include "log_setup_bindings.hpp"
#include "plixa/core.hpp"

namespace plixa::log_setup {
namespace {

// The default level, NOTSET as it stood when the class was defined.
PyObject* default_level = nullptr;

// pybind11 takes any function named "__init__" for a constructor of its own
// classes, so the handler's __init__ is a plain C-API function.
PyObject* handler_init(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"self", "level", nullptr};
    PyObject* self = nullptr;
    PyObject* level = default_level;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O:__init__", const_cast<char**>(keywords),
                                     &self, &level))
        return nullptr;
    try {
        init_console_handler(self, level);
    } catch (py::error_already_set& error) {
        error.restore();
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyMethodDef handler_init_def = {
    "__init__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(handler_init)),
    METH_VARARGS | METH_KEYWORDS,
    "__init__($self, /, level=0)\n--\n\nConsole handler at `level` (NOTSET by default)."};

py::object as_method(PyObject* function) {
    if (function == nullptr) throw py::error_already_set();
    py::object owned = py::reinterpret_steal<py::object>(function);
    PyObject* method = PyInstanceMethod_New(owned.ptr());
    if (method == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(method);
}

}  // namespace

// pybind11 cannot derive a class from a Python class, so the handler is a
// class made by Python's own type() with C++ methods: a true logging.Handler
// for isinstance checks and for the logging machinery.
void register_console_handler(py::module_& m) {
    py::dict namespace_;
    namespace_["__doc__"] = "Redirects logging to `tqdm.write()`.";
    namespace_["__module__"] = m.attr("__name__");
    namespace_["__qualname__"] = "TqdmLoggingHandler";
    py::object cls = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type))(
        "TqdmLoggingHandler", py::make_tuple(cached_attr("logging", "Handler")), namespace_);

    default_level = py::object(cached_module("logging").attr("NOTSET")).release().ptr();
    cls.attr("__init__") = as_method(PyCFunction_New(&handler_init_def, nullptr));

    // `tqdm` is the module's own name for the progress-bar class, looked up
    // at each record as a Python module's global would be.
    py::object globals = m.attr("__dict__");
    cls.attr("emit") = py::cpp_function(
        [globals](py::handle self, py::handle record) {
            emit_to_console(self, record, globals["tqdm"]);
        },
        py::name("emit"), py::is_method(cls), py::arg("record"),
        "Write the formatted record with tqdm.write to the current sys.stderr.");

    m.attr("TqdmLoggingHandler") = cls;
}

}  // namespace plixa::log_setup
