// Independent pieces of work over buffers shared out among a few threads.
// Pure C++ (no Python): callers run it with the GIL released.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace plixa {

// The threads a caller uses by default: the machine is shared with the other
// workers of a run, so a few, never more than the processors.
inline unsigned default_threads(unsigned wanted = 4) {
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    return std::max(1u, std::min(wanted, processors));
}

// Calls task(i) once for every i in [0, count), on up to `threads` threads
// (the calling one among them); each thread takes the next piece not yet
// taken. The first exception a task throws is rethrown here once every
// thread has stopped; the pieces not yet taken are then skipped.
template <typename Task>
void for_each_in_threads(std::size_t count, unsigned threads, Task&& task) {
    const std::size_t used = std::min<std::size_t>(std::max(1u, threads), count);
    if (used <= 1) {
        for (std::size_t i = 0; i < count; ++i) task(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto work = [&] {
        for (std::size_t i; !failed.load() && (i = next.fetch_add(1)) < count;) {
            try {
                task(i);
            } catch (...) {
                std::lock_guard<std::mutex> hold(failure_mutex);
                if (!failure) failure = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(used - 1);
    try {
        for (std::size_t t = 1; t < used; ++t) workers.emplace_back(work);
    } catch (const std::system_error&) {
        // No further thread to be had: the ones started and this one share the work.
    }
    work();
    for (std::thread& worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace plixa
