/*
 * Draws a roto item into a mask image and shares the result through the image cache.
 * renderMaskThroughCache looks for a finished mask first; on a miss it evaluates the item, creates
 * the cache entry under the exclusive lock and has renderMaskInternal draw it. The drawing goes to
 * a temporary cairo surface, which is then converted into the image with colour and opacity.
 * Failures are thrown as exceptions, and an entry whose allocation or drawing failed is taken out
 * of the cache before the lock is released.
 */
#include "engine/roto/render/MaskRender.h"

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

#include <QCoreApplication>

#include "engine/base/system/MemoryInfo.h"
#include "engine/cache/Hash64.h"
#include "engine/image/Image.h"
#include "engine/image/ImageKey.h"
#include "engine/image/ImageParams.h"
#include "engine/image/caches/ApplicationCaches.h"
#include "engine/roto/render/CairoSurface.h"
#include "engine/roto/render/DotPatternCache.h"
#include "engine/roto/render/ShapeRaster.h"
#include "engine/roto/render/StrokeRaster.h"

namespace Ombrix {

namespace {

// The context name is part of Qt's look-up, so translations filed under another name are not
// found.
std::string tr(const char* text) {
    return QCoreApplication::translate("RotoDrawableItem", text).toStdString();
}

/// Pixel aspect ratio and level into a shape's transform: the drawing then happens in pixels of the image.
Transform::Matrix3x3 withPixelAspect(const Transform::Matrix3x3& transform, double par) {
    if (par == 1.) return transform;
    return Transform::matMul(Transform::matScale(1. / par, 1.), transform);
}

// Strokes hold plain points instead of a transform, so the ratio is divided out of x directly: x =
// 200 at a ratio of 2 becomes 100. The caller's strokes stay unchanged.
StrokeList withPixelAspect(const StrokeList& strokes, double par) {
    if (par == 1.) return strokes;
    StrokeList result = strokes;
    for (StrokePoints& stroke : result) {
        for (auto& point : stroke) point.first.x /= par;
    }
    return result;
}

struct SurfaceChoice {
    cairo_format_t format;
    int components;
    bool buildUp;
};

// components must agree with the format, because the conversion steps through the surface by that
// many bytes per pixel. Only paint strokes look at the brush and the plane; shapes use A8 with
// build-up.
SurfaceChoice surfaceFor(const MaskItem& item, int planeComponents) {
    switch (item.kind) {
        case MaskItem::Kind::PaintStroke:
            if (!item.brush.buildUp) return {CAIRO_FORMAT_ARGB32, 4, false};
            return planeComponents <= 1 ? SurfaceChoice{CAIRO_FORMAT_A8, 1, true}
                                        : SurfaceChoice{CAIRO_FORMAT_ARGB32, 4, true};
        case MaskItem::Kind::OpenShape:
        case MaskItem::Kind::ClosedShape:
            break;
    }
    return {CAIRO_FORMAT_A8, 1, true};
}

// Cairo objects remember their first error, so one check after a run of drawing calls also catches
// a failure in an earlier one.
void checkCairo(cairo_status_t status, const char* what) {
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(tr(what) + ": " + cairo_status_to_string(status));
    }
}

}  // namespace

// Joins the sampled segments into one stroke with the value 1 at all points. A single control
// point has no segments, so the stroke is that point alone; an empty list gives an empty stroke.
StrokePoints openShapeStroke(const RotoMath::ControlPointList& controlPoints, const Transform::Matrix3x3& transform,
                             unsigned mipMapLevel) {
    StrokePoints stroke;
    RotoMath::ParametricSegments segments;
    RotoMath::deCasteljau(controlPoints, false, mipMapLevel, RotoMath::kAutomaticSampleCount, transform, &segments,
                          nullptr, nullptr);
    for (const auto& segment : segments) {
        for (const RotoMath::ParametricPoint& p : segment) stroke.emplace_back(Point{p.x, p.y}, 1.);
    }
    // The polygon of an open chain stops before its last control point; the stroke runs all the way to it.
    if (!controlPoints.empty()) {
        Point last = RotoMath::applyTransform(transform, controlPoints.back().position);
        // The samples are already scaled to the level, so the last point needs the same factor:
        // (10, 4) at level 1 becomes (5, 2).
        if (mipMapLevel != 0) {
            const double scale = 1. / static_cast<double>(1u << mipMapLevel);
            last = {last.x * scale, last.y * scale};
        }
        if (std::isfinite(last.x) && std::isfinite(last.y)) stroke.emplace_back(last, 1.);
    }
    return stroke;
}

