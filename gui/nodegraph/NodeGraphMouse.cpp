// The graph's mouse gestures: panning, zooming, moving nodes, dragging edges, resizing backdrops, the selection
// rectangle, the navigator, automatic scrolling, and the Tab key that opens the node creation dialog.

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QUndoStack>
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/nodegraph/BackdropGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/MoveMultipleNodesCommand.h"
#include "gui/nodegraph/NodeCreationDialog.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/ResizeBackdropCommand.h"
#include "gui/widgets/GuiScale.h"

namespace Ombrix {

namespace {

enum AltMetaEnum { eAltMetaNone, eAltMetaAlt, eAltMetaMeta, eAltMetaBoth };

AltMetaEnum altMetaOf(Qt::KeyboardModifiers modifiers) {
    const bool alt = modifiers & Qt::AltModifier;
    const bool meta = modifiers & Qt::MetaModifier;
    return alt ? (meta ? eAltMetaBoth : eAltMetaAlt) : (meta ? eAltMetaMeta : eAltMetaNone);
}

Qt::KeyboardModifiers shiftControlAlt(Qt::KeyboardModifiers modifiers) {
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

bool isShiftOnly(Qt::KeyboardModifiers modifiers) {
    return shiftControlAlt(modifiers) == Qt::ShiftModifier;
}

bool isControlOnly(Qt::KeyboardModifiers modifiers) {
    return shiftControlAlt(modifiers) == Qt::ControlModifier;
}

NodeGuiPtr sharedOf(NodeGui* item) {
    return item ? item->shared_from_this() : NodeGuiPtr();
}

bool isTextItem(const QGraphicsItem* item) {
    return item->type() == QGraphicsTextItem::Type || item->type() == QGraphicsSimpleTextItem::Type;
}

/// The pane that shows a viewer node; null for other nodes.
ViewerTab* viewerTabOf(const NodePtr& node) {
    ViewerInstance* viewer = node ? node->isEffectViewer() : nullptr;
    auto* display = viewer ? dynamic_cast<ViewerGL*>(viewer->getUiContext()) : nullptr;
    return display ? display->getViewerTab() : nullptr;
}

/// Makes the viewer pane the current tab of its pane, or activates the floating window that holds it.
void bringToFront(ViewerTab* viewer) {
    for (QWidget* parent = viewer->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* pane = qobject_cast<TabWidget*>(parent)) {
            pane->setCurrentWidget(viewer);
            return;
        }
    }
    for (QWidget* parent = viewer->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* window = dynamic_cast<FloatingWidget*>(parent)) {
            window->activateWindow();
            return;
        }
    }
}

}  // namespace

HoverTargetEnum NodeGraph::hasItemNearbyMouse(const QPoint& widgetPos, NodeGui** node, Edge** edge) {
    *node = nullptr;
    *edge = nullptr;
    // Topmost first, as the view lists them, so that of overlapping nodes the one drawn above is taken.
    // A sign on a box's edge reaches out of the box, where the edges arriving there end: it gives its node only a
    // press that no edge takes.
    std::vector<NodeGui*> nodeCandidates, signOwners;
    for (QGraphicsItem* item : items(widgetPos)) {
        if (isTextItem(item)) continue;
        std::vector<NodeGui*>& candidates = NodeGui::isSign(item) ? signOwners : nodeCandidates;
        for (QGraphicsItem* parent = item; parent; parent = parent->parentItem()) {
            if (auto* found = dynamic_cast<NodeGui*>(parent)) {
                if (std::find(candidates.begin(), candidates.end(), found) == candidates.end()) {
                    candidates.push_back(found);
                }
                break;
            }
        }
    }
    const double r = logicalDPIRatioX();
    const QRect square(int(widgetPos.x() - 5 * r), int(widgetPos.y() - 5 * r), int(10 * r), int(10 * r));
    std::set<Edge*> edgeCandidates;
    for (QGraphicsItem* item : items(square, Qt::IntersectsItemShape)) {
        if (isTextItem(item)) continue;
        for (QGraphicsItem* parent = item; parent; parent = parent->parentItem()) {
            if (auto* found = dynamic_cast<Edge*>(parent)) {
                if (found != _imp->hintInputEdge && found != _imp->hintOutputEdge) edgeCandidates.insert(found);
                break;
            }
        }
    }
    for (NodeGui* candidate : nodeCandidates) {
        if (candidate->isVisible() && candidate->isNodeActivated() && !dynamic_cast<BackdropGui*>(candidate)) {
            *node = candidate;
            return eHoverTargetNode;
        }
    }
    const QPointF scenePos = mapToScene(widgetPos);
    for (NodeGui* candidate : nodeCandidates) {
        if (!candidate->isVisible() || !candidate->isNodeActivated() || !dynamic_cast<BackdropGui*>(candidate)) continue;
        const QPointF itemPos = candidate->mapFromScene(scenePos);
        if (candidate->isNearbyNameFrame(itemPos)) {
            *node = candidate;
            return eHoverTargetBackdropNameFrame;
        }
        if (candidate->isNearbyResizeHandle(itemPos)) {
            *node = candidate;
            return eHoverTargetBackdropResizeHandle;
        }
    }
    if (!edgeCandidates.empty()) {
        *edge = *edgeCandidates.begin();
        if ((*edge)->hasSource() && (*edge)->isBendPointVisible() && (*edge)->isNearbyBendPoint(scenePos)) {
            return eHoverTargetBendPoint;
        }
        return eHoverTargetEdge;
    }
    for (NodeGui* owner : signOwners) {
        if (owner->isVisible() && owner->isNodeActivated() && !dynamic_cast<BackdropGui*>(owner)) {
            *node = owner;
            return eHoverTargetNode;
        }
    }
    return eHoverTargetNothing;
}

