// Reading a table parameter's value whose cell holds many "&#" without a ";" after them, as a damaged or crafted
// project may: the counter `best_ms` is the best time of decoding it whole. A cell of 800 000 characters should take
// at most 6 times as long as one of 200 000 (time growing with the square of the length would take 16).

#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/support/Timing.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobPath.h"

namespace Ombrix {
namespace {

void damagedCell(benchmark::State& state) {
    const KnobPathPtr list = KnobFactory::createKnob<KnobPath>(nullptr, "list");
    list->setAsStringList(true);
    std::string cell;
    while (cell.size() < static_cast<size_t>(state.range(0))) cell += "&#";
    const std::string value = "<Name>" + cell + ";</Name>";
    double best = 1e9;
    for (auto _ : state) {
        KnobTable::Table table;
        const double seconds = secondsOf([&] { list->decodeFromKnobTableFormat(value, &table); });
        benchmark::DoNotOptimize(table);
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["best_ms"] = best * 1000;
}

BENCHMARK(damagedCell)->Arg(200000)->Arg(800000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Ombrix
