/*
 * Keeps the rows of the dope sheet: one per node shown, with rows for its animatable parameters
 * and their dimensions, found through maps keyed by tree item. Adding a node stores its row before
 * announcing it, and removing one announces it before erasing, so listeners find the row in the
 * model both times. Graph walks relate a row to the readers, time nodes and group contents around
 * it. Signals from the parameter widgets and nodes come back to the two slots at the end, which
 * identify their row through the sender.
 */
#include "gui/dopesheet/DopeSheet.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QUndoStack>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/animation/Curve.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/node/graph/GraphWalk.h"
#include "engine/nodes/utility/GroupEnds.h"
#include "gui/dopesheet/DopeSheetImplementation.h"
#include "gui/dopesheet/DopeSheetSelectionModel.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/window/Gui.h"

namespace Ombrix {

// ---- Keys and rows ----------------------------------------------------------------------------------------------

bool DopeSheetKey::isSameKey(const DopeSheetKey& other) const {
    // The row is held weakly, so a key whose row has gone equals no key, not even itself. Row and
    // time decide alone: two keys at frame 10 of the same row are the same even when their values
    // differ.
    const DSKnobPtr mine = context.lock();
    const DSKnobPtr theirs = other.context.lock();
    return mine && theirs && mine == theirs && key.getTime() == other.key.getTime();
}

// A null widget is accepted and leaves the row without a parameter.
DSKnob::DSKnob(int dimension, QTreeWidgetItem* item, const KnobGuiPtr& knobGui)
    : _dimension(dimension), _item(item), _knobGui(knobGui), _knob(knobGui ? knobGui->getKnob() : KnobIPtr()) {}

QTreeWidgetItem* DSKnob::findDimTreeItem(int dimension) const {
    // The row's own item answers for the whole parameter (-1) on a root, and for dimension 0 on a
    // row that is not a root. Other requests look among the direct children: on a root, dimension
    // 1 gives the child that stores 1, and a dimension without a child gives null.
    if ((dimension == -1 && isMultiDimRoot()) || (dimension == 0 && !isMultiDimRoot())) return _item;
    if (!_item) return nullptr;
    for (int i = 0; i < _item->childCount(); ++i) {
        QTreeWidgetItem* child = _item->child(i);
        if (child->data(0, kItemDimensionRole).toInt() == dimension) return child;
    }
    return nullptr;
}

std::list<std::pair<KnobIWPtr, KnobGuiPtr>> knobsOfNodeGui(const NodeGuiPtr& nodeGui) {
    DockablePanel* panel = nodeGui ? nodeGui->getSettingsPanel() : nullptr;
    if (!panel) return {};
    return panel->getKnobsMapping();
}

namespace {

QTreeWidgetItem* makeKnobItem(QTreeWidgetItem* parent, const QString& text, DopeSheetItemType type, int dimension) {
    // The parent item owns the new one, so deleting a node's name item takes its parameter items
    // along.
    auto* item = new QTreeWidgetItem(parent, 0);
    item->setData(0, kItemTypeRole, int(type));
    item->setData(0, kItemDimensionRole, dimension);
    item->setText(0, text);
    item->setFlags(item->flags() & ~Qt::ItemFlags(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
    return item;
}

}  // namespace

DSNode::DSNode(DopeSheet* model, DopeSheetItemType type, const NodeGuiPtr& nodeGui, QTreeWidgetItem* nameItem)
    : _type(type), _nodeGui(nodeGui), _nameItem(nameItem) {
    for (const auto& [weakKnob, knobGui] : knobsOfNodeGui(nodeGui)) {
        const KnobIPtr knob = weakKnob.lock();
        // Both tests are needed for a row: a parameter may be able to animate and still have
        // animation switched off.
        if (!knob || !knobGui || !knob->canAnimate() || !knob->isAnimationEnabled()) continue;
        const int dims = knob->getDimension();
        const QString label = QString::fromStdString(knob->getLabel());
        // A parameter of two dimensions gets three rows, a root with -1 and children with 0 and 1,
        // all sharing one widget. A parameter of one dimension gets a single row with 0, directly
        // under the node's name.
        if (dims > 1) {
            QTreeWidgetItem* root = makeKnobItem(nameItem, label, eDopeSheetItemTypeKnobRoot, -1);
            _knobs[root] = std::make_shared<DSKnob>(-1, root, knobGui);
            for (int d = 0; d < dims; ++d) {
                QTreeWidgetItem* item = makeKnobItem(root, QString::fromStdString(knob->getDimensionName(d)),
                                                     eDopeSheetItemTypeKnobDim, d);
                _knobs[item] = std::make_shared<DSKnob>(d, item, knobGui);
            }
        } else {
            QTreeWidgetItem* item = makeKnobItem(nameItem, label, eDopeSheetItemTypeKnobDim, 0);
            _knobs[item] = std::make_shared<DSKnob>(0, item, knobGui);
        }
        // The connections outlive the row, which a closed panel takes away: a node given its rows again keeps one.
        QObject::connect(knobGui.get(), &KnobGui::keyFrameSet, model, &DopeSheet::onKeyframeSetOrRemoved,
                         Qt::UniqueConnection);
        QObject::connect(knobGui.get(), &KnobGui::keyFrameRemoved, model, &DopeSheet::onKeyframeSetOrRemoved,
                         Qt::UniqueConnection);
        QObject::connect(knobGui.get(), &KnobGui::refreshDopeSheet, model, &DopeSheet::onKeyframeSetOrRemoved,
                         Qt::UniqueConnection);
        // Each key is drawn by its interpolation, which the parameter's menu changes without setting a key.
        QObject::connect(knobGui.get(), &KnobGui::keyInterpolationChanged, model,
                         &DopeSheet::onKeyframeSetOrRemoved, Qt::UniqueConnection);
    }
    if (const NodePtr node = getInternalNode()) {
        QObject::connect(node.get(), &Node::labelChanged, model, &DopeSheet::onNodeNameChanged, Qt::UniqueConnection);
    }
}

DSNode::~DSNode() {
    // The parameter rows point at items below the name item, so they go before those items are
    // deleted.
    _knobs.clear();
    // Rows of other nodes that the tree nested under this one are theirs to delete: they leave this item first, so
    // that rows may go in any order.
    for (int i = _nameItem->childCount() - 1; i >= 0; --i) {
        // Counting down keeps the indexes still to be visited valid, since taking a child shifts
        // the ones after it.
        const int kind = _nameItem->child(i)->data(0, kItemTypeRole).toInt();
        if (kind != eDopeSheetItemTypeKnobRoot && kind != eDopeSheetItemTypeKnobDim) _nameItem->takeChild(i);
    }
    // The row owns its name item. Deleting it also detaches it from the tree, if it is still in
    // one, and deletes the parameter items left below it.
    delete _nameItem;
}

NodePtr DSNode::getInternalNode() const {
    const NodeGuiPtr gui = getNodeGui();
    return gui ? gui->getNode() : NodePtr();
}

bool DSNode::isTimeNode() const {
    // This relies on the order of the enum: a type inserted between these two counts as a time
    // node too.
    return _type >= eDopeSheetItemTypeRetime && _type <= eDopeSheetItemTypeFrameRange;
}

bool DSNode::isRangeDrawingEnabled() const {
    // The same reliance on enum order: each type from the reader to the group has its range drawn,
    // whatever is placed between them.
    return _type >= eDopeSheetItemTypeReader && _type <= eDopeSheetItemTypeGroup;
}

bool DSNode::containsNodeContext() const {
    for (int i = 0; i < _nameItem->childCount(); ++i) {
        // A child that is neither a parameter's root nor a dimension must be the name item of
        // another node, nested under this one.
        const int kind = _nameItem->child(i)->data(0, kItemTypeRole).toInt();
        if (kind != eDopeSheetItemTypeKnobRoot && kind != eDopeSheetItemTypeKnobDim) return true;
    }
    return false;
}

bool nodeHasAnimation(const NodeGuiPtr& nodeGui) {
    const NodePtr node = nodeGui ? nodeGui->getNode() : NodePtr();
    if (!node) return false;
    const KnobsVec& knobs = node->getKnobs();
    // The keys as the widgets show them: while the node renders, keys set or removed from the GUI wait in the
    // widget's curve, and reach the parameter's own when the render ends, with no key signal then.
    const auto animated = [](const KnobIPtr& k) {
        // A parameter that cannot animate is asked directly, without looking at its curves
        // dimension by dimension.
        if (!k || !k->canAnimate()) return k && k->hasAnimation();
        for (int d = 0; d < k->getDimension(); ++d) {
            // An expression counts as animation even where the dimension has no key.
            if (k->hasExpression(d)) return true;
            const CurvePtr shown = k->getGuiCurve(ViewSpec(0), d);
            const CurvePtr curve = shown ? shown : k->getCurve(ViewSpec(0), d);
            if (curve && curve->isAnimated()) return true;
        }
        return false;
    };
    return std::any_of(knobs.begin(), knobs.end(), animated);
}

int dopeSheetItemTypeOf(const NodePtr& node) {
    // The result 0 means that the node gets no row. A node outside any collection is among these.
    if (!node || !node->getGroup()) return 0;
    const EffectInstancePtr effect = node->getEffectInstance();
    if (!effect) return 0;
    const std::string id = node->getPluginID();
    // Readers, groups and time nodes are recognised before the parameters are looked at, so they
    // get a row even with nothing to animate. The tests below apply to the remaining nodes.
    if (id == kPluginIdRead) return eDopeSheetItemTypeReader;
    if (effect->getPluginID() == kPluginIdGroup) return eDopeSheetItemTypeGroup;
    if (id == kPluginIdOfxRetime) return eDopeSheetItemTypeRetime;
    if (id == kPluginIdOfxTimeOffset) return eDopeSheetItemTypeTimeOffset;
    if (id == kPluginIdOfxFrameRange) return eDopeSheetItemTypeFrameRange;
    if (dynamic_cast<GroupInput*>(effect.get()) || dynamic_cast<GroupOutput*>(effect.get())) return 0;
    if (node->isRotoNode() || node->isRotoPaintingNode()) return 0;
    const KnobsVec& knobs = node->getKnobs();
    if (knobs.empty()) return 0;
    // One parameter with animation enabled is enough; it need not have a key yet.
    const bool animatable =
        std::any_of(knobs.begin(), knobs.end(), [](const KnobIPtr& k) { return k && k->isAnimationEnabled(); });
    return animatable ? eDopeSheetItemTypeCommon : 0;
}

// ---- The model --------------------------------------------------------------------------------------------------

DopeSheet::DopeSheet(Gui* gui, DopeSheetEditor* editor, const TimeLinePtr& timeline)
    : _imp(std::make_unique<Implementation>()) {
    _imp->selection = std::make_unique<DopeSheetSelectionModel>(this);
    _imp->undoStack = new QUndoStack(this);
    _imp->editor = editor;
    _imp->timeline = timeline;
    _imp->gui = gui;
    if (gui) gui->registerNewUndoStack(_imp->undoStack);
}

DopeSheet::~DopeSheet() {
    // The rows leave the model before they go, so that what the tree tells while they go finds none of them; each
    // item leaves the tree before any is deleted, so that no deletion reaches another row's items.
    ItemNodeMap rows;
    // Swapping empties the model's map while the local one keeps each row alive until all items
    // are detached.
    rows.swap(_imp->nodes);
    for (const auto& [item, row] : rows) {
        // A nested item has to be taken from its parent and a top-level one from the tree widget;
        // an item in neither needs nothing.
        if (QTreeWidgetItem* parent = item->parent()) {
            parent->removeChild(item);
        } else if (QTreeWidget* tree = item->treeWidget()) {
            tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
        }
    }
    // Lets go of the rows here, while the selection model still exists, and not at the end of the
    // scope.
    rows.clear();
    _imp->selection.reset();
}

DopeSheetSelectionModel* DopeSheet::getSelectionModel() const { return _imp->selection.get(); }

DopeSheetEditor* DopeSheet::getEditor() const { return _imp->editor; }

QUndoStack* DopeSheet::getUndoStack() const { return _imp->undoStack; }

int DopeSheet::getCurrentFrame() const {
    // The conversion drops any fraction of the frame.
    return _imp->timeline ? static_cast<int>(_imp->timeline->currentFrame()) : 0;
}

// Returns a copy that shares the rows, so a caller can go through it while nodes are added to or
// removed from the model.
DopeSheet::ItemNodeMap DopeSheet::getItemNodeMap() const { return _imp->nodes; }

void DopeSheet::addNode(const NodeGuiPtr& nodeGui) {
    const NodePtr node = nodeGui ? nodeGui->getNode() : NodePtr();
    // A null node gives 0 here, so this test also guards the use of the widget below.
    const int type = dopeSheetItemTypeOf(node);
    if (!type) return;
    // The row's constructor takes its parameters from the settings panel and finds none without
    // one, so the panel must exist first.
    nodeGui->ensurePanelCreated();
    const DSNodePtr row = createDSNode(nodeGui, DopeSheetItemType(type));
    // Stored before the signal, so that a listener can already look the row up by its item.
    _imp->nodes[row->getTreeItem()] = row;
    Q_EMIT nodeAdded(row.get());
}

DSNodePtr DopeSheet::createDSNode(const NodeGuiPtr& nodeGui, DopeSheetItemType type) {
    const NodePtr node = nodeGui->getNode();
    // The item starts outside any tree, and the row made below takes ownership of it.
    auto* nameItem = new QTreeWidgetItem(static_cast<QTreeWidgetItem*>(nullptr), 0);
    nameItem->setText(0, QString::fromStdString(node ? node->getLabel() : std::string()));
    nameItem->setData(0, kItemTypeRole, int(type));
    nameItem->setData(0, kItemVisibleRole, true);
    return std::make_shared<DSNode>(this, type, nodeGui, nameItem);
}

void DopeSheet::removeNode(NodeGui* nodeGui) {
    DSNodePtr row;
    for (const auto& [item, candidate] : _imp->nodes) {
        // Compares addresses without touching the widget passed in.
        if (candidate->getNodeGui().get() == nodeGui) {
            row = candidate;
            break;
        }
    }
    if (!row) return;
    // The selection lets go first, then listeners are told while the row and its items still
    // exist; erasing earlier would leave them unable to look the row up.
    _imp->selection->onNodeAboutToBeRemoved(row);
    Q_EMIT nodeAboutToBeRemoved(row.get());
    // The local pointer still holds the row during the erase, so its item, which is the key, is
    // not deleted before the function returns.
    _imp->nodes.erase(row->getTreeItem());
}

// Searches all rows, since the map is keyed by tree item and not by node. A row whose node has
// gone matches nothing.
DSNodePtr DopeSheet::findDSNode(Node* node) const {
    if (!node) return {};
    for (const auto& [item, row] : _imp->nodes) {
        if (row->getInternalNode().get() == node) return row;
    }
    return {};
}

DSNodePtr DopeSheet::findDSNode(const KnobIPtr& knob) const {
    if (!knob) return {};
    for (const auto& [item, row] : _imp->nodes) {
        for (const auto& [knobItem, knobRow] : row->getItemKnobMap()) {
            const KnobGuiPtr gui = knobRow->getKnobGui();
            // Matches through the widget and returns the row of the node that holds the parameter,
            // not the parameter's own row.
            if (gui && gui->getKnob() == knob) return row;
        }
    }
    return {};
}

DSKnobPtr DopeSheet::findDSKnob(const KnobGui* knobGui) const {
    if (!knobGui) return {};
    // A parameter of several dimensions has a row of its own above one row per dimension: that row, whatever the
    // order in which the rows are kept.
    DSKnobPtr found;
    for (const auto& [item, row] : _imp->nodes) {
        for (const auto& [knobItem, knobRow] : row->getItemKnobMap()) {
            if (knobRow->getKnobGui().get() != knobGui) continue;
            // A root ends the search at once, while a dimension's row is only remembered in case
            // no root turns up.
            if (knobRow->isMultiDimRoot()) return knobRow;
            if (!found) found = knobRow;
        }
    }
    return found;
}

DSKnobPtr DopeSheet::findDSKnob(const KnobIPtr& knob, int dimension) const {
    if (!knob) return {};
    for (const auto& [item, row] : _imp->nodes) {
        for (const auto& [knobItem, knobRow] : row->getItemKnobMap()) {
            // The dimension must match exactly: for a parameter of three dimensions -1 gives the
            // root and 0 to 2 its children, while for a parameter of one dimension only 0 finds a
            // row.
            if (knobRow->getDimension() == dimension && knobRow->getInternalKnob() == knob) return knobRow;
        }
    }
    return {};
}

DSNodePtr DopeSheet::mapNameItemToDSNode(QTreeWidgetItem* item) const {
    // Only name items are keys here, so a parameter's item gives null; the climb in
    // `findParentDSNode` accepts both.
    const auto found = _imp->nodes.find(item);
    return found == _imp->nodes.end() ? DSNodePtr() : found->second;
}

DSNodePtr DopeSheet::findParentDSNode(QTreeWidgetItem* item) const {
    // The climb starts at the item itself, so a name item finds its own row, and an item in nested
    // rows finds the innermost node around it.
    for (; item; item = item->parent()) {
        const auto found = _imp->nodes.find(item);
        if (found != _imp->nodes.end()) return found->second;
    }
    return {};
}

DSKnobPtr DopeSheet::mapNameItemToDSKnob(QTreeWidgetItem* item) const {
    const DSNodePtr row = findParentDSNode(item);
    if (!row) return {};
    // A name item finds its node's row above but is no key of the parameter map, so it gives null.
    const auto found = row->getItemKnobMap().find(item);
    return found == row->getItemKnobMap().end() ? DSKnobPtr() : found->second;
}

// ---- Graph queries ----------------------------------------------------------------------------------------------

bool DopeSheet::isPartOfGroup(DSNode* row) const {
    const NodePtr node = row ? row->getInternalNode() : NodePtr();
    const NodeCollectionPtr group = node ? node->getGroup() : NodeCollectionPtr();
    // Belonging to a collection is not enough: one that is not a `NodeGroup` does not count.
    return std::dynamic_pointer_cast<NodeGroup>(group) != nullptr;
}

DSNodePtr DopeSheet::getGroupDSNode(DSNode* row) const {
    const NodePtr node = row ? row->getInternalNode() : NodePtr();
    const auto group = std::dynamic_pointer_cast<NodeGroup>(node ? node->getGroup() : NodeCollectionPtr());
    if (!group) return {};
    // Also null when the group's own node has no row.
    return findDSNode(group->getNode().get());
}

namespace {

template <typename Weak>
std::vector<NodePtr> locked(const Weak& nodes) {
    std::vector<NodePtr> live;
    // A node that has gone stays in the list as null, so whoever goes through the result must
    // expect null entries.
    for (const NodeWPtr& weak : nodes) live.push_back(weak.lock());
    return live;
}

std::vector<NodePtr> inputsOf(const NodePtr& node) {
    return locked(node->getGuiInputs());
}

/// The inputs of `node`, where a group's Input node leads on to what feeds the group through it outside, and a
/// group leads on to what its Output node shows, so that a clip comes from the reader that plays through the group.
std::vector<NodePtr> inputsAcrossGroupsOf(const NodePtr& node) {
    if (node->getPluginID() == kPluginIdInput) {
        if (const auto group = std::dynamic_pointer_cast<NodeGroup>(node->getGroup())) {
            // An Input node with nothing connected outside has no inputs at all, and the walk ends
            // there.
            if (const NodePtr outside = group->getRealInputForInput(true, node)) return {outside};
        }
        return {};
    }
    if (NodeGroup* group = node->isEffectGroup()) {
        // A group whose Output shows nothing falls through to its own inputs below, so the walk
        // passes over it as over an ordinary node.
        if (const NodePtr shown = group->getOutputNodeInput(true)) return {shown};
    }
    return inputsOf(node);
}

std::vector<NodePtr> outputsOf(const NodePtr& node) {
    return locked(node->getGuiOutputs());
}

/// The first node that `matches` among those reached from `node` through `next` (its inputs or its outputs),
/// depth first, each once; `node` itself is none of them. Null when there is none.
template <typename Next, typename Matches>
NodePtr firstReached(const NodePtr& node, Next next, Matches matches) {
    NodePtr found;
    walkDepthFirst(std::vector<NodePtr>{node}, [&](const NodePtr& reached) -> std::vector<NodePtr> {
        // The walk cannot be broken off from here. Once a node is found, each further visit
        // returns no successors, so what is left runs out and the first match stands.
        if (found) return {};
        // The start is skipped as a match but its successors are still followed.
        if (reached != node && matches(*reached)) {
            found = reached;
            return {};
        }
        return next(reached);
    });
    return found;
}

bool isTimeNodeID(const std::string& id) {
    // These must be the same plugins that `dopeSheetItemTypeOf` gives the time node types; one
    // added only there would be missed by the search through the outputs.
    return id == kPluginIdOfxRetime || id == kPluginIdOfxTimeOffset || id == kPluginIdOfxFrameRange;
}

}  // namespace

std::vector<DSNodePtr> DopeSheet::getImportantNodes(DSNode* row) const {
    std::vector<DSNodePtr> rows;
    const NodePtr node = row ? row->getInternalNode() : NodePtr();
    if (!node) return rows;
    if (row->getItemType() == eDopeSheetItemTypeGroup) {
        if (NodeGroup* group = node->isEffectGroup()) {
            // Takes the direct members that have a row. A group inside this one is listed itself,
            // but not what it contains.
            for (const NodePtr& inner : group->getNodes()) {
                if (DSNodePtr innerRow = findDSNode(inner.get())) rows.push_back(innerRow);
            }
        }
    } else if (row->isTimeNode()) {
        // Takes everything upstream, not just the direct inputs. It follows plain inputs, so a
        // group on the way is passed from the outside and its contents are not listed.
        for (const NodePtr& input : reachableFrom(inputsOf(node), inputsOf)) {
            if (DSNodePtr inputRow = findDSNode(input.get())) rows.push_back(inputRow);
        }
    }
    return rows;
}

DSNodePtr DopeSheet::getNearestTimeNodeFromOutputs(DSNode* row) const {
    const NodePtr node = row ? row->getInternalNode() : NodePtr();
    if (!node) return {};
    const NodePtr found =
        firstReached(node, outputsOf, [](const Node& output) { return isTimeNodeID(output.getPluginID()); });
    // The nearest time node decides: if it has no row the result is null, and no farther one is
    // tried.
    return found ? findDSNode(found.get()) : DSNodePtr();
}

NodePtr DopeSheet::getNearestReader(DSNode* row) const {
    const NodePtr node = row ? row->getInternalNode() : NodePtr();
    if (!node) return {};
    // Returns the node and not a row, so a reader without a row is found too. For a reader's own
    // row the search gives the next reader upstream.
    return firstReached(node, inputsAcrossGroupsOf,
                        [](const Node& input) { return input.getPluginID() == kPluginIdRead; });
}

NodePtr DopeSheet::getNearestReader(DSNode* row, std::vector<NodePtr>* between) const {
    // Emptied before anything can fail, so a null result leaves no nodes from an earlier call.
    between->clear();
    const NodePtr node = row ? row->getInternalNode() : NodePtr();
    if (!node) return {};
    // The same walk, each node remembering the one it was reached from: the walk reaches a node through the last
    // of the nodes met before it that lead to it.
    std::unordered_map<NodePtr, NodePtr> reachedFrom;
    std::unordered_set<NodePtr> met;
    NodePtr found;
    walkDepthFirst(std::vector<NodePtr>{node}, [&](const NodePtr& reached) -> std::vector<NodePtr> {
        met.insert(reached);
        if (found) return {};
        if (reached != node && reached->getPluginID() == kPluginIdRead) {
            found = reached;
            return {};
        }
        std::vector<NodePtr> next = inputsAcrossGroupsOf(reached);
        for (const NodePtr& input : next) {
            // A later node overwrites the origin until the input is visited. If A leads to B and
            // C, and B to C as well, C is first noted from A, then from B, which is the way a
            // depth-first walk reaches it. Nodes already met keep their origin, so the way back
            // has no loop.
            if (input && !met.count(input)) reachedFrom[input] = reached;
        }
        return next;
    });
    if (!found) return {};
    // Goes back from the reader and inserts at the front, which leaves the list running from the
    // row towards the reader. With A fed by B, B by C and C by the reader, the steps are C, then
    // B, then a stop at A, giving B, C. A reader feeding A directly gives an empty list.
    for (auto step = reachedFrom.find(found); step != reachedFrom.end() && step->second != node;
         step = reachedFrom.find(step->second)) {
        between->insert(between->begin(), step->second);
    }
    return found;
}

std::vector<NodePtr> DopeSheet::getNodesFeeding(DSNode* row) const {
    std::vector<NodePtr> feeding;
    const NodePtr node = row ? row->getInternalNode() : NodePtr();
    if (!node) return feeding;
    walkDepthFirst(std::vector<NodePtr>{node}, [&](const NodePtr& reached) {
        // The row's own node comes first in the list.
        feeding.push_back(reached);
        // The walk jumps across group borders, over the Output node on the way in and over the
        // group's node on the way out, so both are added by hand. For a reader feeding a group of
        // Input, Blur and Output that feeds A, the list is A, group, Output, Blur, Input, group,
        // reader. The group appears twice, so callers must accept duplicates.
        if (NodeGroup* group = reached->isEffectGroup()) {
            if (const NodePtr output = group->getOutputNode(true)) feeding.push_back(output);
        } else if (reached->getPluginID() == kPluginIdInput) {
            if (const auto group = std::dynamic_pointer_cast<NodeGroup>(reached->getGroup())) {
                if (const NodePtr groupNode = group->getNode()) feeding.push_back(groupNode);
            }
        }
        return inputsAcrossGroupsOf(reached);
    });
    return feeding;
}

// ---- Following the engine and the widgets ------------------------------------------------------------------------

void DopeSheet::onNodeNameChanged(QString name) {
    // The node is known only as the sender, so a direct call, without a signal, changes nothing.
    auto* node = qobject_cast<Node*>(sender());
    if (!node) return;
    if (const DSNodePtr row = findDSNode(node)) row->getTreeItem()->setText(0, name);
}

void DopeSheet::onKeyframeSetOrRemoved() {
    if (auto* knobGui = qobject_cast<KnobGui*>(sender())) {
        // For a parameter of several dimensions this is the root's row, so the signal does not
        // tell which dimension changed.
        if (const DSKnobPtr row = findDSKnob(knobGui)) Q_EMIT keyframeSetOrRemoved(row.get());
    }
    // Sent even when no row matches, as for a widget whose row has been removed while its
    // connection remains.
    Q_EMIT modelChanged();
}

}  // namespace Ombrix
