#include "plixa/core/processes.hpp"

#include <Python.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plixa/core/guard.hpp"
#include "plixa/core/imports.hpp"

namespace plixa {
namespace {

// ---------------------------------------------------------------- messages
// A message from a worker: an 8-byte length, then a pickled tuple
// ("log", item, record attributes) or ("end", item, None or the pickled
// failure).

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

// ---------------------------------------------------------------- worker

[[noreturn]] void run_worker(int fd, std::size_t first, std::size_t step, std::size_t count,
                             const std::function<bool(std::size_t)>& body) {
    int status = 0;
    try {
        // Every record of the process goes to the pipe, tagged with its item,
        // prepared as QueueHandler prepares records for another process.
        auto item = std::make_shared<std::size_t>(first);
        py::object handler = cached_attr("logging.handlers", "QueueHandler")(py::none());
        handler.attr("emit") = py::cpp_function([fd, item, handler](py::object record) {
            send(fd, py::make_tuple("log", *item, record_attributes(handler, record)));
        });
        py::object root = cached_attr("logging", "getLogger")();
        py::list handlers;
        handlers.append(handler);
        root.attr("handlers") = handlers;
        for (std::size_t i = first; i < count; i += step) {
            *item = i;
            bool failed = false, worked = false;
            py::object end = guarded(
                [&]() -> py::object {
                    worked = body(i);
                    return py::none();
                },
                [&](const Failure& failure) -> py::object {
                    failed = true;
                    return pickled_failure(failure);
                });
            send(fd, py::make_tuple("end", i, end, worked));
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
    bool failed = false;    // reported a failing item
    std::size_t ended = 0;  // items it reported done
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

std::optional<pid_t> fork_worker(int& read_fd, std::size_t first, std::size_t step,
                                 std::size_t count, const std::function<bool(std::size_t)>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    PyOS_BeforeFork();
    const pid_t pid = ::fork();
    if (pid == 0) {
        PyOS_AfterFork_Child();
        ::close(fds[0]);
        run_worker(fds[1], first, step, count, body);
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

class Collector {
public:
    Collector(std::size_t count, const std::function<void(std::size_t)>& done)
        : records_(count), ended_(count, false), done_(done) {}

    void take(Worker& worker, const std::string& payload) {
        py::tuple message = cached_attr("pickle", "loads")(py::bytes(payload));
        const std::string kind = message[0].cast<std::string>();
        const std::size_t item = message[1].cast<std::size_t>();
        if (kind == "log") {
            records_[item].push_back(py::reinterpret_borrow<py::object>(message[2]));
        } else {
            ended_[item] = true;
            ++worker.ended;
            worked_ += message[3].cast<bool>();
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
    std::size_t worked() const { return worked_; }
    const std::optional<std::pair<std::size_t, std::string>>& failure() const { return failure_; }

private:
    void emit(std::size_t item, bool finished) {
        py::handle make = cached_attr("logging", "makeLogRecord");
        py::handle get_logger = cached_attr("logging", "getLogger");
        py::object root = get_logger();
        for (const py::object& attributes : records_[item]) {
            py::object record = make(attributes);
            py::object name = record.attr("name");
            py::object logger =
                py::str(name).cast<std::string>() == "root" ? root : get_logger(name);
            logger.attr("handle")(record);
        }
        records_[item].clear();
        if (finished && done_) done_(item);
    }

    std::vector<std::vector<py::object>> records_;
    std::vector<bool> ended_;
    const std::function<void(std::size_t)>& done_;
    std::size_t next_ = 0, worked_ = 0;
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

}  // namespace

std::size_t for_each_in_processes(std::size_t count, unsigned workers,
                                  const std::function<bool(std::size_t)>& body,
                                  const std::function<void(std::size_t)>& done) {
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, count));
    auto here = [&] {
        std::size_t worked = 0;
        for (std::size_t i = 0; i < count; ++i) {
            worked += body(i);
            if (done) done(i);
        }
        return worked;
    };
    if (workers < 2) return here();

    flush_python_streams();
    std::vector<Worker> started(workers);
    for (unsigned k = 0; k < workers; ++k) {
        std::optional<pid_t> pid = fork_worker(started[k].fd, k, workers, count, body);
        if (!pid) {  // no process to be had: every item here
            end_workers(started, SIGTERM);
            return here();
        }
        started[k].pid = *pid;
    }
    Collector collector(count, done);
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
    for (unsigned k = 0; k < workers; ++k) {
        if (started[k].failed) continue;
        for (std::size_t i = k; i < count; i += workers)
            if (!collector.ended(i)) {
                collector.note_crash(i, exit_text(statuses[k]));
                break;
            }
    }
    collector.emit_rest();
    if (collector.failure()) raise_pickled_failure(collector.failure()->second);
    return collector.worked();
}

unsigned figure_workers(py::handle config, std::size_t count) {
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
