#include <QCoreApplication>
#include <QGraphicsItem>
#include <QLineF>
#include <QRectF>

#include "gui/nodegraph/GroupFromSelectionCommand.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "engine/app/AppInstance.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/Dialogs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/group/NodeTrees.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/nodes/utility/Backdrop.h"
#include "engine/nodes/utility/GroupEnds.h"
#include "engine/project/Project.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/serialization/NodeSerialization.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/NodeClipBoard.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/ExpressionReads.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/ProjectGuiSerialization.h"

namespace Ombrix {

namespace {

/// The greatest x of the part of `line` that lies in `box`; none when the line does not meet the box.
std::optional<double> rightmostWithin(const QLineF& line, const QRectF& box) {
    QPointF a = line.p1(), b = line.p2();
    if (a.y() > b.y()) std::swap(a, b);
    if (b.y() < box.top() || a.y() > box.bottom()) return std::nullopt;
    // The part of the line within the box's rows.
    const auto atY = [&](double y) {
        return b.y() == a.y() ? a : QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y);
    };
    const QPointF top = a.y() < box.top() ? atY(box.top()) : a;
    const QPointF bottom = b.y() > box.bottom() ? atY(box.bottom()) : b;
    const double left = std::min(top.x(), bottom.x()), right = std::max(top.x(), bottom.x());
    if (right < box.left() || left > box.right()) return std::nullopt;
    return right;
}

NodeGuiPtr itemOf(const NodePtr& node) {
    return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
}

NodePtr createBuiltin(const AppInstancePtr& app, const char* pluginID, const NodeCollectionPtr& group) {
    CreateNodeArgs args(pluginID, group);
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    args.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
    return app->createNode(args);
}

/// The selected item showing a node of that script name.
NodeGuiPtr selectedItemNamed(const NodesGuiList& items, const std::string& scriptName) {
    for (const NodeGuiPtr& item : items) {
        const NodePtr node = item->getNode();
        if (node && node->getScriptName_mt_safe() == scriptName) return item;
    }
    return nullptr;
}

/// Whether `node` feeds a node that is not among `nodes`; with `ignoreViewers`, viewers do not count.
bool feedsOutside(const NodePtr& node, const NodesList& nodes, bool ignoreViewers = false) {
    for (const NodeWPtr& weak : node->getGuiOutputs()) {
        const NodePtr output = weak.lock();
        if (!output || std::find(nodes.begin(), nodes.end(), output) != nodes.end()) continue;
        if (!ignoreViewers || !output->isEffectViewer()) return true;
    }
    return false;
}

/// Gives `copy` the ties of `original` to nodes that are not among `copied`, which the links restored from the
/// records cannot reach from inside the group: the copy of a clone follows the same master, a copied parameter
/// linked to a node that stays outside follows it still, and an expression reading such a node reads it from inside
/// the group.
void keepTiesToOutside(const Node& original, const NodePtr& copy, const NodesList& copied) {
    const EffectInstancePtr copyEffect = copy ? copy->getEffectInstance() : nullptr;
    if (!copyEffect) return;
    const auto staysOutside = [&](const NodePtr& node) {
        return node && node->isActivated() && std::find(copied.begin(), copied.end(), node) == copied.end();
    };
    const NodeCollectionPtr home = original.getGroup();
    const EffectInstancePtr originalEffect = original.getEffectInstance();
    const std::optional<ScriptLocation> location =
        originalEffect ? originalEffect->getScriptLocation() : std::optional<ScriptLocation>();
    if (home && location) {
        NodesList siblings;
        home->getActiveNodes(&siblings);
        std::set<std::string> outside;
        for (const NodePtr& node : siblings) {
            if (staysOutside(node)) outside.insert(node->getScriptName());
        }
        const std::string path = location->groupPath.empty() ? "app" : "app." + location->groupPath;
        for (const KnobIPtr& knob : copyEffect->getKnobs_mt_safe()) {
            for (int d = 0; d < knob->getDimension(); ++d) {
                const std::string expression = knob->getExpression(d);
                if (expression.empty()) continue;
                const std::string moved = readingThrough(expression, outside, path, true);
                if (moved == expression) continue;
                try {
                    knob->setExpression(d, moved, knob->isExpressionUsingRetVariable(d), false);
                } catch (const std::exception&) {
                    // The copy keeps the expression it had, which the parameter's warning tells of.
                }
            }
        }
    }
    if (const NodePtr master = original.getMasterNode()) {
        // The clone of a copied master is tied to that master's copy when the copies take the originals' place.
        if (!staysOutside(master)) return;
        copyEffect->unslaveAllKnobs();
        copyEffect->slaveAllKnobs(master->getEffectInstance().get(), false);
        return;
    }
    const auto keepLinks = [&](const KnobIPtr& knob, const KnobIPtr& own) {
        // An alias of a parameter outside stays its alias, unless the copy follows something of its own already.
        const KnobIPtr alias = knob->getAliasMaster();
        if (own && alias && !own->getAliasMaster() && staysOutside(nodeOwningKnob(alias))) {
            bool free = true;
            for (int d = 0; d < own->getDimension(); ++d) free = free && !own->isSlave(d);
            if (free && own->setKnobAsAliasOfThis(alias, true)) return;
        }
        for (int d = 0; own && d < knob->getDimension() && d < own->getDimension(); ++d) {
            const std::pair<int, KnobIPtr> master = knob->getMaster(d);
            if (!master.second || own->isSlave(d) || !staysOutside(nodeOwningKnob(master.second))) continue;
            own->slaveTo(d, master.second, master.first);
        }
    };
    for (const KnobIPtr& knob : original.getKnobs()) keepLinks(knob, copyEffect->getKnobByName(knob->getName()));
    // The shapes and strokes of a roto node, in every layer, each by its copy of the same name.
    const RotoContextPtr originalRoto = original.getRotoContext();
    const RotoContextPtr copyRoto = copy->getRotoContext();
    if (!originalRoto || !copyRoto) return;
    for (const KnobIPtr& knob : originalRoto->getItemsKnobs()) {
        const RotoDrawableItemPtr item = originalRoto->getItemOwningKnob(*knob);
        const auto counterpart = std::dynamic_pointer_cast<RotoDrawableItem>(
            item ? copyRoto->getItemByName(item->getScriptName()) : nullptr);
        if (counterpart) keepLinks(knob, counterpart->getKnobByName(knob->getName()));
    }
}

}  // namespace

