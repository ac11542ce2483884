#pragma once

#include <list>
#include <memory>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/roto/undo/RotoUndoInteractI.h"

namespace Ombrix {

/// A point named by its shape and its index there. Undo and redo replace a shape's point objects (a shape copied
/// back from a snapshot, a point inserted again), so commands find their points anew each time through these.
struct RotoPointRef {
    BezierPtr shape;
    int index = -1;
    bool feather = false;

    /// Null for a null point or one that no shape lists.
    static RotoPointRef of(const std::shared_ptr<BezierCP>& point);
    /// The point that the shape lists there now; null when none.
    std::shared_ptr<BezierCP> resolve() const;
    bool isSet() const { return shape && index >= 0; }
    bool operator==(const RotoPointRef& other) const {
        return shape == other.shape && index == other.index && feather == other.feather;
    }
    bool operator!=(const RotoPointRef& other) const { return !(*this == other); }
};

struct RotoPointPairRef {
    RotoPointRef first;
    RotoPointRef second;
    bool operator==(const RotoPointPairRef& other) const { return first == other.first && second == other.second; }
};
using RotoPointPairRefs = std::vector<RotoPointPairRef>;

RotoPointPairRefs refsOf(const RotoPointPairs& pairs);
RotoPointPairs resolve(const RotoPointPairRefs& pairs);

/// A detached copy of a live point (a feather point stays one), of the copy that edits are written to.
std::shared_ptr<BezierCP> copyPoint(const BezierCP& live);
/// The point named by `ref` takes the state of `copy`, keys included; nothing when either is missing.
void restorePoint(const RotoPointRef& ref, const std::shared_ptr<BezierCP>& copy);

/// Detached copies of every control and feather point of a shape. An edit of one point can key the others (auto-keying
/// keys the whole shape), so an edit of points is taken back on the whole shape.
struct RotoShapePoints {
    BezierPtr shape;
    std::vector<std::shared_ptr<BezierCP>> controls, feathers;

    static RotoShapePoints of(const BezierPtr& shape);
    /// Puts every point back, ages the shape and drops its cached orientation. The shape keeps its point count
    /// between the copy and the restore; points beyond either list are left alone.
    void restore() const;
    /// Whether the shape's points are still as copied: the same count, the same keys, and the same values at each
    /// key and at rest. False once the shape is gone.
    bool isCurrent() const;
};
using RotoShapesPoints = std::vector<RotoShapePoints>;

/// The shapes of the pairs' points, each once, in order of appearance.
RotoShapesPoints copyShapesOf(const RotoPointPairRefs& pairs);
void restoreShapes(const RotoShapesPoints& shapes);
bool shapesAreCurrent(const RotoShapesPoints& shapes);

/// A detached shape holding the whole state of `shape`: points, animation, flags and item parameters.
BezierPtr snapshotShape(const BezierPtr& shape);

/// The layer that lists `item`, found again by name in the item's context, and the item's position there (-1 when
/// absent). Null without a parent layer.
RotoLayerPtr findLayerOf(const RotoItemPtr& item, int* index);

/// Where an item taken out of `layer` at `*index` goes back into `context`: that layer while it is still in the
/// tree, otherwise the top of the base layer (with `*index` set to 0), so that the item never comes back into a layer
/// that was removed meanwhile, out of the tree.
RotoLayerPtr layerToReinsertInto(const RotoContextPtr& context, const RotoLayerPtr& layer, int* index);

}  // namespace Ombrix
