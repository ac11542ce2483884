#include <QCoreApplication>
#include <QStringList>

#include "gui/nodegraph/InlineGroupCommand.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/app/Dialogs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/nodes/utility/GroupEnds.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/NodeClipBoard.h"
#include "gui/nodegraph/ExpressionReads.h"
#include "gui/nodegraph/GraphCommandRedraw.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/NodeTies.h"
#include "gui/widgets/GuiScale.h"

namespace Ombrix {

namespace {

NodeGuiPtr itemOf(const NodePtr& node) {
    return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
}

NodeGuiPtr pastedNamed(const std::list<std::pair<std::string, NodeGuiPtr>>& pasted, const std::string& name) {
    for (const auto& [recorded, item] : pasted) {
        if (recorded == name) return item;
    }
    return nullptr;
}

/// A node brought out of a group keeps its label when no active node of its new graph bears it, else takes the first
/// free of label_2, label_3...
void giveFreeLabel(const NodePtr& node, const NodeCollection& graph) {
    const std::string label = node->getLabel_mt_safe();
    std::string candidate = label;
    for (int i = 2; graph.checkIfNodeLabelExists(candidate, node.get()); ++i) {
        candidate = label + "_" + std::to_string(i);
    }
    if (candidate != label) node->setLabel(candidate);
}

/// Gives dimension `d` of `copy`, in place of its expression, the values that `original` gives: at `times`, or as
/// its plain value when there are none. False, with nothing changed, when the two are not of the type T.
template <typename T>
bool keepValues(const KnobI& original, KnobI& copy, int d, const std::set<double>& times) {
    const auto* from = dynamic_cast<const Knob<T>*>(&original);
    auto* to = dynamic_cast<Knob<T>*>(&copy);
    if (!from || !to) return false;
    std::map<double, T> keys;
    for (const double time : times) keys[time] = from->getValueAtTime(time, d, ViewSpec(0));
    const T plain = from->getValueAtTime(original.getCurrentTime(), d, ViewSpec(0));
    to->setExpression(d, std::string(), false, false);
    if (to->canAnimate()) to->removeAnimation(ViewSpec::all(), d);
    if (keys.empty()) {
        to->setValue(plain, ViewSpec::all(), d, eValueChangedReasonOmbrixInternalEdited, nullptr, true);
    }
    for (const auto& [time, value] : keys) to->setValueAtTime(time, value, ViewSpec::all(), d);
    return true;
}

/// The group's own parameters go with the group: a copy of one of its nodes whose expression read them takes, in
/// place of an expression that would find nothing, what the original gives, at the keys of the parameters read, or
/// as its plain value when these have none.
void keepReadsOfGroupParameters(const KnobHolder& group, const NodePtr& original, const NodePtr& copy) {
    for (const KnobIPtr& knob : KnobsVec(original->getKnobs())) {
        const KnobIPtr copied = copy->getKnobByName(knob->getName());
        if (!copied) continue;
        for (int d = 0; d < knob->getDimension() && d < copied->getDimension(); ++d) {
            KnobI::ExpressionDependencies dependencies;
            if (!knob->getExpressionDependencies(d, dependencies)) continue;
            bool readsGroup = false;
            std::set<double> times;
            for (const auto& [weak, readDimension] : dependencies) {
                const KnobIPtr read = weak.lock();
                if (!read || read->getHolder() != &group) continue;
                readsGroup = true;
                for (int i = 0; i < read->getDimension(); ++i) {
                    if (readDimension != -1 && readDimension != i) continue;
                    if (const CurvePtr curve = read->getCurve(ViewSpec(0), i)) {
                        for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) times.insert(key.getTime());
                    }
                }
            }
            if (!readsGroup) continue;
            keepValues<double>(*knob, *copied, d, times) || keepValues<int>(*knob, *copied, d, times) ||
                keepValues<bool>(*knob, *copied, d, times) || keepValues<std::string>(*knob, *copied, d, times);
        }
    }
}

/// The group's own parameters go with the group: a copy of one of its nodes, or of a node inside a group among them,
/// whose parameter is linked to one of them lets go of it, keeping the values, keys and expression it read, so that
/// it does not stay tied to a node that is no longer in the graph and is the user's to edit.
void letGoOfGroupParameters(const KnobHolder& group, const NodePtr& copy) {
    const EffectInstancePtr effect = copy ? copy->getEffectInstance() : nullptr;
    if (!effect) return;
    for (const KnobIPtr& knob : effect->getKnobs_mt_safe()) {
        for (int d = 0; d < knob->getDimension(); ++d) {
            const KnobIPtr master = knob->getMaster(d).second;
            if (master && master->getHolder() == &group) knob->unSlave(d, true);
        }
        // An alias of one of them is an alias no more.
        const KnobIPtr alias = knob->getAliasMaster();
        if (alias && alias->getHolder() == &group) knob->setKnobAsAliasOfThis(alias, false);
    }
    if (NodeGroup* inner = copy->isEffectGroup()) {
        for (const NodePtr& member : inner->getNodes()) letGoOfGroupParameters(group, member);
    }
}

}  // namespace

