// The graph's display switches: the cache-size text, link arrows, bend points, hidden inputs, previews, turbo.

#include <QCoreApplication>
#include <QLocale>
#include <QUndoStack>
#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/knobs/KnobGui.h"
#include "gui/panel/DockablePanel.h"
#include "engine/knobs/core/KnobI.h"
#include "gui/window/Gui.h"

namespace Ombrix {

// Switches what the node graph displays and keeps its items in step. The flags for the cache line,
// link arrows and bend points live in the graph's private data, while the project keeps
// auto-preview and the application settings keep turbo and the auto-hiding of inputs. The link and
// auto-hide toggles change their state first and then walk the items, which take up the new value.
// This function supplies both sizes in the cache line, whose text is replaced only when it differs
// from the one shown.
QString formatCacheSize(qint64 bytes) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The strings are looked up in the translation context of Qt's own file model, so a changed
    // wording here would no longer match its entries.
    const auto tr = [](const char* text) { return QCoreApplication::translate("QFileSystemModel", text); };
    constexpr qint64 kb = 1024, mb = kb * 1024, gb = mb * 1024, tb = gb * 1024;
    // The tests run from the largest unit down, since a terabyte would pass the later ones too.
    // 1610612736 bytes fail this test, pass the next and give 1.50 GB.
    if (bytes >= tb) return tr("%1 TB").arg(locale.toString(double(bytes) / tb, 'f', 3));
    if (bytes >= gb) return tr("%1 GB").arg(locale.toString(double(bytes) / gb, 'f', 2));
    if (bytes >= mb) return tr("%1 MB").arg(locale.toString(double(bytes) / mb, 'f', 1));
    // Integer division drops the remainder: 2047 bytes show as 1 KB.
    if (bytes >= kb) return tr("%1 KB").arg(locale.toString(bytes / kb));
    return tr("%1 byte(s)").arg(locale.toString(bytes));
}

void NodeGraph::updateCacheSizeText() {
    if (!getGui() || !appPTR) return;
    // While the interface is frozen the line is hidden and the caches are not asked for their
    // sizes.
    if (const AppInstancePtr app = getApp(); app && app->isGuiFrozen()) {
        if (_imp->cacheSizeText->isVisible()) _imp->cacheSizeText->hide();
        return;
    }
    if (_imp->cacheSizeHidden) {
        if (_imp->cacheSizeText->isVisible()) _imp->cacheSizeText->hide();
        return;
    }
    if (!_imp->cacheSizeText->isVisible()) _imp->cacheSizeText->show();
    const QString text = graphText("Memory cache: %1 / Disk cache: %2")
                             .arg(formatCacheSize(qint64(appPTR->getCachesTotalMemorySize())),
                                  formatCacheSize(qint64(appPTR->getCachesTotalDiskSize())));
    if (text == _imp->cacheSizeText->text()) return;
    // Read before setText, because it is the old text that tells whether the line has been placed
    // yet.
    const bool placed = !_imp->cacheSizeText->text().isEmpty();
    _imp->cacheSizeText->setText(text);
    // Without a text the line was left where it was when the view moved.
    if (!placed) _imp->cacheSizeText->setPos(visibleSceneRect().topLeft());
}

void NodeGraph::toggleCacheInfo() {
    _imp->cacheSizeHidden = !_imp->cacheSizeHidden;
    _imp->cacheSizeText->setVisible(!_imp->cacheSizeHidden);
    // The line shows the sizes at once rather than at the timer's next tick, and stays away while frozen.
    if (!_imp->cacheSizeHidden) updateCacheSizeText();
}

void NodeGraph::onRefreshNodesRenderStateTimerTimeout() {
    for (const NodeGuiPtr& item : _imp->nodes) item->refreshRenderingIndicator();
}

bool NodeGraph::areKnobLinksVisible() const {
    return _imp->knobLinksVisible;
}

void NodeGraph::toggleKnobLinksVisible() {
    _imp->knobLinksVisible = !_imp->knobLinksVisible;
    NodesGuiList items;
    {
        const std::lock_guard lock(_imp->nodesMutex);
        items = _imp->nodes;
        // Trashed nodes follow the switch too, because restoreFromTrash only moves an item between
        // the lists and would bring it back with the old state.
        items.insert(items.end(), _imp->nodesTrash.begin(), _imp->nodesTrash.end());
    }
    // Runs on the copy, after the lock is released, so the mutex is not held during calls into the
    // items.
    for (const NodeGuiPtr& item : items) item->setKnobLinksVisible(_imp->knobLinksVisible);
}

