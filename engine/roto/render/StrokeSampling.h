#pragma once

#include "engine/animation/KeyFrame.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/Transform.h"
#include "engine/roto/render/StrokeTypes.h"

/// Paint strokes are stored as keyframes of x, y and pressure curves; these turn copies of those keyframes into
/// points and boxes. Between two keyframes a channel is the cubic Bezier of the keyframe values and their
/// derivatives. Positions go through the item's transform, divided by its third coordinate. Any thread.
namespace Ombrix::StrokeSampling {

/// The keyframes of one sub-stroke, copied out of its curves.
struct SubStrokeKeys {
    KeyFrameSet x, y, pressure;
};

/// Appends the samples of a sub-stroke to `points`, scaled by 1 / 2^mipMapLevel: both ends of every segment between
/// consecutive keyframes, with about one sample per 4 units of control-polygon length and at least 2. A single
/// keyframe gives one point. When `bbox` is given it receives the samples' full-scale box widened by the brush
/// (max(halfBrushSize + 1, 0.5) times the largest pressure when the pressure alters the size), and stays inverted
/// when nothing was sampled.
void evaluateStrokeInternal(const SubStrokeKeys& keys, const Transform::Matrix3x3& transform, unsigned mipMapLevel,
                            bool pressureAffectsSize, double halfBrushSize, StrokePoints* points, RectD* bbox);

/// The sub-stroke's exact full-scale box, each segment widened by half the brush plus 1 (times its largest pressure
/// when the pressure alters the size). Empty (null) when the sub-stroke has no keyframe.
RectD subStrokeBoundingBox(const SubStrokeKeys& keys, const Transform::Matrix3x3& transform, bool pressureAffectsSize,
                           double brushSize);

/// `box` grown by `other`; an empty `other` changes nothing and an empty `box` is replaced.
void uniteBoxes(RectD* box, const RectD& other);

}  // namespace Ombrix::StrokeSampling