bool NodeGraph::isNearbyNavigator(const QPoint& widgetPos, QPointF& scenePos) const {
    if (!_imp->navigator->isVisible()) return false;
    const int navW = int(std::ceil(width() * 0.2));
    const int navH = int(std::ceil(height() * 0.2));
    const QRect visible = visibleWidgetRect();
    const int right = visible.right();
    const int bottom = visible.bottom();
    if (!(widgetPos.x() >= right - navW && widgetPos.x() < right && widgetPos.y() >= bottom - navH &&
          widgetPos.y() <= bottom)) {
        return false;
    }
    const QRectF area = _imp->calcNodesBoundingRect().united(visibleSceneRect());
    if (area.width() <= 0 || area.height() <= 0) return false;
    const double s = std::max(std::min(navW / area.width(), navH / area.height()), 0.001);
    // The scene is drawn centred in the frame, which stands where `updateNavigator` put it: the point read is the
    // one drawn under the pointer.
    const int column = (navW - int(std::floor(area.width() * s))) / 2;
    const int row = (navH - int(std::floor(area.height() * s))) / 2;
    const int frameLeft = viewport()->width() - 1 - int(width() * 0.2);
    const int frameTop = viewport()->height() - 1 - int(height() * 0.2);
    scenePos = QPointF((widgetPos.x() - frameLeft - column) / s + area.x(),
                       (widgetPos.y() - frameTop - row) / s + area.y());
    return true;
}

bool NodeGraph::areOptionalInputsAutoHidden() const {
    const auto settings = appPTR ? appPTR->getCurrentSettings() : nullptr;
    return settings && settings->areOptionalInputsAutoHidden();
}

void NodeGraphPrivate::recordNodesMove() {
    // The selection, and after each selected backdrop what lay inside it, each item once and with the distance it
    // really moved: the keys held at the release do not say which of them moved.
    std::vector<std::pair<QPointF, NodesGuiList>> moves;
    std::set<NodeGuiPtr> seen;
    const auto add = [&](const NodeGuiPtr& item) {
        if (!seen.insert(item).second) return;
        const auto found = movedSinceMousePress.find(item);
        if (found == movedSinceMousePress.end() || found->second.isNull()) return;
        const auto same =
            std::find_if(moves.begin(), moves.end(), [&](const auto& move) { return move.first == found->second; });
        if (same != moves.end()) {
            same->second.push_back(item);
        } else {
            moves.push_back({found->second, {item}});
        }
    };
    for (const NodeGuiPtr& item : selection) {
        add(item);
        const auto found = nodesWithinBackdrops.find(item);
        if (found == nodesWithinBackdrops.end()) continue;
        for (const NodeGuiPtr& inside : found->second) add(inside);
    }
    movedSinceMousePress.clear();
    const std::map<NodeGuiPtr, QPointF> startedAt = std::exchange(placeAtMousePress, {});
    if (moves.size() == 1) {
        publicInterface->pushUndoCommand(new MoveMultipleNodesCommand(
            moves.front().second, moves.front().first.x(), moves.front().first.y(), nullptr, startedAt));
    } else if (moves.size() > 1) {
        // Items that moved by different distances are one step of several moves.
        auto* step = new QUndoCommand(MoveMultipleNodesCommand::tr("Move nodes"));
        for (const auto& [distance, items] : moves) {
            new MoveMultipleNodesCommand(items, distance.x(), distance.y(), step, startedAt);
        }
        publicInterface->pushUndoCommand(step);
    }
}

