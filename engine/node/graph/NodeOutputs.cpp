/*
 * Reads the nodes connected below a node and finds the viewers and render outputs downstream of
 * it. One helper decides what counts as a render output, and the search, the test and the abort of
 * a group's renders all rely on it.
 */
#include "engine/node/NodeImplementation.h"
#include "engine/node/graph/GroupRedirection.h"
#include "engine/output/OutputEffectInstance.h"

namespace Ombrix {

namespace {

// A group's Output node is ruled out first, whatever isOutputNode says. The pointer is not owning:
// it is good only while the node keeps its effect.
OutputEffectInstance* outputEffectOf(const Node& node) {
    if (stateOf(node).kind == NodeKind::GroupOutput || !node.isOutputNode()) return nullptr;
    return dynamic_cast<OutputEffectInstance*>(node.getEffectInstance().get());
}

}  // namespace

bool isRenderOutput(const Node& node) {
    return outputEffectOf(node) != nullptr;
}

void abortGroupWriterRenders(const Node& node, bool autoRestart) {
    if (!node.isEffectGroup()) return;
    if (OutputEffectInstance* output = outputEffectOf(node)) output->abortOwnRenders(autoRestart);
}

const NodesWList& Node::getOutputs() const {
    return _imp->connections.outputsUnlocked(ConnectionCopy::Render);
}

const NodesWList& Node::getGuiOutputs() const {
    return _imp->connections.outputsUnlocked(ConnectionCopy::Gui);
}

void Node::getOutputs_mt_safe(NodesWList& outputs) const {
    outputs = _imp->connections.weakOutputs(ConnectionCopy::Render);
}

// An output that reads this node through inputs 0 and 2 is listed once, with 0. One whose inputs
// no longer hold this node gives -1 and is skipped.
void Node::getOutputsConnectedToThisNode(std::map<NodePtr, int>* outputs) const {
    for (const NodePtr& output : _imp->connections.outputs(ConnectionCopy::Render)) {
        const int inputNb = output->getInputIndex(this);
        if (inputNb >= 0) outputs->emplace(output, inputNb);
    }
}

bool Node::hasOutputConnected() const {
    if (const NodePtr parent = getParentMultiInstance()) return parent->hasOutputConnected();
    if (isOutputNode()) return true;
    const std::vector<NodePtr> outputs = _imp->connections.outputs(ConnectionCopy::Render);
    // A single output counts unless it is a multi-instance tracker; with two or more, their kind
    // is not looked at.
    if (outputs.size() != 1) return !outputs.empty();
    return !(outputs.front()->isTrackerNodePlugin() && outputs.front()->isMultiInstance());
}

// Appends to the list without clearing it.
void Node::hasViewersConnected(std::list<ViewerInstance*>* viewers) const {
    for (const NodePtr& node : findDownstream(*this, [](const Node& n) { return n.isEffectViewer() != nullptr; })) {
        viewers->push_back(node->isEffectViewer());
    }
}

void Node::hasOutputNodesConnected(std::list<OutputEffectInstance*>* outputs) const {
    for (const NodePtr& node : findDownstream(*this, isRenderOutput)) {
        outputs->push_back(outputEffectOf(*node));
    }
}

}  // namespace Ombrix
