// Copy, cut, paste and duplicate of nodes, as records on the application's clipboard and, as the text of an
// archive, on the system's, so that another graph, project or running copy of the program can paste them.

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLineF>
#include <QMimeData>
#include <algorithm>
#include <climits>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Dialogs.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/serialization/KnobSerialization.h"
#include "engine/serialization/NodeSerialization.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/app/NodeClipBoard.h"
#include "gui/nodegraph/AddMultipleNodesCommand.h"
#include "gui/nodegraph/BackdropGui.h"
#include "gui/nodegraph/DotGui.h"
#include "gui/nodegraph/NodeClipBoardArchive.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/ProjectGuiSerialization.h"

namespace Ombrix {

namespace {

/// Makes the copy of a clone follow the master that its record names, which its arrow shows: the links that its
/// record restored go onto the copies pasted with it, and would have it follow the copy of that master instead when
/// both were copied together.
void followNamedMaster(const NodeSerialization& record, const Node& node) {
    // A record without a master name gives null here, so ordinary nodes leave at the check below
    // with their links as they are. For a clone, the master is the one the node has at this
    // moment, not one looked up again by name, so pasteNode must have slaved it before.
    const NodePtr master = record.masterNodeName.empty() ? nullptr : node.getMasterNode();
    const EffectInstancePtr effect = node.getEffectInstance();
    const EffectInstancePtr masterEffect = master ? master->getEffectInstance() : nullptr;
    if (!effect || !masterEffect) return;
    // The links that the record restored have to go before the node is slaved again, or some knobs
    // could go on following another copy.
    effect->unslaveAllKnobs();
    effect->slaveAllKnobs(masterEffect.get(), false);
}

}  // namespace

// Returns a reference that callers write through: a copy or a paste replaces the whole record by
// assigning to it. A null `appPTR` makes the cast give null, which leads to the fallback.
NodeClipBoard& applicationNodeClipBoard() {
    if (auto* manager = dynamic_cast<GuiApplicationManager*>(appPTR)) return manager->getNodeClipBoard();
    // Without the windowed program's manager (a graph shown by a test), the graph keeps a record of its own.
    static NodeClipBoard clipboard;
    // Being a function static, this record is one for the whole process and lives until it ends,
    // so graphs without a manager share it with each other.
    return clipboard;
}

// Fills two parallel lists: the record at some position in `nodes` and the one at the same
// position in `nodesUI` describe the same item, and pasteNodesInternal walks them in step. What
// the clipboard held is dropped first. Serialization may throw, which copySelectionToClipboards
// catches by working on a local clipboard.
void NodeGraphPrivate::copyNodesInternal(const NodesGuiList& items, NodeClipBoard& clipboard) const {
    clipboard.nodes.clear();
    clipboard.nodesUI.clear();
    clipboard.sourceGroup.clear();
    // For the project's own graph the cast gives null and `sourceGroup` stays empty. Pasting reads
    // a non-empty value as the sign that the nodes came from inside a group.
    if (auto* groupEffect = dynamic_cast<NodeGroup*>(group.lock().get())) {
        if (const NodePtr groupNode = groupEffect->getNode()) clipboard.sourceGroup = groupNode->getFullyQualifiedName();
    }
    // The list grows while it is walked, so the content of a backdrop inside a backdrop is reached
    // too: with A holding B and B holding N, selecting A brings in B, whose own turn brings in N.
    // The search before each push keeps an item from being recorded twice and lets the walk end
    // when backdrops overlap. It needs a container whose push_back leaves iterators valid.
    NodesGuiList working = items;
    for (auto it = working.begin(); it != working.end(); ++it) {
        for (const NodeGuiPtr& inside : publicInterface->getNodesWithinBackdrop(*it)) {
            if (std::find(working.begin(), working.end(), inside) == working.end()) working.push_back(inside);
        }
    }
    for (const NodeGuiPtr& item : working) {
        const NodePtr node = item->getNode();
        // A hidden item is skipped before either list is touched, which keeps the two lists the
        // same length.
        if (!item->isVisible() || !node) continue;
        auto record = std::make_shared<NodeSerialization>(node, true);
        auto ui = std::make_shared<NodeGuiSerialization>();
        item->serialize(ui.get());
        clipboard.nodes.push_back(record);
        clipboard.nodesUI.push_back(ui);
    }
}

void NodeGraph::copyNodes(const NodesGuiList& nodes, NodeClipBoard& clipboard) {
    _imp->copyNodesInternal(nodes, clipboard);
}

// Everything that can fail runs on locals: the records are made and written as text before either
// clipboard changes. The result tells cutSelectedNodes whether the nodes may be deleted; on false
// the user has already been told why.
bool NodeGraphPrivate::copySelectionToClipboards(const QString& title, const QString& failure) const {
    NodeClipBoard copied;
    std::string text;
    try {
        copyNodesInternal(selection, copied);
        text = writeNodeClipBoard(copied);
    } catch (const std::exception& error) {
        // A partial text would paste something else: both clipboards keep what they held.
        Dialogs::warningDialog(title.toStdString(), failure.arg(QString::fromUtf8(error.what())).toStdString());
        return false;
    }
    // From here on both clipboards are replaced together, so the application's record and the
    // system's text describe the same nodes.
    applicationNodeClipBoard() = copied;
    auto* data = new QMimeData;
    const QByteArray bytes = QByteArray::fromStdString(text);
    // The same bytes go out under two formats. The program's own format marks them as nodes for
    // holdsNodesCopiedHere, while plain text lets them pass through a text editor or a message and
    // still be pasted.
    data->setData(QStringLiteral("text/plain"), bytes);
    data->setData(QString::fromLatin1(kNodeClipBoardMimeType), bytes);
    // The clipboard takes ownership of `data`, so it must not be deleted or used after this call.
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    return true;
}

void NodeGraph::copySelectedNodes() {
    if (_imp->selection.empty()) {
        Dialogs::warningDialog(
            QCoreApplication::translate("NodeGraph", "Copy").toStdString(),
            QCoreApplication::translate("NodeGraph", "You must select at least a node to copy first.").toStdString());
        return;
    }
    _imp->copySelectionToClipboards(QCoreApplication::translate("NodeGraph", "Copy"),
                                    QCoreApplication::translate("NodeGraph", "The nodes could not be copied: %1"));
}

void NodeGraph::cutSelectedNodes() {
    if (_imp->selection.empty()) {
        Dialogs::warningDialog(
            QCoreApplication::translate("NodeGraph", "Cut").toStdString(),
            QCoreApplication::translate("NodeGraph", "You must select at least a node to cut first.").toStdString());
        return;
    }
    // Nodes that no clipboard holds could only come back by undo: they stay.
    if (!_imp->copySelectionToClipboards(
            QCoreApplication::translate("NodeGraph", "Cut"),
            QCoreApplication::translate("NodeGraph", "The nodes could not be copied, so they were not cut: %1"))) {
        return;
    }
    // Copying does not change the selection, so it still holds the nodes that were just recorded.
    deleteSelection();
}

bool NodeGraph::pasteNodeClipBoards() {
    return pasteNodeClipBoards(_imp->cursorInRoot());
}

// Gives false when the clipboard holds no data, neither known format, or text that does not parse.
// `error` may be null and is set only in the last case, when the text looks like a copy of nodes,
// so the caller can stay silent about ordinary text.
bool readSystemNodeClipBoard(NodeClipBoard& clipboard, std::string* error) {
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) return false;
    QByteArray bytes;
    // The program's own format is tried first; plain text is the way in for nodes that travelled
    // as text.
    if (data->hasFormat(QString::fromLatin1(kNodeClipBoardMimeType))) {
        bytes = data->data(QString::fromLatin1(kNodeClipBoardMimeType));
    } else if (data->hasFormat(QStringLiteral("text/plain"))) {
        bytes = data->data(QStringLiteral("text/plain"));
    } else {
        return false;
    }
    const std::string text = QString::fromUtf8(bytes).toStdString();
    try {
        readNodeClipBoard(text, clipboard);
    } catch (const std::exception& failure) {
        // Words from an editor are no nodes; a damaged copy of nodes is worth telling.
        if (error && text.find("<Clipboard") != std::string::npos) *error = failure.what();
        return false;
    }
    return true;
}