void NodeGraphPrivate::stretchSelectionRect(const QPointF& to) {
    const QPointF a = selectionAnchor;
    selectionRect = QRectF(QPointF(std::min(a.x(), to.x()), std::min(a.y(), to.y())),
                           QPointF(std::max(a.x(), to.x()), std::max(a.y(), to.y())));
}

void NodeGraphPrivate::resizeBackdropTo(const QPointF& scenePos) {
    const QPointF origin = backdropResized->mapToScene(QPointF(0, 0));
    publicInterface->pushUndoCommand(new ResizeBackdropCommand(backdropResized, int(scenePos.x() - origin.x()),
                                                               int(scenePos.y() - origin.y())));
}

void NodeGraphPrivate::clearHints() {
    if (highLightedEdge) highLightedEdge->setUseHighlight(false);
    highLightedEdge = nullptr;
    hintInputEdge->hide();
    hintOutputEdge->hide();
    if (mergeHintNode) mergeHintNode->setMergeHintActive(false);
    mergeHintNode.reset();
    for (const NodeGuiPtr& item : selection) item->setMergeHintActive(false);
}

void NodeGraph::mousePressEvent(QMouseEvent* e) {
    beginBackdropResizeGesture();
    _imp->framingPending = false;
    takeClickFocus();
    // Another button pressed while nodes are dragged ends that drag: what moved so far is one step, and the hint it
    // showed is dropped rather than applied.
    if (_imp->evtState == eGraphMouseStateMovingNodes && _imp->hasMovedOnce) {
        _imp->recordNodesMove();
        _imp->clearHints();
    }
    // It ends the drag of an edge too, whose end goes back to where its connection is: left where the pointer took
    // it, the line would point at no node.
    if (_imp->evtState == eGraphMouseStateDraggingEdge && _imp->arrowSelected) {
        Edge* dragged = std::exchange(_imp->arrowSelected, nullptr);
        _imp->evtState = eGraphMouseStateIdle;
        _imp->autoScrollTimer.stop();
        if (const NodeGuiPtr holder = dragged->isOutputEdge() ? dragged->getSource() : dragged->getDest()) {
            holder->refreshEdges();
        }
    }
    // Any other drag whose release went elsewhere (a dialog that popped up mid-drag took it) ends here too: a
    // backdrop's corner left held would follow the pointer of the new press.
    if (_imp->evtState != eGraphMouseStateIdle) {
        _imp->evtState = eGraphMouseStateIdle;
        _imp->autoScrollTimer.stop();
        _imp->backdropResized.reset();
    }
    _imp->hasMovedOnce = false;
    _imp->deltaSinceMousePress = QPointF(0, 0);
    _imp->movedSinceMousePress.clear();
    _imp->placeAtMousePress.clear();
    const Qt::MouseButtons buttons = e->buttons();
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    const AltMetaEnum altMeta = altMetaOf(modifiers);
    if ((buttons == Qt::LeftButton && altMeta == eAltMetaAlt) ||
        (buttons == Qt::MiddleButton && altMeta == eAltMetaNone)) {
        _imp->evtState = eGraphMouseStatePanning;
        // The pan follows the pointer from here, not from where it was last seen (before a wheel turn elsewhere, or
        // a press that came without a move).
        _imp->lastMousePos = e->pos();
        return;
    }
    _imp->lastMousePos = e->pos();
    const QPointF scenePos = mapToScene(e->pos());
    const bool middle = buttons & Qt::MiddleButton;
    const bool left = buttons & Qt::LeftButton;
    if ((middle && left) || (middle && altMeta == eAltMetaAlt) || (left && altMeta == eAltMetaBoth)) {
        _imp->evtState = eGraphMouseStateZooming;
        return;
    }
    bool lockedButUnlockable = false;
    bool accepts = _imp->acceptsEdits(&lockedButUnlockable);
    if (lockedButUnlockable) {
        const QPoint p = _imp->getPyPlugUnlockPos();
        const int w = _imp->unlockIcon.width();
        const int h = _imp->unlockIcon.height();
        if (e->x() >= p.x() - 20 && e->x() <= p.x() + w + 20 && e->y() >= p.y() - 20 && e->y() <= p.y() + h + 20) {
            auto* groupEffect = dynamic_cast<NodeGroup*>(getGroup().get());
            // Which leaves the project a change to save; other clicks on the locked graph change nothing.
            openPyPlugForEditing(groupEffect ? groupEffect->getNode() : nullptr);
        }
        update();
        accepts = false;
    }
    NodeGui* rawItem = nullptr;
    Edge* edge = nullptr;
    const HoverTargetEnum target = hasItemNearbyMouse(e->pos(), &rawItem, &edge);
    const NodeGuiPtr item = sharedOf(rawItem);
    bool handled = false;
    if (target == eHoverTargetBackdropResizeHandle && accepts) {
        _imp->backdropResized = item;
        _imp->evtState = eGraphMouseStateResizingBackdrop;
        handled = true;
    } else if ((target == eHoverTargetNode || target == eHoverTargetBackdropNameFrame) && accepts) {
        handled = true;
        const bool selected = item->getIsSelected();
        if ((buttons == Qt::RightButton && altMeta == eAltMetaNone) ||
            (buttons == Qt::LeftButton && altMeta == eAltMetaMeta)) {
            if (!selected) selectNode(item, true);
        } else if (buttons == Qt::LeftButton && altMeta == eAltMetaNone) {
            if (!dynamic_cast<BackdropGui*>(item.get())) {
                // A node magnified before gets its size back: the next Control+wheel is this one's.
                if (_imp->magnifiedNode != item) _imp->endMagnification();
                _imp->magnifiedNode = item;
            }
            if (!selected) {
                selectNode(item, isShiftOnly(modifiers));
            } else if (isShiftOnly(modifiers)) {
                item->setUserSelected(false);
                _imp->selection.remove(item);
            }
            if (_imp->evtState != eGraphMouseStateResizingBackdrop) _imp->evtState = eGraphMouseStateMovingNodes;
            _imp->nodesWithinBackdrops.clear();
            for (const NodeGuiPtr& chosen : _imp->selection) {
                if (dynamic_cast<BackdropGui*>(chosen.get())) {
                    _imp->nodesWithinBackdrops[chosen] = getNodesWithinBackdrop(chosen);
                }
            }
        }
    } else if (target == eHoverTargetBendPoint && accepts && buttons == Qt::LeftButton && altMeta == eAltMetaNone) {
        // Only the press that drags puts a dot: the one that opens the menu leaves the connection as it is.
        if (!_imp->insertDotOnEdge(edge, scenePos)) return;
        handled = true;
    } else if (target == eHoverTargetEdge && accepts) {
        _imp->arrowSelected = edge;
        _imp->evtState = eGraphMouseStateDraggingEdge;
        handled = true;
    }
    QPointF navigatorPos;
    if (isNearbyNavigator(e->pos(), navigatorPos)) {
        updateNavigator();
        _imp->refreshOverlays = true;
        // The navigator shows every node: the view must reach all of them while it is dragged.
        _imp->fitSceneRect(_imp->zoom());
        centerOn(navigatorPos);
        _imp->evtState = eGraphMouseStateDraggingNavigator;
        handled = true;
        _imp->backdropResized.reset();
    } else if (_imp->evtState != eGraphMouseStateResizingBackdrop) {
        _imp->backdropResized.reset();
    }
    if (accepts && ((buttons == Qt::LeftButton && altMeta == eAltMetaMeta) ||
                    (buttons == Qt::RightButton && altMeta == eAltMetaNone))) {
        // The menu takes the release: a press that opens it drags nothing, be it an edge, a backdrop's corner or
        // the navigator under the pointer, which would otherwise follow the pointer once the menu has closed.
        _imp->evtState = eGraphMouseStateIdle;
        _imp->arrowSelected = nullptr;
        _imp->backdropResized.reset();
        showMenu(mapToGlobal(e->pos()));
        return;
    }
    if (!handled && buttons == Qt::LeftButton && altMeta == eAltMetaNone) {
        if (!isShiftOnly(modifiers)) deselect();
        _imp->evtState = eGraphMouseStateRubberBand;
        _imp->selectionAnchor = scenePos;
        _imp->selectionRect = QRectF(scenePos.x(), scenePos.y(), 0, 0);
    }
}