bool NodeGraph::copyNodesAndCreateInGroup(const NodesGuiList& items, const NodeCollectionPtr& group,
                                          std::list<std::pair<std::string, NodeGuiPtr>>* created) {
    const AppInstancePtr app = getApp();
    if (!app || !group) return false;
    struct CreatingTree {
        std::weak_ptr<AppInstance> app;
        ~CreatingTree() {
            if (const AppInstancePtr a = app.lock()) a->setIsCreatingNodeTree(false);
        }
    } mark{app};
    app->setIsCreatingNodeTree(true);

    NodeClipBoard clipboard;
    _imp->copyNodesInternal(items, clipboard);
    // The copy takes the nodes inside the backdrops among `items` as it stands now, which may hold the new group
    // itself, placed where the backdrop is: only the nodes asked for go into the group.
    {
        auto record = clipboard.nodes.begin();
        auto ui = clipboard.nodesUI.begin();
        while (record != clipboard.nodes.end()) {
            const NodePtr source = *record ? (*record)->node : nullptr;
            const bool asked = std::any_of(items.begin(), items.end(),
                                           [&](const NodeGuiPtr& item) { return item && item->getNode() == source; });
            if (asked) {
                ++record;
                if (ui != clipboard.nodesUI.end()) ++ui;
                continue;
            }
            record = clipboard.nodes.erase(record);
            if (ui != clipboard.nodesUI.end()) ui = clipboard.nodesUI.erase(ui);
        }
    }
    std::map<std::string, std::string> mapping;
    auto ui = clipboard.nodesUI.begin();
    std::list<NodeSerializationPtr> copied;
    for (const NodeSerializationPtr& record : clipboard.nodes) {
        const std::shared_ptr<NodeGuiSerialization> uiRecord = ui != clipboard.nodesUI.end() ? *ui++ : nullptr;
        const NodeGuiPtr copy = _imp->pasteNode(record, uiRecord, QPointF(0, 0), group, std::string(), false, &mapping);
        if (!copy) continue;
        mapping[record->scriptName] = copy->getNode()->getScriptName();
        created->emplace_back(record->scriptName, copy);
        copied.push_back(record);
    }
    if (created->size() != clipboard.nodes.size()) return false;

    NodeGraphPrivate::restoreConnections(copied, *created, mapping);
    NodesList linkTargets;
    group->getActiveNodes(&linkTargets);
    if (auto* groupEffect = dynamic_cast<NodeGroup*>(group.get())) {
        if (const NodePtr groupNode = groupEffect->getNode()) linkTargets.push_back(groupNode);
    }
    auto record = copied.begin();
    for (const auto& entry : *created) {
        if (const NodePtr node = entry.second->getNode()) node->restoreKnobsLinks(**record, linkTargets, mapping);
        ++record;
    }
    NodesList originals;
    for (const NodeGuiPtr& item : items) {
        if (const NodePtr node = item->getNode()) originals.push_back(node);
    }
    for (const auto& [name, copy] : *created) {
        if (const NodeGuiPtr original = selectedItemNamed(items, name)) {
            keepTiesToOutside(*original->getNode(), copy->getNode(), originals);
        }
    }
    app->setIsCreatingNodeTree(false);
    if (const ProjectPtr project = app->getProject()) project->forceComputeInputDependentDataOnAllTrees();
    return true;
}

