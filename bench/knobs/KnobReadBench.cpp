// The cost of reading a parameter, as a ratio to reading a number under a lock.

#include <benchmark/benchmark.h>

#include <mutex>

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobDouble.h"

namespace Ombrix {
namespace {

// Keys sit on frames 0 to keyCount - 1 with values that repeat 0 to 6; a count of 0 leaves the
// parameter without animation.
KnobDoublePtr makeKnob(int keyCount) {
    KnobDoublePtr knob = KnobFactory::createKnob<KnobDouble>(nullptr, "size");
    for (int frame = 0; frame < keyCount; ++frame) knob->setValueAtTime(frame, frame % 7);
    return knob;
}

void readLockedNumber(benchmark::State& state) {
    std::mutex mutex;
    double number = 1.;
    for (auto _ : state) {
        // Taken inside the loop, so each iteration pays for locking and unlocking, with no other
        // thread competing.
        const std::lock_guard lock(mutex);
        benchmark::DoNotOptimize(number);
    }
}

void readKnob(benchmark::State& state) {
    const KnobDoublePtr knob = makeKnob(static_cast<int>(state.range(0)));
    // With 100 keys, 50.5 falls between the keys at 50 (value 1) and 51 (value 2), so the read
    // cannot just return a key.
    for (auto _ : state) benchmark::DoNotOptimize(knob->getValueAtTime(50.5));
}

void readLinkedKnob(benchmark::State& state) {
    const KnobDoublePtr master = makeKnob(0);
    const KnobDoublePtr knob = makeKnob(0);
    // Neither parameter has keys, so the difference from `readKnob` with 0 keys is the cost of the
    // link.
    knob->slaveTo(0, master, 0);
    for (auto _ : state) benchmark::DoNotOptimize(knob->getValueAtTime(50.5));
}

BENCHMARK(readLockedNumber);
BENCHMARK(readKnob)->ArgName("keys")->Arg(0)->Arg(100);
BENCHMARK(readLinkedKnob);

}  // namespace
}  // namespace Ombrix

BENCHMARK_MAIN();
