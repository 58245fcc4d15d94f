// The figure processes of core for the evaluation command, whose figure
// dispatchers of one variable are independent steps.
#include <pybind11/stl.h>

#include <vector>

#include "plixa/core/processes.hpp"
#include "processing_bindings.hpp"

namespace plixa::processing {

void register_figure_processes(py::module_& m) {
    // `body` runs in a forked child, so changes it makes to Python objects stay there; only its
    // return value travels back, which is why that must be picklable.
    m.def(
        "_in_figure_processes",
        [](std::size_t count, py::object body, py::object done, py::object config,
           std::vector<std::size_t> order) {
            // `order` affects only when items start: with count 3 and order [2, 0, 1], item 2 is
            // taken first, yet the log records still arrive for 0, 1, 2. A negative entry is
            // refused during conversion to unsigned.
            for_each_in_processes_with_results(
                count, figure_workers(config, count), [&](std::size_t i) { return body(i); },
                [&](std::size_t i, py::object result) {
                    // With `done` left as None the result is dropped, which suits a body called
                    // only for its side effects.
                    if (!done.is_none()) done(i, result);
                },
                order);
        },
        py::arg("count"), py::arg("body"), py::arg("done") = py::none(),
        py::arg("config") = py::none(), py::arg("order") = std::vector<std::size_t>(),
        "Calls body(i) for i in range(count) in forked figure processes (as many as the task's\n"
        "max_workers, the processors and half the items allow), each process taking the next\n"
        "item when free. Their log records reach this process in item order; done(i, result)\n"
        "is called here after item i's records with what body(i) returned (picklable). order,\n"
        "when given, is the order in which the processes take the items (each once). A\n"
        "process that dies, or a body that raises, raises here once every process has ended.");
}

}  // namespace plixa::processing
