#include "engine/node/graph/GroupRedirection.h"

#include <algorithm>

#include "engine/group/NodeGroup.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/GraphWalk.h"

namespace Ombrix {

namespace {

std::vector<NodePtr> outputsOf(const Node& node) {
    return stateOf(node).connections.outputs(ConnectionCopy::Render);
}

/// Null unless the node's effect is a group, which the result then keeps alive.
NodeGroupPtr groupEffectOf(const Node& node) {
    return node.isEffectGroup() ? std::static_pointer_cast<NodeGroup>(node.getEffectInstance()) : nullptr;
}

/// The nodes on the far side of the boundary that `node` marks. Empty when it marks none.
std::vector<NodePtr> outputsAcrossBoundary(const Node& node) {
    std::vector<NodePtr> nodes;
    if (const NodePtr container = containerFedBy(node)) nodes = outputsOf(*container);
    if (const NodeGroupPtr group = groupEffectOf(node)) {
        NodesList inner;
        group->getInputsOutputs(&inner, false);
        nodes.insert(nodes.end(), inner.begin(), inner.end());
    }
    return nodes;
}

void collectRedirectedOutputs(const Node& node, NodesList& outputs) {
    for (const NodePtr& next : outputsAcrossBoundary(node)) {
        // A group's output node outside any group marks no boundary and leads nowhere.
        if (next->isEffectGroup() || stateOf(*next).kind == NodeKind::GroupOutput || containerFedBy(*next)) {
            collectRedirectedOutputs(*next, outputs);
        } else {
            outputs.push_back(next);
        }
    }
}

}  // namespace

NodePtr sharedNode(const Node& node) {
    return std::const_pointer_cast<Node>(node.weak_from_this().lock());
}

namespace {

NodePtr resolve(NodePtr node, ConnectionCopy copy, NodePtr* deadEnd);

/// The dead end beyond the input of the group node that `groupInput` stands for.
NodePtr deadEndOutside(const NodeGroup& group, const NodePtr& groupInput, ConnectionCopy copy) {
    std::vector<NodePtr> inputs;
    group.getInputs(&inputs, copy == ConnectionCopy::Gui);
    const auto found = std::find(inputs.begin(), inputs.end(), groupInput);
    const NodePtr groupNode = found == inputs.end() ? nullptr : group.getNode();
    if (!groupNode) return nullptr;
    NodePtr deadEnd;
    resolve(stateOf(*groupNode).connections.input(copy, static_cast<int>(found - inputs.begin())), copy, &deadEnd);
    return deadEnd;
}

/// resolveInputRedirection(), and in `deadEnd`, unless it is null, the group or precomp whose step found nothing.
NodePtr resolve(NodePtr node, ConnectionCopy copy, NodePtr* deadEnd) {
    const bool useGui = copy == ConnectionCopy::Gui;
    while (node) {
        const Node::Implementation& state = stateOf(*node);
        if (const NodeGroupPtr group = groupEffectOf(*node)) {
            NodePtr output = group->getOutputNodeInput(useGui);
            if (!output && deadEnd) *deadEnd = node;
            return output;
        }
        if (state.kind == NodeKind::Precomp) {
            const EffectInstancePtr precomp = node->getEffectInstance();
            NodePtr output = precomp ? precomp->getPrecompOutputNode() : nullptr;
            if (!output && deadEnd) *deadEnd = node;
            node = std::move(output);
        } else if (const NodeGroupPtr group =
                       state.kind == NodeKind::GroupInput ? state.enclosingGroup.lock() : nullptr) {
            NodePtr outside = group->getRealInputForInput(useGui, node);
            if (!outside && deadEnd) *deadEnd = deadEndOutside(*group, node, copy);
            node = std::move(outside);
        } else {
            break;
        }
    }
    return node;
}

}  // namespace

NodePtr resolveInputRedirection(NodePtr node, ConnectionCopy copy) {
    return resolve(std::move(node), copy, nullptr);
}

NodePtr redirectionDeadEnd(NodePtr node, ConnectionCopy copy) {
    NodePtr deadEnd;
    return resolve(std::move(node), copy, &deadEnd) ? nullptr : deadEnd;
}

std::vector<NodePtr> renderInputsOf(const NodePtr& node) {
    const NodePtr parent = node->getParentMultiInstance();
    std::vector<NodePtr> inputs = stateOf(parent ? *parent : *node).connections.inputs(ConnectionCopy::Render);
    for (NodePtr& input : inputs) input = resolveInputRedirection(std::move(input), ConnectionCopy::Render);
    return inputs;
}

std::vector<NodePtr> renderSourcesOf(const NodePtr& node) {
    const NodePtr parent = node->getParentMultiInstance();
    const Node::Implementation& state = stateOf(*node);
    std::vector<NodePtr> sources = stateOf(parent ? *parent : *node).connections.inputs(ConnectionCopy::Render);
    if (const NodeGroupPtr group = groupEffectOf(*node)) {
        sources.push_back(group->getOutputNode(false));
    } else if (state.kind == NodeKind::Precomp) {
        if (const EffectInstancePtr precomp = node->getEffectInstance()) {
            sources.push_back(precomp->getPrecompOutputNode());
        }
    } else if (const NodeGroupPtr group = state.kind == NodeKind::GroupInput ? state.enclosingGroup.lock() : nullptr) {
        sources.push_back(group->getNode());
    }
    return sources;
}

NodePtr containerFedBy(const Node& node) {
    const Node::Implementation& state = stateOf(node);
    if (state.kind == NodeKind::GroupOutput) return state.groupNode();
    const EffectInstancePtr precomp = node.isPartOfPrecomp();
    return precomp && precomp->getPrecompOutputNode().get() == &node ? precomp->getNode() : nullptr;
}

std::vector<NodePtr> imageReadersOf(const NodePtr& node) {
    std::vector<NodePtr> dependents = outputsOf(*node);
    const std::vector<NodePtr> across = outputsAcrossBoundary(*node);
    dependents.insert(dependents.end(), across.begin(), across.end());
    NodesList children;
    node->getChildrenMultiInstance(&children);
    dependents.insert(dependents.end(), children.begin(), children.end());
    return dependents;
}

std::vector<NodePtr> dependentsOf(const NodePtr& node) {
    const Node::Implementation& state = stateOf(*node);
    std::vector<NodePtr> dependents = imageReadersOf(node);
    NodesList owned = state.rotoTreeNodes();
    if (state.rotoContext) owned.push_back(state.rotoContext->getRotoPaintBottomMergeNode());
    dependents.insert(dependents.end(), owned.begin(), owned.end());
    return dependents;
}

std::vector<NodePtr> findDownstream(const Node& node, bool (*isWanted)(const Node&)) {
    std::unordered_set<NodePtr> walked;
    return findDownstream({sharedNode(node)}, isWanted, walked);
}

std::vector<NodePtr> findDownstream(const std::vector<NodePtr>& nodes, bool (*isWanted)(const Node&),
                                    std::unordered_set<NodePtr>& walked) {
    std::vector<NodePtr> found;
    walkDepthFirst<NodePtr>(
        nodes,
        [&](const NodePtr& visited) {
            if (!isWanted(*visited)) return imageReadersOf(visited);
            found.push_back(visited);
            return std::vector<NodePtr>();
        },
        walked);
    return found;
}

void Node::getOutputsWithGroupRedirection(NodesList& outputs) const {
    NodesList redirected;
    collectRedirectedOutputs(*this, redirected);
    if (!redirected.empty()) {
        outputs.splice(outputs.begin(), redirected);
        return;
    }
    const std::vector<NodePtr> plain = outputsOf(*this);
    outputs.insert(outputs.end(), plain.begin(), plain.end());
}

}  // namespace Ombrix
