/*
 * Checks that for_each_in_threads runs each piece exactly once, with a thread count of 0 and with
 * more than one thread, and that an exception thrown by a piece reaches the caller.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "plixa/pure/parallel.hpp"

namespace plixa {
namespace {

TEST(Parallel, EveryPieceRunsOnceWhateverTheThreads) {
    for (unsigned threads : {0u, 1u, 3u, 16u}) {
        // Atomic because pieces may run on several threads at once; the counters start at zero.
        std::vector<std::atomic<int>> runs(50);
        for_each_in_threads(runs.size(), threads, [&](std::size_t i) { ++runs[i]; });
        for (const auto& count : runs) EXPECT_EQ(count.load(), 1) << threads << " threads";
    }
    for_each_in_threads(0, 4, [](std::size_t) { FAIL() << "no piece to run"; });
}

TEST(Parallel, AFailingPieceIsRethrownOnceTheThreadsStop) {
    for (unsigned threads : {1u, 4u})
        EXPECT_THROW(for_each_in_threads(100, threads,
                                         [&](std::size_t i) {
                                             // Fourteen of the 100 pieces throw (3, 10, ... 94),
                                             // yet the caller gets a single exception.
                                             if (i % 7 == 3) throw std::runtime_error("piece");
                                         }),
                     std::runtime_error);
}

}  // namespace
}  // namespace plixa
