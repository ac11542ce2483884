/*
 * Computes a tidy tree layout for a set of node items once, at construction, and then applies or
 * takes back the stored positions. The constructor starts a tree at each item that
 * `hasOutputInList` does not report, lets `layoutTreeInputs` place its inputs recursively, and
 * shifts the trees vertically to line up. Nothing moves until `redo`, which also notes where each
 * item ended up, and `undo` relies on that note.
 */
#include "gui/nodegraph/RearrangeNodesCommand.h"

#include <algorithm>
#include <QLineF>
#include <climits>
#include <memory>

#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/BackdropGui.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

namespace {

struct Tree {
    // Each item with its centre, in the coordinates of its parent item; `topLeafCenter` is in
    // scene coordinates, so that leaves under different parents can be compared.
    std::list<std::pair<NodeGuiPtr, QPointF>> nodes;
    QPointF topLeafCenter{0, double(INT_MAX)};

    bool contains(const NodeGuiPtr& item) const {
        return std::any_of(nodes.begin(), nodes.end(), [&](const auto& entry) { return entry.first == item; });
    }
};

QPointF inParent(const NodeGuiPtr& item, const QPointF& scenePos) {
    return item->parentItem() ? item->parentItem()->mapFromScene(scenePos) : scenePos;
}

QPointF toScene(const NodeGuiPtr& item, const QPointF& parentPos) {
    return item->parentItem() ? item->parentItem()->mapToScene(parentPos) : parentPos;
}

// Places the inputs of `node` around `sceneCentre`, then recurses into them. `usedNodes` is shared
// by all trees: it ends the recursion, and a node that two trees reach has its inputs placed only
// by the first.
void layoutTreeInputs(Tree& tree, const NodesGuiList& items, const NodeGuiPtr& node, const QPointF& sceneCentre,
                      std::list<NodeGui*>& usedNodes) {
    const QSize size = node->getSize();
    const NodePtr engineNode = node->getNode();
    const EffectInstancePtr effect = engineNode ? engineNode->getEffectInstance() : nullptr;
    NodeGuiPtr first;
    NodesGuiList others, masks;
    const std::vector<Edge*>& edges = node->getInputsArrows();
    for (int i = 0; i < int(edges.size()); ++i) {
        const NodeGuiPtr source = edges[i] ? edges[i]->getSource() : nullptr;
        if (!source || std::find(items.begin(), items.end(), source) == items.end()) continue;
        const bool mask = effect && effect->isInputMask(i);
        // An input already in the tree does not take the place above: if input 0 is placed
        // already, input 1 goes there.
        if (!first && !mask) {
            if (!tree.contains(source)) first = source;
        } else if (mask) {
            if (!tree.contains(source)) masks.push_back(source);
        } else if (!tree.contains(source)) {
            others.push_back(source);
        }
    }
    // Inputs outside `items` or already in the tree do not count, so a node that has only such
    // inputs is a leaf.
    const bool leaf = !first && others.empty() && masks.empty();
    if (std::find(usedNodes.begin(), usedNodes.end(), node.get()) == usedNodes.end()) {
        usedNodes.push_back(node.get());
        std::list<std::pair<NodeGuiPtr, QPointF>> placed;
        if (first) {
            QPointF p = inParent(first, sceneCentre);
            // Leaves 10 units between the two boxes: with heights 40 and 20 and the node's centre
            // at y 100, the input's centre goes to 60, its bottom edge to 70, below which the node
            // starts at 80.
            p.ry() -= (size.height() + first->getSize().height()) * 0.5 + 10;
            tree.nodes.emplace_back(first, p);
            placed.emplace_back(first, toScene(first, p));
        }
        int k = 1;
        for (const NodeGuiPtr& other : others) {
            QPointF p = inParent(other, sceneCentre);
            // With a node 100 wide and inputs 80 wide, the centres go 140 and 280 to the left.
            p.rx() -= k++ * (other->getSize().width() * 0.5 + size.width());
            tree.nodes.emplace_back(other, p);
            placed.emplace_back(other, toScene(other, p));
        }
        k = 1;
        for (const NodeGuiPtr& mask : masks) {
            QPointF p = inParent(mask, sceneCentre);
            p.rx() += k++ * (mask->getSize().width() * 0.5 + size.width());
            tree.nodes.emplace_back(mask, p);
            placed.emplace_back(mask, toScene(mask, p));
        }
        // Recursing only after all direct inputs are in the tree keeps their places next to this
        // node, even when one of them also feeds a deeper node.
        for (const auto& [input, scenePos] : placed) layoutTreeInputs(tree, items, input, scenePos, usedNodes);
    }
    if (leaf && sceneCentre.y() < tree.topLeafCenter.y()) tree.topLeafCenter = sceneCentre;
}

}  // namespace

