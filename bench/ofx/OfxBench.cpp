// What running an effect as an OpenFX plug-in costs. Compare each OpenFX case with the same work done by a built-in
// effect: a whole frame shows the cost of lending images (no copy), a tiny region the cost of one action.

#include <benchmark/benchmark.h>
#include <QDir>

#include <cstdlib>
#include <string>

#include "bench/support/GraphRender.h"
#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/render/ParallelRenderArgs.h"
#include "tests/probe/Probe.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

constexpr RectI kFrame(0, 0, 1920, 1080);
constexpr RectI kTiny(0, 0, 2, 2);

/// A cached ramp of a whole frame, then a gain of 2 of the given plug-in.
NodePtr gainOverRamp(const std::string& gainID, const char* gainParam) {
    const NodePtr rampNode = addNode("test.Ramp");
    auto& ramp = dynamic_cast<RampEffect&>(*rampNode->getEffectInstance());
    ramp.region = RectD(kFrame.x1, kFrame.y1, kFrame.x2, kFrame.y2);
    ramp.cachesOutput = true;
    const NodePtr gain = addNode(gainID, {rampNode});
    gain->getEffectInstance()->getKnobByNameAndType<KnobDouble>(gainParam)->setValue(2.);
    renderAfresh(rampNode, kFrame);
    return gain;
}

void gain(benchmark::State& state, const std::string& gainID, const char* gainParam, RectI roi) {
    const NodePtr node = gainOverRamp(gainID, gainParam);
    for (auto _ : state) renderAfresh(node, roi);
}

BENCHMARK_CAPTURE(gain, builtinFrame, "test.Gain", "amount", kFrame)->UseRealTime();
BENCHMARK_CAPTURE(gain, ofxFrame, kProbeGainId, "gain", kFrame)->UseRealTime();
BENCHMARK_CAPTURE(gain, builtinTiny, "test.Gain", "amount", kTiny)->UseRealTime();
BENCHMARK_CAPTURE(gain, ofxTiny, kProbeGainId, "gain", kTiny)->UseRealTime();

}  // namespace
}  // namespace Ombrix::Test

int main(int argc, char** argv) {
    using namespace Ombrix::Test;
    benchmark::Initialize(&argc, argv);
    // A home of its own keeps the plug-in cache file away from the user's.
    char home[] = "/tmp/ombrix-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("HOME", home, 1);
    setenv("OFX_PLUGIN_PATH", probeFolder().c_str(), 1);
    {
        Ombrix::AppManager manager;
        if (!manager.load(0, nullptr, Ombrix::CLArgs({"bench", "--no-settings"}, false))) return 1;
        for (const auto build : {RampEffect::BuildEffect, GainEffect::BuildEffect})
            manager.registerBuiltinPlugin(build);
        benchmark::RunSpecifiedBenchmarks();
    }
    QDir(home).removeRecursively();
    return 0;
}
