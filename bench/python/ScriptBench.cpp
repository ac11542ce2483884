// What scripts and expressions pay for going through the OmbrixEngine module. Compare, within one run, a parameter
// read from C++ with the same read from a script and with a read whose value an expression computes from another
// node; and an expression utility called from a script with a plain Python call.

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/group/NodeCollection.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"

namespace Ombrix {
namespace {

constexpr int kCallsPerRun = 1000;

void run(const std::string& script) {
    const Python::ScriptResult result = Python::runScript(script);
    if (!result.succeeded()) throw std::runtime_error(result.error);
}

/// "Source.level" is keyed; "Follower.level" has an expression that reads it.
void buildGraph() {
    run(R"(
import OmbrixEngine
source = app1.createNode('velkafx.built-in.Dot', props={
    'CreateNodeArgsPropNodeInitialName': OmbrixEngine.StringNodeCreationProperty('Source')})
level = source.createDoubleParam('level', 'Level')
for frame in range(0, 100, 10):
    level.setValueAtTime(frame * 0.5, frame)
follower = app1.createNode('velkafx.built-in.Dot', props={
    'CreateNodeArgsPropNodeInitialName': OmbrixEngine.StringNodeCreationProperty('Follower')})
assert follower.createDoubleParam('level', 'Level').setExpression('Source.level.getValueAtTime(frame) * 2', False)
def plain(x, y, z):
    return x
)");
}

KnobDoublePtr knobOf(const std::string& node) {
    const NodePtr found = appPTR->getTopLevelInstance()->getProject()->getNodeByName(node);
    return std::dynamic_pointer_cast<KnobDouble>(found->getKnobByName("level"));
}

void readFromCpp(benchmark::State& state) {
    const KnobDoublePtr knob = knobOf("Source");
    for (auto _ : state) benchmark::DoNotOptimize(knob->getValueAtTime(35.5));
}

void readThroughExpression(benchmark::State& state) {
    const KnobDoublePtr knob = knobOf("Follower");
    double time = 0.;
    // A new time each call, so that no cached result answers.
    for (auto _ : state) benchmark::DoNotOptimize(knob->getValueAtTime(time += 0.001));
}

void runLoop(benchmark::State& state, const std::string& body) {
    const std::string script = "for i in range(" + std::to_string(kCallsPerRun) + "):\n    " + body + "\n";
    for (auto _ : state) run(script);
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

BENCHMARK(readFromCpp);
BENCHMARK(readThroughExpression);
BENCHMARK_CAPTURE(runLoop, readFromScript, "level.getValueAtTime(35.5)");
BENCHMARK_CAPTURE(runLoop, plainPythonCall, "plain(1.0, 2.0, 3.0)");
BENCHMARK_CAPTURE(runLoop, noiseFromScript, "OmbrixEngine.ExprUtils.fbm((1.5, 2.5, 3.5))");

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Ombrix::AppManager manager;
    if (!manager.load(0, nullptr, Ombrix::CLArgs(QStringList{"bench", "--no-settings"}, false))) return 1;
    Ombrix::buildGraph();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
