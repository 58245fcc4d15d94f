#include "plixa/core/processes.hpp"

#include <Python.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"
#include "plixa/core/log.hpp"
#include "plixa/core/objects.hpp"

namespace plixa {
namespace {

// ---------------------------------------------------------------- messages
// A message from a worker: an 8-byte length, then a pickled tuple
// ("log", item, record attributes) or ("end", item, None or the pickled
// failure, the item's result).

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            ::_exit(3);  // the parent is gone: nothing left to report to
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void send(int fd, const py::object& message) {
    const std::string payload = cached_attr("pickle", "dumps")(message).cast<std::string>();
    const std::uint64_t size = payload.size();
    char header[sizeof size];
    std::memcpy(header, &size, sizeof size);
    py::gil_scoped_release unlocked;
    write_all(fd, header, sizeof header);
    write_all(fd, payload.data(), payload.size());
}

// A record's attributes as they can travel: the message formatted (with its
// traceback), arguments and exception dropped, as QueueHandler prepares it.
py::object record_attributes(py::handle handler, py::handle record) {
    py::object prepared = handler.attr("prepare")(record);
    py::dict attributes = prepared.attr("__dict__");
    try {
        cached_attr("pickle", "dumps")(attributes);
        return std::move(attributes);
    } catch (const py::error_already_set&) {
        py::dict plain;  // extras that cannot be pickled go as their text
        for (auto [key, value] : attributes) plain[key] = py::str(value);
        return std::move(plain);
    }
}

py::object pickled_failure(const Failure& failure) {
    try {
        return cached_attr("pickle", "dumps")(failure.value);
    } catch (const py::error_already_set&) {
        return cached_attr("pickle",
                           "dumps")(py::make_tuple(failure.type_name(), failure.message()));
    }
}

[[noreturn]] void raise_pickled_failure(const std::string& pickled) {
    py::object value = cached_attr("pickle", "loads")(py::bytes(pickled));
    if (PyTuple_Check(value.ptr())) {
        auto parts = value.cast<py::tuple>();
        PyErr_SetObject(PyExc_RuntimeError,
                        py::str(py::str(parts[0]) + py::str(": ") + py::str(parts[1])).ptr());
    } else {
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(value.ptr())), value.ptr());
    }
    throw py::error_already_set();
}

// ---------------------------------------------------------------- the board
// What the processes share: the next item nobody has taken, and which
// process took each item (so that a process that dies is a failure of the
// item it held). Anonymous shared memory, mapped before the fork.

class Board {
public:
    // `order`: the items in the order processes take them (empty: 0, 1, ...).
    Board(std::size_t count, std::vector<std::size_t> order)
        : count_(count), order_(std::move(order)) {
        bytes_ = sizeof(std::atomic<std::size_t>) + count * sizeof(std::atomic<int>);
        void* memory =
            ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        memory_ = memory;
        next_ = new (memory) std::atomic<std::size_t>(0);
        owners_ = reinterpret_cast<std::atomic<int>*>(static_cast<char*>(memory) +
                                                      sizeof(std::atomic<std::size_t>));
        for (std::size_t i = 0; i < count; ++i) new (&owners_[i]) std::atomic<int>(-1);
    }
    ~Board() {
        if (memory_) ::munmap(memory_, bytes_);
    }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    bool usable() const { return memory_ != nullptr; }
    std::size_t count() const { return count_; }

    // The next item for process `worker`, or `count` when none is left.
    std::size_t take(int worker) {
        const std::size_t position = next_->fetch_add(1);
        if (position >= count_) return count_;
        const std::size_t item = order_.empty() ? position : order_[position];
        owners_[item].store(worker);
        return item;
    }
    int owner(std::size_t item) const { return owners_[item].load(); }

private:
    std::size_t count_;
    std::vector<std::size_t> order_;
    std::size_t bytes_ = 0;
    void* memory_ = nullptr;
    std::atomic<std::size_t>* next_ = nullptr;
    std::atomic<int>* owners_ = nullptr;
};

