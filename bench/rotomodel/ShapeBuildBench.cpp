// Building a roto node's shapes: how the cost of one more ellipse grows with the shapes already there, and of
// building them and rendering the node. Compare the times per shape of 50 and 200 within one run.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/support/BundledPlugins.h"
#include "bench/support/GraphRender.h"
#include "engine/app/PluginIds.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/project/Project.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"

namespace Ombrix {
namespace {

/// A roto-paint node with `count` small ellipses in a grid.
NodePtr buildShapes(int count) {
    const NodePtr node = Test::addNode(kPluginIdRotoPaint);
    const RotoContextPtr context = node->getRotoContext();
    for (int i = 0; i < count; ++i) context->makeEllipse(20. + 30. * (i % 20), 20. + 30. * (i / 20), 12., true, 1.);
    return node;
}

void clearGraph() {
    appPTR->getTopLevelInstance()->getProject()->reset(false, true);
}

void build(benchmark::State& state) {
    for (auto _ : state) {
        buildShapes(static_cast<int>(state.range(0)));
        state.PauseTiming();
        clearGraph();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void buildAndRender(benchmark::State& state) {
    for (auto _ : state) {
        const NodePtr node = buildShapes(static_cast<int>(state.range(0)));
        Test::renderAfresh(node, RectI(0, 0, 620, 320));
        state.PauseTiming();
        clearGraph();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(build)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(buildAndRender)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The bundled plug-ins that the shapes' internal nodes are made of.
    Ombrix::useBundledPlugins();
    Ombrix::AppManager manager;
    if (!manager.load(0, nullptr, Ombrix::CLArgs(QStringList{"bench", "--no-settings"}, false))) return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
