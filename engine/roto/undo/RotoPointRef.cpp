/*
 * Turns live Bezier points into shape-and-index references and back, and copies or restores what
 * those points hold. Copies are read from the curves that currently take the edits; restorePoint()
 * writes them back to the point itself or, while the shape's internal points may not be set, to
 * its GUI curves. RotoShapePoints does this for a whole shape, and the functions after it for the
 * shapes behind a list of pairs. The last three serve commands that replace a shape's full state
 * or take items out of their layer.
 */
#include "engine/roto/undo/RotoPointRef.h"

#include <algorithm>
#include <set>

#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"

namespace Ombrix {

RotoPointRef RotoPointRef::of(const BezierCPPtr& point) {
    RotoPointRef ref;
    if (!point) return ref;
    const BezierPtr shape = point->getBezier();
    if (!shape) return ref;
    ref.feather = point->isFeatherPoint();
    ref.index = ref.feather ? shape->getFeatherPointIndex(point) : shape->getControlPointIndex(point);
    // The shape is filled in last, once the index is found, so a failed lookup leaves isSet()
    // false whatever the other fields hold.
    if (ref.index >= 0) ref.shape = shape;
    return ref;
}

BezierCPPtr RotoPointRef::resolve() const {
    if (!isSet()) return nullptr;
    return feather ? shape->getFeatherPointAtIndex(index) : shape->getControlPointAtIndex(index);
}

// A null half becomes an unset reference and its pair stays in the list, so positions match
// between the two forms.
RotoPointPairRefs refsOf(const RotoPointPairs& pairs) {
    RotoPointPairRefs refs;
    refs.reserve(pairs.size());
    for (const RotoPointPair& pair : pairs)
        refs.push_back({RotoPointRef::of(pair.first), RotoPointRef::of(pair.second)});
    return refs;
}

RotoPointPairs resolve(const RotoPointPairRefs& pairs) {
    RotoPointPairs points;
    for (const RotoPointPairRef& pair : pairs) points.emplace_back(pair.first.resolve(), pair.second.resolve());
    return points;
}

BezierCPPtr copyPoint(const BezierCP& live) {
    const BezierPtr shape = live.getBezier();
    BezierCPPtr copy;
    if (live.isFeatherPoint()) {
        copy = shape ? std::make_shared<FeatherPoint>(shape) : std::make_shared<FeatherPoint>();
    } else {
        copy = shape ? std::make_shared<BezierCP>(shape) : std::make_shared<BezierCP>();
    }
    // While the node renders, and until its end hands them over, the edits wait in the GUI copy: that is the state
    // to come back to.
    copy->clone(live, shape && shape->readsGuiCopy());
    return copy;
}

void restorePoint(const RotoPointRef& ref, const BezierCPPtr& copy) {
    const BezierCPPtr live = ref.resolve();
    if (!live || !copy) return;
    if (ref.shape->canSetInternalPoints()) {
        live->clone(*copy);
        return;
    }
    // The render reads the internal copy: it keeps what it started with, and its end hands the undone state over.
    ref.shape->setGuiActionsPending(true);
    live->cloneIntoGuiCurves(*copy);
}

RotoShapePoints RotoShapePoints::of(const BezierPtr& shape) {
    RotoShapePoints copy;
    copy.shape = shape;
    if (!shape) return copy;
    for (const BezierCPPtr& cp : shape->getControlPoints()) copy.controls.push_back(copyPoint(*cp));
    for (const BezierCPPtr& fp : shape->getFeatherPoints()) copy.feathers.push_back(copyPoint(*fp));
    return copy;
}

void RotoShapePoints::restore() const {
    if (!shape) return;
    // The edits a finished render left waiting are handed over first, so that the orientation is worked out from the
    // points as they now are.
    const bool useGui = shape->editsGuiCopy();
    for (std::size_t i = 0; i < controls.size(); ++i) restorePoint({shape, int(i), false}, controls[i]);
    for (std::size_t i = 0; i < feathers.size(); ++i) restorePoint({shape, int(i), true}, feathers[i]);
    shape->incrementNodesAge();
    shape->refreshPolygonOrientation(useGui);
}

namespace {

// The equal count keeps the copy iterator in range. Detached copies are read from their own
// non-GUI curves, whatever `useGui` says for the live points. Once the key times match, either set
// serves: with keys at 1 and 10 on both sides, values are compared at 1 and 10.
bool samePoints(const BezierCPs& live, const std::vector<BezierCPPtr>& copies, bool useGui) {
    if (live.size() != copies.size()) return false;
    auto copy = copies.begin();
    for (const BezierCPPtr& point : live) {
        const BezierCP& other = **copy++;
        std::set<double> times, otherTimes;
        point->getKeyframeTimes(useGui, &times);
        other.getKeyframeTimes(false, &otherTimes);
        if (times != otherTimes) return false;
        // Without keys any time reads the values at rest.
        if (times.empty()) times.insert(0.);
        for (const double t : times)
            if (!point->equalsAtTime(useGui, t, ViewIdx(0), other)) return false;
    }
    return true;
}

}  // namespace

bool RotoShapePoints::isCurrent() const {
    if (!shape) return false;
    // This is the same test that copyPoint() uses to choose its source, so the comparison looks at
    // the state a new copy would take.
    const bool useGui = shape->readsGuiCopy();
    return samePoints(shape->getControlPoints(), controls, useGui) &&
           samePoints(shape->getFeatherPoints(), feathers, useGui);
}

RotoShapesPoints copyShapesOf(const RotoPointPairRefs& pairs) {
    RotoShapesPoints copies;
    for (const RotoPointPairRef& pair : pairs) {
        for (const RotoPointRef* ref : {&pair.first, &pair.second}) {
            if (!ref->isSet()) continue;
            // One copy covers a whole shape, so three pairs on the same shape add a single entry.
            const bool known = std::any_of(copies.begin(), copies.end(),
                                           [&](const RotoShapePoints& c) { return c.shape == ref->shape; });
            if (!known) copies.push_back(RotoShapePoints::of(ref->shape));
        }
    }
    return copies;
}

void restoreShapes(const RotoShapesPoints& shapes) {
    for (const RotoShapePoints& shape : shapes) shape.restore();
}

bool shapesAreCurrent(const RotoShapesPoints& shapes) {
    return std::all_of(shapes.begin(), shapes.end(), [](const RotoShapePoints& s) { return s.isCurrent(); });
}

BezierPtr snapshotShape(const BezierPtr& shape) {
    if (!shape) return nullptr;
    auto copy = std::make_shared<Bezier>(shape->getContext(), shape->getScriptName(), shape->getParentLayer(), false);
    // Commands return to this state by cloning the other way, into the original shape, which stays
    // the same object for its holders.
    copy->clone(shape.get());
    return copy;
}

RotoLayerPtr findLayerOf(const RotoItemPtr& item, int* index) {
    *index = -1;
    if (!item) return nullptr;
    const RotoLayerPtr parent = item->getParentLayer();
    const RotoContextPtr context = item->getContext();
    if (!parent || !context) return nullptr;
    const auto layer = std::dynamic_pointer_cast<RotoLayer>(context->getItemByName(parent->getScriptName()));
    if (layer) *index = layer->getChildIndex(item);
    return layer;
}

RotoLayerPtr layerToReinsertInto(const RotoContextPtr& context, const RotoLayerPtr& layer, int* index) {
    if (!context) return layer;
    // The name must lead back to this very object: another layer that has since taken the name
    // does not count. For a layer that is gone, a saved index of 3 means nothing in the base
    // layer, hence the reset to 0.
    if (layer && context->getItemByName(layer->getScriptName()) == layer) return layer;
    *index = 0;
    return context->getOrCreateBaseLayer();
}

}  // namespace Ombrix