/// Whether the clipboard holds the nodes that this program copied: text that it took from elsewhere into one of its
/// text fields and copied from there is not theirs.
bool holdsNodesCopiedHere() {
    const QClipboard* clipboard = QApplication::clipboard();
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    return clipboard->ownsClipboard() && data && data->hasFormat(QString::fromLatin1(kNodeClipBoardMimeType));
}

// Reads the system's clipboard, asks about Python where needed, makes the result the application's
// record and pastes it around `pos`. True means that nodes were found and dealt with, not that any
// were created: it is also the answer when the user declines.
bool NodeGraph::pasteNodeClipBoards(const QPointF& pos) {
    NodeClipBoard read;
    std::string error;
    if (!readSystemNodeClipBoard(read, &error)) {
        if (!error.empty()) {
            Dialogs::warningDialog(
                QCoreApplication::translate("NodeGraph", "Paste").toStdString(),
                QCoreApplication::translate("NodeGraph", "The nodes on the clipboard cannot be read: %1")
                    .arg(QString::fromStdString(error))
                    .toStdString());
        }
        return false;
    }
    // Nodes that another program put on the clipboard may carry Python, which pasting runs (connecting them calls
    // their callbacks, a pre-comp loads the project that it names) or leaves to run: they come in only once the user
    // agrees.
    if (!holdsNodesCopiedHere() && holdsPython(read) &&
        Dialogs::questionDialog(
            QCoreApplication::translate("NodeGraph", "Paste").toStdString(),
            QCoreApplication::translate("NodeGraph",
                                        "The nodes on the clipboard come from another program and hold Python code "
                                        "(expressions or callbacks), or load a project that may hold some, which will "
                                        "run in this project.\nPaste them?")
                .toStdString(),
            false, eStandardButtonYes | eStandardButtonNo, eStandardButtonNo) != eStandardButtonYes) {
        // Leaving here comes before the application's record is replaced, so a refused paste
        // changes nothing.
        return true;
    }
    // This is a reference to the shared record, so the assignment below updates it for later users
    // too. `read` is moved from and must not be read after that.
    NodeClipBoard& clipboard = applicationNodeClipBoard();
    clipboard = std::move(read);
    // A null box means that no original is where it was when copied, so nothing can be covered and
    // the copies are centred on `pos`.
    const QRectF originals = _imp->boxOfCopiedNodesInPlace(clipboard);
    const QPointF at = originals.isNull() ? pos : NodeGraphPrivate::besideSourcesIfCovering(originals, pos);
    std::list<std::pair<std::string, NodeGuiPtr>> newNodes;
    _imp->pasteNodesInternal(clipboard, at, true, &newNodes);
    return true;
}

