// A parameter edit during playback, in a window that automatic turbo mode froze for it: the edit stops the playback
// and starts it again. Timed is the main thread's own work (its CPU time, not the wait for the render threads) from
// the moment the stop's news reaches the viewer pane to the moment the new start's news has been handled, with the
// properties bin full (as many panels as the preferences allow, 10, of 200 parameters each) and with it empty. The
// counters are the best time of one restart (`best_ms`) and the parameter rows in the bin (`rows`); with the bin full,
// also the best time of one freeze and thaw of the window, in the main thread's CPU time as well (`freeze_thaw_ms`),
// and its share per label of the bin (`per_label_us`, over `labels`). The window stays frozen through a restart: with
// the bin full, one should take at most a tenth of a freeze and thaw.
// Run it on an X server with Mesa: the viewer pane draws with OpenGL.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/support/GraphRender.h"
#include "bench/support/PanelsInBin.h"
#include "bench/support/ViewerBenchmarks.h"
#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/window/Gui.h"
#include "tests/support/TestEffects.h"

namespace Ombrix {
namespace {

/// Seconds of CPU that the calling thread has used.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

/// Handles events until `done` holds; false after 20 s.
template <typename Done>
bool waitUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void restartDuringPlayback(benchmark::State& state) {
    const int panels = static_cast<int>(state.range(0));
    constexpr int kParameters = 200;
    const auto autoTurbo = appPTR->getCurrentSettings()->getKnobByNameAndType<KnobBool>("autoTurbo");
    autoTurbo->setValue(true);

    WindowWithPanels shown(panels, kParameters);
    Gui& window = shown.window;

    const NodePtr ramp = Test::addNode("test.Ramp");
    const NodePtr gain = Test::addNode("test.Gain", {ramp});
    const AppInstancePtr app = appPTR->getTopLevelInstance();
    CreateNodeArgs args(kPluginIdViewer, app->getProject());
    args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true);
    const NodePtr viewer = app->createNode(args);
    const RenderEnginePtr engine = viewer->isEffectViewer()->getRenderEngine();
    // Around the pane's own handling of the engine's news: these come before the pane's connections, those after.
    QObject clock;
    double stopReached = 0., restartHandled = 0.;
    int starts = 0;
    QObject::connect(engine.get(), &RenderEngine::renderFinished, &clock, [&](int) {
        if (stopReached == 0.) stopReached = threadSeconds();
    });
    auto pane = std::make_unique<ViewerTab>(&window, viewer->isEffectViewer(), nullptr);
    window.addViewerTab(pane.get(), nullptr);
    QObject::connect(engine.get(), &RenderEngine::renderStarted, &clock, [&](bool) {
        ++starts;
        restartHandled = threadSeconds();
    });
    pane->resize(800, 600);
    pane->show();
    viewer->connectInput(gain, 0);
    pane->setFrameRange(1, 100000);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();

    pane->startPause(true);
    if (!waitUntil([&] { return starts > 0 && window.isGUIFrozen(); })) {
        state.SkipWithError("the playback did not start in a frozen window");
        return;
    }
    const auto amount = std::static_pointer_cast<Test::TestEffect>(gain->getEffectInstance())->amount();
    double value = 1.;
    double best = 1e9;
    bool thawed = false;
    for (auto _ : state) {
        const int before = starts;
        stopReached = restartHandled = 0.;
        value = value == 1. ? 0.5 : 1.;
        amount->setValue(value);
        if (!waitUntil([&] { return starts > before && stopReached > 0.; })) {
            state.SkipWithError("the playback did not start again");
            break;
        }
        // What the restart left for the end of its events.
        QApplication::processEvents();
        const double seconds = restartHandled - stopReached;
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
        thawed = thawed || !window.isGUIFrozen();
    }
    state.counters["best_ms"] = best * 1e3;
    state.counters["rows"] = double(panels * kParameters);
    pane->abortRendering();
    waitUntil([&] { return !engine->isDoingSequentialRender(); });
    if (thawed) state.SkipWithError("the window was left thawed during playback");

    if (panels > 0) {
        double freezeThaw = 1e9;
        for (int i = 0; i < 5; ++i) {
            // On the restart's clock: the machine's other work must not lengthen the reference alone.
            const double start = threadSeconds();
            window.onFreezeUIButtonClicked(true);
            window.onFreezeUIButtonClicked(false);
            freezeThaw = std::min(freezeThaw, threadSeconds() - start);
        }
        const auto labels = double(window.findChildren<ClickableLabel*>().size());
        state.counters["freeze_thaw_ms"] = freezeThaw * 1e3;
        state.counters["labels"] = labels;
        state.counters["per_label_us"] = freezeThaw * 1e6 / labels;
    }
    pane.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app->getProject()->clearNodesBlocking();
    autoTurbo->setValue(false);
}

BENCHMARK(restartDuringPlayback)->ArgName("panels")->Arg(0)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    return Ombrix::runViewerBenchmarks(argc, argv);
}
