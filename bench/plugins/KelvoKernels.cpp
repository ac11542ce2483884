// The compositing effects' kernels on a 1920x1080 float RGBA frame, on one thread. The counter `x_memcpy` is a
// kernel's time divided by that of a memcpy of the frame, taken in turns with it; `x_narrow` compares a wide blur
// with a narrow one, which a blur whose cost does not grow with its size keeps near 1.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/support/Timing.h"
#include "plugins/kelvo/kernels/Blur.h"
#include "plugins/kelvo/kernels/Merge.h"
#include "plugins/kelvo/kernels/Resample.h"

namespace Kelvo {
namespace {

using Ombrix::secondsOf;

// Times merge, rotation and blur on synthetic pixels that are filled in before timing starts.
// Merge and rotation pass a lambda to `measure`, which owns the frames and sets the kernel against
// a copy of the same size. Blur has its own loop, since its yardstick is another blur.
constexpr Rect kFrame{0, 0, 1920, 1080};

struct Frame {
    std::vector<float> values = std::vector<float>(std::size_t(kFrame.width()) * kFrame.height() * 4);
    Frame() {
        // Values run from 1/1021 to 1, never zero. A row's 7680 floats are not a multiple of 1021,
        // so the pattern shifts from row to row.
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(i % 1021 + 1) / 1021.f;
    }
    // The stride is in bytes: 1920 pixels of 4 floats make 30720. The view points into `values`,
    // so the frame must outlive it.
    Image view() { return {values.data(), kFrame, std::ptrdiff_t(sizeof(float)) * 4 * kFrame.width(), 4}; }
    ConstImage constView() const {
        return {values.data(), kFrame, std::ptrdiff_t(sizeof(float)) * 4 * kFrame.width(), 4};
    }
};

template <typename Kernel>
void measure(benchmark::State& state, Kernel kernel) {
    Frame a, b, out;
    Ombrix::timeAgainstCopy(
        state, [&] { kernel(a, b, out); },
        [&] { std::memcpy(out.values.data(), a.values.data(), a.values.size() * 4); });
}

void merge(benchmark::State& state, MergeOperator op) {
    measure(state, [op](const Frame& a, const Frame& b, Frame& out) {
        const MergeLayer layer{a.constView()};
        std::vector<float> scratch(8 * kFrame.width());
        for (int y = 0; y < kFrame.y2; ++y)
            mergeImageRow(op, b.constView(), &layer, 1, nullptr, 1, out.view(), y, 0, kFrame.x2, scratch.data());
    });
}

void rotate(benchmark::State& state, Filter filter) {
    // Read from right to left: the frame's centre moves to the origin, turns there and moves back.
    const Matrix3 m = translation(960, 540) * rotation(0.3) * translation(-960, -540);
    measure(state, [&](const Frame& a, const Frame&, Frame& out) {
        std::vector<float> scratch(4 * kFrame.width());
        resampleArea(a.constView(), &m, 1, {filter, false, true}, out.view(), kFrame, scratch.data(), {});
    });
}

double blurSeconds(const Frame& a, Frame& out, double sigma) {
    return secondsOf([&] {
        GaussianBlur blur(a.constView(), kFrame, sigma, sigma);
        // The horizontal pass goes first: only the vertical one is given the output. Building the
        // blur is timed too.
        blur.horizontal(0, blur.rows(), {});
        blur.vertical(out.view(), 0, blur.columns(), {});
    });
}

void blur(benchmark::State& state) {
    const double sigma = double(state.range(0));
    Frame a, out;
    double narrow = 1e9, wide = 1e9;
    for (auto _ : state) {
        // Both blurs run in each iteration, so a slow spell of the machine can reach both, but
        // only the wide one counts as iteration time. Best times of 10 ms narrow and 11 ms wide
        // give 1.1.
        narrow = std::min(narrow, blurSeconds(a, out, 3));
        const double seconds = blurSeconds(a, out, sigma);
        wide = std::min(wide, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["x_narrow"] = wide / narrow;
}

BENCHMARK_CAPTURE(merge, over, MergeOperator::Over)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(merge, softLight, MergeOperator::SoftLight)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(merge, hue, MergeOperator::Hue)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rotate, bilinear, Filter::Bilinear)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rotate, cubic, Filter::Cubic)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(blur)->Arg(3)->Arg(10)->Arg(50)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kelvo

BENCHMARK_MAIN();
