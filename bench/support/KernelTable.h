#pragma once

// The main() of a benchmark program that times a table of named kernels, each by its own clock, 30 times.

#include <benchmark/benchmark.h>

namespace Ombrix {

/// `table` holds pairs of a name and a kernel; `measure(state, kernel)` times one run of the kernel.
template <typename Table, typename Measure>
int runKernelTable(int argc, char** argv, const Table& table, Measure measure) {
    for (const auto& [name, kernel] : table) {
        benchmark::RegisterBenchmark(name, measure, kernel)
            ->UseManualTime()
            ->Iterations(30)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

}  // namespace Ombrix
