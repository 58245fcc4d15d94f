// The model side of a variable specification's transformation ("op
// factor"), applied to the loaded datasets when no unit conversion is
// asked for: which variable of a dataset it applies to, and its unit label.
#pragma once
#include <pybind11/pybind11.h>

#include <optional>
#include <string>

namespace plixa::model_reader {
namespace py = pybind11;

struct Transformation {
    py::object operation;      // "*", "+", "-", ":"
    py::object factor;         // model_fac, 1.0 when absent
    py::object variable_spec;  // handed to the unit label
    py::object model_var;      // the context's model variable, else var
    py::object var;
};

// The transformation a `variable_context` asks of the model data; none when
// there is no context, no operation, or a unit conversion is requested
// (the conversion then takes care of the data).
std::optional<Transformation> model_transformation(py::handle context, py::handle var);

// The factor as "{:g}" writes it ("2" for 2.0), its text form when it is
// not a number.
std::string factor_text(py::handle factor);

// The data variable the transformation applies to: the model variable, else
// var, else the first whose name begins with either and "_", else the first
// whose name contains either or is contained in either; None when none does.
py::object transformation_target(py::handle ds, py::handle model_var, py::handle var);

// Transforms the target variable of `ds` in place and relabels its unit.
void transform_dataset(const Transformation& t, py::handle ds, py::handle key, bool debug);

}  // namespace plixa::model_reader
