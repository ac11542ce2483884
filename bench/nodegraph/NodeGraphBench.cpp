// The node graph with N nodes: making their items, and redrawing the view after a zoom or pan step. The counter
// `best_ms` is the best time of one step; with 2000 nodes a redraw should take at most 4 times as long as with 500,
// and making the 2000 items at most 5 times as long as making 500. `disableChain`: a chain of N colour nodes under a
// generator, all selected and switched off with the graph's key, then the switch undone; `best_ms` and `undo_ms`
// are the best times of each, and a chain of 400 should take at most 8 times as long as one of 100 (a walk down the
// chain for every node would take 16). `labelHtml`: the rich text of a node's label from an extra label of N words
// "&", as a hand-edited project may hold; 160 000 should take at most 6 times as long as 40 000. Drawn on Qt's
// offscreen platform.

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
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {
namespace {

/// `count` nodes of the project in a chain, without items.
std::vector<NodePtr> makeNodes(int count) {
    const AppInstancePtr app = appPTR->getTopLevelInstance();
    const CreatingNodeTree_RAII tree(app);
    std::vector<NodePtr> nodes;
    for (int i = 0; i < count; ++i) {
        CreateNodeArgs args(kPluginIdDiskCache, app->getProject());
        args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true);
        args.setProperty<bool>(kCreateNodeArgsPropSilent, true);
        nodes.push_back(app->createNode(args));
        if (i > 0 && i % 10) nodes.back()->connectInput(nodes[i - 1], 0);
    }
    return nodes;
}

/// A graph in a window, with an item for every node, laid out on a grid.
struct Graph {
    QGraphicsScene scene;
    std::unique_ptr<NodeGraph> view;

    explicit Graph(const std::vector<NodePtr>& nodes) {
        // As the window makes it.
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        view = std::make_unique<NodeGraph>(nullptr, appPTR->getTopLevelInstance()->getProject(), &scene);
        view->resize(1200, 800);
        view->show();
        CreateNodeArgs args(kPluginIdDiskCache);
        args.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
        args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
        int i = 0;
        for (const NodePtr& node : nodes) {
            const NodeGuiPtr item = view->createNodeGUI(node, args);
            item->setPosition(150. * (i % 50), 100. * (i / 50));
            ++i;
        }
    }
    ~Graph() {
        view->invalidateAllNodesParenting();
        view.reset();
    }
};

void clearProject() {
    appPTR->getTopLevelInstance()->getProject()->clearNodesBlocking();
}

void makeItems(benchmark::State& state) {
    const std::vector<NodePtr> nodes = makeNodes(static_cast<int>(state.range(0)));
    double best = 1e9;
    for (auto _ : state) {
        std::unique_ptr<Graph> graph;
        const double seconds = secondsOf([&] { graph = std::make_unique<Graph>(nodes); });
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
        state.PauseTiming();
        graph.reset();
        state.ResumeTiming();
    }
    state.counters["best_ms"] = best * 1000;
    clearProject();
}

/// One wheel step (or one pan step) and the redraw of the whole view, with every node in it.
void redraw(benchmark::State& state, bool zoom) {
    const std::vector<NodePtr> nodes = makeNodes(static_cast<int>(state.range(0)));
    Graph graph(nodes);
    graph.view->centerOnAllNodes();
    QImage picture(graph.view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double best = 1e9;
    int step = 0;
    for (auto _ : state) {
        const double seconds = secondsOf([&] {
            if (zoom) graph.view->wheelEventInternal(false, (step++ % 2) ? 120 : -120);
            else graph.view->moveRootInternal((step++ % 2) ? 20 : -20, 0);
            QPainter painter(&picture);
            graph.view->viewport()->render(&painter);
        });
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["best_ms"] = best * 1000;
    clearProject();
}

/// A generator feeding a chain of `count` colour nodes, each fed by the one before.
std::vector<NodePtr> makeChain(int count) {
    const AppInstancePtr app = appPTR->getTopLevelInstance();
    const CreatingNodeTree_RAII tree(app);
    std::vector<NodePtr> nodes;
    for (int i = 0; i <= count; ++i) {
        CreateNodeArgs args(i == 0 ? kPluginIdOfxConstant : kPluginIdOfxGrade, app->getProject());
        args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true);
        args.setProperty<bool>(kCreateNodeArgsPropSilent, true);
        nodes.push_back(app->createNode(args));
        if (!nodes.back()) return {};
        if (i > 0) nodes.back()->connectInput(nodes[i - 1], 0);
    }
    return nodes;
}

void disableChain(benchmark::State& state) {
    const std::vector<NodePtr> nodes = makeChain(static_cast<int>(state.range(0)));
    if (nodes.empty()) {
        state.SkipWithError("the bundled plug-ins are missing");
        return;
    }
    Graph graph(nodes);
    double best = 1e9, bestUndo = 1e9;
    for (auto _ : state) {
        graph.view->selectAllNodes(false);
        const double seconds = secondsOf([&] { graph.view->toggleSelectedNodesEnabled(); });
        if (!nodes.back()->isNodeDisabled()) state.SkipWithError("the chain was not switched off");
        const double undoing = secondsOf([&] { graph.view->getUndoStack()->undo(); });
        if (nodes.back()->isNodeDisabled()) state.SkipWithError("the undo left the chain off");
        best = std::min(best, seconds);
        bestUndo = std::min(bestUndo, undoing);
        state.SetIterationTime(seconds);
    }
    state.counters["best_ms"] = best * 1000;
    state.counters["undo_ms"] = bestUndo * 1000;
    clearProject();
}

void labelHtml(benchmark::State& state) {
    QString label;
    for (int i = 0; i < state.range(0); ++i) label += QStringLiteral("& ");
    double best = 1e9;
    for (auto _ : state) {
        QString html;
        const double seconds = secondsOf([&] { html = nodeLabelHtml(QStringLiteral("Blur1"), label, QString()); });
        if (html.size() < label.size()) state.SkipWithError("the label lost its text");
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["best_ms"] = best * 1000;
}

BENCHMARK(makeItems)->Arg(500)->Arg(2000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(redraw, zoom, true)->Arg(500)->Arg(2000)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(redraw, pan, false)->Arg(500)->Arg(2000)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(disableChain)->Arg(100)->Arg(400)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(labelHtml)->Arg(40000)->Arg(160000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    return Ombrix::runWidgetBenchmarks(argc, argv);
}
