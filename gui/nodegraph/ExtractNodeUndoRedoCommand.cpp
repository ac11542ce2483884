/*
 * Pulls the selected nodes out of the graph's flow and sets them aside, as one undoable step. The
 * constructor only records: it splits the selection into trees, each with an output item, the
 * inputs that read it, the entries where outside sources feed it and the inner items between. Redo
 * cuts or bridges the connections around each tree and shifts its items; undo works from the same
 * trees to reconnect and shift back. Nodes and items are held weakly, so each pass locks them
 * again and passes over what is gone. Redo also leaves notes for the undo that follows: the bridge
 * of each tree, the inputs emptied by bridging, the places reached and the viewer sides.
 */
#include "gui/nodegraph/ExtractNodeUndoRedoCommand.h"

#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/GraphCommandRedraw.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

namespace {

// Horizontal distance in graph coordinates. It must stay positive, since `shift` tells redo from
// undo by the sign of what it is given.
constexpr double kShift = 200;

// Slot i of the result is input i of the node. Unconnected inputs keep an empty slot, so that the
// position can serve as the input number when connecting again.
std::vector<NodeWPtr> guiInputsOf(const Node& node) {
    std::vector<NodeWPtr> inputs;
    for (int i = 0; i < node.getNInputs(); ++i) inputs.push_back(node.getRealGuiInput(i));
    return inputs;
}

}  // namespace

void NodeGraph::extractSelectedNode() {
    const NodesGuiList selection = getSelectedNodes();
    if (selection.empty()) return;
    pushUndoCommand(new ExtractNodeUndoRedoCommand(this, selection));
}

// `visited` is shared by all the trees, so an item that feeds two outputs joins only the tree
// built first and is shifted once. An item that `hasOutputInList` reports starts no tree of its
// own; it is reached by walking up from an output through selected sources.
ExtractNodeUndoRedoCommand::ExtractNodeUndoRedoCommand(NodeGraph* graph, const NodesGuiList& selection)
    : _graph(graph) {
    std::list<NodeGuiPtr> visited;
    for (const NodeGuiPtr& item : selection) {
        const NodePtr node = item ? item->getNode() : nullptr;
        if (!node || hasOutputInList(selection, item)) continue;
        ExtractionTree tree;
        tree.outputItem = item;
        // Every input that takes the node, also when one consumer takes it on several.
        std::vector<NodePtr> consumers;
        for (const NodeWPtr& weak : node->getGuiOutputs()) {
            const NodePtr consumer = weak.lock();
            // A consumer listed twice would have its inputs recorded twice, and the count of one
            // that redo asks for before bridging would no longer hold.
            if (!consumer || std::find(consumers.begin(), consumers.end(), consumer) != consumers.end()) continue;
            consumers.push_back(consumer);
            for (int i = 0; i < consumer->getNInputs(); ++i) {
                if (consumer->getRealGuiInput(i) == node) tree.consumers.emplace_back(i, consumer);
            }
        }
        for (Edge* edge : item->getInputsArrows()) {
            if (const NodeGuiPtr source = edge ? edge->getSource() : nullptr) collect(source, selection, tree, visited);
        }
        if (tree.entries.empty()) {
            // A node whose selected input an earlier tree has taken keeps that connection, as the selection keeps
            // all of its own: only what feeds it from outside is cut.
            std::vector<NodeWPtr> inputs = guiInputsOf(*node);
            for (NodeWPtr& input : inputs) {
                const NodePtr source = input.lock();
                const bool selected =
                    source && std::any_of(selection.begin(), selection.end(),
                                          [&](const NodeGuiPtr& other) { return other && other->getNode() == source; });
                if (selected) input.reset();
            }
            tree.entries.push_back({item, inputs});
        }
        _trees.push_back(std::move(tree));
    }
}