void renderMaskInternal(const MaskItem& item, const RectI& pixelRect, unsigned mipMapLevel, Image* image) {
    const ImageBitDepthEnum depth = image->getBitDepth();
    if (depth != eImageBitDepthByte && depth != eImageBitDepthShort && depth != eImageBitDepthFloat) {
        throw std::runtime_error(tr("A roto mask cannot be drawn into an image of depth ") +
                                 Image::getDepthString(depth));
    }
    const int planeComponents = image->getComponentsCount();
    if (planeComponents < 1 || planeComponents > 4) {
        throw std::runtime_error(tr("A roto mask cannot be drawn into an image of this many channels: ") +
                                 std::to_string(planeComponents));
    }
    // An empty rectangle is not an error, but unsuitable images are refused before this point even
    // when there is nothing to draw.
    if (pixelRect.isNull()) return;
    const SurfaceChoice choice = surfaceFor(item, planeComponents);
    const double par = image->getPixelAspectRatio();

    // The wrapper releases the surface and the context on each way out, including the exceptions
    // below.
    CairoImageWrapper wrapper;
    wrapper.surface = cairo_image_surface_create(choice.format, pixelRect.width(), pixelRect.height());
    const cairo_status_t surfaceStatus = cairo_surface_status(wrapper.surface);
    if (surfaceStatus != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(tr("Could not make a drawing surface of ") + std::to_string(pixelRect.width()) +
                                 " x " + std::to_string(pixelRect.height()) + " " + tr("pixels for a roto mask") +
                                 ": " + cairo_status_to_string(surfaceStatus));
    }
    // Drawing uses the image's pixel coordinates. With x1 = 100, the pixel at x = 103 lands in
    // column 3 of the surface, which matches the origin that the conversion expects.
    cairo_surface_set_device_offset(wrapper.surface, -pixelRect.x1, -pixelRect.y1);
    wrapper.context = cairo_create(wrapper.surface);
    checkCairo(cairo_status(wrapper.context), "Could not draw a roto mask");
    prepareRotoContext(wrapper.context);

    if (item.kind == MaskItem::Kind::ClosedShape) {
        // The item is const, so the pixel aspect goes into a copy of its samples.
        std::vector<ShapeSample> samples = item.shapeSamples;
        for (ShapeSample& sample : samples) sample.transform = withPixelAspect(sample.transform, par);
        if (!renderBezier(wrapper.context, samples, item.finished, item.activated, mipMapLevel)) {
            throw std::runtime_error(tr("Could not make the feather pattern of a roto shape"));
        }
    } else {
        DotPatternCache patterns;
        // The patterns are shared by the dots of this one call and are released at the end of the
        // block.
        patterns.ensureSlots();
        renderStroke(wrapper.context, &patterns, withPixelAspect(item.strokes, par), 0., item.brush, item.activated,
                     choice.buildUp, item.opacity, mipMapLevel);
    }
    // The status is checked before the conversion, so a drawing that failed halfway is not written
    // into the image.
    checkCairo(cairo_status(wrapper.context), "Could not draw a roto mask");

    // A paint stroke carries its opacity in its dots; a shape gets it here, an open shape in both.
    const bool applyOpacity = item.kind != MaskItem::Kind::PaintStroke;
    if (!convertCairoSurfaceToImage(wrapper.surface, choice.components, image, pixelRect, item.color, item.opacity,
                                    applyOpacity)) {
        throw std::runtime_error(tr("Could not write a roto mask into its image"));
    }
}