void NodeGraph::moveRootInternal(double dx, double dy) {
    _imp->selectionAnchor += QPointF(dx, dy);
    _imp->root->moveBy(dx, dy);
}

void NodeGraph::mouseMoveEvent(QMouseEvent* e) {
    const QPointF newPos = mapToScene(e->pos());
    const QPointF lastPos = mapToScene(_imp->lastMousePos);
    const QPointF newInRoot = _imp->root->mapFromScene(newPos);
    const QPointF lastInRoot = _imp->root->mapFromScene(lastPos);
    _imp->hasMovedOnce = true;

    bool lockedButUnlockable = false;
    bool accepts = _imp->acceptsEdits(&lockedButUnlockable);
    if (lockedButUnlockable) {
        const QPoint p = _imp->getPyPlugUnlockPos();
        const QRect frame(p.x() - 5, p.y() - 5, _imp->unlockIcon.width() + 10, _imp->unlockIcon.height() + 10);
        if (frame.contains(e->pos())) {
            QToolTip::showText(
                mapToGlobal(e->pos()),
                Qt::convertFromPlainText(
                    graphText("Clicking the unlock button will convert the PyPlug to a regular group saved in the "
                              "project and dettach it from the script.\nAny modification will not be written to the "
                              "Python script. Subsequent loading of the project will no longer load this group from "
                              "the python script."),
                    Qt::WhiteSpaceNormal),
                this, frame);
            accepts = false;
        }
    }
    const auto setCursorShape = [this](Qt::CursorShape shape) {
        setCursor(shape);
        _imp->cursorSet = true;
    };
    const auto unsetCursorIfSet = [this] {
        if (_imp->cursorSet) {
            unsetCursor();
            _imp->cursorSet = false;
        }
    };
    bool mustUpdate = true;
    switch (_imp->evtState) {
        case eGraphMouseStatePanning:
            moveRootInternal(newInRoot.x() - lastInRoot.x(), newInRoot.y() - lastInRoot.y());
            setCursorShape(Qt::SizeAllCursor);
            _imp->refreshOverlays = true;
            break;
        case eGraphMouseStateZooming: {
            setTransformationAnchor(QGraphicsView::AnchorViewCenter);
            wheelEventInternal(isControlOnly(e->modifiers()),
                               2 * ((e->x() - _imp->lastMousePos.x()) - (e->y() - _imp->lastMousePos.y())));
            setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
            setCursorShape(Qt::SizeAllCursor);
            break;
        }
        case eGraphMouseStateDraggingEdge:
            if (Edge* edge = _imp->arrowSelected) {
                const QPointF inEdge = edge->mapFromScene(newPos);
                if (edge->isOutputEdge()) edge->dragDest(inEdge);
                else edge->dragSource(inEdge);
            }
            checkAndStartAutoScrollTimer(newPos);
            unsetCursorIfSet();
            break;
        case eGraphMouseStateDraggingNavigator: {
            QPointF navigatorPos;
            if (isNearbyNavigator(e->pos(), navigatorPos)) {
                _imp->refreshOverlays = true;
                _imp->fitSceneRect(_imp->zoom());
                centerOn(navigatorPos);
                _imp->lastMousePos = e->pos();
                setCursorShape(Qt::ClosedHandCursor);
                update();
                return;
            }
            setCursorShape(Qt::ClosedHandCursor);
            break;
        }
        case eGraphMouseStateMovingNodes:
            moveSelectedNodesBy(e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::ControlModifier, lastPos,
                                newPos, visibleSceneRect(), true);
            setCursorShape(Qt::ClosedHandCursor);
            _imp->refreshOverlays = true;
            break;
        case eGraphMouseStateResizingBackdrop:
            if (_imp->backdropResized && accepts) {
                checkAndStartAutoScrollTimer(newPos);
                _imp->resizeBackdropTo(newPos);
            }
            setCursorShape(Qt::SizeFDiagCursor);
            _imp->refreshOverlays = true;
            break;
        case eGraphMouseStateRubberBand: {
            checkAndStartAutoScrollTimer(newPos);
            _imp->stretchSelectionRect(newPos);
            setCursorShape(Qt::CrossCursor);
            break;
        }
        default: {
            mustUpdate = false;
            QPointF navigatorPos;
            if (isNearbyNavigator(e->pos(), navigatorPos)) {
                setCursorShape(Qt::OpenHandCursor);
            } else if (accepts) {
                NodeGui* item = nullptr;
                Edge* edge = nullptr;
                switch (hasItemNearbyMouse(e->pos(), &item, &edge)) {
                    case eHoverTargetNothing: setCursorShape(Qt::CrossCursor); break;
                    case eHoverTargetNode:
                    case eHoverTargetBackdropNameFrame:
                    case eHoverTargetBendPoint: setCursorShape(Qt::OpenHandCursor); break;
                    case eHoverTargetBackdropResizeHandle: setCursorShape(Qt::SizeFDiagCursor); break;
                    case eHoverTargetEdge: unsetCursorIfSet(); break;
                }
            } else {
                unsetCursorIfSet();
            }
            break;
        }
    }
    _imp->lastMousePos = e->pos();
    if (mustUpdate) update();
    QGraphicsView::mouseMoveEvent(e);
}