RearrangeNodesCommand::RearrangeNodesCommand(const NodesGuiList& items, QUndoCommand* parent)
    : QUndoCommand(parent) {
    std::list<std::shared_ptr<Tree>> trees;
    std::list<NodeGui*> usedNodes;
    for (const NodeGuiPtr& root : items) {
        // A backdrop frames nodes and takes part in no tree: laid out as one, it would stand as a leaf of its own,
        // and every tree would line up with its middle.
        if (!root || dynamic_cast<BackdropGui*>(root.get()) || hasOutputInList(items, root)) continue;
        auto tree = std::make_shared<Tree>();
        const QSize size = root->getSize();
        const QPointF centre = root->pos() + QPointF(size.width() * 0.5, size.height() * 0.5);
        tree->nodes.emplace_back(root, centre);
        layoutTreeInputs(*tree, items, root, toScene(root, centre), usedNodes);
        trees.push_back(tree);
    }
    double minY = INT_MAX;
    for (const auto& tree : trees) minY = std::min(minY, tree->topLeafCenter.y());
    for (const auto& tree : trees) {
        // Highest leaves at y 40 and 100 give a `minY` of 40, so the second tree moves up by 60. A
        // tree can have no leaf, when its branches end in a node that an earlier tree expanded; it
        // then keeps its height.
        const double dy = tree->topLeafCenter.y() == double(INT_MAX) ? 0 : minY - tree->topLeafCenter.y();
        for (auto& [item, centre] : tree->nodes) {
            centre.ry() += dy;
            const QSize size = item->getSize();
            const QPointF newPos = centre - QPointF(size.width() * 0.5, size.height() * 0.5);
            // An item reached from two roots takes the place of the later tree.
            const auto placed = std::find_if(_nodes.begin(), _nodes.end(),
                                             [&](const RearrangedNode& entry) { return entry.nodeItem == item; });
            if (placed != _nodes.end()) {
                placed->newPos = newPos;
            } else {
                _nodes.push_back({item, item->pos(), newPos, std::nullopt});
            }
        }
    }
}

bool RearrangeNodesCommand::movesAnything() const {
    return std::any_of(_nodes.begin(), _nodes.end(), [](const RearrangedNode& entry) {
        // Shifts under half a unit count as standing still, which absorbs rounding in the
        // coordinate conversions.
        return QLineF(entry.oldPos, entry.newPos).length() >= 0.5;
    });
}

// A node that a script moved since the step last ran stays where the script put it: the step moves each node only
// from where it found or left it.
void RearrangeNodesCommand::undo() {
    for (RearrangedNode& entry : _nodes) {
        // `reached` is empty for an item that the last redo skipped, so undo leaves that one alone
        // too.
        if (entry.reached && entry.nodeItem->standsAt(*entry.reached)) {
            entry.nodeItem->refreshPosition(entry.oldPos.x(), entry.oldPos.y(), true);
        }
        entry.reached.reset();
    }
    setText(tr("Rearrange nodes"));
}

void RearrangeNodesCommand::redo() {
    for (RearrangedNode& entry : _nodes) {
        entry.reached.reset();
        // The first run moves every item unconditionally; later runs need the item back at
        // `oldPos`.
        if (_redone && !entry.nodeItem->standsAt(entry.oldPos)) continue;
        entry.nodeItem->refreshPosition(entry.newPos.x(), entry.newPos.y(), true);
        // Read back from the item rather than copied from `newPos`, because undo compares it with
        // where the item really stands.
        entry.reached = entry.nodeItem->getPos_mt_safe();
    }
    _redone = true;
    setText(tr("Rearrange nodes"));
}

}  // namespace Ombrix
