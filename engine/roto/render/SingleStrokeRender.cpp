#include "engine/roto/render/SingleStrokeRender.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "engine/image/Image.h"
#include "engine/render/PixelRegions.h"
#include "engine/roto/render/CairoSurface.h"
#include "engine/roto/render/DotPatternCache.h"
#include "engine/roto/render/StrokeRaster.h"

namespace Ombrix {

namespace {

std::string tr(const char* text) {
    return QCoreApplication::translate("RotoStrokeItem", text).toStdString();
}

bool isFiniteBox(const RectD& box) {
    return std::isfinite(box.x1) && std::isfinite(box.y1) && std::isfinite(box.x2) && std::isfinite(box.y2);
}

ImagePtr newImage(const ImagePlaneDesc& plane, const RectD& rod, const RectI& bounds, unsigned mipMapLevel, double par,
                  const LiveStrokeSettings& settings) {
    auto image = std::make_shared<Image>(plane, rod, bounds, mipMapLevel, par, eImageBitDepthFloat,
                                         settings.premultiplication, settings.fielding, false, eStorageModeMemory);
    image->fillZero(bounds);
    return image;
}

/// Makes `*image` an image at `mipMapLevel` that covers `rect`, keeping what it showed. True when the existing
/// pixels are to be carried into the drawing; `levelChanged` when the image had to be rebuilt at another level.
bool prepareImage(const RectD& bbox, const RectI& rect, unsigned mipMapLevel, double par, const ImagePlaneDesc& plane,
                  const LiveStrokeSettings& settings, ImagePtr* image, bool* levelChanged) {
    *levelChanged = false;
    if (!*image) {
        *image = newImage(plane, bbox, rect, mipMapLevel, par, settings);
        return false;
    }
    const ImagePtr old = *image;
    if (old->getBitDepth() != eImageBitDepthFloat) {
        throw std::runtime_error(tr("A paint stroke can only be drawn into a float image, not one of depth ") +
                                 Image::getDepthString(old->getBitDepth()));
    }
    const RectD rod = boundingBox(bbox, old->getRoD());
    const unsigned oldLevel = old->getMipMapLevel();
    if (oldLevel == mipMapLevel) {
        // Renders that fetched the stroke image may still read its pixels: a larger image is a new one, so that
        // their buffer stays alive, and only the painting's own pointer moves to it.
        ImagePtr grown;
        if (old->copyAndResizeIfNeeded(rect, true, false, &grown)) *image = grown;
        (*image)->setRoD(rod);
        return true;
    }
    RectI bounds;
    rod.toPixelEnclosing(mipMapLevel, par, &bounds);
    bounds.merge(rect);
    // Every pixel starts at 0, also those that the old image does not reach.
    const ImagePtr rebuilt = newImage(old->getComponents(), rod, bounds, mipMapLevel, par, settings);
    RectI oldRect;
    old->getRoD().toPixelEnclosing(oldLevel, par, &oldRect);
    oldRect = oldRect.intersected(old->getBounds());
    if (!oldRect.isNull()) {
        if (oldLevel > mipMapLevel) {
            old->upscaleMipMap(oldRect, oldLevel, mipMapLevel, rebuilt.get());
        } else {
            old->downscaleMipMap(old->getRoD(), oldRect, oldLevel, mipMapLevel, false, rebuilt.get());
        }
    }
    *image = rebuilt;
    *levelChanged = true;
    return true;
}

/// The coverage that a pixel of the image holds. The image stores coverage times colour in its colour channels;
/// the coverage itself is in the alpha channel, or in the only one, or else in the channel of the strongest colour
/// component.
struct CoverageSource {
    int channel = 0;
    double divisor = 1.;
};

CoverageSource coverageSource(int channels, const double color[3]) {
    if (channels == 1) return {0, 1.};
    if (channels == 4) return {3, 1.};
    int best = 0;
    for (int c = 1; c < std::min(channels, 3); ++c) {
        if (color[c] > color[best]) best = c;
    }
    return {best, color[best]};
}

unsigned char coverageByte(const float* pixel, const CoverageSource& source) {
    if (source.divisor <= 0.) return 0;
    const double v = pixel[source.channel] / source.divisor * 255.;
    return static_cast<unsigned char>(std::lround(std::clamp(v, 0., 255.)));
}

/// A surface holding the coverage of `image` over `rect`, in the layout the drawing uses.
cairo_surface_t* surfaceFromImage(const Image& image, const RectI& rect, cairo_format_t format, int components,
                                  const double color[3], std::vector<unsigned char>* buffer) {
    const int stride = cairo_format_stride_for_width(format, rect.width());
    buffer->assign(static_cast<std::size_t>(stride) * rect.height(), 0);
    const int channels = image.getComponentsCount();
    const CoverageSource source = coverageSource(channels, color);
    {
        Image::ReadAccess access(&image);
        for (int y = rect.y1; y < rect.y2; ++y) {
            unsigned char* row = buffer->data() + static_cast<std::ptrdiff_t>(y - rect.y1) * stride;
            for (int x = rect.x1; x < rect.x2; ++x) {
                const auto* pixel = reinterpret_cast<const float*>(access.pixelAt(x, y));
                if (!pixel) continue;
                const unsigned char b = coverageByte(pixel, source);
                unsigned char* out = row + static_cast<std::ptrdiff_t>(x - rect.x1) * components;
                if (components == 1) {
                    out[0] = b;
                } else {
                    // Grey at full alpha: the lowest byte, which the conversion reads, holds the coverage, and
                    // both brush operators keep it right (OVER reads no destination alpha for that byte).
                    out[0] = out[1] = out[2] = b;
                    out[3] = 255;
                }
            }
        }
    }
    return cairo_image_surface_create_for_data(buffer->data(), format, rect.width(), rect.height(), stride);
}

}  // namespace

double renderSingleStroke(const RectD& bbox, const StrokePoints& points, unsigned mipMapLevel, double pixelAspectRatio,
                          const ImagePlaneDesc& plane, ImageBitDepthEnum bitDepth, double distance,
                          const LiveStrokeSettings& settings, DotPatternCache& patterns, ImagePtr* image) {
    if (bitDepth != eImageBitDepthFloat) {
        throw std::runtime_error(tr("A paint stroke can only be drawn into a float image, not one of depth ") +
                                 Image::getDepthString(bitDepth));
    }
    if (!isFiniteBox(bbox) || bbox.isInfinite()) {
        throw std::runtime_error(tr("A paint stroke without finite bounds cannot be drawn"));
    }
    if (bbox.isNull() || points.empty()) return distance;
    RectI rect;
    bbox.toPixelEnclosing(mipMapLevel, pixelAspectRatio, &rect);

    bool levelChanged = false;
    const bool copyExisting =
        prepareImage(bbox, rect, mipMapLevel, pixelAspectRatio, plane, settings, image, &levelChanged);
    Image* target = image->get();

    const bool buildUp = settings.brush.buildUp;
    const bool alphaOnly = buildUp && target->getComponentsCount() <= 1;
    const cairo_format_t format = alphaOnly ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32;
    const int components = alphaOnly ? 1 : 4;

    std::vector<unsigned char> buffer;
    CairoImageWrapper wrapper;
    wrapper.surface = copyExisting ? surfaceFromImage(*target, rect, format, components, settings.color, &buffer)
                                   : cairo_image_surface_create(format, rect.width(), rect.height());
    const cairo_status_t status = cairo_surface_status(wrapper.surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(tr("Could not make a drawing surface of ") + std::to_string(rect.width()) + " x " +
                                 std::to_string(rect.height()) + " " + tr("pixels for a paint stroke") + ": " +
                                 cairo_status_to_string(status));
    }
    cairo_surface_set_device_offset(wrapper.surface, -rect.x1, -rect.y1);
    wrapper.context = cairo_create(wrapper.surface);
    prepareRotoContext(wrapper.context);

    const double scale = mipMapLevel == 0 ? 1. : 1. / static_cast<double>(1u << mipMapLevel);
    StrokeList strokes(1);
    for (const auto& [position, pressure] : points) {
        strokes.front().emplace_back(Point{position.x * scale / pixelAspectRatio, position.y * scale}, pressure);
    }
    if (levelChanged) patterns.clear();
    patterns.ensureSlots();
    const double next = renderStroke(wrapper.context, &patterns, strokes, distance, settings.brush, settings.activated,
                                     buildUp, settings.opacity, mipMapLevel);
    const cairo_status_t drawn = cairo_status(wrapper.context);
    if (drawn != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(tr("Could not draw a paint stroke") + ": " + cairo_status_to_string(drawn));
    }
    if (!convertCairoSurfaceToImage(wrapper.surface, components, target, rect, settings.color, 1., false)) {
        throw std::runtime_error(tr("Could not write a paint stroke into its image"));
    }
    return next;
}

}  // namespace Ombrix