void NodeGraph::moveSelectedNodesBy(bool shiftDown, bool controlDown, const QPointF& lastMouseScenePos,
                                    const QPointF& newMouseScenePos, const QRectF& visibleSceneRect, bool userEdit) {
    if (_imp->selection.empty()) return;
    std::set<NodeGuiPtr> toMove;
    bool backdropFound = false;
    for (const NodeGuiPtr& item : _imp->selection) {
        toMove.insert(item);
        if (controlDown) continue;
        const auto found = _imp->nodesWithinBackdrops.find(item);
        if (found == _imp->nodesWithinBackdrops.end()) continue;
        backdropFound = true;
        toMove.insert(found->second.begin(), found->second.end());
    }
    const QPointF d = newMouseScenePos - lastMouseScenePos;
    if (toMove.size() > 1 || backdropFound) {
        for (const NodeGuiPtr& item : toMove) {
            const QPointF p = item->getPos_mt_safe();
            _imp->placeAtMousePress.emplace(item, p);
            const QPointF dInParent = item->parentItem() ? item->parentItem()->mapFromScene(newMouseScenePos) -
                                                               item->parentItem()->mapFromScene(lastMouseScenePos)
                                                         : d;
            item->refreshPosition(p.x() + dInParent.x(), p.y() + dInParent.y(), true, newMouseScenePos);
            _imp->movedSinceMousePress[item] += item->getPos_mt_safe() - p;
        }
        _imp->deltaSinceMousePress += toMove.empty() || !(*toMove.begin())->parentItem()
                                          ? d
                                          : (*toMove.begin())->parentItem()->mapFromScene(newMouseScenePos) -
                                                (*toMove.begin())->parentItem()->mapFromScene(lastMouseScenePos);
    } else {
        const NodeGuiPtr item = *toMove.begin();
        const QPointF before = item->getPos_mt_safe();
        _imp->placeAtMousePress.emplace(item, before);
        const QPointF dInParent = item->parentItem() ? item->parentItem()->mapFromScene(newMouseScenePos) -
                                                           item->parentItem()->mapFromScene(lastMouseScenePos)
                                                     : d;
        item->refreshPosition(before.x() + dInParent.x(), before.y() + dInParent.y(), false, newMouseScenePos);
        _imp->deltaSinceMousePress += item->getPos_mt_safe() - before;
        _imp->movedSinceMousePress[item] += item->getPos_mt_safe() - before;
    }
    if (userEdit) {
        checkAndStartAutoScrollTimer(newMouseScenePos);
        if (_imp->selection.size() == 1) {
            checkForHints(shiftDown, controlDown, _imp->selection.front(), visibleSceneRect);
        }
    }
}

