// What the pipeline itself costs. Compare the time per node between depths, which must stay level, and a rendered
// frame with `paintFrame`, which is the effect's own share of it.

#include <benchmark/benchmark.h>

#include "bench/support/GraphRender.h"
#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/node/Node.h"
#include "engine/render/ParallelRenderArgs.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

// Builds small graphs of test effects and renders them repeatedly, with graph construction kept
// outside the timed loops. `main` loads the application and registers the effects first, because
// the benchmarks create their nodes by plug-in ID.
constexpr RectI kFrame(0, 0, 1920, 1080);

void stackedDiamonds(benchmark::State& state) {
    NodePtr bottom = addNode("test.Ramp");
    // Each level reads the one below twice, directly and through the gain, so the paths to the
    // ramp double per level: 256 at depth 8, though there are only 17 nodes.
    for (int i = 0; i < state.range(0); ++i) bottom = addNode("test.Average", {bottom, addNode("test.Gain", {bottom})});
    for (auto _ : state) renderAfresh(bottom, {0, 0, 2, 2});
    // Inverting the rate gives seconds per node, leaving out the ramp: depth 8 counts 16 nodes, so
    // 100 iterations in 1.6 s give 1 ms.
    state.counters["perNode"] = benchmark::Counter(
        2. * state.range(0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(stackedDiamonds)->Arg(8)->Arg(64)->Iterations(100);

void paintFrame(benchmark::State& state) {
    // Allocated once, outside the loop, so only the painting is timed.
    Image image(ImagePlaneDesc::getRGBAComponents(), RectD(), kFrame, 0, 1., eImageBitDepthFloat,
                eImagePremultiplicationPremultiplied, eImageFieldingOrderNone);
    for (auto _ : state)
        TestEffect::paint(image, kFrame, [](int x, int y, int c) { return RampEffect::valueAt(x, y, c); });
}
BENCHMARK(paintFrame)->UseRealTime();

void renderFrame(benchmark::State& state) {
    const NodePtr node = addNode("test.Ramp");
    auto& ramp = dynamic_cast<RampEffect&>(*node->getEffectInstance());
    ramp.region = RectD(kFrame.x1, kFrame.y1, kFrame.x2, kFrame.y2);
    ramp.cachesOutput = state.range(0) != 0;
    // The fields above are set directly on the effect, so action results cached before that must
    // be dropped.
    ramp.clearActionsCache();
    for (auto _ : state) renderAfresh(node, kFrame);
}
BENCHMARK(renderFrame)->ArgName("cached")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
}  // namespace Ombrix::Test

int main(int argc, char** argv) {
    using namespace Ombrix::Test;
    benchmark::Initialize(&argc, argv);
    Ombrix::AppManager manager;
    if (!manager.load(0, nullptr, Ombrix::CLArgs({"bench", "--no-settings"}, false))) return 1;
    for (const auto build : {RampEffect::BuildEffect, GainEffect::BuildEffect, AverageEffect::BuildEffect}) {
        manager.registerBuiltinPlugin(build);
    }
    benchmark::RunSpecifiedBenchmarks();
}