// ---------------------------------------------------------------- worker

using ItemBody = std::function<py::object(std::size_t)>;

// Marked in a worker process, on the package so that every module (each
// links its own copy of this library) sees it: the figures of its items are
// drawn there, so that a task's max_workers bounds the processes of a run.
constexpr const char* kInWorker = "_in_figure_process";

// The package when one of its modules is loaded (none when, as in a probe,
// only this library is).
py::object loaded_package() {
    PyObject* package = PyImport_GetModule(py::str("plixa.py").ptr());
    if (package == nullptr) PyErr_Clear();
    return py::reinterpret_steal<py::object>(package);
}

bool in_worker() {
    py::object package = loaded_package();
    return package && py::hasattr(package, kInWorker) && truthy(package.attr(kInWorker));
}

void mark_worker() {
    if (py::object package = loaded_package()) package.attr(kInWorker) = true;
}

[[noreturn]] void run_worker(int fd, int worker, Board& board, const ItemBody& body) {
    int status = 0;
    try {
        mark_worker();
        // Every record of the process goes to the pipe, tagged with its item,
        // prepared as QueueHandler prepares records for another process.
        auto item = std::make_shared<std::size_t>(0);
        py::object handler = cached_attr("logging.handlers", "QueueHandler")(py::none());
        handler.attr("emit") = py::cpp_function([fd, item, handler](py::object record) {
            send(fd, py::make_tuple("log", *item, record_attributes(handler, record)));
        });
        py::object root = cached_attr("logging", "getLogger")();
        py::list handlers;
        handlers.append(handler);
        root.attr("handlers") = handlers;
        for (std::size_t i = board.take(worker); i < board.count(); i = board.take(worker)) {
            *item = i;
            bool failed = false;
            py::object result = py::none();
            py::object end = guarded(
                [&]() -> py::object {
                    result = body(i);
                    return py::none();
                },
                [&](const Failure& failure) -> py::object {
                    failed = true;
                    return pickled_failure(failure);
                });
            send(fd, py::make_tuple("end", i, end, result));
            if (failed) break;
        }
    } catch (...) {
        status = 1;  // an interrupt, or the pipe: the parent reports it
    }
    try {
        for (const char* stream : {"stdout", "stderr"}) {
            py::object file = py::module_::import("sys").attr(stream);
            if (!file.is_none()) file.attr("flush")();
        }
    } catch (...) {
    }
    std::fflush(nullptr);
    ::_exit(status);
}

// ---------------------------------------------------------------- parent

struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::string buffer;
    bool failed = false;  // reported a failing item
};

void flush_python_streams() {
    for (const char* stream : {"stdout", "stderr"}) {
        py::object file = py::module_::import("sys").attr(stream);
        if (!file.is_none()) file.attr("flush")();
    }
    std::fflush(nullptr);
}

void end_workers(std::vector<Worker>& workers, int signal) {
    for (Worker& w : workers)
        if (w.pid > 0 && signal) ::kill(w.pid, signal);
    py::gil_scoped_release unlocked;
    for (Worker& w : workers) {
        if (w.fd >= 0) ::close(w.fd), w.fd = -1;
        if (w.pid > 0) {
            int status = 0;
            while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
            w.pid = -1;
        }
    }
}

std::optional<pid_t> fork_worker(int& read_fd, int worker, Board& board, const ItemBody& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    PyOS_BeforeFork();
    const pid_t pid = ::fork();
    if (pid == 0) {
        PyOS_AfterFork_Child();
        ::close(fds[0]);
        run_worker(fds[1], worker, board, body);
    }
    PyOS_AfterFork_Parent();
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    read_fd = fds[0];
    return pid;
}

using ItemDone = std::function<void(std::size_t, py::object)>;

class Collector {
public:
    Collector(std::size_t count, const ItemDone& done)
        : records_(count), results_(count), ended_(count, false), done_(done) {}

