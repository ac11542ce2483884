// Opening a node's settings panel of N parameters of the usual types in the properties bin: the panel, its rows and
// their widgets, shown and laid out. The counter `best_ms` is the best time of one opening; a panel of 200 should take at most 4 times
// as long as one of 50. The widgets draw on Qt's offscreen platform, so no display is needed.
//
// A restyle of the window with N such panels open: a new style sheet (a colour picked in the preferences, a sheet
// file loaded) goes through every widget of the application, and the panels of a long session hold most of them.
// The counters are the best time of one restyle (`best_ms`), the widgets alive (`widgets`) and the parameter rows
// (`rows`).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/support/Timing.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/python/Interpreter.h"
#include "gui/panel/DockablePanel.h"
#include "gui/window/Gui.h"
#include "tests/support/RecordingHolder.h"

namespace Ombrix {
namespace {

/// A holder with `count` parameters, cycling through the types a node's panel shows most.
std::unique_ptr<Test::RecordingHolder> makeHolder(int count) {
    auto holder = std::make_unique<Test::RecordingHolder>();
    for (int i = 0; i < count; ++i) {
        const std::string name = "p" + std::to_string(i);
        switch (i % 8) {
            case 0: holder->add<KnobDouble>(name); break;
            case 1: {
                const auto k = holder->add<KnobDouble>(name, 2);
                k->setDisplayMinimum(0., 0);
                k->setDisplayMaximum(1., 0);
                break;
            }
            case 2: holder->add<KnobInt>(name); break;
            case 3: holder->add<KnobString>(name); break;
            case 4: holder->add<KnobBool>(name); break;
            case 5: holder->add<KnobColor>(name, 3); break;
            case 6: holder->add<KnobFile>(name); break;
            case 7: holder->add<KnobSeparator>(name); break;
        }
    }
    return holder;
}

/// The properties bin: a scroll area in the window, as the program has it.
struct BinWindow {
    Gui window{nullptr};
    QWidget* bin = new QWidget;
    QVBoxLayout* layout = new QVBoxLayout(bin);

    BinWindow() {
        auto* scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        scroll->setWidget(bin);
        window.setCentralWidget(scroll);
        window.resize(600, 800);
        window.show();
    }
};

void panelOpen(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto holder = makeHolder(count);
    BinWindow shown;
    Gui& window = shown.window;
    QWidget* bin = shown.bin;
    QVBoxLayout* binLayout = shown.layout;
    double best = 1e9;
    for (auto _ : state) {
        std::unique_ptr<DockablePanel> panel;
        const double seconds = secondsOf([&] {
            panel = std::make_unique<DockablePanel>(&window, holder.get(), binLayout, DockablePanel::eHeaderModeFull,
                                                    false, nullptr, "Node1", QString(), bin);
            binLayout->insertWidget(0, panel.get());
            panel->initializeKnobs();
            panel->show();
            QApplication::processEvents();
        });
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
        panel.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["best_ms"] = best * 1e3;
}

BENCHMARK(panelOpen)->ArgName("parameters")->Arg(50)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void panelsRestyle(benchmark::State& state) {
    const int panels = static_cast<int>(state.range(0));
    const int parameters = 200;
    BinWindow shown;
    Gui& window = shown.window;
    QWidget* bin = shown.bin;
    QVBoxLayout* binLayout = shown.layout;
    Gui::loadStyleSheet();
    const QString sheet = qApp->styleSheet();
    std::vector<std::unique_ptr<Test::RecordingHolder>> holders;
    std::vector<std::unique_ptr<DockablePanel>> open;
    for (int i = 0; i < panels; ++i) {
        holders.push_back(makeHolder(parameters));
        open.push_back(std::make_unique<DockablePanel>(&window, holders.back().get(), binLayout,
                                                       DockablePanel::eHeaderModeFull, false, nullptr,
                                                       "Node" + QString::number(i + 1), QString(), bin));
        binLayout->addWidget(open.back().get());
        open.back()->initializeKnobs();
        open.back()->show();
    }
    QApplication::processEvents();
    double best = 1e9;
    int turn = 0;
    for (auto _ : state) {
        // Two texts that differ by a comment: each is a new sheet, restyled in full.
        const QString next = sheet + ((++turn % 2) ? QStringLiteral("\n/* a */") : QStringLiteral("\n/* b */"));
        const double seconds = secondsOf([&] {
            qApp->setStyleSheet(next);
            QApplication::processEvents();
        });
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["best_ms"] = best * 1e3;
    state.counters["widgets"] = double(QApplication::allWidgets().size());
    state.counters["rows"] = double(panels * parameters);
    open.clear();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qApp->setStyleSheet(QString());
}

BENCHMARK(panelsRestyle)->ArgName("panels")->Arg(5)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    Ombrix::Python::startInterpreter();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
