#pragma once

// Timing a piece of work against a plain copy of memory in the same run, for the benchmarks.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace Ombrix {

/// Seconds that one call of `work` takes, on the steady clock.
template <typename Work>
double secondsOf(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The best of each time, in seconds.
struct BestTimes {
    double work = 1e9;
    double copy = 1e9;
};

/// Times `copy` and `work` once in each iteration of `state`, gives the work's time as the iteration's, and sets
/// the counter x_memcpy to the ratio of the best times: the machine's other work only ever adds to a time.
/// `prepare`, when given, runs untimed before each work.
template <typename Work, typename Copy, typename Prepare = void (*)()>
BestTimes timeAgainstCopy(benchmark::State& state, Work work, Copy copy, Prepare prepare = [] {}) {
    BestTimes best;
    for (auto _ : state) {
        const double copying = secondsOf(copy);
        prepare();
        const double seconds = secondsOf(work);
        best.copy = std::min(best.copy, copying);
        best.work = std::min(best.work, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["x_memcpy"] = best.work / best.copy;
    return best;
}

}  // namespace Ombrix
