#include "engine/roto/model/RotoItemsBatch.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/base/threading/MainThread.h"
#include "engine/node/Node.h"
#include "engine/roto/model/RotoContext.h"

namespace Ombrix {
namespace {

/// What the open batches of one context left to do.
struct PendingItemsEdit {
    int depth = 0;
    bool refreshTree = false;
    bool evaluate = false;
    /// The inputs of the paint tree's nodes when the first batch opened.
    std::map<NodePtr, std::vector<NodePtr>> inputsBefore;
    /// While it is open, what a connection of the tree's nodes refreshes below it waits; the close refreshes
    /// below every node whose inputs changed, in one pass.
    std::unique_ptr<CreatingNodeTree_RAII> connecting;
};

std::vector<NodePtr> inputsOf(const Node& node) {
    std::vector<NodePtr> inputs;
    for (int i = 0; i < node.getNInputs(); ++i) inputs.push_back(node.getInput(i));
    return inputs;
}

std::map<NodePtr, std::vector<NodePtr>> paintTreeInputs(const RotoContext& context) {
    NodesList nodes;
    context.getRotoPaintTreeNodes(&nodes);
    std::map<NodePtr, std::vector<NodePtr>> inputs;
    for (const NodePtr& node : nodes) inputs[node] = inputsOf(*node);
    return inputs;
}

/// The nodes of the tree whose inputs differ from `before`, those new to it included.
NodesList rewiredSince(const RotoContext& context, const std::map<NodePtr, std::vector<NodePtr>>& before) {
    NodesList changed;
    for (const auto& [node, inputs] : paintTreeInputs(context)) {
        const auto found = before.find(node);
        if (found == before.end() || found->second != inputs) changed.push_back(node);
    }
    return changed;
}

/// Main thread.
std::unordered_map<const RotoContext*, PendingItemsEdit>& pendingEdits() {
    static std::unordered_map<const RotoContext*, PendingItemsEdit> pending;
    return pending;
}

PendingItemsEdit* openBatchOf(const RotoContext& context) {
    if (!isMainThread()) return nullptr;
    const auto found = pendingEdits().find(&context);
    return found == pendingEdits().end() ? nullptr : &found->second;
}

}  // namespace

RotoItemsBatch_RAII::RotoItemsBatch_RAII(const RotoContextPtr& context)
    : _context(context && isMainThread() ? context : nullptr) {
    if (!_context) return;
    _rehash.emplace();
    PendingItemsEdit& pending = pendingEdits()[_context.get()];
    if (pending.depth++ > 0) return;
    pending.inputsBefore = paintTreeInputs(*_context);
    const NodePtr node = _context->getNode();
    if (node) pending.connecting = std::make_unique<CreatingNodeTree_RAII>(node->getApp());
}

RotoItemsBatch_RAII::~RotoItemsBatch_RAII() {
    if (!_context) return;
    const auto found = pendingEdits().find(_context.get());
    if (found == pendingEdits().end() || --found->second.depth > 0) return;
    PendingItemsEdit done = std::move(found->second);
    pendingEdits().erase(found);
    // Rewired while the connections still wait, so that one pass below refreshes what the items' moves and the
    // rewiring changed together.
    if (done.refreshTree) _context->refreshRotoPaintTree();
    done.connecting.reset();
    const NodesList changed = rewiredSince(*_context, done.inputsBefore);
    for (const NodePtr& node : changed) node->markInputRelatedDataDirtyRecursive();
    if (!changed.empty()) Node::refreshInputRelatedDataFrom(changed);
    computeHashesFrom({changed.begin(), changed.end()});
    // The hashes of the rewired tree before the render that reads them.
    _rehash.reset();
    if (done.evaluate) _context->evaluateChange();
}

bool deferPaintTreeRefresh(const RotoContext& context) {
    PendingItemsEdit* pending = openBatchOf(context);
    if (pending) pending->refreshTree = true;
    return pending != nullptr;
}

bool deferRotoEvaluation(const RotoContext& context) {
    PendingItemsEdit* pending = openBatchOf(context);
    if (pending) pending->evaluate = true;
    return pending != nullptr;
}

}  // namespace Ombrix
