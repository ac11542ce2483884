// A roto node's settings panel open with N shapes in its base layer: every row of the panel's tree selected and
// removed with the panel's button, then the removal undone. The counters `best_ms` and `undo_ms` are the best times
// of each; 400 shapes should take at most 8 times as long as 100 (a walk of every shape for each would take 16).
// Drawn on Qt's offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <QUndoStack>
#include <cstdint>
#include <memory>

#include "bench/support/OpenPanel.h"
#include "bench/support/Timing.h"
#include "bench/support/WidgetBenchmarks.h"
#include "engine/app/AppManager.h"
#include "engine/app/PluginIds.h"
#include "engine/effect/EffectInstance.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "gui/panel/DockablePanel.h"
#include "gui/roto/RotoPanel.h"
#include "gui/roto/RotoPanelPrivate.h"

namespace Ombrix {
namespace {

void removeAllAndUndo(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    OpenPanel open(kPluginIdRoto);
    DockablePanel* settings = open.settings;
    RotoPanel* panel = settings->findChild<RotoPanel*>();
    const RotoContextPtr context = open.node->getRotoContext();
    if (!panel || !context) {
        state.SkipWithError("no roto panel");
        return;
    }
    for (int i = 0; i < count; ++i) {
        context->makeSquare(20. + 30. * (i % 20), 20. + 30. * (i / 20), 12., 1.);
        context->clearSelection(RotoItem::eSelectionReasonOther);
    }
    QApplication::processEvents();
    const RotoLayerPtr base = context->getLayers().front();
    double best = 1e9, bestUndo = 1e9;
    for (auto _ : state) {
        panel->getTree()->selectAll();
        const double seconds = secondsOf([&] { panel->onRemoveItemButtonClicked(); });
        if (!base->getItems().empty()) state.SkipWithError("the shapes were not removed");
        const double undoing = secondsOf([&] { settings->getUndoStack()->undo(); });
        if (static_cast<int>(base->getItems().size()) != count) state.SkipWithError("the undo left shapes out");
        QApplication::processEvents();
        best = std::min(best, seconds);
        bestUndo = std::min(bestUndo, undoing);
        state.SetIterationTime(seconds);
    }
    state.counters["best_ms"] = best * 1000;
    state.counters["undo_ms"] = bestUndo * 1000;
}

BENCHMARK(removeAllAndUndo)->Arg(100)->Arg(400)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The node's hash changing, as at each edit of the node or above it, with N shapes none of which has an expression:
// the counter `best_ms` is the best time of 1000 changes. 400 shapes should take about as long as 100 (a walk of the
// shapes' parameters at each change would take 4 times as long).
void hashChange(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    OpenPanel open(kPluginIdRoto);
    const RotoContextPtr context = open.node->getRotoContext();
    if (!context) {
        state.SkipWithError("no roto context");
        return;
    }
    for (int i = 0; i < count; ++i) context->makeSquare(20. + 30. * (i % 20), 20. + 30. * (i / 20), 12., 1.);
    QApplication::processEvents();
    const EffectInstancePtr effect = open.node->getEffectInstance();
    std::uint64_t hash = 1;
    double best = 1e9;
    for (auto _ : state) {
        const double seconds = secondsOf([&] {
            for (int i = 0; i < 1000; ++i) effect->onNodeHashChanged(++hash);
        });
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["best_ms"] = best * 1000;
}

BENCHMARK(hashChange)->Arg(100)->Arg(400)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    // The roto node draws with a bundled plug-in.
    return Ombrix::runWidgetBenchmarks(argc, argv);
}
