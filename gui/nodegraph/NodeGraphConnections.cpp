// Connections made with the mouse: dropping a dragged edge, a dot put on a bend point, and the hints shown while a
// single node is dragged with Control.

#include <QCoreApplication>
#include <QGraphicsScene>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Dialogs.h"
#include "engine/app/PluginIds.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/AddMultipleNodesCommand.h"
#include "gui/nodegraph/BackdropGui.h"
#include "gui/nodegraph/ConnectCommand.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/InsertNodeCommand.h"
#include "gui/nodegraph/MoveMultipleNodesCommand.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/widgets/GuiScale.h"

namespace Ombrix {

namespace {

// Turns mouse gestures in the graph into connections, mostly by pushing undo commands. A dropped
// edge is checked, with messages to the user, and then connected, disconnected or left as it was.
// While a node is dragged, checkForHints looks for a nearby edge or an overlapping node and keeps
// its choice in the shared private state; on release, applyHint acts on that choice and clears it.
// Hints are judged silently, whereas a drop may open a dialog. Putting a dot on an edge rewires
// the graph directly first and records the result afterwards.
QString tr(const char* text) {
    return QCoreApplication::translate("NodeGraph", text);
}

/// Whether `source` may feed input `inputNb` of `receiving`, after warning or refusing with a message. An input
/// that is already connected is judged as if it were free. `closesCycle` tells a refusal that would close a loop.
bool checkConnectionAndWarn(const NodeGuiPtr& receiving, const NodeGuiPtr& source, int inputNb,
                            bool* closesCycle = nullptr) {
    // Cleared before any return, so the caller can read the flag after every outcome, including a
    // missing node.
    if (closesCycle) *closesCycle = false;
    const NodePtr node = receiving ? receiving->getNode() : nullptr;
    const NodePtr input = source ? source->getNode() : nullptr;
    if (!node || !input) return false;
    // Affects only the Reader warning below: changing the source of an input that is already in
    // use does not repeat it. The verdict itself comes from canReplaceInput.
    const bool occupied = node->getRealGuiInput(inputNb) != nullptr;
    const ConnectInputStatusEnum status = node->canReplaceInput(input, inputNb);
    const QString receivingLabel = QString::fromStdString(node->getLabel());
    const QString sourceLabel = QString::fromStdString(input->getLabel());
    const EffectInstancePtr effect = node->getEffectInstance();
    const EffectInstancePtr inputEffect = input->getEffectInstance();
    switch (status) {
        case eConnectInputStatusOk:
            // This is advice and not a refusal; the connection is still accepted.
            if (!occupied && effect && effect->isReader() && input->getPluginID() != kPluginIdOfxRunScript) {
                Dialogs::warningDialog(
                    tr("Reader input").toStdString(),
                    tr("Connecting an input to a Reader node is only useful when using the RunScript node so that "
                       "the Reader automatically reads an image when the render of the RunScript is done.")
                        .toStdString());
            }
            return true;
        // Accepted without a message, as there is nothing to warn about.
        case eConnectInputStatusAlreadyConnected:
            return true;
        case eConnectInputStatusGroupWithoutOutput:
            // Both labels go into a single arg() call, which replaces the markers in one pass.
            // With chained calls, a node label that itself contains "%2" would be altered by the
            // second one.
            Dialogs::errorDialog(
                tr("Group without Output").toStdString(),
                tr("You cannot connect %1 to %2, because it is a group which does not have an Output node.")
                    .arg(receivingLabel, sourceLabel)
                    .toStdString());
            return false;
        case eConnectInputStatusDifferentPixelAspect:
            Dialogs::warningDialog(
                tr("Different pixel aspect").toStdString(),
                tr("%1 and %2 do not have the same pixel aspect ratio (%3 vs. %4), and %1 does not support inputs "
                   "with different pixel aspect ratio.\nThis might yield unwanted results.")
                    .arg(receivingLabel, sourceLabel, QString::number(effect->getAspectRatio(-1), 'g', 6),
                         QString::number(inputEffect->getAspectRatio(-1), 'g', 6))
                    .toStdString());
            return true;
        case eConnectInputStatusDifferentFrameRate:
            Dialogs::warningDialog(
                tr("Different frame rate").toStdString(),
                tr("%1 and %2 do not have the same frame rate (%3 vs. %4).\nThis might yield unwanted results.\n"
                   "Either change the FPS from the Read node parameters or change the settings of the project.")
                    .arg(receivingLabel, sourceLabel, QString::number(effect->getFrameRate(), 'g', 6),
                         QString::number(inputEffect->getFrameRate(), 'g', 6))
                    .toStdString());
            return true;
        case eConnectInputStatusMultiResolutionUnsupported:
            Dialogs::errorDialog(
                tr("Multi-resolution not supported").toStdString(),
                tr("You cannot connect %1 to %2 because multi-resolution is not supported on %1, which means that "
                   "it cannot receive images with a lower left corner different than (0,0) and cannot have "
                   "multiple inputs/outputs with different image sizes.\nTo overcome this, use a Resize or Crop "
                   "node upstream to change the image size. In some cases you might also need to make sure the "
                   "input image size is the project size.")
                    .arg(receivingLabel, sourceLabel)
                    .toStdString());
            return false;
        case eConnectInputStatusCycle:
            // No dialog is shown for a loop. The flag lets dropEdge tell this refusal from the
            // others, after which it may disconnect the input.
            if (closesCycle) *closesCycle = true;
            return false;
        // Any status not listed above is refused without a message.
        default:
            return false;
    }
}

/// Whether a hint may offer the connection: free inputs, or an occupied one judged as if free, by the same rules.
bool hintAccepts(const NodePtr& receiving, const NodePtr& source, int inputNb) {
    // Stricter than a drop: the statuses that a drop accepts with a warning, such as a different
    // frame rate, are not offered as hints, since no dialog can be shown in the middle of a drag.
    const ConnectInputStatusEnum status = receiving->canReplaceInput(source, inputNb);
    return status == eConnectInputStatusOk;
}

/// Whether the node beside the dragged one may be merged with it: an output node (a viewer, a writer) is never
/// offered, nor a node that can feed no other, as a group's Output node.
bool takesMerges(const Node& node) {
    return !node.isOutputNode() && node.canOthersConnectToThisNode();
}

// Gives null both for a null node and for one whose interface object is not a NodeGui, so callers
// need only one test.
NodeGuiPtr itemOf(const NodePtr& node) {
    return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
}

}  // namespace

// Ends the drag of arrowSelected at a widget position. Dropped on another node, the edge is
// connected if the checks allow it; dropped elsewhere, an input edge loses its source. The `done`
// flag separates the two: as long as it is false, the disconnection further down still applies.
void NodeGraphPrivate::dropEdge(const QPoint& pos) {
    Edge* edge = arrowSelected;
    if (!edge) return;
    // The end that stays in place during the drag: the source for an output edge, the destination
    // for an input edge.
    const NodeGuiPtr holder = edge->isOutputEdge() ? edge->getSource() : edge->getDest();
    if (!holder) return;
    NodeGui* rawItem = nullptr;
    Edge* otherEdge = nullptr;
    const HoverTargetEnum target = publicInterface->hasItemNearbyMouse(pos, &rawItem, &otherEdge);
    const NodeGuiPtr item = rawItem ? rawItem->shared_from_this() : nullptr;
    bool done = false;
    // A drop on the holder itself is treated like a drop on empty space, so it disconnects an
    // input edge that had a source.
    if (target == eHoverTargetNode && item && item != holder) {
        if (!edge->isOutputEdge()) {
            bool cycle = false;
            const bool ok = checkConnectionAndWarn(holder, item, edge->getInputNumber(), &cycle);
            edge->stackBefore(item.get());
            // A loop is refused outright: the input keeps its source and nothing enters the history.
            if (ok || cycle) done = true;
            if (ok) {
                // The creation may yield no command. Nothing is then pushed, but the drop still
                // counts as handled and the input keeps what it had.
                if (ConnectCommand* command = ConnectCommand::create(publicInterface, edge, edge->getSource(), item)) {
                    publicInterface->pushUndoCommand(command);
                }
                done = true;
            }
        } else {
            const NodePtr node = item->getNode();
            // An output edge names no input on the node it is dropped on, so that node chooses
            // one. With -1 it has none to offer and the drop changes nothing.
            const int preferred = node ? node->getPreferredInputForConnection() : -1;
            if (preferred == -1) {
                done = true;
            } else if (checkConnectionAndWarn(item, holder, preferred)) {
                // A connection belongs to the input that receives it, so the command is built on
                // the target's own arrow and given its present source, not on the dragged output
                // edge.
                Edge* input = item->getInputArrow(preferred);
                if (ConnectCommand* command = ConnectCommand::create(publicInterface, input,
                                                                     input ? input->getSource() : nullptr, holder)) {
                    publicInterface->pushUndoCommand(command);
                }
                done = true;
            } else {
                done = true;
            }
        }
    }
    // Reached by a drop away from nodes and by a refusal other than a loop. An edge without a
    // source is left alone, as there is no connection to remove.
    if (!done && !edge->isOutputEdge() && edge->hasSource()) {
        if (ConnectCommand* command = ConnectCommand::create(publicInterface, edge, edge->getSource(), nullptr)) {
            publicInterface->pushUndoCommand(command);
        }
    }
    // Runs whether or not a command was pushed: the line was following the mouse and has to return
    // to the ends it really has.
    holder->refreshEdges();
    if (publicInterface->scene()) publicInterface->scene()->update();
}

// Puts a new dot between the two ends of an edge and returns true only if the dot is wired in. The
// undo command is pushed after all steps have succeeded, so a failure adds nothing to the history.
bool NodeGraphPrivate::insertDotOnEdge(Edge* edge, const QPointF& scenePos) {
    // Comes before the checks, so the bend points disappear even when no dot can be inserted.
    setNodesBendPointsVisible(false);
    const NodeGuiPtr sourceItem = edge ? edge->getSource() : nullptr;
    const NodeGuiPtr destItem = edge ? edge->getDest() : nullptr;
    const NodePtr src = sourceItem ? sourceItem->getNode() : nullptr;
    const NodePtr dst = destItem ? destItem->getNode() : nullptr;
    const AppInstancePtr app = publicInterface->getApp();
    if (!src || !dst || !app) return false;
    // The input number is needed twice: to feed the destination from the dot, and to restore the
    // source if the wiring fails.
    const int n = dst->inputIndex(src);
    if (n == -1) return false;
    CreateNodeArgs args(kPluginIdDot, group.lock());
    // The command pushed at the end covers the creation, and the wiring is done by hand below;
    // left on, these two options would add a second step or connections of their own.
    args.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    const NodePtr dot = app->createNode(args);
    const NodeGuiPtr dotItem = itemOf(dot);
    if (!dot || !dotItem) {
        // A dot without an item in the graph could not be placed or selected, so the node is
        // removed again.
        if (dot) dot->destroyNode(true, false);
        return false;
    }
    // What the viewers show before the dot goes in, which the undo of its making gives back.
    ViewerSides sidesBefore;
    sidesBefore.record(group.lock());
    // Any failing step puts the connection back and removes the dot, so that nothing half-done stays.
    const bool wired = NodeCollection::disconnectNodes(src, dst, false) &&
                       NodeCollection::connectNodes(0, src, dot, false) &&
                       NodeCollection::connectNodes(n, dot, dst, false);
    // The three steps stop at the first failure, and their order matters: input n has to be free
    // before the dot can take it. For a source on input 2, the result is source to dot input 0,
    // and dot to input 2.
    if (!wired) {
        // If the first step failed, the source is still in place and there is nothing to restore.
        // Otherwise whatever now occupies input n is removed before the source is connected again.
        if (dst->getRealGuiInput(n) != src) {
            if (dst->getRealGuiInput(n)) dst->disconnectInput(n);
            dst->connectInput(src, n);
        }
        dot->destroyNode(true, false);
        return false;
    }
    // The mouse position is in scene coordinates, while an item is placed in those of its parent.
    const QPointF inParent = dotItem->parentItem() ? dotItem->parentItem()->mapFromScene(scenePos) : scenePos;
    dotItem->refreshPosition(inParent.x(), inParent.y(), false, QPointF());
    if (!dotItem->getIsSelected()) {
        // The second argument is true for Shift alone; Shift held with Control or Alt gives false,
        // as does no modifier.
        publicInterface->selectNode(dotItem, (QGuiApplication::keyboardModifiers() &
                                              (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
                                                 Qt::ShiftModifier);
    }
    auto* creation = new AddMultipleNodesCommand(publicInterface, {dotItem});
    creation->setViewerSidesBefore(sidesBefore);
    publicInterface->pushUndoCommand(creation);
    // The press that made the dot continues as a move, so the same drag can carry it to its place.
    evtState = eGraphMouseStateMovingNodes;
    return true;
}

// Recomputes the hints for the dragged node. Control alone looks for an edge to connect to or to
// be inserted into; Control with Shift looks for a node to merge with. The result is left in
// highLightedEdge or mergeHintNode, where applyHint picks it up on release.
void NodeGraph::checkForHints(bool shiftDown, bool controlDown, const NodeGuiPtr& node,
                              const QRectF& visibleSceneRect) {
    if (!node || dynamic_cast<BackdropGui*>(node.get())) return;
    const NodePtr dragged = node->getNode();
    if (!dragged) return;
    const int nInputs = dragged->getNInputs();
    // These limits concern edges only. A node that has no input left to fill and already feeds
    // another has no place on an edge, but it can still be merged.
    if (!(shiftDown && controlDown)) {
        if (nInputs == 0 && dragged->hasOutputConnected()) return;
        if (nInputs > 0 && dragged->hasAllInputsConnected() && dragged->hasOutputConnected()) return;
    }
    if (!controlDown) return;
    const bool edgeMode = !shiftDown;
    // The margin lets an edge match before it is touched: 10 units on each side turn an 80 by 30
    // box into one of 100 by 50.
    QRectF r = node->boundingRectWithEdges().adjusted(-10, -10, 10, 10);
    const EffectInstancePtr draggedEffect = dragged->getEffectInstance();
    // A reader counts as having no input here even if it declares one, so it is never offered an
    // image to take in.
    const bool inputLess = (draggedEffect && draggedEffect->isReader()) || nInputs == 0;
    std::set<NodeGui*> candidates;
    getNodesWithinViewportRect(visibleWidgetRect(), &candidates);
    Edge* found = nullptr;
    NodeGuiPtr mergeCandidate;
    const NodesWList& outputs = dragged->getGuiOutputs();
    for (NodeGui* raw : candidates) {
        const NodeGuiPtr candidate = raw->shared_from_this();
        const NodePtr candidateNode = candidate->getNode();
        // A backdrop is a frame around nodes, with no image to merge with and no connection to offer.
        if (!candidateNode || candidate == node || !candidate->isVisible() || dynamic_cast<BackdropGui*>(raw)) {
            continue;
        }
        // The dragged node already feeds this one, so taking its output in return would close a
        // loop. Only direct outputs are compared here; on the edge path, longer loops are turned
        // down by hintAccepts.
        if (std::any_of(outputs.begin(), outputs.end(),
                        [&](const NodeWPtr& output) { return output.lock() == candidateNode; })) {
            continue;
        }
        if (!candidate->boundingRectWithEdges().intersects(visibleSceneRect)) continue;
        if (edgeMode) {
            Edge* x = candidate->hasEdgeNearbyRect(r);
            // An edge that leaves the dragged node moves along with it and would always be near.
            if (!x || x->getSource() == node) continue;
            const EffectInstancePtr candidateEffect = candidateNode->getEffectInstance();
            if (x->isOutputEdge()) {
                if (inputLess) continue;
                // On an output edge, the dragged node would become the receiver, so it needs an
                // input of its own to offer and that input must accept the edge's source.
                const int p = dragged->getPreferredInputForConnection();
                const NodeGuiPtr xSource = x->getSource();
                if (p == -1 || !xSource || !xSource->getNode() || !hintAccepts(dragged, xSource->getNode(), p)) {
                    continue;
                }
            } else {
                // On an input edge, the dragged node would become the source. Candidates that are
                // readers or have no inputs are passed over, and so is an input reserved for a
                // roto brush.
                if ((candidateEffect && candidateEffect->isReader()) || candidateNode->getNInputs() == 0) continue;
                if (candidateEffect && candidateEffect->isInputRotoBrush(x->getInputNumber())) continue;
                // An occupied input is offered only to a node that can take its source in turn.
                if (x->hasSource() && inputLess) continue;
                if (!hintAccepts(candidateNode, dragged, x->getInputNumber())) continue;
                // Insertion makes two connections, so both are tested: the dragged node into this
                // input, and the input's present source into the dragged node's preferred input.
                if (const NodeGuiPtr xSource = x->getSource()) {
                    const int p = dragged->getPreferredInputForConnection();
                    if (p != -1 && xSource->getNode() && !hintAccepts(dragged, xSource->getNode(), p)) continue;
                }
            }
            // The first edge that passes ends the search, so at most one is highlighted by a call.
            x->setUseHighlight(true);
            found = x;
            break;
        }
        // Both nodes feed the merge. The dragged one may be a writer, which passes its image on, but neither a
        // viewer nor a group's Output node, which feed no other node.
        if (!takesMerges(*candidateNode) || !dragged->canOthersConnectToThisNode() ||
            !candidate->boundingRectWithEdges().intersects(r)) {
            // A node that the dragged one has moved away from may still show the hint from an
            // earlier call.
            candidate->setMergeHintActive(false);
            continue;
        }
        const EffectInstancePtr candidateEffect = candidateNode->getEffectInstance();
        // Pixel aspects must be equal, while frame rates may differ by up to 0.01: 29.97 and
        // 29.976 match, 23.976 and 24 do not.
        const bool sameStreams = candidateEffect && draggedEffect &&
                                 candidateEffect->getAspectRatio(-1) == draggedEffect->getAspectRatio(-1) &&
                                 std::abs(candidateEffect->getFrameRate() - draggedEffect->getFrameRate()) <= 0.01;
        // Streams that differ are still accepted if neither node has anything connected and at
        // least one of them has an input; two nodes without inputs do not qualify this way.
        const bool bothFree = !candidateNode->hasInputConnected() && !dragged->hasInputConnected() &&
                              (candidateNode->getNInputs() > 0 || nInputs > 0);
        // The loop goes on, so a later node that qualifies replaces this one.
        if (sameStreams || bothFree) mergeCandidate = candidate;
    }
    // The hint edges are hidden whenever the highlighted edge changes. The branches below rely on
    // this: a visible hint edge already has the right ends and only needs its line redrawn.
    if (_imp->highLightedEdge && _imp->highLightedEdge != found) {
        _imp->highLightedEdge->setUseHighlight(false);
        _imp->hintInputEdge->hide();
        _imp->hintOutputEdge->hide();
    }
    _imp->highLightedEdge = found;
    if (found) {
        const int preferred = dragged->getPreferredInputForConnection();
        // With both ends present, the node would go in between, so two hint edges preview the
        // result: source to dragged node, and dragged node to destination.
        if (found->getSource() && found->getDest()) {
            const NodePtr foundSource = found->getSource()->getNode();
            const std::vector<NodeWPtr>& inputs = dragged->getGuiInputs();
            // If the source already feeds the dragged node, a second line between them is not
            // drawn. The input hint then stays hidden, and the output hint is set up again on each
            // call.
            const bool alreadyInput = std::any_of(inputs.begin(), inputs.end(),
                                                  [&](const NodeWPtr& input) { return input.lock() == foundSource; });
            if (_imp->hintInputEdge->isVisible()) {
                if (!alreadyInput) _imp->hintInputEdge->initLine();
                _imp->hintOutputEdge->initLine();
            } else {
                if (!alreadyInput) {
                    _imp->hintInputEdge->setInputNumber(preferred != -1 ? preferred : 0);
                    _imp->hintInputEdge->setSourceAndDestination(found->getSource(), node);
                    _imp->hintInputEdge->show();
                }
                _imp->hintOutputEdge->setInputNumber(found->getInputNumber());
                _imp->hintOutputEdge->setSourceAndDestination(node, found->getDest());
                _imp->hintOutputEdge->show();
            }
        } else if (_imp->hintInputEdge->isVisible()) {
            // An edge with one open end needs a single preview, and hintInputEdge serves for
            // either direction.
            _imp->hintInputEdge->initLine();
        } else if (found->isOutputEdge()) {
            if (preferred != -1) {
                _imp->hintInputEdge->setInputNumber(preferred);
                _imp->hintInputEdge->setSourceAndDestination(found->getSource(), node);
                _imp->hintInputEdge->show();
            }
        } else {
            // Here the input is free, so the roles are reversed: the dragged node is the source of
            // the previewed line.
            _imp->hintInputEdge->setInputNumber(found->getInputNumber());
            _imp->hintInputEdge->setSourceAndDestination(node, found->getDest());
            _imp->hintInputEdge->show();
        }
    } else if (mergeCandidate) {
        // One candidate shows the hint at a time: the one that the release merges with.
        if (_imp->mergeHintNode && _imp->mergeHintNode != mergeCandidate) _imp->mergeHintNode->setMergeHintActive(false);
        mergeCandidate->setMergeHintActive(true);
        node->setMergeHintActive(true);
        _imp->mergeHintNode = mergeCandidate;
    } else {
        // Nothing is in reach any more, so both nodes stop showing the hint, and a release now
        // would merge nothing.
        if (_imp->mergeHintNode) _imp->mergeHintNode->setMergeHintActive(false);
        node->setMergeHintActive(false);
        _imp->mergeHintNode.reset();
    }
}

// Carries out the hint that was showing when the mouse was released, with the first selected node
// as the dragged one. A highlighted edge is handled first and returns, so a single release never
// both connects and merges.
void NodeGraphPrivate::applyHint() {
    if (selection.empty()) return;
    // Held by its own pointer, so the steps below keep working on this node even if the selection
    // changes meanwhile.
    const NodeGuiPtr f = selection.front();
    if (Edge* h = highLightedEdge) {
        h->setUseHighlight(false);
        // An output edge has only a source to give, which goes to the dragged node's preferred
        // input. An input edge is handed to InsertNodeCommand, whether or not it has a source.
        if (h->isOutputEdge()) {
            const NodePtr node = f->getNode();
            const int p = node ? node->getPreferredInputForConnection() : -1;
            if (p != -1) {
                Edge* input = f->getInputArrow(p);
                if (ConnectCommand* command =
                        ConnectCommand::create(publicInterface, input, input ? input->getSource() : nullptr,
                                               h->getSource())) {
                    publicInterface->pushUndoCommand(command);
                }
            }
        } else if (InsertNodeCommand* command = InsertNodeCommand::create(publicInterface, h, f)) {
            publicInterface->pushUndoCommand(command);
        }
        // Cleared even when no command could be made, so the next drag starts without an old
        // target.
        highLightedEdge = nullptr;
        hintInputEdge->hide();
        hintOutputEdge->hide();
        // A merge hint that the edge took precedence over ends with this drag too, rather than with a later one.
        if (mergeHintNode) mergeHintNode->setMergeHintActive(false);
        f->setMergeHintActive(false);
        mergeHintNode.reset();
        return;
    }
    // The local copy keeps the candidate available after mergeHintNode is reset just below.
    if (const NodeGuiPtr m = mergeHintNode) {
        m->setMergeHintActive(false);
        f->setMergeHintActive(false);
        mergeHintNode.reset();
        const AppInstancePtr app = publicInterface->getApp();
        const NodePtr dragged = f->getNode();
        const NodePtr candidate = m->getNode();
        if (!app || !dragged || !candidate) return;
        // The move and the merge are one step: the merge and its connections are undone with the node's creation.
        const QRectF H = m->mapToScene(m->boundingRect()).boundingRect();
        QRectF F = f->mapToScene(f->boundingRect()).boundingRect();
        // Places the dragged node to the right of the candidate, centred on its height. For a
        // candidate at (100, 200) sized 80 by 30, a dragged height of 50 and a ratio of 1, that is
        // x = 100 + 80 + 50 = 230 and y = 200 + 15 - 25 = 190. At a ratio of 1.25 the gap is cut
        // from 62.5 to 62.
        const QPointF target(H.x() + H.width() + int(50 * logicalDPIRatioX()), H.y() + H.height() / 2 - F.height() / 2);
        const QPointF inParent = f->parentItem() ? f->parentItem()->mapFromScene(target) : target;
        const QPointF before = f->getPos_mt_safe();
        f->setPosition(inParent.x(), inParent.y());
        // Measured from the positions the item reports and not from the target, so the undo step
        // holds the distance really covered. A node that was already in place adds no step.
        const QPointF moved = f->getPos_mt_safe() - before;
        if (!moved.isNull()) publicInterface->pushUndoCommand(new MoveMultipleNodesCommand({f}, moved.x(), moved.y()));
        // Read again because the box taken above dates from before the move, and the merge is
        // placed from it.
        F = f->mapToScene(f->boundingRect()).boundingRect();
        CreateNodeArgs args(kPluginIdOfxMerge, group.lock());
        // The merge is recorded by the command at the end, once it is placed and connected, and
        // its inputs are chosen explicitly below.
        args.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
        args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
        const NodePtr merge = app->createNode(args);
        const NodeGuiPtr g = itemOf(merge);
        if (!merge || !g) return;
        const QSize size = g->getSize();
        // Centres the merge between the two nodes and puts it below the lower one. With node
        // centres at x 140 and 270 and a merge 80 wide, x is (270 + 140 - 80) / 2 = 165, so its
        // own centre is at 205. With bottoms at 230 and 240 and a ratio of 1, y is 270.
        const QPointF mergeAt((F.x() + F.width() / 2 + H.x() + H.width() / 2 - size.width()) / 2,
                              std::max(H.y() + H.height(), F.y() + F.height()) + int(30 * logicalDPIRatioY()));
        const QPointF mergeInParent = g->parentItem() ? g->parentItem()->mapFromScene(mergeAt) : mergeAt;
        g->setPosition(mergeInParent.x(), mergeInParent.y());
        // Inputs are looked up by label, so nothing depends on their order. The dragged node goes
        // to A and the one it was dropped on to B; a label that is not found leaves that
        // connection out.
        const int a = merge->getInputNumberFromLabel("A");
        const int b = merge->getInputNumberFromLabel("B");
        if (a != -1) merge->connectInput(dragged, a);
        if (b != -1) merge->connectInput(candidate, b);
        publicInterface->pushUndoCommand(new AddMultipleNodesCommand(publicInterface, {g}));
    }
}

}  // namespace Ombrix