void NodeGraph::checkAndStartAutoScrollTimer(const QPointF& scenePos) {
    if (_imp->autoScrollTimer.isActive()) return;
    const QPointF v = mapFromScene(scenePos);
    const QRect r = visibleWidgetRect();
    if (v.x() <= r.left() + 50 || v.x() >= r.left() + r.width() - 50 || v.y() <= r.top() + 50 ||
        v.y() >= r.top() + r.height() - 50) {
        _imp->autoScrollTimer.start(50);
    }
}

void NodeGraph::onAutoScrollTimerTriggered() {
    const auto settings = appPTR ? appPTR->getCurrentSettings() : nullptr;
    if (settings && settings->isAutoScrollEnabled()) scrollViewIfNeeded(_imp->cursorInScene());
}

void NodeGraph::scrollViewIfNeeded(const QPointF& scenePos) {
    const QPointF v = mapFromScene(scenePos);
    const QRect r = visibleWidgetRect();
    const int dx = v.x() <= r.left() + 50 ? -20 : (v.x() >= r.left() + r.width() - 50 ? 20 : 0);
    const int dy = v.y() <= r.top() + 50 ? -20 : (v.y() >= r.top() + r.height() - 50 ? 20 : 0);
    if (dx == 0 && dy == 0) {
        _imp->autoScrollTimer.stop();
        return;
    }
    _imp->root->moveBy(-dx, -dy);
    _imp->selectionAnchor += QPointF(-dx, -dy);
    if (_imp->evtState == eGraphMouseStateRubberBand) {
        // The band runs from its start, which the content carried along, to the pointer, which may rest.
        _imp->stretchSelectionRect(scenePos);
    } else if (_imp->evtState == eGraphMouseStateMovingNodes) {
        // The dragged nodes stay under the pointer while the graph scrolls beneath them, so they go further into it.
        const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
        moveSelectedNodesBy(modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier, scenePos,
                            scenePos + QPointF(dx, dy), visibleSceneRect(), false);
    } else if (_imp->evtState == eGraphMouseStateResizingBackdrop && _imp->backdropResized &&
               _imp->acceptsEdits()) {
        // So does the corner of a backdrop being resized, which therefore keeps growing.
        _imp->resizeBackdropTo(scenePos);
    } else if (_imp->evtState == eGraphMouseStateDraggingEdge && _imp->arrowSelected) {
        // So does the end of a dragged edge.
        Edge* edge = _imp->arrowSelected;
        const QPointF inEdge = edge->mapFromScene(scenePos);
        if (edge->isOutputEdge()) {
            edge->dragDest(inEdge);
        } else {
            edge->dragSource(inEdge);
        }
    }
    _imp->refreshOverlays = true;
    update();
}

