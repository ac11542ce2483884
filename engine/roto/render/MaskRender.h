#pragma once

#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/roto/render/BezierMath.h"
#include "engine/roto/render/StrokeTypes.h"

namespace Ombrix {

class ApplicationCaches;
class CacheEntryHolder;

/// A closed shape as read at one time: what its rasterisation needs, from the copy of the points that renders read.
struct ShapeSample {
    RotoMath::ControlPointList controlPoints;
    /// As many as the control points.
    RotoMath::ControlPointList featherPoints;
    Transform::Matrix3x3 transform;
    /// Canonical units at full scale; the sign plays no role.
    double featherDistance = 0.;
    /// Shapes the ramp across the feather band; 1 is linear. Positive.
    double featherFallOff = 1.;
    double color[3] = {1., 1., 1.};
    /// Whether the feather polygon runs clockwise in the transformed space.
    bool featherClockwise = false;
};

/// Everything the rasterisation of one roto item at one time needs. Shape points are canonical; stroke points are
/// canonical coordinates scaled to the mipmap level being drawn. The drawing divides x by the pixel aspect ratio of
/// the image it fills.
struct MaskItem {
    enum class Kind { ClosedShape, OpenShape, PaintStroke };
    Kind kind = Kind::ClosedShape;
    /// False draws nothing.
    bool activated = true;
    /// A closed shape that is not finished draws nothing.
    bool finished = true;
    /// Closed shapes: one sample per motion-blur time, drawn over each other.
    std::vector<ShapeSample> shapeSamples;
    /// Open shapes and paint strokes.
    StrokeList strokes;
    BrushSettings brush;
    double color[3] = {1., 1., 1.};
    double opacity = 1.;
    /// The canonical box of what is drawn; empty when nothing is.
    RectD bbox;
};

/// The sub-stroke of an open shape: its polygon (internal copy, at the mipmap level) with pressure 1, followed by
/// its last control point, which the polygon leaves out. Empty when the shape has no point.
StrokePoints openShapeStroke(const RotoMath::ControlPointList& controlPoints, const Transform::Matrix3x3& transform,
                             unsigned mipMapLevel);

/// Rasterises `item` over `pixelRect` (pixels of `image`'s level) and writes the coverage into `image`, in its bit
/// depth, with the item's colour. Shapes get their opacity here, paint strokes in their dots. Throws
/// std::runtime_error with a message when the surface cannot be made, drawing fails, or the image's depth or
/// layout cannot receive a mask; an empty rectangle writes nothing and is no error. Any thread.
void renderMaskInternal(const MaskItem& item, const RectI& pixelRect, unsigned mipMapLevel, Image* image);

/// Identifies one mask in the node cache.
struct MaskRequest {
    /// The item; the key files the mask under its cache identifier.
    const CacheEntryHolder* holder = nullptr;
    /// The render hash of the item's merge node.
    std::uint64_t nodeHash = 0;
    double time = 0.;
    ViewIdx view;
    ImagePlaneDesc plane;
    ImageBitDepthEnum bitDepth = eImageBitDepthFloat;
    unsigned mipMapLevel = 0;
    /// Of the consumer: x is divided by it, so that the mask's pixels match the consumer's.
    double pixelAspectRatio = 1.;
    ImagePremultiplicationEnum premultiplication = eImagePremultiplicationPremultiplied;
    ImageFieldingOrderEnum fielding = eImageFieldingOrderNone;
};

/// The mask of an item, from the node cache or drawn into it. `evaluate` is called only on a miss, without any
/// lock held, and returns the item's geometry at the request's time and level. `maskCacheLock` is the item's: a
/// reader never sees a mask being drawn. A failed drawing removes the entry and throws std::runtime_error with a
/// message; a failed allocation throws it too. Any thread.
ImagePtr renderMaskThroughCache(const ApplicationCaches& caches, const MaskRequest& request,
                                std::shared_mutex& maskCacheLock, const std::function<MaskItem()>& evaluate);

}  // namespace Ombrix