void NodeGraph::expandSelectedGroups() {
    NodesGuiList groups;
    for (const NodeGuiPtr& item : getSelectedNodes()) {
        const NodePtr node = item->getNode();
        const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
        if (node && node->isEffectGroup() && effect && effect->getPluginID() == "velkafx.built-in.Group") {
            groups.push_back(item);
        }
    }
    if (groups.empty()) {
        Dialogs::warningDialog(
            QCoreApplication::translate("NodeGraph", "Expand group").toStdString(),
            QCoreApplication::translate("NodeGraph", "You must select a group to expand first").toStdString());
        return;
    }
    auto* command = new InlineGroupCommand(this, groups);
    QStringList left;
    for (const std::string& label : command->groupsLeftAsTheyWere()) left.push_back(QString::fromStdString(label));
    if (command->isEmpty()) {
        delete command;
    } else {
        pushUndoCommand(command);
    }
    if (!left.empty()) {
        Dialogs::warningDialog(QCoreApplication::translate("NodeGraph", "Expand group").toStdString(),
                               QCoreApplication::translate("NodeGraph",
                                                           "These groups could not be expanded and were left as "
                                                           "they were, since the node that feeds their Output node "
                                                           "could not be copied: %1")
                                   .arg(left.join(QStringLiteral(", ")))
                                   .toStdString());
    }
}