ImagePtr renderMaskThroughCache(const ApplicationCaches& caches, const MaskRequest& request,
                                std::shared_mutex& maskCacheLock, const std::function<MaskItem()>& evaluate) {
    Hash64 hash;
    hash.append(request.nodeHash);
    hash.computeHash();
    const ImageKey key(request.holder, hash.value(), true, request.time, request.view, request.pixelAspectRatio, false,
                       false);
    // Level, depth and plane are not passed to the key, so one key can return several images and
    // these must be compared separately.
    const auto matches = [&](const ImagePtr& image) {
        return image && image->getMipMapLevel() == request.mipMapLevel && image->getBitDepth() == request.bitDepth &&
               image->getComponents() == request.plane;
    };
    {
        // The shared lock is enough to return a match without asking whether it is fully drawn:
        // the drawing thread holds the exclusive lock until its mask is complete or removed.
        std::shared_lock lock(maskCacheLock);
        std::list<ImagePtr> cached;
        if (caches.getImage(key, &cached)) {
            for (const ImagePtr& image : cached) {
                if (matches(image)) return image;
            }
        }
    }

    // No lock is held during the evaluation. Two threads may therefore evaluate the same item, and
    // the later one picks up the finished mask further down.
    const MaskItem item = evaluate();
    const RectD& box = item.bbox;
    // This must come before the conversion to pixels, since infinite or NaN bounds have no integer
    // rectangle.
    if (!std::isfinite(box.x1) || !std::isfinite(box.y1) || !std::isfinite(box.x2) || !std::isfinite(box.y2)) {
        throw std::runtime_error(tr("A roto item without finite bounds cannot be drawn"));
    }
    RectI bounds;
    if (!box.isNull()) box.toPixelEnclosing(request.mipMapLevel, request.pixelAspectRatio, &bounds);
    if (bounds.isNull()) {
        // Nothing to draw: an empty mask, which is not worth a cache entry.
        return std::make_shared<Image>(request.plane, RectD(), RectI(), request.mipMapLevel, request.pixelAspectRatio,
                                       request.bitDepth, request.premultiplication, request.fielding);
    }
    const ImageParamsPtr params =
        Image::makeParams(box, bounds, request.pixelAspectRatio, request.mipMapLevel, false, request.plane,
                          request.bitDepth, request.premultiplication, request.fielding, eStorageModeMemory);

    // Held until the function returns, so that creating, allocating, drawing and marking appear to
    // other users of this lock as one step.
    std::unique_lock lock(maskCacheLock);
    ImagePtr image;
    const bool found = caches.getImageOrCreate(key, params, &image);
    const auto allocationFailure = [&] {
        const auto& info = params->getStorageInfo();
        // The factors are widened before multiplying: 60000 x 40000 pixels with 4 channels of 4
        // bytes are 38.4 billion bytes, far more than 32 bits can hold.
        const std::uint64_t bytes =
            static_cast<std::uint64_t>(info.bounds.width()) * static_cast<std::uint64_t>(info.bounds.height()) *
            static_cast<std::uint64_t>(info.numComponents) * static_cast<std::uint64_t>(info.dataTypeSize);
        return std::runtime_error(tr("Failed to allocate an image of ") + printAsRAM(bytes).toStdString());
    };
    if (!image) throw allocationFailure();
    if (found) {
        // Another thread drew it between the look-up and this lock.
        std::list<RectI> rest;
        image->getRestToRender(bounds, rest);
        // An entry that still has parts to render is not returned; the code below draws its full
        // bounds.
        if (rest.empty()) return image;
    }
    try {
        image->allocateMemory();
    } catch (const std::bad_alloc&) {
        // The entry is already in the cache without memory behind it, so it has to go before the
        // error is reported.
        caches.removeFromNodeCache(image);
        throw allocationFailure();
    }
    try {
        renderMaskInternal(item, bounds, request.mipMapLevel, image.get());
    } catch (...) {
        // An undrawn mask must not be found by the next render.
        caches.removeFromNodeCache(image);
        throw;
    }
    // Marking follows the drawing, so that getRestToRender reports nothing left only for a mask
    // that was really drawn.
    image->markForRendered(bounds);
    return image;
}

}  // namespace Ombrix