    void take(Worker& worker, const std::string& payload) {
        py::tuple message = cached_attr("pickle", "loads")(py::bytes(payload));
        const std::string kind = message[0].cast<std::string>();
        const std::size_t item = message[1].cast<std::size_t>();
        if (kind == "log") {
            records_[item].push_back(py::reinterpret_borrow<py::object>(message[2]));
        } else {
            ended_[item] = true;
            results_[item] = py::reinterpret_borrow<py::object>(message[3]);
            if (!message[2].is_none()) {
                worker.failed = true;
                if (!failure_ || item < failure_->first)
                    failure_ = {item, message[2].cast<std::string>()};
            }
        }
        emit_ready();
    }

    // Records in item order, each item's once it has ended.
    void emit_ready() {
        while (next_ < records_.size() && ended_[next_]) emit(next_++, true);
    }

    // What is left once every process has ended: the records of items that
    // did not end (a crashed process's) in item order.
    void emit_rest() {
        for (; next_ < records_.size(); ++next_) emit(next_, ended_[next_]);
    }

    void note_crash(std::size_t item, const std::string& how) {
        if (failure_ && failure_->first <= item) return;
        py::object error =
            py::module_::import("builtins")
                .attr("RuntimeError")("a worker process " + how + " before its figures were done");
        failure_ = {item, cached_attr("pickle", "dumps")(error).cast<std::string>()};
    }

    bool ended(std::size_t item) const { return ended_[item]; }
    const std::optional<std::pair<std::size_t, std::string>>& failure() const { return failure_; }

private:
    void emit(std::size_t item, bool finished) {
        for (const py::object& attributes : records_[item]) log::handle_record(attributes);
        records_[item].clear();
        if (finished && done_) done_(item, std::move(results_[item]));
    }

    std::vector<std::vector<py::object>> records_;
    std::vector<py::object> results_;
    std::vector<bool> ended_;
    const ItemDone& done_;
    std::size_t next_ = 0;
    std::optional<std::pair<std::size_t, std::string>> failure_;
};

// Reads what the workers send until every pipe is closed.
void collect(std::vector<Worker>& workers, Collector& collector) {
    std::vector<pollfd> polled;
    char chunk[1 << 16];
    for (;;) {
        polled.clear();
        for (const Worker& w : workers)
            if (w.fd >= 0) polled.push_back({w.fd, POLLIN, 0});
        if (polled.empty()) return;
        int ready;
        {
            py::gil_scoped_release unlocked;
            ready = ::poll(polled.data(), polled.size(), -1);
        }
        if (ready < 0) {
            if (errno != EINTR) throw py::error_already_set();
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            continue;
        }
        for (const pollfd& p : polled) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w = *std::find_if(workers.begin(), workers.end(),
                                      [&](const Worker& x) { return x.fd == p.fd; });
            ssize_t n;
            {
                py::gil_scoped_release unlocked;
                n = ::read(w.fd, chunk, sizeof chunk);
            }
            if (n < 0 && errno == EINTR) {
                if (PyErr_CheckSignals() != 0) throw py::error_already_set();
                continue;
            }
            if (n <= 0) {
                ::close(w.fd);
                w.fd = -1;
                continue;
            }
            w.buffer.append(chunk, static_cast<std::size_t>(n));
            std::uint64_t size;
            while (w.buffer.size() >= sizeof size) {
                std::memcpy(&size, w.buffer.data(), sizeof size);
                if (w.buffer.size() < sizeof size + size) break;
                collector.take(w, w.buffer.substr(sizeof size, size));
                w.buffer.erase(0, sizeof size + size);
            }
        }
    }
}

