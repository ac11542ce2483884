#include <benchmark/benchmark.h>

#include <cmath>

#include "libs/tracking/image/Filters.h"
#include "libs/tracking/region/MotionModels.h"
#include "libs/tracking/region/PatternSearch.h"
#include "libs/tracking/region/TrackRegion.h"

// One tracking step as the tracker runs it: the default 21x21 pattern inside a 71x71 search window, moved by
// a few pixels. The step is split into its blur, its brute-force search and its solve; compare the three
// with the whole step within one run.

namespace {

constexpr int kWindow = 71;

double texture(double x, double y) {
    return 0.5 + 0.07 * std::sin(0.27 * x + 0.11 * y + 0.3) + 0.06 * std::sin(-0.13 * x + 0.31 * y + 1.7) +
           0.05 * std::sin(0.41 * x - 0.23 * y + 2.9) + 0.05 * std::sin(0.07 * x + 0.47 * y + 4.1);
}

tracking::Array3D<float> image(double dx, double dy) {
    tracking::Array3D<float> out(kWindow, kWindow, 1);
    for (int y = 0; y < kWindow; ++y) {
        for (int x = 0; x < kWindow; ++x) out(y, x, 0) = float(texture(x - dx, y - dy));
    }
    return out;
}

struct Step {
    tracking::Array3D<float> reference = image(0, 0), target = image(3.4, -2.7);
    double x1[5] = {25, 46, 46, 25, 35.5}, y1[5] = {25, 25, 46, 46, 35.5};
};

void TrackStep(benchmark::State& state) {
    Step step;
    tracking::TrackRegionOptions options;
    options.extraPointCount = 1;
    options.refineFirst = false;
    for (auto _ : state) {
        double x2[5], y2[5];
        std::copy(step.x1, step.x1 + 5, x2);
        std::copy(step.y1, step.y1 + 5, y2);
        tracking::TrackRegionResult result;
        tracking::TrackRegion(step.reference, step.target, step.x1, step.y1, options, x2, y2, &result);
        benchmark::DoNotOptimize(x2);
    }
}

void BlurBothImages(benchmark::State& state) {
    Step step;
    tracking::Array3D<float> a, b;
    for (auto _ : state) {
        tracking::BlurredImageAndDerivativesChannels(step.reference, 0.9, &a);
        tracking::BlurredImageAndDerivativesChannels(step.target, 0.9, &b);
        benchmark::DoNotOptimize(a.Data());
    }
}

void BruteForceSearch(benchmark::State& state) {
    Step step;
    tracking::Array3D<float> blurred;
    tracking::BlurredImageAndDerivativesChannels(step.reference, 0.9, &blurred);
    for (auto _ : state) {
        double x2[5], y2[5];
        std::copy(step.x1, step.x1 + 5, x2);
        std::copy(step.y1, step.y1 + 5, y2);
        tracking::ExhaustiveTranslationSearch<tracking::TranslationWarp>(blurred, nullptr, step.target, 1, false,
                                                                         step.x1, step.y1, x2, y2);
        benchmark::DoNotOptimize(x2);
    }
}

// The solve from a guess under a pixel off, with the blur it needs and no search.
void SolveWithBlur(benchmark::State& state) {
    Step step;
    tracking::TrackRegionOptions options;
    options.extraPointCount = 1;
    options.refineFirst = false;
    options.bruteForceStart = false;
    for (auto _ : state) {
        double x2[5], y2[5];
        for (int i = 0; i < 5; ++i) x2[i] = step.x1[i] + 3.0, y2[i] = step.y1[i] - 2.0;
        tracking::TrackRegionResult result;
        tracking::TrackRegion(step.reference, step.target, step.x1, step.y1, options, x2, y2, &result);
        benchmark::DoNotOptimize(x2);
    }
}

}  // namespace

BENCHMARK(TrackStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BlurBothImages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BruteForceSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(SolveWithBlur)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
