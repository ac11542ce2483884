// How the cost of building and editing a graph grows with its size. Compare the times per node within one run.

#include <benchmark/benchmark.h>

#include <optional>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"

namespace Ombrix {
namespace {

/// Returns the top of the chain. With `asOneTree`, the way a project is loaded; otherwise the way a script does it.
NodePtr buildChain(int length, bool asOneTree) {
    const AppInstancePtr app = appPTR->getTopLevelInstance();
    std::optional<CreatingNodeTree_RAII> loading;
    if (asOneTree) loading.emplace(app);
    NodesList nodes;
    for (int i = 0; i < length; ++i) {
        CreateNodeArgs args(kPluginIdDot, app->getProject());
        const NodePtr node = app->createNode(args);
        if (!nodes.empty()) node->connectInput(nodes.back(), 0);
        nodes.push_back(node);
    }
    loading.reset();
    if (asOneTree) app->getProject()->forceComputeInputDependentDataOnAllTrees();
    return nodes.front();
}

void clearGraph() {
    appPTR->getTopLevelInstance()->getProject()->reset(false, true);
}

void build(benchmark::State& state, bool asOneTree) {
    for (auto _ : state) {
        buildChain(state.range(0), asOneTree);
        state.PauseTiming();
        clearGraph();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void rehash(benchmark::State& state) {
    const NodePtr top = buildChain(state.range(0), true);
    for (auto _ : state) top->incrementKnobsAge();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    clearGraph();
}

BENCHMARK_CAPTURE(build, loaded, true)->Arg(100)->Arg(800)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(build, scripted, false)->Arg(100)->Arg(800)->Unit(benchmark::kMillisecond);
BENCHMARK(rehash)->Arg(100)->Arg(800)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Ombrix::AppManager manager;
    if (!manager.load(0, nullptr, Ombrix::CLArgs(QStringList{"bench", "--no-settings"}, false))) return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