std::string exit_text(int status) {
    if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

// ---------------------------------------------------------------- meanwhile
// The work handed to the next pool of this copy of the library (each module
// links its own), and the hook by which a pool of any module first lets a
// pool in flight end (on the package, as kInWorker).

const std::function<void()>* pending_meanwhile = nullptr;
constexpr const char* kSettle = "_figure_pool_settle";

void settle_pool_in_flight() {
    py::object package = loaded_package();
    if (!package || !py::hasattr(package, kSettle)) return;
    py::object settle = package.attr(kSettle);
    if (!settle.is_none()) settle();
}

// The records this process logs while a pool draws, held back: the root
// logger's handlers are replaced by one that keeps the records, until
// `release` puts them back; `replay` then hands the records to them.
class RecordHold {
public:
    RecordHold() : root_(cached_attr("logging", "getLogger")()) {
        saved_ = py::list(root_.attr("handlers"));
        py::object handler = cached_attr("logging.handlers", "QueueHandler")(py::none());
        py::list held = held_;
        handler.attr("emit") =
            py::cpp_function([held](py::object record) mutable { held.append(record); });
        py::list handlers;
        handlers.append(handler);
        root_.attr("handlers") = handlers;
    }
    ~RecordHold() {
        try {
            release();
        } catch (...) {
        }
    }
    RecordHold(const RecordHold&) = delete;
    RecordHold& operator=(const RecordHold&) = delete;

    void release() {
        if (released_) return;
        released_ = true;
        root_.attr("handlers") = saved_;
    }
    void replay() {
        release();
        py::list held = held_;
        held_ = py::list();
        for (py::handle record : held) root_.attr("handle")(record);
    }

private:
    py::object root_;
    py::list saved_;
    py::list held_;
    bool released_ = false;
};

// An interrupt or an exit request (no Exception) rather than a failure.
bool is_interrupt(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (py::error_already_set& raised) {
        return !raised.matches(PyExc_Exception);
    } catch (...) {
        return false;
    }
}

// While it lives, the package's settle hook calls `settle`.
class SettleHook {
public:
    explicit SettleHook(std::function<void()> settle) : package_(loaded_package()) {
        if (package_) package_.attr(kSettle) = py::cpp_function(std::move(settle));
    }
    ~SettleHook() {
        try {
            if (package_) package_.attr(kSettle) = py::none();
        } catch (...) {
        }
    }
    SettleHook(const SettleHook&) = delete;
    SettleHook& operator=(const SettleHook&) = delete;

private:
    py::object package_;
};

}  // namespace

void while_next_pool_draws(const std::function<void()>& call,
                           const std::function<void()>& meanwhile) {
    bool ran = false;
    const std::function<void()> marked = [&] {
        ran = true;
        meanwhile();
    };
    const std::function<void()>* previous = pending_meanwhile;
    pending_meanwhile = &marked;
    try {
        call();
    } catch (...) {
        pending_meanwhile = previous;
        throw;
    }
    pending_meanwhile = previous;
    if (!ran) meanwhile();
}

