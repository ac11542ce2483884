// Dragging a key on a parameter's curve of N keys in the curve view: each step is the view's own drag step (the move
// command, merged into the drag's one undo step) and a redraw of the view with every key in sight. The counter
// `best_ms` is the best time of one step; with 10 000 keys a step should take at most 5 times as long as with 1 000.
// `EditAllKeys`: every key of a curve of N keys selected in the view and deleted, the deletion undone and redone, and
// every key given the linear interpolation; the counters are the best time of each, and 20 000 keys should take at
// most 8 times as long as 5 000 (an edit that walks the curve for each key would take 16). The curve is a parameter's
// own, or, in `EditAllKeysOfANode`, that of a transform node whose settings panel is open. Run it on an X server
// with Mesa.

#include <benchmark/benchmark.h>

#include "engine/base/gl/OpenGL.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QUndoStack>
#include <memory>

#include "bench/support/BundledPlugins.h"
#include "bench/support/Timing.h"
#include "bench/support/ViewerBenchmarks.h"
#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/curves/CurveWidgetPrivate.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/window/Gui.h"

namespace Ombrix {
namespace {

/// The view, with its drawing callable directly.
class BenchView : public CurveWidget {
public:
    using CurveWidget::CurveWidget;
    using CurveWidget::paintGL;
};

void BM_DragKey(benchmark::State& state) {
    const int count = int(state.range(0));
    const auto knob = KnobFactory::createKnob<KnobDouble>(nullptr, "curve", 1);
    for (int i = 0; i < count; ++i) knob->setValueAtTime(i, std::sin(i * 0.01), ViewSpec::all(), 0);
    const CurvePtr curve = knob->getCurve(ViewSpec(0), 0, true);
    BenchView view(nullptr, nullptr, TimeLinePtr(), nullptr);
    view.resize(1000, 600);
    view.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    auto item = std::make_shared<KnobCurveGui>(&view, curve, knob, RotoContextPtr(), 0, "curve", Qt::white, 1);
    view.addCurveAndSetColor(item);
    item->setVisible(true);
    view.centerOn({item}, false);
    // The dragged key, selected as a press selects it, and a drag already locked to the value axis.
    const int dragged = count / 2;
    KeyFrame key, previous, following;
    curve->getKeyFrameWithIndex(dragged, &key);
    curve->getKeyFrameWithIndex(dragged - 1, &previous);
    curve->getKeyFrameWithIndex(dragged + 1, &following);
    auto selected = std::make_shared<SelectedKey>(item, key, true, previous, true, following);
    KeySelection selection;
    selection[item].push_back(selected);
    view.setSelectedKeys(selection);
    CurveWidgetPrivate& drag = view.priv();
    const QPointF start = view.toWidgetCoordinates(key.getTime(), key.getValue());
    drag.dragStartPosition = start;
    drag.dragAxisPending = false;
    drag.dragAxisX = 0;
    drag.dragAxisY = 1;
    drag.lastDragMovement = QPointF();
    const QPointF from = view.toZoomCoordinates(start.x(), start.y());
    const QPointF to = view.toZoomCoordinates(start.x(), start.y() - 40);
    if (!appPTR->isOpenGLLoaded()) state.SkipWithError("OpenGL is not loaded");
    double best = 1e9;
    bool up = true;
    for (auto _ : state) {
        const double seconds = secondsOf([&] {
            drag.moveSelectedKeyFrames(up ? from : to, up ? to : from);
            // The view's own drawing, into its frame buffer, then finished.
            view.makeCurrent();
            view.paintGL();
            glFinish();
        });
        up = !up;
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    // The steps merge into one; the drag goes up and back an even number of times, and one brought back to where it
    // started leaves none, unless the way back rounds a value off by a bit.
    if (view.getUndoStack()->count() > 1) state.SkipWithError("the drag steps did not merge into one undo step");
    state.counters["best_ms"] = best * 1000;
    view.removeCurve(item.get());
}
BENCHMARK(BM_DragKey)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(30)->Name("CurveWidget/DragKey");

/// Where the edited curve lives: a parameter of its own, or the rotation of a transform node whose settings panel is
/// open, as the curve editor lists the parameters of open panels.
struct EditedParameter {
    std::unique_ptr<Gui> window;
    QGraphicsScene scene;
    std::unique_ptr<NodeGraph> graph;
    NodeGuiPtr item;
    KnobIPtr knob;
    KnobGuiPtr knobUI;

    explicit EditedParameter(bool ofNode) {
        if (!ofNode) {
            knob = KnobFactory::createKnob<KnobDouble>(nullptr, "curve", 1);
            return;
        }
        const AppInstancePtr app = appPTR->getTopLevelInstance();
        window = std::make_unique<Gui>(nullptr);
        graph = std::make_unique<NodeGraph>(window.get(), app->getProject(), &scene);
        CreateNodeArgs args(kPluginIdOfxTransform, app->getProject());
        args.setProperty<bool>(kCreateNodeArgsPropNoNodeGUI, true);
        args.setProperty<bool>(kCreateNodeArgsPropSilent, true);
        const NodePtr node = app->createNode(args);
        if (!node) return;
        CreateNodeArgs itemArgs(kPluginIdOfxTransform);
        itemArgs.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
        itemArgs.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
        item = graph->createNodeGUI(node, itemArgs);
        item->ensurePanelCreated();
        item->getSettingsPanel()->setClosed(false);
        knob = node->getKnobByName("rotate");
        knobUI = knob ? item->getSettingsPanel()->getKnobGui(knob) : nullptr;
    }
    ~EditedParameter() {
        if (!item) return;
        item->getSettingsPanel()->setClosed(true);
        graph.reset();
        appPTR->getTopLevelInstance()->getProject()->clearNodesBlocking();
    }
};

void BM_EditAllKeys(benchmark::State& state, bool ofNode) {
    const int count = int(state.range(0));
    EditedParameter parameter(ofNode);
    const KnobIPtr knob = parameter.knob;
    if (!knob || (ofNode && !parameter.knobUI)) {
        state.SkipWithError("no parameter to edit");
        return;
    }
    Curve keys;
    for (int i = 0; i < count; ++i) keys.addKeyFrame(KeyFrame(i, std::sin(i * 0.01)));
    knob->cloneCurve(ViewSpec::all(), 0, keys);
    const CurvePtr curve = knob->getCurve(ViewSpec(0), 0, true);
    BenchView view(nullptr, nullptr, TimeLinePtr(), nullptr);
    view.resize(1000, 600);
    view.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    const auto item = parameter.knobUI
                          ? std::make_shared<KnobCurveGui>(&view, parameter.knobUI->getCurve(ViewSpec(0), 0),
                                                           parameter.knobUI, 0, "curve", Qt::white, 1)
                          : std::make_shared<KnobCurveGui>(&view, curve, knob, RotoContextPtr(), 0, "curve", Qt::white,
                                                           1);
    view.addCurveAndSetColor(item);
    item->setVisible(true);
    view.centerOn({item}, false);
    QUndoStack* stack = view.getUndoStack();
    double best[4] = {1e9, 1e9, 1e9, 1e9};
    const auto keep = [&best](int which, double seconds) { best[which] = std::min(best[which], seconds); };
    for (auto _ : state) {
        view.selectAllKeyFrames();
        const double deleting = secondsOf([&] { view.deleteSelectedKeyFrames(); });
        if (curve->getKeyFramesCount() != 0) state.SkipWithError("the keys were not deleted");
        keep(1, secondsOf([&] { stack->undo(); }));
        if (curve->getKeyFramesCount() != count) state.SkipWithError("the undo did not bring the keys back");
        keep(2, secondsOf([&] { stack->redo(); }));
        stack->undo();
        view.selectAllKeyFrames();
        keep(3, secondsOf([&] { view.linearInterpForSelectedKeyFrames(); }));
        stack->undo();
        keep(0, deleting);
        state.SetIterationTime(deleting);
    }
    state.counters["delete_ms"] = best[0] * 1000;
    state.counters["undo_ms"] = best[1] * 1000;
    state.counters["redo_ms"] = best[2] * 1000;
    state.counters["interpolation_ms"] = best[3] * 1000;
    view.removeCurve(item.get());
}
BENCHMARK_CAPTURE(BM_EditAllKeys, own, false)
    ->Arg(5000)->Arg(20000)->UseManualTime()->Iterations(2)->Name("CurveWidget/EditAllKeys");
BENCHMARK_CAPTURE(BM_EditAllKeys, node, true)
    ->Arg(5000)->Arg(20000)->UseManualTime()->Iterations(2)->Name("CurveWidget/EditAllKeysOfANode");

}  // namespace
}  // namespace Ombrix

int main(int argc, char** argv) {
    // The transform node comes from the bundled plug-ins.
    Ombrix::useBundledPlugins();
    Ombrix::ViewerWidgetManager manager;
    const Ombrix::CLArgs args(QStringList{"bench", "--no-settings"}, false);
    if (!manager.load(0, nullptr, args)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
