// The dope sheet redrawing its view: N parameter rows (seven dimensions of each of N / 7 transform nodes) of 100
// keys each, with their node and root rows. `onscreen`: in a panel tall enough to show every row; `panel`: in a
// panel of 1400 x 900 pixels, the other rows below its edge. The counter `best_ms` is the best time of one full
// redraw; 200 rows should take at most 4 times as long as 50. `selectAndMove`: Select All over those rows, then a
// drag of every key by one frame; four times the keys should take at most 8 times as long (a walk of the selection
// for each key would take 16). `deleteAndUndo`: Select All over those rows, Delete, then undo, with a curve editor
// that shows the rows too; four times the keys should take at most 8 times as long. Drawn on Qt's offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QUndoStack>
#include <memory>
#include <vector>

#include "bench/support/Timing.h"
#include "bench/support/WidgetBenchmarks.h"
#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/curves/CurveEditor.h"
#include "gui/dopesheet/DopeSheet.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/dopesheet/DopeSheetSelectionModel.h"
#include "gui/dopesheet/DopeSheetView.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/window/Gui.h"

namespace Ombrix {
namespace {

constexpr int kKeysPerRow = 100;
constexpr int kRowsPerNode = 7;

/// A window without a project of its own, a graph of transform nodes animated on seven dimensions, and a dope
/// sheet that shows them with their panels open; with `withCurveEditor`, a curve editor that shows them too, as
/// the window's own does.
struct Sheet {
    std::unique_ptr<Gui> window = std::make_unique<Gui>(nullptr);
    QGraphicsScene scene;
    std::unique_ptr<NodeGraph> graph;
    std::unique_ptr<CurveEditor> curves;
    std::unique_ptr<DopeSheetEditor> editor;

    Sheet(int rows, bool allOnScreen, bool withCurveEditor = false) {
        const AppInstancePtr app = appPTR->getTopLevelInstance();
        graph = std::make_unique<NodeGraph>(window.get(), app->getProject(), &scene);
        if (withCurveEditor) curves = std::make_unique<CurveEditor>(window.get(), app->getTimeLine(), nullptr);
        editor = std::make_unique<DopeSheetEditor>(window.get(), app->getTimeLine(), nullptr);
        editor->resize(1400, allOnScreen ? (rows + rows / kRowsPerNode * 3) * 24 + 100 : 900);
        CreateNodeArgs itemArgs(kPluginIdOfxTransform);
        itemArgs.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
        itemArgs.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
        for (int n = 0; n < rows / kRowsPerNode; ++n) {
            CreateNodeArgs args(kPluginIdOfxTransform, app->getProject());
            args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true);
            args.setProperty<bool>(kCreateNodeArgsPropSilent, true);
            const NodePtr node = app->createNode(args);
            for (const auto& [name, dims] : {std::pair("translate", 2), {"scale", 2}, {"rotate", 1}, {"skewX", 1},
                                             {"skewY", 1}}) {
                const auto knob = std::dynamic_pointer_cast<Knob<double>>(node->getKnobByName(name));
                for (int d = 0; d < dims; ++d) {
                    for (int t = 0; t < kKeysPerRow; ++t) knob->setValueAtTime(t, t * 0.5 + d, ViewSpec::all(), d);
                }
            }
            const NodeGuiPtr item = graph->createNodeGUI(node, itemArgs);
            item->ensurePanelCreated();
            item->getSettingsPanel()->setClosed(false);
            editor->addNode(item);
            if (curves) curves->addNode(item);
        }
        editor->show();
        QApplication::processEvents();
        editor->getDopesheetView()->centerOn(-1, kKeysPerRow);
    }
};

void redraw(benchmark::State& state, bool allOnScreen) {
    Sheet sheet(static_cast<int>(state.range(0)), allOnScreen);
    DopeSheetView* view = sheet.editor->getDopesheetView();
    QImage picture(view->size(), QImage::Format_ARGB32_Premultiplied);
    double best = 1e9;
    for (auto _ : state) {
        const double seconds = secondsOf([&] {
            QPainter painter(&picture);
            // As on screen: the view paints every pixel itself, over no background of the toolkit.
            view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        });
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["best_ms"] = best * 1000;
    sheet.editor.reset();
    appPTR->getTopLevelInstance()->getProject()->clearNodesBlocking();
}

void selectAndMove(benchmark::State& state) {
    Sheet sheet(static_cast<int>(state.range(0)), true);
    DopeSheetView* view = sheet.editor->getDopesheetView();
    DopeSheet* model = sheet.editor->getModel();
    double best = 1e9;
    for (auto _ : state) {
        const double seconds = secondsOf([&] {
            view->onSelectedAllTriggered();
            model->moveSelectedKeysAndNodes(1);
        });
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
        // The keys go back, with the selection cleared, so that each round starts alike.
        sheet.editor->getUndoStack()->undo();
        model->getSelectionModel()->clearKeyframeSelection();
    }
    state.counters["best_ms"] = best * 1000;
    sheet.editor.reset();
    appPTR->getTopLevelInstance()->getProject()->clearNodesBlocking();
}

void deleteAndUndo(benchmark::State& state) {
    Sheet sheet(static_cast<int>(state.range(0)), true, true);
    DopeSheetView* view = sheet.editor->getDopesheetView();
    DopeSheet* model = sheet.editor->getModel();
    double best = 1e9;
    for (auto _ : state) {
        const double seconds = secondsOf([&] {
            view->onSelectedAllTriggered();
            model->deleteSelectedKeyframes();
            sheet.editor->getUndoStack()->undo();
        });
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
        model->getSelectionModel()->clearKeyframeSelection();
    }
    state.counters["best_ms"] = best * 1000;
    sheet.editor.reset();
    sheet.curves.reset();
    appPTR->getTopLevelInstance()->getProject()->clearNodesBlocking();
}

BENCHMARK_CAPTURE(redraw, onscreen, true)->Arg(49)->Arg(196)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(redraw, panel, false)->Arg(49)->Arg(196)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(selectAndMove)->Arg(49)->Arg(196)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(deleteAndUndo)->Arg(49)->Arg(196)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    return Ombrix::runWidgetBenchmarks(argc, argv, [] {
        if (const Ombrix::KnobIPtr limit = Ombrix::appPTR->getCurrentSettings()->getKnobByName("maxPanels")) {
            // Every node's panel stays open, as the dope sheet shows only those.
            if (auto panels = std::dynamic_pointer_cast<Ombrix::Knob<int>>(limit)) panels->setValue(0);
        }
    });
}