// Gives the box around all the records if at least one of them still matches a visible node of
// this graph, by full name and by place to within half a unit; otherwise a null box. A node
// recorded at (100, 50) that has since moved to (103, 50) is 3 units off and does not count.
QRectF NodeGraphPrivate::boxOfCopiedNodesInPlace(const NodeClipBoard& clipboard) const {
    QRectF box;
    bool inPlace = false;
    for (const auto& ui : clipboard.nodesUI) {
        if (!ui) continue;
        // A null rectangle adds nothing to a union, so the first record sets the box. The box goes
        // on growing after a match is found, since the whole block of copies must be kept off the
        // originals.
        box |= QRectF(ui->posX, ui->posY, ui->width, ui->height);
        for (const NodeGuiPtr& item : publicInterface->getAllActiveNodes()) {
            const NodePtr node = item->getNode();
            if (!inPlace && node && item->isVisible() && node->getFullyQualifiedName() == ui->fullyQualifiedName &&
                QLineF(item->getPos_mt_safe(), QPointF(ui->posX, ui->posY)).length() < 0.5) {
                inPlace = true;
            }
        }
    }
    return inPlace ? box : QRectF();
}

void NodeGraph::duplicateSelectedNodes() {
    duplicateSelectedNodes(_imp->cursorInRoot());
}

void NodeGraph::duplicateSelectedNodes(const QPointF& pos) {
    if (_imp->selection.empty()) {
        Dialogs::warningDialog(
            QCoreApplication::translate("NodeGraph", "Duplicate").toStdString(),
            QCoreApplication::translate("NodeGraph", "You must select at least a node to duplicate first.")
                .toStdString());
        return;
    }
    // The records go through a local clipboard, so duplicating leaves both the application's and
    // the system's clipboards as they were.
    NodeClipBoard local;
    _imp->copyNodesInternal(_imp->selection, local);
    QRectF sources;
    for (const auto& ui : local.nodesUI) sources |= QRectF(ui->posX, ui->posY, ui->width, ui->height);
    std::list<std::pair<std::string, NodeGuiPtr>> newNodes;
    _imp->pasteNodesInternal(local, NodeGraphPrivate::besideSourcesIfCovering(sources, pos), true, &newNodes);
}