void NodeGraph::mouseReleaseEvent(QMouseEvent* e) {
    beginBackdropResizeGesture();
    const int previous = _imp->evtState;
    _imp->evtState = eGraphMouseStateIdle;
    _imp->autoScrollTimer.stop();
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    if (previous == eGraphMouseStateDraggingEdge && (isControlOnly(modifiers) || _imp->hasMovedOnce)) {
        _imp->dropEdge(e->pos());
    } else if (previous == eGraphMouseStateDraggingEdge) {
        if (_imp->arrowSelected) {
            if (const NodeGuiPtr holder = _imp->arrowSelected->isOutputEdge() ? _imp->arrowSelected->getSource()
                                                                              : _imp->arrowSelected->getDest()) {
                holder->refreshEdges();
            }
        }
    } else if (previous == eGraphMouseStateRubberBand) {
        _imp->editSelectionFromSelectionRectangle(isShiftOnly(modifiers));
    } else if (previous == eGraphMouseStateMovingNodes) {
        if (_imp->hasMovedOnce && !_imp->selection.empty()) {
            // A merge made by the hint is one step with the move that asked for it.
            const bool mergeStep = _imp->mergeHintNode && !_imp->highLightedEdge;
            if (mergeStep) _imp->undoStack->beginMacro(graphText("Merge nodes"));
            _imp->recordNodesMove();
            _imp->applyHint();
            if (mergeStep) _imp->undoStack->endMacro();
        } else if (!_imp->hasMovedOnce && isControlOnly(modifiers)) {
            NodeGui* item = nullptr;
            Edge* edge = nullptr;
            const HoverTargetEnum target = hasItemNearbyMouse(e->pos(), &item, &edge);
            if (target == eHoverTargetNode || target == eHoverTargetBackdropNameFrame) {
                showNodePanel(false, false, item);
            }
        }
    }
    _imp->arrowSelected = nullptr;
    _imp->nodesWithinBackdrops.clear();
    _imp->movedSinceMousePress.clear();
    _imp->placeAtMousePress.clear();
    _imp->cursorSet = false;
    unsetCursor();
    viewport()->update();
    update();
}