void for_each_in_processes_with_results(std::size_t count, unsigned workers, const ItemBody& body,
                                        const ItemDone& done,
                                        const std::vector<std::size_t>& order) {
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, count));
    auto here = [&] {
        for (std::size_t i = 0; i < count; ++i) {
            py::object result = body(i);
            if (done) done(i, std::move(result));
        }
    };
    if (!order.empty()) {  // a permutation of the items, or none
        std::vector<bool> seen(count, false);
        bool permutation = order.size() == count;
        for (std::size_t item : order) {
            if (!permutation) break;
            permutation = item < count && !seen[item];
            if (permutation) seen[item] = true;
        }
        if (!permutation)
            throw std::invalid_argument("the order of the items must name each item once");
    }
    Board board(workers < 2 ? 0 : count, workers < 2 ? std::vector<std::size_t>() : order);
    if (workers < 2 || !board.usable()) return here();

    settle_pool_in_flight();
    flush_python_streams();
    std::vector<Worker> started(workers);
    for (unsigned k = 0; k < workers; ++k) {
        std::optional<pid_t> pid = fork_worker(started[k].fd, static_cast<int>(k), board, body);
        if (!pid) {  // no process to be had: the items no process took, here
            if (k == 0) return here();
            workers = k;
            started.resize(k);
            break;
        }
        started[k].pid = *pid;
    }
    Collector collector(count, done);
    // Every record of the items, then what is left of a process that
    // crashed; the failure of the lowest failing item stays in `collector`.
    auto finish = [&] {
        try {
            collect(started, collector);
        } catch (...) {
            end_workers(started, SIGTERM);
            throw;
        }
        std::vector<int> statuses(workers, 0);
        {
            py::gil_scoped_release unlocked;
            for (unsigned k = 0; k < workers; ++k) {
                while (::waitpid(started[k].pid, &statuses[k], 0) < 0 && errno == EINTR) {
                }
                started[k].pid = -1;
            }
        }
        // An item taken by a process that ended without reporting it is that
        // process's crash; items nobody took (every process gone) fail with
        // the first process that did not end well.
        std::optional<std::string> gone;
        for (unsigned k = 0; k < workers; ++k)
            if (!started[k].failed && (!WIFEXITED(statuses[k]) || WEXITSTATUS(statuses[k]) != 0)) {
                gone = exit_text(statuses[k]);
                break;
            }
        for (std::size_t i = 0; i < count; ++i) {
            if (collector.ended(i)) continue;
            const int owner = board.owner(i);
            if (owner >= 0 && !started[owner].failed) {
                collector.note_crash(i, exit_text(statuses[owner]));
                break;
            }
            if (owner < 0 && gone) {
                collector.note_crash(i, *gone);
                break;
            }
        }
        collector.emit_rest();
    };

    const std::function<void()>* meanwhile = pending_meanwhile;
    pending_meanwhile = nullptr;
    if (meanwhile == nullptr) {
        finish();
    } else {
        RecordHold hold;
        bool settled = false;
        auto settle = [&] {
            if (settled) return;
            settled = true;
            hold.release();
            try {
                finish();
            } catch (...) {
                hold.replay();
                throw;
            }
            hold.replay();
        };
        std::exception_ptr failed_meanwhile;
        {
            SettleHook hook(settle);
            try {
                (*meanwhile)();
            } catch (...) {
                failed_meanwhile = std::current_exception();
            }
        }
        if (failed_meanwhile && is_interrupt(failed_meanwhile)) {
            if (!settled) end_workers(started, SIGTERM);
            hold.replay();
            std::rethrow_exception(failed_meanwhile);
        }
        settle();
        if (!collector.failure() && failed_meanwhile) std::rethrow_exception(failed_meanwhile);
    }
    if (collector.failure()) raise_pickled_failure(collector.failure()->second);
}

std::size_t for_each_in_processes(std::size_t count, unsigned workers,
                                  const std::function<bool(std::size_t)>& body,
                                  const std::function<void(std::size_t)>& done) {
    std::size_t worked = 0;
    for_each_in_processes_with_results(
        count, workers, [&](std::size_t i) -> py::object { return py::bool_(body(i)); },
        [&](std::size_t i, py::object result) {
            worked += truthy(result);
            if (done) done(i);
        });
    return worked;
}

unsigned figure_workers(py::handle config, std::size_t count) {
    if (in_worker()) return 1;
    long wanted = 8;
    if (!config.is_none() && PyDict_Check(config.ptr())) {
        PyObject* value = PyDict_GetItemString(config.ptr(), "max_workers");
        if (value != nullptr && PyLong_Check(value) && !PyBool_Check(value)) {
            const long given = PyLong_AsLong(value);
            if (given > 0) wanted = given;
            PyErr_Clear();
        }
    }
    cpu_set_t allowed;
    long processors = 1;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        processors = CPU_COUNT(&allowed);
    else
        processors = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    const long by_figures = static_cast<long>(count / 2);
    return static_cast<unsigned>(std::max(1L, std::min({wanted, processors, by_figures})));
}

}  // namespace plixa
