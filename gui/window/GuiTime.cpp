/*
 * Keeps viewers, settings panels and node graphs in step with the time line's frame. A change of
 * frame comes in two steps: the viewers' engines first drop their current renders, then the
 * visible panels' knobs take the new time and the viewers render it. The frozen flag, changed by
 * an atomic exchange, holds back the panels' refresh. The draft flag is read and written under its
 * mutex. Lifting either one refreshes the node graphs at the current frame, so that they catch up.
 */
#include <QTimer>

#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/curves/CurveEditor.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panel/DockablePanel.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/GuiPrivate.h"
#include "gui/window/TimeRefresh.h"

namespace Ombrix {

void Gui::onTimelineTimeAboutToChange() {
    for (ViewerTab* viewer : getViewersList()) {
        if (ViewerInstance* node = viewer->getInternalNode()) {
            if (const RenderEnginePtr engine = node->getRenderEngine()) engine->abortRenderingAutoRestart();
        }
    }
}

// Acts only on a signal from the current project's time line; a direct call made outside a signal
// has no sender and returns at once.
void Gui::renderViewersAndRefreshKnobsAfterTimelineTimeChange(SequenceTime time, int reason) {
    const GuiAppInstancePtr app = getApp();
    if (!app || sender() != app->getTimeLine().get()) return;
    // Readers whose file changed are marked by the check; the panels and viewers still follow the new frame, so
    // that no edit keys it with the previous frame's values.
    if (reason == 0 || reason == 2 || reason == 3) app->checkAllReadersModificationDate(true);
    const bool isPlayback = reason == 1;
    if (!isGUIFrozen()) {
        for (DockablePanel* panel : getVisiblePanels()) {
            for (KnobHolder* holder : holdersToRefresh(panel)) holder->refreshAfterTimeChange(isPlayback, time);
        }
    }
    // During playback the viewer that last used the time line is left out here. With viewers A, B
    // and C and A in the lead, reason 1 renders B and C, while another reason renders all three,
    // bar those doing partial updates.
    ViewerInstance* lead = app->getLastViewerUsingTimeline();
    for (ViewerTab* viewer : getViewersList()) {
        ViewerInstance* node = viewer->getInternalNode();
        if (!node || (isPlayback && node == lead) || node->isDoingPartialUpdates()) continue;
        node->renderCurrentFrame(!isPlayback);
    }
}

bool Gui::isGUIFrozen() const {
    return _imp->guiFrozen;
}

void Gui::onFreezeUIButtonClicked(bool clicked) {
    // The exchange returns the former value, so a repeated click, or a button that calls back with
    // the same state, stops here.
    if (_imp->guiFrozen.exchange(clicked) == clicked) return;
    for (ViewerTab* viewer : getViewersList_mt_safe()) {
        viewer->setTurboButtonDown(clicked);
        if (!clicked && viewer->getViewer()) {
            viewer->getViewer()->refreshInfoBarRegions();
            viewer->getViewer()->redraw();
        }
    }
    if (_imp->propertiesBin) _imp->propertiesBin->setEnabled(!clicked);
    if (!clicked) {
        const GuiAppInstancePtr app = getApp();
        const int time = app ? static_cast<int>(app->getTimeLine()->currentFrame()) : 0;
        // While frozen, changes of time skipped the panels' knobs: false asks for all knobs, not
        // just those that depend on time.
        for (NodeGraph* graph : _imp->groupGraphs) graph->refreshNodesKnobsAtTime(false, time);
        if (_imp->nodeGraph) _imp->nodeGraph->refreshNodesKnobsAtTime(false, time);
    }
}

void Gui::setDraftRenderEnabled(bool enabled) {
    {
        QMutexLocker guard(&_imp->draftRenderMutex);
        _imp->draftRenderEnabled = enabled;
    }
    // Runs after the lock is released, since a refresh that asks isDraftRenderEnabled() would wait
    // on a mutex still held. Turning draft on refreshes nothing.
    if (!enabled) refreshAllTimeEvaluationParams(false);
}

bool Gui::isDraftRenderEnabled() const {
    QMutexLocker guard(&_imp->draftRenderMutex);
    return _imp->draftRenderEnabled;
}

void Gui::refreshAllTimeEvaluationParams(bool onlyTimeEvaluationKnobs) {
    const GuiAppInstancePtr app = getApp();
    if (!app) return;
    const int time = static_cast<int>(app->getTimeLine()->currentFrame());
    // Inside groups only what depends on time; the root graph as asked.
    for (NodeGraph* graph : _imp->groupGraphs) graph->refreshNodesKnobsAtTime(true, time);
    if (_imp->nodeGraph) _imp->nodeGraph->refreshNodesKnobsAtTime(onlyTimeEvaluationKnobs, time);
}

void Gui::setTripleSyncEnabled(bool enabled) {
    _imp->tripleSyncEnabled = enabled;
}

bool Gui::isTripleSyncEnabled() const {
    return _imp->tripleSyncEnabled;
}

void Gui::centerOpenedViewersOn(int left, int right) {
    for (ViewerTab* viewer : getViewersList()) viewer->centerOn_tripleSync(left, right);
}

void Gui::setCurveEditorTreeWidth(int width) {
    if (CurveEditor* editor = curveEditorOf(this)) editor->setTreeWidgetWidth(width);
}

// A width given before the dope sheet exists is dropped, not kept for later.
void Gui::setDopeSheetTreeWidth(int width) {
    if (_imp->dopeSheetEditor) _imp->dopeSheetEditor->setTreeWidgetWidth(width);
}

void Gui::addNodeGuiToDopeSheetEditor(const NodeGuiPtr& node) {
    if (_imp->dopeSheetEditor) _imp->dopeSheetEditor->addNode(node);
}

void Gui::removeNodeGuiFromDopeSheetEditor(NodeGui* node) {
    if (_imp->dopeSheetEditor) _imp->dopeSheetEditor->removeNode(node);
}

}  // namespace Ombrix