// Keeps a block of copies from landing on its sources. With sources from x 0 to 100 and y 0 to 50,
// a centre of (60, 25) would cover x 10 to 110, so (170, 25) is returned and the block takes x 120
// to 220. A centre of (300, 25) overlaps nothing and comes back unchanged.
QPointF NodeGraphPrivate::besideSourcesIfCovering(const QRectF& sources, const QPointF& centre) {
    QRectF landing = sources;
    landing.moveCenter(centre);
    if (!landing.intersects(sources)) return centre;
    constexpr double kGap = 20;
    // The returned point is the centre of the block, hence the half width added after the gap.
    // Only x moves; the height that was asked for is kept.
    return QPointF(sources.right() + kGap + sources.width() / 2, centre.y());
}

// Pushes no undo command: a caller that wants the paste to be undoable has to make its own from
// `newNodes`.
void NodeGraph::pasteCliboard(const NodeClipBoard& clipboard, std::list<std::pair<std::string, NodeGuiPtr>>* newNodes) {
    _imp->pasteNodesInternal(clipboard, _imp->cursorInRoot(), false, newNodes);
}

// Works in passes over the whole clipboard: create every node, connect them, restore their links,
// then refresh metadata and previews. Connections and links may name a node that comes later in
// the list, so they must wait until all nodes exist. `newNodes` must not be null; the copies are
// appended to it, each with the script name in its record.
void NodeGraphPrivate::pasteNodesInternal(const NodeClipBoard& clipboard, const QPointF& pos, bool useUndoCommand,
                                          std::list<std::pair<std::string, NodeGuiPtr>>* newNodes) {
    if (clipboard.nodes.empty() && clipboard.nodesUI.empty()) return;
    const AppInstancePtr app = publicInterface->getApp();
    if (!app) return;
    // The seeds are extremes that the first record replaces. With no graphical records they
    // remain, but the offset computed from them goes unused, because pasteNode moves only an item
    // that has such a record.
    double xmin = INT_MAX, ymin = INT_MAX, xmax = INT_MIN, ymax = INT_MIN;
    for (const auto& ui : clipboard.nodesUI) {
        xmin = std::min(xmin, ui->posX);
        ymin = std::min(ymin, ui->posY);
        xmax = std::max(xmax, ui->posX + ui->width);
        ymax = std::max(ymax, ui->posY + ui->height);
    }
    // One offset for all the items keeps their layout. Two nodes of 100 by 50 at (0, 0) and (200,
    // 100) have their centre at (150, 75); pasted at (500, 500) they move by (350, 425), to (350,
    // 425) and (550, 525).
    const QPointF offset = pos - QPointF((xmin + xmax) / 2., (ymin + ymax) / 2.);
    NodesGuiList pasted;
    std::list<std::pair<std::string, NodeGuiPtr>> local;
    std::list<std::pair<NodeSerializationPtr, NodePtr>> created;
    std::list<NodeSerializationPtr> createdRecords;
    std::map<std::string, std::string> mapping;
    {
        // Lives to the end of this block, so creating, connecting and linking all happen under it,
        // while the metadata refresh comes after it is gone.
        const CreatingNodeTree_RAII creatingTree(app);
        auto ui = clipboard.nodesUI.begin();
        for (auto record = clipboard.nodes.begin(); record != clipboard.nodes.end(); ++record) {
            // The graphical record is taken before the node is created, so a node that fails does
            // not shift the records of those after it. If there are fewer graphical records than
            // nodes, the rest get none.
            const auto guiRecord = ui != clipboard.nodesUI.end() ? *ui++ : nullptr;
            const NodeGuiPtr item = pasteNode(*record, guiRecord, offset, group.lock(), std::string(), false, &mapping);
            if (!item) continue;
            const NodePtr node = item->getNode();
            local.emplace_back((*record)->scriptName, item);
            pasted.push_back(item);
            created.emplace_back(*record, node);
            createdRecords.push_back(*record);
            // pasteNode notes only names that changed; here each top-level copy gets an entry,
            // even one that kept its name.
            mapping[(*record)->scriptName] = node->getScriptName();
        }
        // `createdRecords` and `local` were filled together, only for nodes that were created,
        // which is the pairing that restoreConnections relies on.
        restoreConnections(createdRecords, local, mapping);
        newNodes->insert(newNodes->end(), local.begin(), local.end());
        // Collected after the creation loop, so that the new copies are among the nodes that a
        // link can go to.
        const NodesList targets = linkTargetsAround(group.lock());
        const RenamedNodesCameFromAGroup_RAII copiedFrom(!clipboard.sourceGroup.empty());
        for (const auto& [record, node] : created) {
            node->restoreKnobsLinks(*record, targets, mapping);
            followNamedMaster(*record, *node);
        }
    }
    // Several nodes may depend on each other, so the data is recomputed over the project's trees;
    // a lone node needs only its own metadata refreshed.
    if (created.size() > 1) {
        app->getProject()->forceComputeInputDependentDataOnAllTrees();
    } else if (created.size() == 1) {
        if (const EffectInstancePtr effect = created.front().second->getEffectInstance()) {
            effect->refreshMetadata_public(true);
        }
    }
    const TimeLinePtr timeline = app->getTimeLine();
    const double time = timeline ? timeline->currentFrame() : 0;
    for (const NodeGuiPtr& item : pasted) item->forceComputePreview(time);
    // One command covers all the copies, so a single undo takes back the whole paste.
    if (useUndoCommand && !pasted.empty()) {
        publicInterface->pushUndoCommand(new AddMultipleNodesCommand(publicInterface, pasted));
    }
}