// Walks upstream from `item` and stops at the first node outside the selection. A node with no
// selected input becomes an entry, with its sources saved for cutting. A node with at least one is
// an inner item and keeps all its connections: a merge fed by a selected blur and an unselected
// read stays connected to the read.
void ExtractNodeUndoRedoCommand::collect(const NodeGuiPtr& item, const NodesGuiList& selection, ExtractionTree& tree,
                                         std::list<NodeGuiPtr>& visited) {
    if (std::find(visited.begin(), visited.end(), item) != visited.end()) return;
    if (std::find(selection.begin(), selection.end(), item) == selection.end()) return;
    const NodePtr node = item->getNode();
    if (!node) return;
    const std::vector<NodeWPtr> inputs = guiInputsOf(*node);
    const bool hasSelectedInput = std::any_of(selection.begin(), selection.end(), [&](const NodeGuiPtr& other) {
        const NodePtr otherNode = other == item ? nullptr : other->getNode();
        return otherNode && std::any_of(inputs.begin(), inputs.end(),
                                        [&](const NodeWPtr& in) { return in.lock() == otherNode; });
    });
    // Marked before going further up, so that a node reached by two branches is collected once.
    visited.push_back(item);
    if (!hasSelectedInput) {
        tree.entries.push_back({item, inputs});
        return;
    }
    tree.innerItems.push_back(item);
    for (Edge* edge : item->getInputsArrows()) {
        if (const NodeGuiPtr source = edge ? edge->getSource() : nullptr) collect(source, selection, tree, visited);
    }
}

// A node that a script moved since the step last ran stays where the script put it, and so does one that the shift
// could not take (at the edge of the graph's coordinates): the step moves each node only from where it found or left
// it.
void ExtractNodeUndoRedoCommand::shift(const NodeGuiPtr& item, double dx) {
    const QPointF p = item->getPos_mt_safe();
    // `found` is set the first time the item is shifted and kept by later runs. An item found at x
    // = 100 goes to 300 on redo and `reached` becomes 300; undo sees it there and brings it back
    // to 100, where the next redo expects it. Had it been moved to 350 in between, undo would
    // leave it there, and the next redo too, as 350 is not 100.
    Place& place = _places.try_emplace(item, Place{p, std::nullopt}).first->second;
    const bool follows = dx > 0 ? item->standsAt(place.found) : place.reached && item->standsAt(*place.reached);
    place.reached.reset();
    if (!follows) return;
    item->refreshPosition(p.x() + dx, p.y(), true);
    // The place is read back after the move instead of computed, as the item may have landed short
    // of the full distance. When it did not move at all, `reached` stays empty and undo leaves the
    // item alone.
    if (dx > 0 && !item->standsAt(p)) place.reached = item->getPos_mt_safe();
}

void ExtractNodeUndoRedoCommand::shiftTree(const ExtractionTree& tree, const NodeGuiPtr& outputItem, double dx) {
    shift(outputItem, dx);
    for (const ExtractionEntry& entry : tree.entries) {
        const NodeGuiPtr item = entry.item.lock();
        // The output can be its own tree's entry. Shifting it a second time would find it away
        // from `found` and clear `reached`, and undo would then leave it shifted.
        if (item && item->getNode() && item != outputItem) shift(item, dx);
    }
    for (const NodeGuiWPtr& weak : tree.innerItems) {
        if (const NodeGuiPtr item = weak.lock()) shift(item, dx);
    }
}