void NodeGraph::createGroupFromSelection() {
    const NodesGuiList selection = getSelectedNodes();
    if (selection.empty()) return;
    QString error;
    GroupFromSelectionCommand* command = GroupFromSelectionCommand::create(this, selection, &error);
    if (!command) {
        Dialogs::errorDialog(QCoreApplication::translate("NodeGraph", "Group from selection").toStdString(),
                             error.toStdString());
        return;
    }
    pushUndoCommand(command);
}

GroupFromSelectionCommand::GroupFromSelectionCommand(NodeGraph* graph, const NodesGuiList& selection)
    : _graph(graph), _selectedItems(selection.begin(), selection.end()) {
    setText(tr("Group from selection"));
}

GroupFromSelectionCommand* GroupFromSelectionCommand::create(NodeGraph* graph, const NodesGuiList& selection,
                                                             QString* error) {
    const AppInstancePtr app = graph ? graph->getApp() : nullptr;
    // A backdrop goes into the group with the nodes it holds, at any depth, as it is copied and deleted with them.
    NodesGuiList wanted = selection;
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        if (!*it) continue;
        for (const NodeGuiPtr& inside : graph->getNodesWithinBackdrop(*it)) {
            if (std::find(wanted.begin(), wanted.end(), inside) == wanted.end()) wanted.push_back(inside);
        }
    }
    NodesGuiList items;
    NodesList originals;
    QPointF mean;
    for (const NodeGuiPtr& item : wanted) {
        const NodePtr node = item ? item->getNode() : nullptr;
        // A viewer stays outside, where it watches the group in place of the node it watched.
        if (!node || !node->isActivated() || node->isEffectViewer()) continue;
        // So do the Input and Output nodes of the group that the graph shows: they are that group's inputs and
        // output, and feed and take the new group in place of the nodes they fed and took.
        const EffectInstancePtr effect = node->getEffectInstance();
        if (dynamic_cast<GroupInput*>(effect.get()) || dynamic_cast<GroupOutput*>(effect.get())) continue;
        items.push_back(item);
        originals.push_back(node);
        mean += item->getPos_mt_safe();
    }
    if (!app || items.empty()) {
        *error = tr("Nothing to group.");
        return nullptr;
    }
    mean /= double(items.size());

    // The group has one output: a selection whose several chains feed nodes outside it cannot be grouped.
    {
        std::list<NodesTree> trees;
        extractTreesFromNodes(originals, trees);
        int feeding = 0;
        for (const NodesTree& tree : trees) {
            if (tree.head.node && feedsOutside(tree.head.node, originals)) ++feeding;
        }
        if (feeding > 1) {
            *error = tr("More than one chain of the selection feeds nodes outside it, but a group has a single "
                        "output. Group each chain on its own.");
            return nullptr;
        }
        // Only the last node of a chain gives the group its result: a node before it that a node outside takes
        // too would leave that node without its input. A viewer watching it just loses what it shows.
        for (const NodePtr& node : originals) {
            const bool head = std::any_of(trees.begin(), trees.end(),
                                          [&](const NodesTree& tree) { return tree.head.node == node; });
            if (!head && feedsOutside(node, originals, true)) {
                *error = tr("%1 feeds nodes outside the selection as well as the nodes after it, but a group gives "
                            "out only the result of its last node. Select the nodes that take %1 too, or leave it "
                            "out.")
                             .arg(QString::fromStdString(node->getLabel()));
                return nullptr;
            }
        }
    }

    CreateNodeArgs args("velkafx.built-in.Group", graph->getGroup());
    args.setProperty<bool>(kCreateNodeArgsPropNodeGroupDisableCreateInitialNodes, true);
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    args.setProperty<bool>(kCreateNodeArgsPropAddUndoRedoCommand, false);
    NodePtr groupNode;
    try {
        groupNode = app->createNode(args);
    } catch (const std::exception& e) {
        *error = QString::fromStdString(e.what());
    }
    const auto groupEffect = groupNode ? std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance()) : nullptr;
    const NodeGuiPtr groupItem = itemOf(groupNode);
    const auto abandon = [&](const QString& why) -> GroupFromSelectionCommand* {
        if (groupNode) groupNode->destroyNode(true, false);
        graph->setSelection(selection);
        *error = why;
        return nullptr;
    };
    if (!groupEffect || !groupItem) return abandon(tr("The group node could not be created."));
    groupItem->setPosition(mean.x(), mean.y());
    const NodeCollectionPtr group(groupEffect, static_cast<NodeCollection*>(groupEffect.get()));

    std::list<std::pair<std::string, NodeGuiPtr>> created;
    if (!graph->copyNodesAndCreateInGroup(items, group, &created)) {
        return abandon(tr("The selected nodes could not all be copied into the group."));
    }

    std::unique_ptr<GroupFromSelectionCommand> command(new GroupFromSelectionCommand(graph, items));
    command->_groupItem = groupItem;
    std::set<std::string> grouped;
    ReadNames::Group& readGroup = command->_readNames.groups.emplace_back();
    readGroup.name = groupNode->getScriptName();
    readGroup.node = groupNode;
    for (const auto& [name, copy] : created) {
        if (const NodeGuiPtr original = selectedItemNamed(items, name)) {
            command->_copies.emplace_back(original->getNode(), copy->getNode());
            const std::string originalName = original->getNode()->getScriptName();
            grouped.insert(originalName);
            command->_readNames.siblings[originalName] = original->getNode();
            readGroup.members[originalName] = copy->getNode();
        }
    }
    // The expressions of the nodes left outside that read a grouped node read its copy, which keeps its name, in
    // the group.
    NodesList siblings;
    graph->getGroup()->getActiveNodes(&siblings);
    const std::vector<std::string> graphPaths = graphPathsOf(*graph->getGroup());
    command->_readNames.graphPaths = graphPaths;
    command->_readNames.graph = graph->getGroup();
    // A copy that read a grouped node by its full name reads that node's copy by its new full name.
    for (const auto& entry : created) {
        const NodePtr copy = entry.second->getNode();
        const EffectInstancePtr effect = copy ? copy->getEffectInstance() : nullptr;
        if (!effect) continue;
        for (const KnobIPtr& knob : effect->getKnobs_mt_safe()) {
            for (int d = 0; d < knob->getDimension(); ++d) {
                const std::string expression = knob->getExpression(d);
                if (expression.empty()) continue;
                const std::string moved =
                    readingByFullNameThrough(expression, grouped, groupNode->getScriptName(), graphPaths);
                if (moved == expression) continue;
                try {
                    knob->setExpression(d, moved, knob->isExpressionUsingRetVariable(d), false);
                } catch (const std::exception&) {
                    // The copy keeps the expression it had, which the parameter's warning tells of.
                }
            }
        }
    }

    for (const NodePtr& node : siblings) {
        const EffectInstancePtr effect = node->getEffectInstance();
        if (!effect || node == groupNode || std::find(originals.begin(), originals.end(), node) != originals.end()) {
            continue;
        }
        for (const KnobIPtr& knob : effect->getKnobs_mt_safe()) {
            for (int d = 0; d < knob->getDimension(); ++d) {
                const std::string expression = knob->getExpression(d);
                const std::string moved =
                    expression.empty() ? expression
                                       : readingThrough(expression, grouped, groupNode->getScriptName(), false,
                                                        graphPaths);
                if (moved == expression) continue;
                command->_outsideReads.push_back({knob, d, expression, moved, knob->isExpressionUsingRetVariable(d)});
            }
        }
    }

    NodesList copies;
    for (const auto& entry : created) copies.push_back(entry.second->getNode());
    std::list<NodesTree> trees;
    extractTreesFromNodes(copies, trees);
    // The group's Output node gives the result of the chain that nodes outside take, as they take the group in its
    // place; when none does, that of the first chain.
    const NodesTree* outputTree = nullptr;
    for (const NodesTree& tree : trees) {
        const NodeGuiPtr item = tree.head.node ? selectedItemNamed(items, tree.head.node->getScriptName_mt_safe()) : nullptr;
        if (item && feedsOutside(item->getNode(), originals)) {
            outputTree = &tree;
            break;
        }
    }
    int inputCounter = 0;
    bool outputCreated = false;
    // The Input nodes of fed and of free inputs, with the place each would take, placed once every other node stands.
    std::vector<std::pair<NodePtr, QPointF>> fedInputNodes, freeInputNodes;
    std::optional<std::pair<NodePtr, QPointF>> outputNode;
    for (const NodesTree& tree : trees) {
        // A backdrop stands alone: it has nothing to take in and no image to give the Output node.
        if (!tree.head.node || dynamic_cast<Backdrop*>(tree.head.node->getEffectInstance().get())) continue;
        const NodeGuiPtr outputItem = selectedItemNamed(items, tree.head.node->getScriptName_mt_safe());
        if (!outputItem) continue;
        // Gives input i of the copy of a selected node an Input node of the group, and the group's next input what
        // fed the selected node there.
        const auto addGroupInput = [&](const NodePtr& copy, const NodeGuiPtr& originalItem, int i, int* freeInputs) {
            const NodePtr original = originalItem->getNode();
            const NodePtr feed = original->getRealGuiInput(i);
            const NodePtr input = createBuiltin(app, "velkafx.built-in.Input", group);
            if (!input) return;
            input->setLabel(original->getLabel() + "_" + original->getInputLabel(i));
            double cx = 0, cy = 0, ox = 0, oy = 0;
            copy->getPosition(&cx, &cy);
            originalItem->getPosition(&ox, &oy);
            if (feed) {
                double fx = 0, fy = 0;
                feed->getPosition(&fx, &fy);
                fedInputNodes.emplace_back(input, QPointF(cx + fx - ox, cy + fy - oy));
            } else {
                // Nothing fed it: the Input node goes just above the copy, beside those of its other free inputs.
                double w = 0, h = 0;
                input->getSize(&w, &h);
                freeInputNodes.emplace_back(input, QPointF(cx + *freeInputs * (w + 20), cy - h - 50));
                ++*freeInputs;
            }
            copy->connectInput(input, i);
            if (feed) groupNode->connectInput(feed, inputCounter);
            ++inputCounter;
        };
        for (const TreeEntryPoint& entry : tree.entryPoints) {
            const NodePtr copy = entry.node;
            const NodeGuiPtr originalItem = copy ? selectedItemNamed(items, copy->getScriptName_mt_safe()) : nullptr;
            const NodePtr original = originalItem ? originalItem->getNode() : nullptr;
            if (!original) continue;
            // The inputs that the graph shows on the node: of many free inputs of a merge, one.
            const int count = original->getNInputs();
            std::vector<bool> shown(count), connected(count);
            for (int i = 0; i < count; ++i) {
                shown[i] = original->isInputVisible(i);
                connected[i] = original->getRealGuiInput(i) != nullptr;
            }
            offerOneFreeInput(*original, connected, &shown);
            int freeInputs = 0;
            for (int i = 0; i < count; ++i) {
                if (shown[i]) addGroupInput(copy, originalItem, i, &freeInputs);
            }
        }
        // A node further down that also takes a node from outside the selection keeps that input through the group,
        // so that the group gives the picture its nodes gave.
        NodesList further = tree.innerNodes;
        const bool headIsEntry = std::any_of(tree.entryPoints.begin(), tree.entryPoints.end(),
                                             [&](const TreeEntryPoint& entry) { return entry.node == tree.head.node; });
        if (!headIsEntry) further.push_back(tree.head.node);
        for (const NodePtr& copy : further) {
            const NodeGuiPtr originalItem = copy ? selectedItemNamed(items, copy->getScriptName_mt_safe()) : nullptr;
            const NodePtr original = originalItem ? originalItem->getNode() : nullptr;
            if (!original) continue;
            int freeInputs = 0;
            for (int i = 0; i < original->getNInputs(); ++i) {
                const NodePtr feed = original->isInputVisible(i) ? original->getRealGuiInput(i) : nullptr;
                if (feed && std::find(originals.begin(), originals.end(), feed) == originals.end()) {
                    addGroupInput(copy, originalItem, i, &freeInputs);
                }
            }
        }
        const NodePtr head = tree.head.node;
        if (!outputCreated && (!outputTree || &tree == outputTree)) {
            if (const NodePtr output = createBuiltin(app, "velkafx.built-in.Output", group)) {
                double x = 0, y = 0, w = 0, h = 0;
                head->getPosition(&x, &y);
                head->getSize(&w, &h);
                // It stands at its place at once, which the free inputs' Input nodes keep clear of.
                output->setPosition(x, y + 2 * h);
                outputNode.emplace(output, QPointF(x, y + 2 * h));
                output->connectInput(head, 0);
                outputCreated = true;
            }
        }
        // Every input of a node outside that takes the selection's result takes the group instead.
        const NodePtr original = outputItem->getNode();
        NodesWList outputs;
        original->getOutputs_mt_safe(outputs);
        std::set<Node*> seen;
        for (const NodeWPtr& weak : outputs) {
            const NodePtr consumer = weak.lock();
            if (!consumer || !seen.insert(consumer.get()).second) continue;
            if (std::find(originals.begin(), originals.end(), consumer) != originals.end()) continue;
            for (int k = 0; k < consumer->getNInputs(); ++k) {
                if (consumer->getRealGuiInput(k) == original) command->_rewiredConsumers.push_back({consumer, k, original});
            }
        }
    }
    // Puts an Input node at `place`, or right past every node that `blocks` that it would lie on or touch, whose
    // edge it would hide. A backdrop is meant to hold nodes and pushes none.
    NodesList inner = group->getNodes();
    inner.remove_if([](const NodePtr& node) { return dynamic_cast<Backdrop*>(node->getEffectInstance().get()); });
    // Connections and their labels, in the nodes' coordinates, that an Input node must not stand on either, and the
    // headers of backdrops, which name them and take the presses that move them.
    std::vector<QLineF> lines;
    std::vector<QRectF> labels, headers;
    const auto placeClear = [&](const NodePtr& input, const QPointF& place, const auto& blocks) {
        double w = 0, h = 0;
        input->getSize(&w, &h);
        double x = place.x(), y = place.y();
        // Each node, line or label can push it once: it lands past its right edge. A header lifts it just above.
        for (bool moved = true; moved;) {
            moved = false;
            for (const QRectF& header : headers) {
                if (!QRectF(x, y, w, h).intersects(header)) continue;
                y = header.top() - h;
                moved = true;
            }
            const auto box = [&] { return QRectF(x - 10, y - 10, w + 20, h + 20); };
            for (const NodePtr& node : inner) {
                if (node == input || !blocks(node)) continue;
                double nx = 0, ny = 0, nw = 0, nh = 0;
                node->getPosition(&nx, &ny);
                node->getSize(&nw, &nh);
                if (box().intersects(QRectF(nx, ny, nw, nh))) {
                    x = nx + nw + 20;
                    moved = true;
                }
            }
            for (const QRectF& label : labels) {
                if (!box().intersects(label)) continue;
                x = label.right() + 20;
                moved = true;
            }
            for (const QLineF& line : lines) {
                const std::optional<double> right = rightmostWithin(line, box());
                if (!right) continue;
                x = *right + 20;
                moved = true;
            }
        }
        input->setPosition(x, y);
    };
    // The Input node of a fed input sits against its copy as its source sat against the node; those of several
    // inputs that one source fed would all sit there, and each moves right past those placed before it, and past a
    // grouped node that stood beside the source.
    std::set<Node*> placed;
    for (const NodePtr& copy : copies) placed.insert(copy.get());
    for (const auto& [input, place] : fedInputNodes) {
        placeClear(input, place, [&](const NodePtr& node) { return placed.count(node.get()) > 0; });
        placed.insert(input.get());
    }
    // A free input's Input node may stand where a fed one went, or on a connection into a copy: it moves right past
    // every node of the group and past those connections, with their labels.
    for (const NodePtr& copy : copies) {
        const NodeGuiPtr item = itemOf(copy);
        for (int i = 0; item && i < copy->getNInputs(); ++i) {
            const Edge* edge = item->getInputArrow(i);
            const NodeGuiPtr source = edge ? edge->getSource() : nullptr;
            const NodePtr sourceNode = source ? source->getNode() : nullptr;
            if (!sourceNode || placed.count(sourceNode.get()) == 0 || !edge->isVisible()) continue;
            const QGraphicsItem* frame = item->parentItem();
            const auto toNodes = [frame](const QPointF& p) { return frame ? frame->mapFromScene(p) : p; };
            const QLineF line = edge->line();
            lines.emplace_back(toNodes(edge->mapToScene(line.p1())), toNodes(edge->mapToScene(line.p2())));
            const QRectF label = edge->connectedInputLabelSceneRect();
            if (!label.isEmpty()) labels.push_back(frame ? frame->mapFromScene(label).boundingRect() : label);
        }
    }
    for (const NodePtr& node : group->getNodes()) {
        const NodeGuiPtr item = dynamic_cast<Backdrop*>(node->getEffectInstance().get()) ? itemOf(node) : nullptr;
        if (!item) continue;
        double bx = 0, by = 0, bw = 0, bh = 0;
        node->getPosition(&bx, &by);
        node->getSize(&bw, &bh);
        headers.emplace_back(bx, by, bw, item->getFrameNameHeight());
    }
    std::set<Node*> unplaced;
    for (const auto& entry : freeInputNodes) unplaced.insert(entry.first.get());
    for (const auto& [input, place] : freeInputNodes) {
        unplaced.erase(input.get());
        placeClear(input, place, [&](const NodePtr& node) { return unplaced.count(node.get()) == 0; });
    }
    // The Output node goes below the chain's last node, where the Input node of a source that sat below may stand.
    lines.clear();
    labels.clear();
    headers.clear();
    if (outputNode) placeClear(outputNode->first, outputNode->second, [](const NodePtr&) { return true; });
    // The Input and Output nodes were selected as they were made; the group's graph opens framing all it holds.
    if (auto* inner = dynamic_cast<NodeGraph*>(groupEffect->getNodeGraph())) inner->clearSelection();
    return command.release();
}