InlineGroupCommand::InlineGroupCommand(NodeGraph* graph, const NodesGuiList& groups) : _graph(graph) {
    setText(tr("Inline group(s)"));
    // Each expanded group's name, with the names that its nodes' copies took.
    std::list<std::pair<std::string, std::map<std::string, std::string>>> outOfGroups;
    for (const NodeGuiPtr& groupItem : groups) {
        const NodePtr groupNode = groupItem ? groupItem->getNode() : nullptr;
        auto* group = groupNode ? groupNode->isEffectGroup() : nullptr;
        if (!group) continue;
        const NodePtr outputNode = group->getOutputNode(true);
        std::vector<NodePtr> inputNodes;
        group->getInputs(&inputNodes, true);

        NodesGuiList toCopy;
        for (const NodePtr& inner : group->getNodes()) {
            const EffectInstancePtr effect = inner->getEffectInstance();
            if (dynamic_cast<GroupInput*>(effect.get()) || dynamic_cast<GroupOutput*>(effect.get())) continue;
            if (inner->getParentMultiInstance()) continue;
            if (const NodeGuiPtr item = itemOf(inner)) toCopy.push_back(item);
        }
        NodeClipBoard clipboard;
        if (auto* innerGraph = dynamic_cast<NodeGraph*>(group->getNodeGraph())) innerGraph->copyNodes(toCopy, clipboard);
        std::list<std::pair<std::string, NodeGuiPtr>> pasted;
        graph->pasteCliboard(clipboard, &pasted);
        if (const NodeCollectionPtr outside = groupNode->getGroup()) {
            for (const auto& entry : pasted) {
                if (const NodePtr node = entry.second->getNode()) giveFreeLabel(node, *outside);
            }
        }

        GroupExpansion expansion;
        expansion.groupItem = groupItem;
        const QPointF groupPos = groupItem->scenePos();
        double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
        for (const auto& entry : pasted) {
            const QPointF p = entry.second->scenePos();
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
            expansion.pastedItems.push_back(entry.second);
            for (const NodePtr& inner : group->getNodes()) {
                if (inner->getScriptName() == entry.first) {
                    expansion.copies.emplace_back(inner, entry.second->getNode());
                }
            }
        }
        const auto dropCopies = [&] {
            // A group that cannot be expanded keeps none of its copies.
            for (const auto& entry : pasted) {
                if (const NodePtr node = entry.second->getNode()) node->destroyNode(true, false);
            }
        };

        for (int i = 0; i < groupNode->getNInputs(); ++i) {
            const NodePtr feed = groupNode->getRealGuiInput(i);
            if (!feed || i >= int(inputNodes.size()) || !inputNodes[i]) continue;
            ExpansionLink link;
            link.sourceItem = itemOf(feed);
            for (const NodeWPtr& weak : inputNodes[i]->getGuiOutputs()) {
                const NodePtr inner = weak.lock();
                if (!inner) continue;
                const NodeGuiPtr copy = pastedNamed(pasted, inner->getScriptName());
                for (int k = 0; k < inner->getNInputs(); ++k) {
                    if (inner->getRealGuiInput(k) == inputNodes[i]) link.targetInputs.emplace_back(copy, k);
                }
            }
            expansion.connections[i] = std::move(link);
        }

        const NodePtr fed = outputNode ? outputNode->getRealGuiInput(0) : nullptr;
        if (fed) {
            NodeGuiPtr source = pastedNamed(pasted, fed->getScriptName());
            if (!source) {
                // The Output node takes one of the group's Input nodes straight: what took the group takes what fed
                // that input. Any other node without a copy leaves the group as it is.
                const auto input = std::find(inputNodes.begin(), inputNodes.end(), fed);
                if (input == inputNodes.end()) {
                    dropCopies();
                    _leftAsTheyWere.push_back(groupNode->getLabel_mt_safe());
                    continue;
                }
                source = itemOf(groupNode->getRealGuiInput(int(input - inputNodes.begin())));
            }
            ExpansionLink link;
            link.sourceItem = source;
            for (const NodeWPtr& weak : groupNode->getGuiOutputs()) {
                const NodePtr consumer = weak.lock();
                const NodeGuiPtr consumerItem = itemOf(consumer);
                if (!consumerItem) continue;
                for (int k = 0; k < consumer->getNInputs(); ++k) {
                    if (consumer->getRealGuiInput(k) == groupNode) link.targetInputs.emplace_back(consumerItem, k);
                }
            }
            expansion.connections[-1] = std::move(link);
        }

        if (!pasted.empty()) {
            const QPointF delta = groupPos - QPointF((minX + maxX) / 2., (minY + maxY) / 2.);
            QRectF copiesBox;
            for (const auto& entry : pasted) {
                const NodeGuiPtr& item = entry.second;
                const QPointF scene = item->scenePos() + delta;
                const QPointF p = item->parentItem() ? item->parentItem()->mapFromScene(scene) : scene;
                item->setPosition(p.x(), p.y());
                copiesBox |= item->sceneBoundingRect();
            }
            // The room is made where the copies now stand, with a margin below them. The nodes that feed the group,
            // near or far, move up out of it with what feeds them, so that they still stand above the copies they
            // feed; every other node that lies in it moves down, its own consumers after it. Each node pushed aside
            // pushes in turn the nodes it lands on. The groups being expanded stay, as they go. The nodes pushed are
            // recorded so that undo puts them back.
            const QRectF room = copiesBox.adjusted(0, 0, 0, int(logicalDPIRatioX() * 100));
            // The nodes that feed the group, nearest first, so that each goes up before what feeds it and pushes
            // that further up in turn. A group expanded before this one feeds it through its copies, which take
            // what fed that group.
            const auto inputsOf = [this](const NodePtr& node) {
                std::vector<NodePtr> inputs;
                for (const NodeWPtr& weak : node->getGuiInputs()) inputs.push_back(weak.lock());
                const NodeGuiPtr item = itemOf(node);
                for (const GroupExpansion& earlier : _groupExpansions) {
                    const NodeGuiPtr earlierGroup = earlier.groupItem.lock();
                    for (const auto& [key, link] : earlier.connections) {
                        const NodeGuiPtr source = link.sourceItem.lock();
                        const NodePtr sourceNode = source ? source->getNode() : nullptr;
                        if (key < 0) {
                            for (NodePtr& input : inputs) {
                                if (earlierGroup && input == earlierGroup->getNode()) input = sourceNode;
                            }
                            continue;
                        }
                        for (const auto& [target, k] : link.targetInputs) {
                            if (item && target.lock() == item) inputs.push_back(sourceNode);
                        }
                    }
                }
                return inputs;
            };
            std::map<NodeGui*, std::size_t> feeding;
            std::vector<NodePtr> queue{groupNode};
            for (std::size_t next = 0; next < queue.size(); ++next) {
                for (const NodePtr& input : inputsOf(queue[next])) {
                    const NodeGuiPtr item = itemOf(input);
                    if (item && feeding.emplace(item.get(), feeding.size()).second) queue.push_back(input);
                }
            }
            std::map<NodeGuiPtr, QPointF> before;
            NodesGuiList outside, upward;
            for (const NodeGuiPtr& item : graph->getAllActiveNodes()) {
                before[item] = item->getPos_mt_safe();
                const bool copy = std::any_of(pasted.begin(), pasted.end(),
                                              [&](const auto& entry) { return entry.second == item; });
                if (copy || std::find(groups.begin(), groups.end(), item) != groups.end()) continue;
                outside.push_back(item);
                // Of the nodes in the room only those that feed the group go up; what they land on goes up too.
                if (feeding.count(item.get()) || !item->sceneBoundingRect().intersects(room)) upward.push_back(item);
            }
            const auto rank = [&feeding](const NodeGuiPtr& item) {
                const auto found = feeding.find(item.get());
                return found != feeding.end() ? found->second : feeding.size();
            };
            upward.sort([&](const NodeGuiPtr& l, const NodeGuiPtr& r) { return rank(l) < rank(r); });
            pushOutOf(upward, nullptr, nullptr, room, false, before);
            std::map<NodeGuiPtr, QPointF> raised;
            for (const NodeGuiPtr& item : outside) raised[item] = item->getPos_mt_safe();
            pushOutOf(outside, nullptr, nullptr, room, true, raised);
            for (const auto& [item, pos] : before) {
                if (item->getPos_mt_safe() != pos) _moved.push_back({item, pos, item->getPos_mt_safe()});
            }
        }
        for (const auto& [weakOriginal, weakCopy] : expansion.copies) {
            const NodePtr original = weakOriginal.lock(), copy = weakCopy.lock();
            if (original && copy) keepReadsOfGroupParameters(*group, original, copy);
            letGoOfGroupParameters(*group, copy);
        }
        std::map<std::string, std::string> renamed;
        ReadNames::Group& readGroup = _readNames.groups.emplace_back();
        readGroup.name = groupNode->getScriptName();
        readGroup.node = groupNode;
        for (const auto& [name, item] : pasted) {
            const NodePtr node = item->getNode();
            if (!node) continue;
            renamed[name] = node->getScriptName();
            _readNames.siblings[node->getScriptName()] = node;
            for (const NodePtr& inner : group->getNodes()) {
                if (inner->getScriptName() == name) readGroup.members[name] = inner;
            }
        }
        // A parameter of the group that one of its nodes' parameters is the alias of (exposed on the group) goes with
        // the group: an expression that read it reads, in its place, that parameter of the node's copy, which shows
        // the same value.
        for (const KnobIPtr& exposed : groupNode->getKnobs()) {
            if (!exposed || renamed.count(exposed->getName())) continue;
            KnobI::ListenerDimsMap listeners;
            exposed->getListeners(listeners);
            std::vector<std::string> followers;
            for (const auto& [weakListener, dimensions] : listeners) {
                const KnobIPtr listener = weakListener.lock();
                const NodePtr owner = listener && listener->getAliasMaster() == exposed ? nodeOwningKnob(listener)
                                                                                        : nullptr;
                if (!owner || owner->getGroup().get() != static_cast<NodeCollection*>(group)) continue;
                const auto copy = renamed.find(owner->getScriptName());
                followers.push_back(copy != renamed.end() && owner->getKnobByName(listener->getName()) == listener
                                        ? copy->second + '.' + listener->getName()
                                        : std::string());
            }
            if (followers.size() != 1 || followers.front().empty()) continue;
            renamed[exposed->getName()] = followers.front();
            readGroup.members[exposed->getName()] = NodeWPtr();
        }
        outOfGroups.emplace_back(groupNode->getScriptName(), std::move(renamed));
        _groupExpansions.push_back(std::move(expansion));
    }

    // The expressions of the nodes outside that read a node of a group through it read its copy.
    NodesList leftOut;
    if (const NodeCollectionPtr collection = graph->getGroup()) collection->getActiveNodes(&leftOut);
    for (const GroupExpansion& expansion : _groupExpansions) {
        const NodeGuiPtr groupItem = expansion.groupItem.lock();
        leftOut.remove(groupItem ? groupItem->getNode() : nullptr);
        for (const NodeGuiWPtr& weak : expansion.pastedItems) {
            const NodeGuiPtr item = weak.lock();
            leftOut.remove(item ? item->getNode() : nullptr);
        }
    }
    const std::vector<std::string> graphPaths =
        graph->getGroup() ? graphPathsOf(*graph->getGroup()) : std::vector<std::string>();
    _readNames.graphPaths = graphPaths;
    _readNames.graph = graph->getGroup();
    // A copy that read a node of an expanded group by its full name reads that node's copy.
    for (const GroupExpansion& expansion : _groupExpansions) {
        for (const NodeGuiWPtr& weak : expansion.pastedItems) {
            const NodeGuiPtr item = weak.lock();
            const NodePtr node = item ? item->getNode() : nullptr;
            const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
            if (!effect) continue;
            for (const KnobIPtr& knob : effect->getKnobs_mt_safe()) {
                for (int d = 0; d < knob->getDimension(); ++d) {
                    const std::string expression = knob->getExpression(d);
                    if (expression.empty()) continue;
                    std::string moved = expression;
                    for (const auto& [group, renamed] : outOfGroups)
                        moved = readingOutOf(moved, group, renamed, graphPaths, true);
                    if (moved == expression) continue;
                    try {
                        knob->setExpression(d, moved, knob->isExpressionUsingRetVariable(d), false);
                    } catch (const std::exception&) {
                        // The copy keeps the expression it had, which the parameter's warning tells of.
                    }
                }
            }
        }
    }
    for (const NodePtr& node : leftOut) {
        const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
        if (!effect) continue;
        for (const KnobIPtr& knob : effect->getKnobs_mt_safe()) {
            for (int d = 0; d < knob->getDimension(); ++d) {
                const std::string expression = knob->getExpression(d);
                std::string moved = expression;
                for (const auto& [group, renamed] : outOfGroups)
                    moved = readingOutOf(moved, group, renamed, graphPaths);
                if (moved == expression) continue;
                _outsideReads.push_back({knob, d, expression, moved, knob->isExpressionUsingRetVariable(d)});
            }
        }
    }
}

