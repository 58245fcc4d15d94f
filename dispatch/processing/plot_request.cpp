/*
 * Turns chosen members of a PlotRequest into Python keyword arguments by way of a name table, and
 * calls a drawing operation with such a mapping.
 */
#include "plot_request.hpp"

#include <cstring>
#include <stdexcept>

#include "plixa/core/module.hpp"

namespace plixa::processing {
namespace {

struct Member {
    const char* name;
    py::object PlotRequest::*value;
};

// Each string serves both as lookup key and as the keyword the drawing operation receives. A
// member added to PlotRequest needs a row here before request_keywords can pass it on.
constexpr Member kMembers[] = {
    {"datasets_mod_by_exp", &PlotRequest::datasets_mod_by_exp},
    {"station_timeseries_obs", &PlotRequest::station_timeseries_obs},
    {"config", &PlotRequest::config},
    {"region", &PlotRequest::region},
    {"variable", &PlotRequest::variable},
    {"time_avg", &PlotRequest::time_avg},
    {"output_base", &PlotRequest::output_base},
    {"save_plot_formats", &PlotRequest::save_plot_formats},
    {"region_bounds", &PlotRequest::region_bounds},
    {"start_date", &PlotRequest::start_date},
    {"end_date", &PlotRequest::end_date},
    {"data_type", &PlotRequest::data_type},
    {"obs_type", &PlotRequest::obs_type},
    {"mod_type", &PlotRequest::mod_type},
    {"use_mod", &PlotRequest::use_mod},
    {"use_obs", &PlotRequest::use_obs},
    {"use_collocation", &PlotRequest::use_collocation},
    {"experiments", &PlotRequest::experiments},
    {"debug", &PlotRequest::debug},
    {"debug_extended", &PlotRequest::debug_extended},
};

}  // namespace

py::dict request_keywords(const PlotRequest& request, std::initializer_list<const char*> names) {
    py::dict keywords;
    for (const char* name : names) {
        const Member* member = nullptr;
        for (const Member& candidate : kMembers)
            if (std::strcmp(candidate.name, name) == 0) member = &candidate;
        // An unknown name is a mistake in the calling C++ code, not bad user input, hence
        // logic_error.
        if (member == nullptr) throw std::logic_error(std::string("no request argument ") + name);
        keywords[name] = request.*(member->value);
    }
    return keywords;
}

void call_by_keyword(const char* name, const py::dict& keywords) {
    PyObject* result = PyObject_Call(own_global(name).ptr(), py::tuple().ptr(), keywords.ptr());
    // A null result means a Python exception is pending; error_already_set takes it over and
    // carries it to the caller. Otherwise the call returned a new reference, which has to be
    // released.
    if (result == nullptr) throw py::error_already_set();
    Py_DECREF(result);
}

}  // namespace plixa::processing