void NodeGraph::toggleAutoPreview() {
    if (const AppInstancePtr app = getApp()) app->getProject()->toggleAutoPreview();
}

void NodeGraph::forceRefreshAllPreviews() {
    // Every preview of the window, as from its menu; a graph without a window refreshes its own nodes.
    if (Gui* gui = getGui()) gui->forceRefreshAllPreviews();
    else if (const NodeCollectionPtr group = getGroup()) group->forceRefreshPreviews();
}

void NodeGraph::toggleAutoTurbo() {
    const auto settings = appPTR ? appPTR->getCurrentSettings() : nullptr;
    if (settings) settings->setAutoTurboModeEnabled(!settings->isAutoTurboEnabled());
}

void NodeGraph::toggleAutoHideInputs(bool setSettings) {
    const auto settings = appPTR ? appPTR->getCurrentSettings() : nullptr;
    // With setSettings false the setting stays as it is and only the edges are refreshed to match
    // it.
    if (setSettings && settings) settings->setOptionalInputsAutoHidden(!settings->areOptionalInputsAutoHidden());
    for (const NodesGuiList* list : {&_imp->nodes, &_imp->nodesTrash}) {
        for (const NodeGuiPtr& item : *list) item->refreshEdgesVisility();
    }
}

void NodeGraph::toggleAutoHideInputs() {
    toggleAutoHideInputs(true);
}

void NodeGraph::toggleHideInputs() {
    if (_imp->selection.empty()) {
        Dialogs::warningDialog(graphText("Hide Inputs").toStdString(),
                               graphText("You must select a node first").toStdString());
        return;
    }
    const NodePtr first = _imp->selection.front()->getNode();
    // The first selected node decides for the whole selection, so a mixed one ends up uniform: if
    // the first hides its inputs and the second shows them, both show them afterwards.
    const bool hidden = first && first->getHideInputsKnobValue();
    for (const NodeGuiPtr& item : _imp->selection) {
        if (const NodePtr node = item->getNode()) node->setHideInputsKnobValue(!hidden);
    }
    // The switch is saved with the nodes but renders nothing, so nothing else tells the project that it changed.
    if (const AppInstancePtr app = getApp()) app->triggerAutoSave();
}

void NodeGraph::refreshNodesKnobsAtTime(bool onlyTimeEvaluationKnobs, int time) {
    for (const NodeGuiPtr& item : _imp->nodes) item->refreshKnobsAfterTimeChange(onlyTimeEvaluationKnobs, time);
}

void NodeGraph::refreshAllKnobsGui() {
    for (const NodeGuiPtr& item : _imp->nodes) {
        // Only open panels are refreshed, and in them only the dimensions animated in the current
        // view.
        if (!item->isSettingsPanelVisible()) continue;
        DockablePanel* panel = item->getSettingsPanel();
        if (!panel) continue;
        for (const auto& [weakKnob, widget] : panel->getKnobsMapping()) {
            // The panel's mapping holds knobs weakly, so one may be gone by now and is then
            // skipped.
            const KnobIPtr knob = weakKnob.lock();
            if (!knob || !widget || knob->getIsSecret()) continue;
            for (int dimension = 0; dimension < knob->getDimension(); ++dimension) {
                if (!knob->isAnimated(dimension, ViewSpec::current())) continue;
                widget->onInternalValueChanged(ViewSpec::all(), dimension, eValueChangedReasonPluginEdited);
                widget->onAnimationLevelChanged(ViewSpec::all(), dimension);
            }
        }
    }
}

void NodeGraph::setUndoRedoStackLimit(int limit) {
    // A negative limit is stored as 0. The value must be stored before the next call, which takes
    // no argument.
    _imp->pendingUndoLimit = std::max(0, limit);
    _imp->applyPendingUndoLimit();
}

void NodeGraphPrivate::setNodesBendPointsVisible(bool visible) {
    bendPointsVisible = visible;
    for (const NodeGuiPtr& item : nodes) {
        for (Edge* edge : item->getInputsArrows()) {
            if (!edge || edge->isOutputEdge()) continue;
            if (visible) {
                // Showing is conditional, hiding is not: an edge without a source, or of length 50
                // or less, is left as it stands.
                if (edge->hasSource() && edge->line().length() > 50) edge->setBendPointVisible(true);
            } else {
                edge->setBendPointVisible(false);
            }
        }
    }
}

}  // namespace Ombrix