GroupFromSelectionCommand::~GroupFromSelectionCommand() {
    // Nodes that the command holds removed go with it.
    if (_isRedone) {
        for (const NodeGuiWPtr& weak : _selectedItems) {
            const NodeGuiPtr item = weak.lock();
            if (const NodePtr node = item ? item->getNode() : nullptr) node->destroyNode(false, false);
        }
    } else if (const NodeGuiPtr item = _groupItem.lock()) {
        if (const NodePtr node = item->getNode()) node->destroyNode(false, false);
    }
}

void GroupFromSelectionCommand::redo() {
    const NodeGuiPtr groupItem = _groupItem.lock();
    const NodePtr groupNode = groupItem ? groupItem->getNode() : nullptr;
    auto* groupEffect = groupNode ? dynamic_cast<NodeGroup*>(groupNode->getEffectInstance().get()) : nullptr;
    if (!groupEffect) return;  // the group is gone: nothing to redo
    NodesList originals;
    std::map<NodePtr, NodePtr> copies;
    for (const auto& [original, copy] : _copies) {
        const NodePtr node = original.lock();
        if (!node) continue;
        originals.push_back(node);
        if (const NodePtr copied = copy.lock()) copies[node] = copied;
    }
    // A clone or a link that a script tied or untied since the undo stays as it is.
    _copyTies.forgetChangedSince();
    _ties.record(originals);
    _viewerSides.clear();
    _viewerSides.record(_graph->getGroup());
    if (_firstRedoCalled) {
        groupNode->activate({}, true, false);
        _copyTies.restore();
    }
    NodesList grouped;
    for (const NodeGuiWPtr& weak : _selectedItems) {
        const NodeGuiPtr item = weak.lock();
        if (const NodePtr node = item ? item->getNode() : nullptr) grouped.push_back(node);
    }
    // An input changes only from what the step found there: another source, given to it since by a script, stays,
    // unless it is one of the nodes that go into the group.
    for (const RewiredInput& rewired : _rewiredConsumers) {
        const NodePtr consumer = rewired.consumer.lock();
        const NodePtr current = consumer ? consumer->getRealGuiInput(rewired.inputIndex) : nullptr;
        if (consumer && (!current || std::find(grouped.begin(), grouped.end(), current) != grouped.end())) {
            consumer->replaceInput(groupNode, rewired.inputIndex);
        }
    }
    for (const NodePtr& node : grouped) node->deactivate({}, true, false, true, false, false);
    // Deactivating a master lets its clones go: they follow its copy, as do the parameters linked to it.
    _ties.moveOnto(copies);
    _ties.noteLeft();
    setOutsideReads(_outsideReads, true, _readNames, true);
    _graph->setSelection({groupItem});
    std::list<ViewerInstance*> viewers;
    if (const NodeCollectionPtr collection = _graph->getGroup()) collection->getViewers(&viewers);
    for (ViewerInstance* viewer : viewers) viewer->renderCurrentFrame(true);
    if (auto* inner = dynamic_cast<NodeGraph*>(groupEffect->getNodeGraph())) inner->centerOnAllNodes();
    if (const AppInstancePtr app = groupNode->getApp()) app->triggerAutoSave();
    _viewerSides.recordLeft();
    _firstRedoCalled = true;
    _isRedone = true;
}

