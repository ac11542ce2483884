// A tracker node's settings panel open, one of its tracks selected, so that the time line marks its keys: all N keys
// of the track's centre x curve moved by one frame, as a drag of them in the dope sheet or the curve editor moves
// them, each key announced on its own. The counter `best_ms` is the best time of one move; 4000 keys should take at
// most 8 times as long as 1000 (a walk of every key for each would take 16). Drawn on Qt's offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <vector>

#include "bench/support/OpenPanel.h"
#include "bench/support/Timing.h"
#include "bench/support/WidgetBenchmarks.h"
#include "engine/animation/Curve.h"
#include "engine/app/AppManager.h"
#include "engine/app/PluginIds.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "gui/tracker/TrackerPanel.h"

namespace Ombrix {
namespace {

void moveSelectedTracksKeys(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    OpenPanel open(kPluginIdTracker);
    const TrackerContextPtr context = open.node->getTrackerContext();
    const TrackMarkerPtr track = context->createMarker();
    context->addTrackToSelection(track, TrackerContext::eTrackSelectionReasonViewer);
    const KnobDoublePtr center = track->getCenterKnob();
    Curve keys;
    for (int f = 0; f < count; ++f) keys.addKeyFrame(KeyFrame(f, f));
    center->cloneCurve(ViewSpec::all(), 0, keys);
    QApplication::processEvents();
    double best = 1e9;
    int direction = 1;
    for (auto _ : state) {
        std::vector<KeyFrame> moved = center->getCurve(ViewSpec(0), 0)->getKeyFramesInOrder();
        const double seconds = secondsOf([&] {
            center->moveValuesAtTime(eCurveChangeReasonFromDopeSheet, ViewSpec::all(), 0, direction, 0, &moved);
        });
        // Back and forth, so that each round starts alike.
        direction = -direction;
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["best_ms"] = best * 1000;
}

BENCHMARK(moveSelectedTracksKeys)->Arg(1000)->Arg(4000)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    // The tracker node needs the bundled plug-ins.
    return Ombrix::runWidgetBenchmarks(argc, argv);
}
