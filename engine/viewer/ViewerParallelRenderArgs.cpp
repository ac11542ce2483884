/*
 * Walks the node graph upstream from a viewer, to mark or check the nodes that a render reads. The
 * setter's destructor unmarks through the recursive path walk, which repeats the reachability test
 * at each node to skip branches that miss the target. The test for missing inputs is a separate
 * walk that follows needed inputs only.
 */
#include "engine/viewer/ViewerParallelRenderArgs.h"

#include <unordered_set>

#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"

namespace Ombrix {

ViewerParallelRenderArgsSetter::ViewerParallelRenderArgsSetter(
    double time, ViewIdx view, bool isRenderUserInteraction, bool isSequential, const AbortableRenderInfoPtr& abortInfo,
    const NodePtr& treeRoot, int textureIndex, const TimeLine* timeline, bool isAnalysis,
    const NodePtr& activeRotoPaintNode, const NodePtr& viewerInputNode, bool draftMode, const RenderStatsPtr& stats)
    : ParallelRenderArgsSetter(time, view, isRenderUserInteraction, isSequential, abortInfo, treeRoot, textureIndex,
                               timeline, activeRotoPaintNode, isAnalysis, draftMode, stats),
      _rotoPaintNode(activeRotoPaintNode),
      _viewerNode(treeRoot) {
    if (viewerInputNode && !viewerInputNode->getGroup()) addNode(viewerInputNode, 1);
}

ViewerParallelRenderArgsSetter::~ViewerParallelRenderArgsSetter() {
    // This body runs before the base destructor, so the nodes are unmarked while the base part
    // still exists.
    if (_rotoPaintNode) setPaintStrokeDataAlongPath(_viewerNode, _rotoPaintNode, true);
}

void setPaintStrokeDataAlongPath(const NodePtr& node, const NodePtr& target, bool invalidate) {
    if (!node || !dependsOnNode(node, target)) return;
    invalidate ? node->invalidateLastPaintStrokeDataNoRotopaint() : node->setLastPaintStrokeDataNoRotopaint();
    // Nodes upstream of the target stay untouched. If two branches both read the target, it is
    // marked twice.
    if (node == target) return;
    for (int i = 0; i < node->getNInputs(); ++i) {
        if (const NodePtr input = node->getInput(i)) setPaintStrokeDataAlongPath(input, target, invalidate);
    }
}

bool dependsOnNode(const NodePtr& node, const NodePtr& target) {
    std::unordered_set<const Node*> visited;
    std::vector<NodePtr> pending{node};
    while (!pending.empty()) {
        const NodePtr current = pending.back();
        pending.pop_back();
        if (current == target) return true;
        // A node reached again is not expanded again, so shared branches are walked once and a
        // cycle ends.
        if (!current || !visited.insert(current.get()).second) continue;
        for (int i = 0; i < current->getNInputs(); ++i) {
            if (NodePtr input = current->getInput(i)) pending.push_back(std::move(input));
        }
    }
    return false;
}

bool checkTreeInputsConnected(const NodePtr& node) {
    std::unordered_set<const Node*> visited;
    std::vector<NodePtr> pending{node};
    while (!pending.empty()) {
        const NodePtr current = pending.back();
        pending.pop_back();
        if (!current || !visited.insert(current.get()).second) continue;
        const EffectInstancePtr effect = current->getEffectInstance();
        for (int i = 0; i < current->getNInputs(); ++i) {
            // An optional input is not followed even when connected, so a gap behind it does not
            // fail the tree. A node without an effect has none of its inputs checked.
            if (!effect || effect->isInputOptional(i)) continue;
            NodePtr input = current->getInput(i);
            if (!input) return false;
            pending.push_back(std::move(input));
        }
    }
    return true;
}

}  // namespace Ombrix
