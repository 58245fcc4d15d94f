#pragma once
#include <pybind11/pybind11.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace plixa {
namespace py = pybind11;

// Runs `body(i)` for every i in [0, count), the items shared out among up to
// `workers` forked copies of this process, for independent pieces of work
// that only write files, such as the figures of the stations of a pass. Each
// process takes the next item that no process has taken yet whenever it is
// free, so that slow items do not hold up a share of fixed items. With fewer
// than two workers or items the items run here, one after the other.
//
// What the processes log reaches this process's loggers as log records, in
// item order, each item's records together, as if the items had run here
// one after the other (the records keep the time they were made); `done(i)`
// is called here after item i's records, in item order (a progress bar).
// What comes back is the number of items whose `body` returned true (the
// figures drawn, say); everything else stays in the files the items write.
//
// A failing item (an exception of `body`) ends its process's work, the other
// processes go on with the items left; once every process has ended, the
// failure of the lowest failing item is raised here as the exception it
// raised (a RuntimeError with its text when it cannot be carried over), and
// what the other items wrote stays. A process that ends without finishing
// the item it took (killed, crashed) is such a failure of that item. An
// interrupt here ends the processes before it propagates. Needs the GIL; no
// other thread may be running Python or holding a lock a process would need.
std::size_t for_each_in_processes(std::size_t count, unsigned workers,
                                  const std::function<bool(std::size_t)>& body,
                                  const std::function<void(std::size_t)>& done = {});

// The same, where each item's result comes back: `body(i)` returns an object
// that pickle can carry (None, text, numbers, tuples of them), and
// `done(i, result)` receives it here, after item i's records, in item order.
// `order`, when given, is the order in which the processes take the items
// (each item once; the slowest first, so that none is left to start last);
// the records and results still come in item order.
void for_each_in_processes_with_results(std::size_t count, unsigned workers,
                                        const std::function<py::object(std::size_t)>& body,
                                        const std::function<void(std::size_t, py::object)>& done,
                                        const std::vector<std::size_t>& order = {});

// Runs `call`; while the first pool that `call` starts in worker processes
// draws, `meanwhile` runs here in this process, which would otherwise only
// wait for the pool (the figures of a pass, say, and meanwhile the figures
// that follow them). The log reads as if `meanwhile` had run after the
// pool: what it logs is held back until the records of the pool's items
// have come, then handed to the loggers in the order made. A pool started
// while `meanwhile` runs first waits for the running one (its records, then
// those held so far, then its own), so that no more processes draw at once
// than one pool has. When `call` starts no pool in worker processes (one
// figure, max_workers 1, an inner pool of a worker), `meanwhile` runs after
// `call`, as it would have without this. A failure of the pool (as `call`
// raises it) comes first; a failure of `meanwhile` is raised once the pool
// has ended. `call` raising before any pool has started leaves `meanwhile`
// unrun. Needs the GIL.
void while_next_pool_draws(const std::function<void()>& call,
                           const std::function<void()>& meanwhile);

// The number of processes for `count` independent figures: the task's
// `max_workers` (8 when absent or not a positive whole number), at most the
// processors this process may run on and half the figures (a process is
// worth starting for two figures or more). In a worker process it is one:
// the figures of an item are drawn in the process that took the item.
unsigned figure_workers(py::handle config, std::size_t count);

}  // namespace plixa
