#pragma once

#include <vector>

#include "engine/render/ParallelRenderArgs.h"

namespace Ombrix {

/// The frame arguments of a viewer's tree on the calling thread, for a scope; also those of the displayed input when
/// that belongs to no node collection, where the walk from the viewer would not find it.
class ViewerParallelRenderArgsSetter final : public ParallelRenderArgsSetter {
public:
    /// `viewerInputNode`, `activeRotoPaintNode` and `stats` may be null.
    ViewerParallelRenderArgsSetter(double time, ViewIdx view, bool isRenderUserInteraction, bool isSequential,
                                   const AbortableRenderInfoPtr& abortInfo, const NodePtr& treeRoot, int textureIndex,
                                   const TimeLine* timeline, bool isAnalysis, const NodePtr& activeRotoPaintNode,
                                   const NodePtr& viewerInputNode, bool draftMode, const RenderStatsPtr& stats);
    /// Unmarks the nodes between the viewer and the paint node.
    ~ViewerParallelRenderArgsSetter() override;

private:
    const NodePtr _rotoPaintNode;
    const NodePtr _viewerNode;
};

/// Whether `node` is `target`, or reads it through its connected inputs.
bool dependsOnNode(const NodePtr& node, const NodePtr& target);

/// Marks (or, with `invalidate`, unmarks) every node on a path from `node` up to `target` as rendering with the
/// last paint-stroke data, once per path.
void setPaintStrokeDataAlongPath(const NodePtr& node, const NodePtr& target, bool invalidate);

/// Marks (or, with `invalidate`, unmarks) every node on a path from `node` up to `target` as rendering with the
/// last paint-stroke data, once per path.
void setPaintStrokeDataAlongPath(const NodePtr& node, const NodePtr& target, bool invalidate);

/// Whether every input that an effect of the tree above `node` needs is connected. Each node is visited once, so
/// cycles end.
bool checkTreeInputsConnected(const NodePtr& node);

}  // namespace Ombrix