InlineGroupCommand::~InlineGroupCommand() {
    // Nodes that the command holds removed go with it.
    for (const GroupExpansion& expansion : _groupExpansions) {
        if (_isRedone) {
            const NodeGuiPtr item = expansion.groupItem.lock();
            if (const NodePtr node = item ? item->getNode() : nullptr) node->destroyNode(false, false);
        } else {
            for (const NodeGuiWPtr& weak : expansion.pastedItems) {
                const NodeGuiPtr item = weak.lock();
                if (const NodePtr node = item ? item->getNode() : nullptr) node->destroyNode(false, false);
            }
        }
    }
}

std::map<const NodeGui*, NodeGuiWPtr> InlineGroupCommand::expandedOutputs() const {
    std::map<const NodeGui*, NodeGuiWPtr> expanded;
    for (const GroupExpansion& expansion : _groupExpansions) {
        const NodeGuiPtr groupItem = expansion.groupItem.lock();
        if (!groupItem) continue;
        const auto output = expansion.connections.find(-1);
        expanded[groupItem.get()] = output != expansion.connections.end() ? output->second.sourceItem : NodeGuiWPtr();
    }
    return expanded;
}

NodeGuiPtr InlineGroupCommand::resolvedSource(NodeGuiPtr item) const {
    // A group expanded with this one gives what its own output gives.
    const std::map<const NodeGui*, NodeGuiWPtr> expanded = expandedOutputs();
    for (std::size_t hops = 0; item && hops <= expanded.size(); ++hops) {
        const auto group = expanded.find(item.get());
        if (group == expanded.end()) return item;
        item = group->second.lock();
    }
    return NodeGuiPtr();
}

