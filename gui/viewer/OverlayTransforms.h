#pragma once

#include "engine/EngineFwd.h"
#include "engine/base/geometry/Transform.h"
#include "engine/base/geometry/ViewIdx.h"

namespace Ombrix {

/// How the overlay of `target` lines up with the image of `viewerEffect` shown at `time`: walking upstream from the
/// viewer, the transforms met on the way to `target` multiply `transform` (which the caller sets to the identity) on
/// the right, so that it maps target's canonical coordinates to the viewer's. Each transform is taken at the frame
/// its node is seen at, which follows the first frame each node needs from the input on the way. Non-optional inputs
/// are tried before optional ones, each from the last index down. A disabled node, or one without a transform, is
/// transparent. False when `target` is not upstream (or a transform fails); then `transform` is meaningless. Each
/// node is explored once per call. Main thread.
bool getOverlayTransform(double time, ViewIdx view, const NodePtr& target, EffectInstance* viewerEffect,
                         Transform::Matrix3x3* transform);

/// The time at which `target` is evaluated when `viewerEffect` is evaluated at `time`, following on each node the
/// first frame it needs from the input that leads to `target` (a disabled node passes the time on). False when
/// `target` is not upstream; then `newTime` is meaningless. Each node is explored once per call. Main thread.
bool getTimeTransform(double time, ViewIdx view, const NodePtr& target, EffectInstance* viewerEffect,
                      double* newTime);

}  // namespace Ombrix
