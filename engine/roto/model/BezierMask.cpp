// What the rasterisation of a shape needs of it at one time.

#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierPrivate.h"
#include "engine/roto/render/MaskRender.h"

namespace Ombrix {

using namespace BezierDetail;

namespace {

// Samples a shape at one time into the plain values a mask renderer needs, reading the internal
// copy of the points, not the GUI one. Settings are gathered first, then the points under the item
// lock, and last the result goes in as a stroke for an open shape or as a sample for a closed one.
RotoMath::ControlPointList internalValues(const BezierCPs& points, double time) {
    RotoMath::ControlPointList list;
    list.reserve(points.size());
    for (const BezierCPPtr& point : points) {
        const PointValues v = readPoint(*point, false, time);
        list.push_back({v.position, v.left, v.right});
    }
    return list;
}

}  // namespace

void Bezier::evaluateMask(double time, unsigned int mipMapLevel, MaskItem* item) const {
    const bool open = isOpenBezier();
    item->kind = open ? MaskItem::Kind::OpenShape : MaskItem::Kind::ClosedShape;
    item->activated = isActivated(time);
    getColor(time, item->color);
    item->opacity = getOpacity(time);
    ShapeSample sample;
    getTransformAtTime(time, &sample.transform);
    sample.featherDistance = getFeatherDistance(time);
    sample.featherFallOff = getFeatherFallOff(time);
    // Depends on getColor having filled the item's colour above.
    for (int i = 0; i < 3; ++i) sample.color[i] = item->color[i];
    sample.featherClockwise = isFeatherPolygonClockwiseOriented(false, time);
    item->brush.size = getBrushSizeKnob()->getValueAtTime(time);
    item->brush.spacing = getBrushSpacingKnob()->getValueAtTime(time);
    item->brush.hardness = getBrushHardnessKnob()->getValueAtTime(time);
    item->brush.visibleStart = getBrushVisiblePortionKnob()->getValueAtTime(time, 0);
    item->brush.visibleEnd = getBrushVisiblePortionKnob()->getValueAtTime(time, 1);
    item->brush.pressureAffectsOpacity = getPressureOpacityKnob()->getValueAtTime(time);
    item->brush.pressureAffectsSize = getPressureSizeKnob()->getValueAtTime(time);
    item->brush.pressureAffectsHardness = getPressureHardnessKnob()->getValueAtTime(time);
    item->brush.buildUp = getBuildupKnob()->getValueAtTime(time);
    {
        // One lock spans both lists, so control and feather points come from the same state and
        // still pair by index.
        std::lock_guard<std::mutex> lock(itemMutex);
        item->finished = _imp->curveFinished;
        sample.controlPoints = internalValues(_imp->controlPoints, time);
        sample.featherPoints = internalValues(_imp->featherPoints, time);
    }
    // Both branches append, so evaluating into the same item at two times leaves two entries. An
    // open shape passes on its control points and transform alone. The closed sample is moved away
    // and must not be read afterwards.
    if (open) {
        item->strokes.push_back(openShapeStroke(sample.controlPoints, sample.transform, mipMapLevel));
    } else {
        item->shapeSamples.push_back(std::move(sample));
    }
    // Unlike the appended samples, the box is overwritten by each call; a deactivated shape gets a
    // default one.
    item->bbox = item->activated ? getBoundingBox(time) : RectD();
}

}  // namespace Ombrix
