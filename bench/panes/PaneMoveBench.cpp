// Moving the properties bin to another pane, and back, with N parameter panels open in it, under the program's style
// sheet: from the move to the next turn of the event loop, with the panels shown and laid out in their new pane,
// against hiding the bin and showing it again where it is. The counters `best_ms` and `show_ms` are the best times of
// one move and of one hide and show; with 40 panels a move should take at most twice as long as the hide and show.
// The widgets draw on Qt's offscreen platform, so no display is needed.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/support/Timing.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/python/Interpreter.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/shortcuts/DefaultShortcuts.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/window/Gui.h"
#include "gui/window/StyleSheet.h"
#include "tests/support/RecordingHolder.h"

namespace Ombrix {
namespace {

/// A holder with the parameters of a usual node: numbers, a colour, a choice of layers, a file, a few switches.
std::unique_ptr<Test::RecordingHolder> makeHolder() {
    auto holder = std::make_unique<Test::RecordingHolder>();
    for (int i = 0; i < 24; ++i) {
        const std::string name = "p" + std::to_string(i);
        switch (i % 6) {
            case 0: holder->add<KnobDouble>(name); break;
            case 1: holder->add<KnobDouble>(name, 2); break;
            case 2: holder->add<KnobInt>(name); break;
            case 3: holder->add<KnobBool>(name); break;
            case 4: holder->add<KnobColor>(name, 3); break;
            case 5: holder->add<KnobString>(name); break;
        }
    }
    return holder;
}

void settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

void paneMove(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Gui window(nullptr);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.createGui();
    window.resize(1600, 1000);
    window.show();
    std::vector<std::unique_ptr<Test::RecordingHolder>> holders;
    for (int i = 0; i < count; ++i) {
        holders.push_back(makeHolder());
        // Stacked in the bin as opening a node's panel does it, past the count that the preferences allow.
        QVBoxLayout* stack = window.getPropertiesLayout();
        auto* panel = new DockablePanel(&window, holders.back().get(), stack, DockablePanel::eHeaderModeFull, false,
                                        nullptr, QStringLiteral("Node%1").arg(i), QString(), stack->parentWidget());
        panel->initializeKnobs();
        stack->insertWidget(0, panel);
        panel->show();
    }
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
    for (DockablePanel* panel : window.findChildren<DockablePanel*>()) delete panel;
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