void InlineGroupCommand::redo() {
    GraphCommandRedraw redraw;
    NodesGuiList toSelect;
    NodesList groups;
    std::map<NodePtr, NodePtr> copies;
    for (const GroupExpansion& expansion : _groupExpansions) {
        const NodeGuiPtr groupItem = expansion.groupItem.lock();
        if (const NodePtr groupNode = groupItem ? groupItem->getNode() : nullptr) groups.push_back(groupNode);
        for (const auto& [inner, copy] : expansion.copies) {
            const NodePtr node = inner.lock();
            const NodePtr copied = copy.lock();
            if (node && copied) copies[node] = copied;
        }
    }
    // A clone or a link that a script tied or untied since the undo stays as it is.
    _copyTies.forgetChangedSince();
    _ties.record(groups);
    _viewerSides.clear();
    _viewerSides.record(_graph->getGroup());
    // Groups expanded together may feed one another: a group that feeds another is no target itself, since the
    // copies stand in for the group it feeds.
    const std::map<const NodeGui*, NodeGuiWPtr> expanded = expandedOutputs();
    const auto resolved = [this](const NodeGuiPtr& item) { return resolvedSource(item); };
    for (const GroupExpansion& expansion : _groupExpansions) {
        const NodeGuiPtr groupItem = expansion.groupItem.lock();
        const NodePtr groupNode = groupItem ? groupItem->getNode() : nullptr;
        if (!groupNode) continue;
        redraw.add(*groupNode);
        // As a removed node, the group lets go of the parameters linked to its own, which keep their values while it
        // is away; undo ties them again.
        groupNode->deactivate({}, true, false, true, false, true);
        for (const NodeGuiWPtr& weak : expansion.pastedItems) {
            const NodeGuiPtr item = weak.lock();
            const NodePtr node = item ? item->getNode() : nullptr;
            if (!node) continue;
            if (_firstRedoCalled) node->activate({}, false, false);
            toSelect.push_back(item);
        }
        for (const auto& [key, link] : expansion.connections) {
            const NodeGuiPtr source = resolved(link.sourceItem.lock());
            const NodePtr sourceNode = source ? source->getNode() : nullptr;
            if (!sourceNode) continue;
            for (const auto& [weakTarget, k] : link.targetInputs) {
                const NodeGuiPtr target = weakTarget.lock();
                const NodePtr targetNode = target && !expanded.count(target.get()) ? target->getNode() : nullptr;
                if (!targetNode) continue;
                // The group let go of its consumers: an input that holds another source still was given it by a
                // script since the undo, and keeps it.
                const NodePtr current = targetNode->getRealGuiInput(k);
                if (current && current != sourceNode) continue;
                targetNode->disconnectInput(k);
                NodeCollection::connectNodes(k, sourceNode, targetNode, false);
            }
        }
    }
    if (_firstRedoCalled) _copyTies.restore();
    // Deactivating a group lets the clones of its nodes go: they follow the copies, as do the parameters linked to
    // those nodes.
    _ties.moveOnto(copies);
    _ties.noteLeft();
    setOutsideReads(_outsideReads, true, _readNames, false);
    if (_firstRedoCalled) {
        for (const Moved& moved : _moved) {
            const NodeGuiPtr item = moved.item.lock();
            if (item && item->standsAt(moved.before)) item->setPosition(moved.after.x(), moved.after.y());
        }
    }
    _graph->setSelection(toSelect);
    _viewerSides.recordLeft();
    redraw.finish();
    _firstRedoCalled = true;
    _isRedone = true;
}