void GroupFromSelectionCommand::undo() {
    const NodeGuiPtr groupItem = _groupItem.lock();
    const NodePtr groupNode = groupItem ? groupItem->getNode() : nullptr;
    // A clone or a link that a script tied or untied since the step stays as it is, and so does a viewer side.
    _ties.forgetChangedSince();
    _viewerSides.judgeLeft();
    if (groupNode) _copyTies.record({groupNode});
    NodesGuiList restored;
    for (const NodeGuiWPtr& weak : _selectedItems) {
        const NodeGuiPtr item = weak.lock();
        const NodePtr node = item ? item->getNode() : nullptr;
        if (!node) continue;
        node->activate({}, true, false);
        restored.push_back(item);
    }
    // Every input that still takes the group gets its former node back, whatever the checks would now say; one that
    // a script gave another source since keeps it.
    for (const RewiredInput& rewired : _rewiredConsumers) {
        const NodePtr consumer = rewired.consumer.lock();
        const NodePtr former = rewired.formerInput.lock();
        const NodePtr current = consumer ? consumer->getRealGuiInput(rewired.inputIndex) : nullptr;
        if (!consumer || !former || (current && current != groupNode)) continue;
        if (!consumer->replaceInput(former, rewired.inputIndex)) {
            consumer->disconnectInput(rewired.inputIndex);
            NodeCollection::connectNodes(rewired.inputIndex, former, consumer, true);
        }
    }
    // The viewers that took the group take their former inputs back, and show on each side what they showed.
    _viewerSides.restore(true);
    _graph->setSelection(restored);
    if (groupNode) {
        // As a removed node, the group lets go of the parameters linked to its own, which keep their values while it
        // is away; redo ties them again.
        groupNode->deactivate({}, true, false, true, true, true);
        if (const AppInstancePtr app = groupNode->getApp()) app->triggerAutoSave();
    }
    // After the copies let go of them: the clones and links find the nodes they followed before.
    _ties.restore();
    _copyTies.noteLeft();
    setOutsideReads(_outsideReads, false, _readNames, true);
    _isRedone = false;
}

}  // namespace Ombrix
