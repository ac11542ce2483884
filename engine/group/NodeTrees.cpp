#include "engine/group/NodeTrees.h"

#include <algorithm>
#include <unordered_set>

#include "engine/node/Node.h"

namespace Ombrix {

namespace {

std::vector<NodePtr> inputsOf(const Node& node) {
    std::vector<NodePtr> inputs;
    for (const NodeWPtr& input : node.getGuiInputs()) inputs.push_back(input.lock());
    return inputs;
}

std::vector<NodePtr> outputsOf(const Node& node) {
    std::vector<NodePtr> outputs;
    for (const NodeWPtr& output : node.getGuiOutputs()) {
        if (NodePtr alive = output.lock()) outputs.push_back(std::move(alive));
    }
    return outputs;
}

class TreeExtractor {
public:
    explicit TreeExtractor(const NodesList& nodes) : _members(nodes.begin(), nodes.end()) {}

    bool isHead(const NodePtr& node) const { return !anyMember(outputsOf(*node), node); }

    NodesTree treeOf(const NodePtr& head) {
        NodesTree tree;
        tree.head.node = head;
        for (const NodePtr& output : outputsOf(*head)) tree.head.downstream.emplace_back(output->inputIndex(head), output);

        const std::vector<NodePtr> inputs = inputsOf(*head);
        collectUpstream(inputs, tree);
        if (tree.entryPoints.empty()) tree.entryPoints.push_back({head, inputs});
        return tree;
    }

private:
    bool anyMember(const std::vector<NodePtr>& neighbours, const NodePtr& node) const {
        return std::any_of(neighbours.begin(), neighbours.end(),
                           [&](const NodePtr& other) { return other != node && _members.count(other) != 0; });
    }

    /// Depth first, in input order, on a stack of its own because chains can be thousands of nodes long.
    void collectUpstream(const std::vector<NodePtr>& roots, NodesTree& tree) {
        std::vector<NodePtr> pending(roots.rbegin(), roots.rend());
        while (!pending.empty()) {
            const NodePtr node = std::move(pending.back());
            pending.pop_back();
            if (_members.count(node) == 0 || !_placed.insert(node).second) continue;

            std::vector<NodePtr> inputs = inputsOf(*node);
            if (anyMember(inputs, node)) {
                tree.innerNodes.push_back(node);
                pending.insert(pending.end(), inputs.rbegin(), inputs.rend());
            } else {
                tree.entryPoints.push_back({node, std::move(inputs)});
            }
        }
    }

    const std::unordered_set<NodePtr> _members;
    std::unordered_set<NodePtr> _placed;
};

}  // namespace

void extractTreesFromNodes(const NodesList& nodes, std::list<NodesTree>& trees) {
    TreeExtractor extractor(nodes);
    for (const NodePtr& node : nodes) {
        if (extractor.isHead(node)) trees.push_back(extractor.treeOf(node));
    }
}

}  // namespace Ombrix