void InlineGroupCommand::undo() {
    GraphCommandRedraw redraw;
    NodesGuiList toSelect;
    NodesList pasted;
    for (const GroupExpansion& expansion : _groupExpansions) {
        for (const NodeGuiWPtr& weak : expansion.pastedItems) {
            const NodeGuiPtr item = weak.lock();
            if (const NodePtr node = item ? item->getNode() : nullptr) pasted.push_back(node);
        }
    }
    // A clone or a link that a script tied or untied since the step stays as it is, and so does a viewer side.
    _ties.forgetChangedSince();
    _viewerSides.judgeLeft();
    _copyTies.record(pasted);
    for (const GroupExpansion& expansion : _groupExpansions) {
        const NodeGuiPtr groupItem = expansion.groupItem.lock();
        const NodePtr groupNode = groupItem ? groupItem->getNode() : nullptr;
        if (!groupNode) continue;
        // The consumers' inputs that a script gave a source other than what the expansion left there keep it,
        // unless it is a copy, which the undo takes out of the graph.
        const auto output = expansion.connections.find(-1);
        std::list<std::tuple<NodePtr, int, NodePtr>> kept;
        if (output != expansion.connections.end()) {
            const NodeGuiPtr source = resolvedSource(output->second.sourceItem.lock());
            const NodePtr sourceNode = source ? source->getNode() : nullptr;
            for (const auto& [weakTarget, k] : output->second.targetInputs) {
                const NodeGuiPtr target = weakTarget.lock();
                const NodePtr targetNode = target ? target->getNode() : nullptr;
                const NodePtr current = targetNode ? targetNode->getRealGuiInput(k) : nullptr;
                const bool copied = std::find(pasted.begin(), pasted.end(), current) != pasted.end();
                if (current && current != sourceNode && current != groupNode && !copied) {
                    kept.emplace_back(targetNode, k, current);
                }
            }
        }
        for (const NodeGuiWPtr& weak : expansion.pastedItems) {
            const NodeGuiPtr item = weak.lock();
            if (const NodePtr node = item ? item->getNode() : nullptr) {
                node->deactivate({}, false, false, true, false, false);
            }
        }
        groupNode->activate({}, true, false);
        // The other consumers take the group again, whatever the copies left on their inputs.
        if (output != expansion.connections.end()) {
            for (const auto& [weakTarget, k] : output->second.targetInputs) {
                const NodeGuiPtr target = weakTarget.lock();
                const NodePtr targetNode = target ? target->getNode() : nullptr;
                if (!targetNode) continue;
                const auto script = std::find_if(kept.begin(), kept.end(), [&, k = k](const auto& entry) {
                    return std::get<0>(entry) == targetNode && std::get<1>(entry) == k;
                });
                const NodePtr wanted = script != kept.end() ? std::get<2>(*script) : groupNode;
                if (targetNode->getRealGuiInput(k) != wanted) targetNode->replaceInput(wanted, k);
            }
        }
        redraw.add(*groupNode);
        toSelect.push_back(groupItem);
    }
    // A node that a script moved since stays where the script put it; one pushed by two groups goes back step by step.
    for (auto moved = _moved.rbegin(); moved != _moved.rend(); ++moved) {
        const NodeGuiPtr item = moved->item.lock();
        if (item && item->standsAt(moved->after)) item->setPosition(moved->before.x(), moved->before.y());
    }
    // The viewers that took the copies take the groups back, and show on each side what they showed.
    _viewerSides.restore(true);
    // After the copies let go of them: the clones and links find the nodes they followed before.
    _ties.restore();
    _copyTies.noteLeft();
    setOutsideReads(_outsideReads, false, _readNames, false);
    _graph->setSelection(toSelect);
    redraw.finish();
    _isRedone = false;
}

}  // namespace Ombrix