void NodeGraph::mouseDoubleClickEvent(QMouseEvent* e) {
    NodeGui* item = nullptr;
    Edge* edge = nullptr;
    const HoverTargetEnum target = hasItemNearbyMouse(e->pos(), &item, &edge);
    if (target == eHoverTargetNode || target == eHoverTargetBackdropNameFrame) {
        showNodePanel(isControlOnly(e->modifiers()), isShiftOnly(e->modifiers()), item);
    }
}

void NodeGraph::showNodePanel(bool floating, bool openGroup, NodeGui* node) {
    if (!node) return;
    Gui* gui = getGui();
    const NodePtr engineNode = node->getNode();
    const EffectInstancePtr effect = engineNode ? engineNode->getEffectInstance() : nullptr;
    // Viewers and dots show nothing in a panel: a viewer's pane comes to the front instead.
    const bool hasPanel = effect && effect->makesSettingsPanel();
    if (!hasPanel) {
        if (ViewerTab* viewer = floating ? nullptr : viewerTabOf(engineNode)) bringToFront(viewer);
    } else if (floating) {
        node->ensurePanelCreated();
        if (DockablePanel* panel = node->getSettingsPanel()) panel->floatPanel();
    } else {
        node->setVisibleSettingsPanel(true);
        if (DockablePanel* panel = node->getSettingsPanel(); panel && gui) gui->putSettingsPanelFirst(panel);
    }
    node->beginEditKnobs();
    NodeGroup* group = openGroup && engineNode ? engineNode->isEffectGroup() : nullptr;
    auto* graph = group && group->isSubGraphUserVisible() ? dynamic_cast<NodeGraph*>(group->getNodeGraph()) : nullptr;
    if (graph) {
        if (TabWidget* pane = graph->getParentPane()) {
            pane->setCurrentWidget(graph);
        } else if (NodeGraph* last = gui ? gui->getLastSelectedGraph() : nullptr) {
            if (TabWidget* lastPane = last->getParentPane()) lastPane->appendTab(graph, graph);
        }
        graph->frameNodesOnceSettled();
    }
    if (gui && gui->getApp()) gui->getApp()->redrawAllViewers();
}

bool NodeGraph::isPointerOver() const {
    if (_imp->mouseInside) return true;
    // The toolkit sends no enter event to a widget that the pointer was already over when a modal window closed
    // (the question at first start), nor when the window came up under a still pointer: ask where it is.
    const QWidget* under = QApplication::widgetAt(QCursor::pos());
    return under && (under == this || isAncestorOf(under));
}

bool NodeGraph::event(QEvent* e) {
    if (_imp->guiClosed) return false;
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease || e->type() == QEvent::ShortcutOverride) {
        // Keys typed at once after Tab can still come to the graph's window before the window system has given the
        // keyboard to the creation popup: they are the popup's, not the graph's shortcuts. The rename popup takes
        // its own.
        QWidget* typedInto = nullptr;
        for (auto* open : findChildren<NodeCreationDialog*>(QString(), Qt::FindDirectChildrenOnly))
            if (open->isVisible()) typedInto = open->getLineEdit();
        if (typedInto) {
            if (e->type() != QEvent::ShortcutOverride) QCoreApplication::sendEvent(typedInto, e);
            e->accept();
            return true;
        }
    }
    // A locked graph takes no new node either: its keys go to the key handler, which leaves them.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab && isPointerOver() &&
        _imp->acceptsEdits()) {
        auto* dialog = new NodeCreationDialog(QString::fromStdString(_imp->lastNodeCreatedName), this);
        connect(dialog, &NodeCreationDialog::dialogFinished, this, &NodeGraph::onNodeCreationDialogFinished);
        dialog->show();
        // Centred on the mouse, near an edge of the screen it would reach past it, and what is typed with it.
        NodeGraphPrivate::keepOnScreen(dialog, QCursor::pos());
        // Without a window manager a new window does not take the keyboard by itself.
        dialog->raise();
        dialog->activateWindow();
        takeClickFocus();
        e->accept();
        return true;
    }
    return QGraphicsView::event(e);
}

}  // namespace Ombrix
