// A tracking run over HD frames with one track and with 32: the steps of a frame run in parallel and share the one
// render of each source frame, so 32 tracks must cost at most 4 times one (bench/pairs.py compares the two), and the
// source renders once per frame whatever the number of tracks (the counter "sourceRendersPerFrame").

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <list>
#include <thread>

#include "bench/support/GraphRender.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

constexpr int kFrames = 24;

/// An HD texture of crossed waves drifting by a subpixel amount each frame. It keeps nothing in the node cache, so
/// each render the tracker asks for is a render of the source.
class DriftingWaves : public TestEffect {
public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<DriftingWaves>(node); }
    explicit DriftingWaves(const NodePtr& node) : TestEffect(node, "DriftingWaves", 0) {
        tiles = false;
        cachesOutput = false;
        preferMetadata = [](NodeMetadata& metadata) { metadata.setIsFrameVarying(true); };
    }
    bool isGenerator() const override { return true; }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 1920, 1080);
        return eStatusOK;
    }
    static double texture(double x, double y) {
        return 0.5 + 0.07 * std::sin(0.27 * x + 0.11 * y + 0.3) + 0.06 * std::sin(-0.13 * x + 0.31 * y + 1.7) +
               0.05 * std::sin(0.41 * x - 0.23 * y + 2.9) + 0.05 * std::sin(0.07 * x + 0.47 * y + 4.1);
    }

protected:
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc&) override {
        const double dx = 0.43 * args.time, dy = -0.31 * args.time;
        // Every channel holds the same value: work it out once per pixel.
        return [=, last = std::make_shared<std::pair<long, float>>(-1, 0.f)](int x, int y, int channel) {
            const long key = long(y) * 4096 + x;
            if (channel == 0 || last->first != key) *last = {key, float(texture(x + 0.5 - dx, y + 0.5 - dy))};
            return last->second;
        };
    }
};

/// A tracker without internal nodes: its input passed through.
class BenchTracker : public GainEffect {
public:
    static EffectInstancePtr BuildEffect(const NodePtr& node) { return std::make_shared<BenchTracker>(node); }
    explicit BenchTracker(const NodePtr& node) : GainEffect(node, "BenchTracker", 1) {}
    bool isBuiltinTrackerNode() const override { return true; }
    std::shared_ptr<TrackerContextI> createTrackerContext() override { return TrackerContext::create(getNode()); }
};

void trackFrames(benchmark::State& state) {
    const int count = int(state.range(0));
    const NodePtr source = addNode("test.DriftingWaves");
    const NodePtr tracker = addNode("test.BenchTracker", {source});
    const TrackerContextPtr context = tracker->getTrackerContext();
    auto& waves = dynamic_cast<DriftingWaves&>(*source->getEffectInstance());
    int rendersBefore = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::list<TrackMarkerPtr> tracks;
        for (int i = 0; i < count; ++i) {
            const TrackMarkerPtr track = context->createMarker();
            track->getCenterKnob()->setValues(160. + 200. * (i % 8), 160. + 220. * (i / 8), ViewSpec::all(),
                                              eValueChangedReasonUserEdited);
            tracks.push_back(track);
        }
        rendersBefore = waves.renderCount();
        state.ResumeTiming();
        context->trackMarkers(tracks, 1, 1 + kFrames, 1, nullptr);
        const auto keyed = [&] {
            for (const TrackMarkerPtr& t : tracks) {
                if (t->getCenterKnob()->getKeyFrameIndex(ViewSpec::current(), 0, kFrames) < 0) return false;
            }
            return true;
        };
        while (!keyed() || context->isCurrentlyTracking()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.PauseTiming();
        frames += kFrames;
        for (const TrackMarkerPtr& t : tracks) context->removeMarker(t);
        state.counters["sourceRendersPerFrame"] = double(waves.renderCount() - rendersBefore) / kFrames;
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
}
BENCHMARK(trackFrames)->ArgName("tracks")->Arg(1)->Arg(32)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Ombrix::Test

int main(int argc, char** argv) {
    using namespace Ombrix::Test;
    benchmark::Initialize(&argc, argv);
    Ombrix::AppManager manager;
    if (!manager.load(0, nullptr, Ombrix::CLArgs({"bench", "--no-settings"}, false))) return 1;
    for (const auto build : {DriftingWaves::BuildEffect, BenchTracker::BuildEffect}) manager.registerBuiltinPlugin(build);
    benchmark::RunSpecifiedBenchmarks();
}
