// The common argument set of the plot dispatchers and what they share: the
// calls of the drawing operations by keyword and the configuration lookups.
// Values inserted into messages take Python's printed form (py_str: "True",
// "None", "['a', 'b']"), switches Python's truth test (truthy).
#pragma once
#include <pybind11/pybind11.h>

#include <initializer_list>
#include <string>

namespace plixa::processing {
namespace py = pybind11;

// Every argument as the caller passed it: the drawing operations receive
// these very objects.
struct PlotRequest {
    py::object datasets_mod_by_exp;
    py::object station_timeseries_obs;
    py::object config;
    py::object region;
    py::object variable;
    py::object time_avg;
    py::object output_base;
    py::object save_plot_formats;
    py::object region_bounds;
    py::object start_date;
    py::object end_date;
    py::object data_type;
    py::object obs_type;
    py::object mod_type;
    py::object use_mod;
    py::object use_obs;
    py::object use_collocation;
    py::object experiments;
    py::object debug;
    py::object debug_extended;
};

// The request's arguments `names` (each a member of PlotRequest) as a keyword
// mapping in that order, each the very object the caller passed.
py::dict request_keywords(const PlotRequest& request, std::initializer_list<const char*> names);

// The drawing operation `name` as the module holds it at the time of the
// call (a replacement made since load takes effect), called with `keywords`
// only; its result is dropped.
void call_by_keyword(const char* name, const py::dict& keywords);

}  // namespace plixa::processing