// Creates one node from its record, places it, and calls itself for its children. Gives null when
// the node or its item could not be made, which callers skip. Connections and links of the node
// itself are left to the caller, since they may need siblings not yet created; those of its
// children are restored here. `oldNewScriptNameMapping` must not be null.
NodeGuiPtr NodeGraphPrivate::pasteNode(const NodeSerializationPtr& internalSerialization,
                                       const std::shared_ptr<NodeGuiSerialization>& guiSerialization,
                                       const QPointF& offset, const NodeCollectionPtr& targetGroup,
                                       const std::string& parentName, bool clone,
                                       std::map<std::string, std::string>* oldNewScriptNameMapping) {
    const AppInstancePtr app = publicInterface->getApp();
    // The null check on the record also serves the recursion, which hands over null children
    // without testing them in the case of a group.
    if (!app || !internalSerialization || !targetGroup) return nullptr;
    CreateNodeArgs args(internalSerialization->pluginID, targetGroup);
    args.setProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization, internalSerialization);
    if (!parentName.empty()) args.setProperty<std::string>(kCreateNodeArgsPropMultiInstanceParentName, parentName);
    args.setProperty<int>(kCreateNodeArgsPropPluginVersion, internalSerialization->pluginMajorVersion, 0);
    args.setProperty<int>(kCreateNodeArgsPropPluginVersion, internalSerialization->pluginMinorVersion, 1);
    // Inputs come from the record through restoreConnections, so automatic connection would add
    // wrong ones. No undo command is made per node, because pasteNodesInternal pushes one for the
    // whole paste.
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    args.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    args.setProperty<bool>(kCreateNodeArgsPropAllowNonUserCreatablePlugins, true);
    const NodePtr node = app->createNode(args);
    if (!node) return nullptr;
    const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
    if (!item) return nullptr;

    const NodePtr source = internalSerialization->node;
    const NodeCollectionPtr shown = group.lock();
    // Labels are made unique only for a copy going into the graph shown, from that same graph or
    // from a record without a live node. Nodes inside a pasted group keep theirs, as their target
    // is another collection.
    if (targetGroup == shown && (!source || source->getGroup() == shown)) {
        const std::string label = internalSerialization->label;
        std::string candidate = label;
        // The number is put after the recorded label each time: if "Blur" and "Blur_2" are taken,
        // the copy becomes "Blur_3", not "Blur_2_2".
        for (int i = 2; targetGroup->checkIfNodeLabelExists(candidate, node.get()); ++i) {
            candidate = label + "_" + std::to_string(i);
        }
        node->setLabel(candidate);
    }
    if (!internalSerialization->masterNodeName.empty()) {
        // The name is looked up in the whole project. If no suitable master is found, the copy is
        // simply left without one.
        const NodePtr master = app->getProject()->getNodeByFullySpecifiedName(internalSerialization->masterNodeName);
        // A clone follows another node of its own plug-in; a text from elsewhere may name the new node itself (which
        // would then be a clone of nothing) or a node of another kind.
        if (master && master != node && master->getPluginID() == node->getPluginID() && master->isActivated() &&
            master->getEffectInstance()) {
            node->getEffectInstance()->slaveAllKnobs(master->getEffectInstance().get(), true);
        }
    }
    // These are the link targets for the children handled below: the nodes beside the new one and
    // the group node around them. Each child is added as it is created.
    NodesList linkTargets;
    if (const NodeCollectionPtr collection = node->getGroup()) {
        collection->getActiveNodes(&linkTargets);
        if (auto* groupEffect = dynamic_cast<NodeGroup*>(collection.get())) {
            if (const NodePtr groupNode = groupEffect->getNode()) linkTargets.push_back(groupNode);
        }
    }
    node->incrementKnobsAge();
    if (guiSerialization) {
        item->copyFrom(*guiSerialization);
        // copyFrom has put the item at its recorded place, so the offset is added to that.
        // Children are pasted with a zero offset and keep their recorded positions.
        const QPointF p = item->getPos_mt_safe() + offset;
        item->setPosition(p.x(), p.y());
        // The record carries the colours that the user gave the node.
        item->setCurrentColor(QColor::fromRgbF(std::clamp(double(guiSerialization->r), 0., 1.),
                                               std::clamp(double(guiSerialization->g), 0., 1.),
                                               std::clamp(double(guiSerialization->b), 0., 1.)));
        // The overlay colour is optional in the record. Its components are clamped like the
        // others, so a 1.2 read from a text becomes 1.
        if (guiSerialization->hasOverlayColor) {
            item->setOverlayColor(QColor::fromRgbF(std::clamp(guiSerialization->overlayR, 0., 1.),
                                                   std::clamp(guiSerialization->overlayG, 0., 1.),
                                                   std::clamp(guiSerialization->overlayB, 0., 1.)));
        }
    }
    // Cloning needs the live source node, which a record may lack; then the result is a plain
    // copy. Dots are left unlinked.
    if (clone && !dynamic_cast<DotGui*>(item.get()) && source && source->getEffectInstance()) {
        node->getEffectInstance()->slaveAllKnobs(source->getEffectInstance().get(), false);
    }
    // Written through the pointer so that connections and links restored later find the copy under
    // its new name.
    if (node->getScriptName() != internalSerialization->scriptName) {
        (*oldNewScriptNameMapping)[internalSerialization->scriptName] = node->getScriptName();
    }
    // Children are the nodes inside a group or the instances of a multi-instance node; a text from elsewhere may give
    // them to a node of another kind, which would hold them hidden, as instances of nothing.
    if (!internalSerialization->children.empty() && node->getPluginPythonModule().empty() &&
        (node->isEffectGroup() || node->isMultiInstance())) {
        NodeCollectionPtr target;
        std::string childParent;
        std::map<std::string, std::string> scoped;
        std::map<std::string, std::string>* mapping = oldNewScriptNameMapping;
        if (NodeGroup* nodeGroup = node->isEffectGroup()) {
            // The pointer shares ownership with the effect instance while pointing at its
            // collection side, so the group stays alive as long as `target` does and no second
            // owner is created.
            target = NodeCollectionPtr(node->getEffectInstance(), nodeGroup);
            // A group's nodes have names of their own: inside it, a name that one of them bears means that node, not
            // a node of the same name outside that took another name when pasted, and their own new names mean
            // nothing outside.
            scoped = *oldNewScriptNameMapping;
            // If a Blur1 outside was pasted as Blur3 and this group holds a Blur1 of its own, the
            // outer entry is erased from the scoped map, so inside the group Blur1 means the inner
            // node.
            for (const NodeSerializationPtr& child : internalSerialization->children) {
                if (child) scoped.erase(child->scriptName);
            }
            mapping = &scoped;
        } else {
            // Instances live beside their parent in the same collection and name it as their
            // parent, so they share the caller's name mapping instead of a scoped one.
            target = node->getGroup();
            childParent = node->getScriptName();
        }
        std::list<std::pair<std::string, NodeGuiPtr>> children;
        std::list<NodeSerializationPtr> childRecords;
        std::list<std::pair<NodeSerializationPtr, NodePtr>> createdChildren;
        // Without a graphical record this iterator is a mere placeholder; the test of
        // `guiSerialization` in the loop keeps it from being compared or read.
        auto childUi = guiSerialization ? guiSerialization->children.begin()
                                        : std::list<std::shared_ptr<NodeGuiSerialization>>::iterator();
        for (const NodeSerializationPtr& child : internalSerialization->children) {
            std::shared_ptr<NodeGuiSerialization> childGui;
            // Taken before the child may be skipped, so that the following children still get
            // their own graphical records.
            if (guiSerialization && childUi != guiSerialization->children.end()) childGui = *childUi++;
            // The instances of a multi-instance node are nodes of its own plug-in.
            if (!childParent.empty() && (!child || child->pluginID != node->getPluginID())) continue;
            const NodeGuiPtr childItem = pasteNode(child, childGui, QPointF(0, 0), target, childParent, clone, mapping);
            if (!childItem) continue;
            const NodePtr childNode = childItem->getNode();
            children.emplace_back(child->scriptName, childItem);
            childRecords.push_back(child);
            createdChildren.emplace_back(child, childNode);
            if (childNode->getScriptName() != child->scriptName) (*mapping)[child->scriptName] = childNode->getScriptName();
            linkTargets.push_back(childNode);
        }
        // As at the top level, this waits until all the children exist, since an input may name a
        // later sibling.
        restoreConnections(childRecords, children, *mapping);
        for (const auto& [record, childNode] : createdChildren) {
            childNode->restoreKnobsLinks(*record, linkTargets, *mapping);
            followNamedMaster(*record, *childNode);
        }
    }
    return item;
}