void ExtractNodeUndoRedoCommand::redo() {
    GraphCommandRedraw redraw;
    // Both are filled anew by each run, so that undo works from the latest redo alone.
    _leftByBridges.clear();
    _viewerSides.clear();
    for (const ExtractionTree& tree : _trees) {
        const NodeGuiPtr outputItem = tree.outputItem.lock();
        if (const NodePtr output = outputItem ? outputItem->getNode() : nullptr) {
            _viewerSides.record(output->getGroup());
            break;
        }
    }
    // An input that a script gave another source since the step last ran keeps it: the step changes each input only
    // from what it found or left there.
    for (ExtractionTree& tree : _trees) {
        const NodeGuiPtr outputItem = tree.outputItem.lock();
        const NodePtr output = outputItem ? outputItem->getNode() : nullptr;
        // Without a bridge, undo gives the output back only to consumer inputs that are empty.
        tree.bridge.reset();
        if (!output) continue;
        redraw.add(*output);

        bool bridged = false;
        // A bridge needs one consuming input and one entry. With A > B > C > D and B and C
        // selected, B is the entry and C the output: D then reads A directly, and undo puts C back
        // between them. With two consumers, or two entries, the consumers' inputs are left empty.
        if (tree.consumers.size() == 1 && tree.entries.size() == 1) {
            const ExtractionEntry& entry = tree.entries.front();
            const NodeGuiPtr entryItem = entry.item.lock();
            const NodePtr entryNode = entryItem ? entryItem->getNode() : nullptr;
            const EffectInstancePtr effect = entryNode ? entryNode->getEffectInstance() : nullptr;
            NodePtr main;
            for (int i = 0; effect && i < int(entry.savedInputs.size()); ++i) {
                const NodePtr input = entry.savedInputs[i].lock();
                // The bridge takes the entry's first connected input that is neither optional nor
                // a roto brush one. If there is none, the tree is cut without a bridge.
                if (input && !effect->isInputOptional(i) && !effect->isInputRotoBrush(i)) {
                    main = input;
                    break;
                }
            }
            if (main) {
                for (const auto& [k, weak] : tree.consumers) {
                    const NodePtr consumer = weak.lock();
                    if (!consumer || consumer->getRealGuiInput(k) != output) continue;
                    // Taken before the consumer changes: connecting the bridge can leave other
                    // inputs of the consumer empty, and these are noted with their sources so that
                    // undo can fill them again.
                    const std::vector<NodeWPtr> before = guiInputsOf(*consumer);
                    consumer->disconnectInput(k);
                    consumer->connectInput(main, k);
                    for (int i = 0; i < int(before.size()); ++i) {
                        const NodePtr source = before[i].lock();
                        if (i != k && source && !consumer->getRealGuiInput(i)) {
                            _leftByBridges.push_back({consumer, i, source});
                        }
                    }
                }
                bridged = true;
                tree.bridge = main;
            }
        }
        if (!bridged) {
            for (const auto& [k, weak] : tree.consumers) {
                const NodePtr consumer = weak.lock();
                if (consumer && consumer->getRealGuiInput(k) == output) consumer->disconnectInput(k);
            }
        }
        for (const ExtractionEntry& entry : tree.entries) {
            const NodeGuiPtr item = entry.item.lock();
            const NodePtr node = item ? item->getNode() : nullptr;
            if (!node) continue;
            for (int i = 0; i < int(entry.savedInputs.size()); ++i) {
                const NodePtr saved = entry.savedInputs[i].lock();
                // Empty slots are passed over, among them the selected sources cleared by the
                // constructor, so connections within the selection hold.
                if (saved && node->getRealGuiInput(i) == saved) node->disconnectInput(i);
            }
        }
        shiftTree(tree, outputItem, kShift);
    }
    // Comes after the last tree, when all connections are as the extraction leaves them.
    _viewerSides.recordLeft();
    redraw.finish();
    setText(tr("Extract node"));
}

void ExtractNodeUndoRedoCommand::undo() {
    GraphCommandRedraw redraw;
    // Judged before any connection comes back, as the extraction left them: a side chosen since stays.
    _viewerSides.judgeLeft();
    for (const ExtractionTree& tree : _trees) {
        const NodeGuiPtr outputItem = tree.outputItem.lock();
        const NodePtr output = outputItem ? outputItem->getNode() : nullptr;
        if (!output) continue;
        const NodePtr bridge = tree.bridge.lock();
        for (const auto& [k, weak] : tree.consumers) {
            const NodePtr consumer = weak.lock();
            const NodePtr current = consumer ? consumer->getRealGuiInput(k) : nullptr;
            // An input is given back to the output when it is empty or still reads the bridge. One
            // that reads any other node keeps it.
            if (!consumer || current == output || (current && current != bridge)) continue;
            if (current) consumer->disconnectInput(k);
            consumer->connectInput(output, k);
        }
        for (const ExtractionEntry& entry : tree.entries) {
            const NodeGuiPtr item = entry.item.lock();
            const NodePtr node = item ? item->getNode() : nullptr;
            if (!node) continue;
            for (int i = 0; i < int(entry.savedInputs.size()); ++i) {
                if (const NodePtr input = entry.savedInputs[i].lock()) node->connectInput(input, i);
            }
        }
        shiftTree(tree, outputItem, -kShift);
        redraw.add(*output);
    }
    // Comes after all trees are reconnected, and fills only inputs that are still empty, so a
    // source connected in the meantime is not replaced.
    for (const LeftInput& left : _leftByBridges) {
        const NodePtr consumer = left.consumer.lock();
        const NodePtr source = left.source.lock();
        if (consumer && source && !consumer->getRealGuiInput(left.inputNb)) {
            consumer->connectInput(source, left.inputNb);
        }
    }
    _viewerSides.restore(false);
    redraw.finish();
    setText(tr("Extract node"));
}

}  // namespace Ombrix
