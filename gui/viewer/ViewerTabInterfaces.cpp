#include <QHBoxLayout>
#include <QToolBar>
#include <QVBoxLayout>

#include "engine/app/AppManager.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/viewer/NodeViewerContext.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"

// The viewer interfaces (tool bars and parameter rows) of the nodes shown in this pane: at most one a plug-in family
// and at most the preference's number at once, the oldest going first.

namespace Ombrix {

namespace {

bool isRotoFamily(const std::string& id) { return id == kPluginIdRoto || id == kPluginIdRotoPaint; }

/// Plug-ins whose tools share one place in a pane: each plug-in its own, the roto and roto-paint plug-ins one.
bool sameFamily(const std::string& a, const std::string& b) {
    return isRotoFamily(a) ? isRotoFamily(b) : a == b;
}

std::string pluginOf(const NodeGuiPtr& item) {
    const NodePtr node = item ? item->getNode() : nullptr;
    return node ? node->getPluginID() : std::string();
}

}  // namespace

std::list<ViewerTabPrivate::ActiveNodeContext>::iterator ViewerTabPrivate::findActiveNodeContextForPlugin(
    const std::string& pluginID) {
    const bool roto = isRotoFamily(pluginID);
    for (auto it = activeNodeContexts.begin(); it != activeNodeContexts.end(); ++it) {
        if (roto ? isRotoFamily(it->pluginID) : it->pluginID == pluginID) return it;
    }
    return activeNodeContexts.end();
}

bool ViewerTabPrivate::hasInactiveNodeViewerContext(const NodePtr& node) {
    if (!node) return false;
    const auto found = findActiveNodeContextForPlugin(node->getPluginID());
    if (found == activeNodeContexts.end()) {
        // No node of its kind shows its tools here; a node whose tools this pane holds but hides (they gave way to
        // newer ones at the pane's limit) must not take clicks with tools the user cannot see or change.
        for (const auto& [weak, context] : nodeViewerContexts) {
            const NodeGuiPtr item = weak.lock();
            if (item && item->getNode() == node) return context->getToolBar() || context->getContainerWidget();
        }
        return false;
    }
    const NodeGuiPtr item = found->node.lock();
    if (!item) return false;
    return item->getNode() != node;
}

void ViewerTab::createNodeViewerInterface(const NodeGuiPtr& node) {
    if (!node || _imp->nodeViewerContexts.count(node)) return;
    auto context = std::make_shared<NodeViewerContext>(node, this);
    context->createGui();
    _imp->nodeViewerContexts[node] = context;
    if (node->isSettingsPanelVisible()) {
        setPluginViewerInterface(node);
    } else {
        if (QToolBar* bar = context->getToolBar()) bar->hide();
        if (QWidget* row = context->getContainerWidget()) row->hide();
    }
}

void ViewerTab::setPluginViewerInterface(const NodeGuiPtr& node) {
    if (!node) return;
    const auto entry = _imp->nodeViewerContexts.find(node);
    if (entry == _imp->nodeViewerContexts.end()) return;
    const std::shared_ptr<NodeViewerContext> context = entry->second;
    const std::string pluginID = pluginOf(node);
    const auto active = _imp->findActiveNodeContextForPlugin(pluginID);
    const NodeGuiPtr activeNode = active != _imp->activeNodeContexts.end() ? active->node.lock() : nullptr;
    if (activeNode == node) return;
    QToolBar* bar = context->getToolBar();
    QWidget* row = context->getContainerWidget();
    if (!bar && !row) return;
    if (activeNode) removeNodeViewerInterface(activeNode, false, false);

    if (bar) {
        _imp->viewerLayout->insertWidget(0, bar);
        const std::lock_guard lock(_imp->visibilityMutex);
        if (_imp->leftToolbarVisible) bar->show();
    }
    int position = -1;
    if (!_imp->activeNodeContexts.empty()) {
        const int most = std::max(1, appPTR->getCurrentSettings()->getMaxOpenedNodesViewerContext());
        while (static_cast<int>(_imp->activeNodeContexts.size()) >= most) {
            const NodeGuiPtr oldest = _imp->activeNodeContexts.front().node.lock();
            if (oldest) {
                const size_t before = _imp->activeNodeContexts.size();
                removeNodeViewerInterface(oldest, false, false);
                if (_imp->activeNodeContexts.size() < before) continue;
            }
            // A node that is gone (or no longer the shown one) cannot take its entry with it.
            _imp->activeNodeContexts.pop_front();
        }
        if (!_imp->activeNodeContexts.empty()) {
            QWidget* newest = _imp->activeNodeContexts.back().context->getContainerWidget();
            const int index = newest ? _imp->mainLayout->indexOf(newest) : -1;
            position = index >= 0 ? index + 1 : _imp->mainLayout->indexOf(_imp->viewerContainer);
        }
    }
    if (_imp->activeNodeContexts.empty()) position = _imp->mainLayout->indexOf(_imp->viewerContainer);
    if (row && position >= 0) {
        _imp->mainLayout->insertWidget(position, row);
        const std::lock_guard lock(_imp->visibilityMutex);
        if (_imp->topToolbarVisible) row->show();
    }
    _imp->activeNodeContexts.push_back({pluginID, node, context});
    if (_imp->viewer) _imp->viewer->redraw();
}

void ViewerTab::removeNodeViewerInterface(const NodeGuiPtr& node, bool permanently, bool setAnotherFromSamePlugin) {
    if (!node) return;
    const auto entry = _imp->nodeViewerContexts.find(node);
    if (entry == _imp->nodeViewerContexts.end()) return;
    const std::shared_ptr<NodeViewerContext> context = entry->second;
    const std::string pluginID = pluginOf(node);
    const auto active = _imp->findActiveNodeContextForPlugin(pluginID);
    bool wasShown = false;
    if (active != _imp->activeNodeContexts.end() && active->node.lock() == node) {
        wasShown = true;
        _imp->activeNodeContexts.erase(active);
        if (QToolBar* bar = context->getToolBar()) {
            for (int i = 0; i < _imp->viewerLayout->count(); ++i) {
                if (_imp->viewerLayout->itemAt(i)->widget() == bar) {
                    bar->hide();
                    delete _imp->viewerLayout->takeAt(i);
                    break;
                }
            }
        }
        if (QWidget* row = context->getContainerWidget()) {
            if (_imp->mainLayout->indexOf(row) >= 0) _imp->mainLayout->removeWidget(row);
            row->hide();
        }
    }
    // A node removed for good (one that a script destroys, whose panel goes without closing) frees its room as a
    // closed panel does.
    if ((setAnotherFromSamePlugin || permanently) && wasShown) {
        // Another node of the family whose panel is open gets the place back: a roto node's panel left open under
        // a paint node's must not keep a live overlay whose tools the pane no longer shows. Failing one, a node
        // whose tools gave way at the pane's limit, and whose kind shows none now, gets the room that came free.
        const auto waiting = [&](bool ofFamily) -> NodeGuiPtr {
            for (const auto& [weak, other] : _imp->nodeViewerContexts) {
                const NodeGuiPtr item = weak.lock();
                if (!item || item == node || other == context || !item->isSettingsPanelVisible()) continue;
                // A node without viewer tools has no place to take.
                if (!other->getToolBar() && !other->getContainerWidget()) continue;
                const std::string plugin = pluginOf(item);
                if (ofFamily ? sameFamily(plugin, pluginID)
                             : _imp->findActiveNodeContextForPlugin(plugin) == _imp->activeNodeContexts.end())
                    return item;
            }
            return nullptr;
        };
        NodeGuiPtr next = waiting(true);
        if (!next) next = waiting(false);
        if (next) setPluginViewerInterface(next);
    }
    if (permanently) {
        // The frame and the tool bar are the viewer's children: a context that is forgotten takes them along, or
        // every node that ever had viewer tools would leave its widgets in every pane for the pane's whole life.
        // Deleted later, as the call may come from one of them.
        if (QToolBar* bar = context->getToolBar()) bar->deleteLater();
        if (QWidget* row = context->getContainerWidget()) row->deleteLater();
        _imp->nodeViewerContexts.erase(node);
    }
}

void ViewerTab::getNodesViewerInterface(std::list<NodeGuiPtr>* nodesWithContext,
                                        std::list<NodeGuiPtr>* activeNodes) const {
    for (const auto& [weak, context] : _imp->nodeViewerContexts) {
        if (const NodeGuiPtr item = weak.lock()) nodesWithContext->push_back(item);
    }
    for (const auto& active : _imp->activeNodeContexts) {
        if (const NodeGuiPtr item = active.node.lock()) activeNodes->push_back(item);
    }
}

void ViewerTab::updateSelectedToolForNode(const QString& toolID, const NodeGuiPtr& node) {
    const auto entry = _imp->nodeViewerContexts.find(node);
    if (entry != _imp->nodeViewerContexts.end()) entry->second->setCurrentTool(toolID, false);
}

void ViewerTab::notifyGuiClosing() {
    if (_imp->timeLineGui) _imp->timeLineGui->discardGuiPointer();
    for (const auto& [weak, context] : _imp->nodeViewerContexts) context->notifyGuiClosing();
}

}  // namespace Ombrix