// Lists the nodes that a link may go to, from the given collection outwards. For the graph of a
// group B inside a group A these are B's nodes, B, A's nodes, A, then the project's nodes. A null
// collection gives an empty list. It counts on getActiveNodes adding to the list.
NodesList NodeGraphPrivate::linkTargetsAround(const NodeCollectionPtr& collection) {
    NodesList targets;
    NodeCollectionPtr level = collection;
    // A group cannot hold the graph it is in: the walk ends at the project, or at a group that is no longer in one.
    while (level) {
        level->getActiveNodes(&targets);
        auto* group = dynamic_cast<NodeGroup*>(level.get());
        const NodePtr groupNode = group ? group->getNode() : nullptr;
        if (!groupNode) break;
        targets.push_back(groupNode);
        level = groupNode->getGroup();
    }
    return targets;
}

// Connects the new nodes among themselves only: an input fed by a node that was not copied stays
// unconnected. The two lists must run in the same order, as they are paired by position and not by
// name.
void NodeGraphPrivate::restoreConnections(const std::list<NodeSerializationPtr>& serializations,
                                          const std::list<std::pair<std::string, NodeGuiPtr>>& newNodes,
                                          const std::map<std::string, std::string>& mapping) {
    auto record = serializations.begin();
    for (const auto& [oldName, item] : newNodes) {
        if (record == serializations.end()) break;
        const NodeSerializationPtr serialization = *record++;
        const NodePtr node = item->getNode();
        if (!node) continue;
        for (const auto& [inputLabel, inputName] : serialization->inputs) {
            // A record for a merge that names Blur1 as input, with Blur1 mapped to Blur2, looks
            // for the copy called Blur2. A name without an entry is used as it stands, which suits
            // nodes that kept theirs.
            const auto mapped = mapping.find(inputName);
            const std::string name = mapped != mapping.end() ? mapped->second : inputName;
            if (name.empty()) continue;
            const int index = node->getInputNumberFromLabel(inputLabel);
            // Inputs are matched by label, so one that the created node does not have is skipped
            // and the others are still connected.
            if (index == -1) continue;
            for (const auto& entry : newNodes) {
                const NodePtr other = entry.second->getNode();
                if (other && other->getScriptName() == name) {
                    NodeCollection::connectNodes(index, other, node, false);
                    break;
                }
            }
        }
    }
}

}  // namespace Ombrix
