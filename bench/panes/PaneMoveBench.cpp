// Moving the properties bin to another pane, and back, with N parameter panels open in it, under the program's style
// sheet: from the move to the next turn of the event loop, with the panels shown and laid out in their new pane,
// against hiding the bin and showing it again where it is. The counters `best_ms` and `show_ms` are the best times of
// one move and of one hide and show; with 40 panels a move should take at most twice as long as the hide and show.
// The widgets draw on Qt's offscreen platform, so no display is needed.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/support/Timing.h"
#include "bench/support/PanelsInBin.h"
#include "engine/python/Interpreter.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/shortcuts/DefaultShortcuts.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/window/Gui.h"
#include "gui/window/StyleSheet.h"

namespace Ombrix {
namespace {

void settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

void paneMove(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // Stacked in the bin past the count that the preferences allow.
    WindowWithPanels shown(count, 24);
    Gui& window = shown.window;
    settle();
    PanelWidget* bin = nullptr;
    ScriptObject* object = nullptr;
    window.findExistingTab("properties", &bin, &object);
    TabWidget* home = bin ? bin->getParentPane() : nullptr;
    if (!home || !window.getAnchor()) {
        state.SkipWithError("the window has no properties bin in a pane");
        return;
    }
    double bestMove = 1e9;
    double bestShow = 1e9;
    bool there = false;
    for (auto _ : state) {
        TabWidget* destination = there ? home : window.getAnchor();
        const double move = secondsOf([&] {
            TabWidget::moveTab(bin, object, destination);
            QApplication::processEvents();
        });
        there = !there;
        // The reference: the same bin hidden and shown again where it is, which a move has to do at least.
        QWidget* shown = bin->getWidget();
        const double show = secondsOf([&] {
            shown->hide();
            QApplication::processEvents();
            shown->show();
            QApplication::processEvents();
        });
        bestMove = std::min(bestMove, move);
        bestShow = std::min(bestShow, show);
        state.SetIterationTime(move);
    }
    state.counters["best_ms"] = bestMove * 1e3;
    state.counters["show_ms"] = bestShow * 1e3;
}

BENCHMARK(paneMove)->ArgName("panels")->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Ombrix::initWindowResources();
    Ombrix::ShortcutRegistry registry;
    Ombrix::populateDefaultShortcuts(registry);
    Ombrix::ShortcutRegistry::setCurrent(&registry);
    Ombrix::Python::startInterpreter();
    // The program's look: the template and the colours of the preferences' defaults.
    Ombrix::Gui::loadStyleSheet();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
