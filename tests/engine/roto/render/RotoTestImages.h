/*
 * Builds blank images and mask items for the roto render tests and turns the drawn pixels back
 * into plain numbers. A test makes an image with maskImage, has the renderer draw a closedShape
 * into it, then checks sampleAt at chosen pixels or coveredArea over the whole image. The point
 * helpers list outlines counter-clockwise with y up, and savePicture reads through sampleAt, so a
 * picture shows the values the checks see.
 */
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/image/Image.h"
#include "engine/roto/render/MaskRender.h"

namespace Ombrix::Test {

// `bounds` are pixels at `level`, not full-size coordinates: a shape 140 wide needs 35 pixels at
// level 2. The image starts at zero, so coveredArea counts only what the test draws.
inline ImagePtr maskImage(const RectI& bounds, int channels, ImageBitDepthEnum depth = eImageBitDepthFloat,
                          double par = 1., unsigned level = 0) {
    auto image = std::make_shared<Image>(ImagePlaneDesc::mapNCompsToColorPlane(channels), RectD(), bounds, level, par,
                                         depth, eImagePremultiplicationPremultiplied, eImageFieldingOrderNone);
    image->fillZero(bounds);
    return image;
}

/// A sample as a float from 0 to 1, whatever the depth.
inline double sampleAt(const Image& image, int x, int y, int channel = 0) {
    const unsigned char* p = image.pixelAt(x, y);
    // Outside the bounds the result is -1, which no coverage can be, so a test can tell a missing
    // pixel from an empty one.
    if (!p) return -1.;
    switch (image.getBitDepth()) {
        case eImageBitDepthByte:
            return p[channel] / 255.;
        case eImageBitDepthShort:
            return reinterpret_cast<const unsigned short*>(p)[channel] / 65535.;
        default:
            // Float samples come back unscaled and unclamped; savePicture clamps them itself.
            return reinterpret_cast<const float*>(p)[channel];
    }
}

/// The sum of one channel over the image: the covered area in pixels.
inline double coveredArea(const Image& image, int channel = 0) {
    const RectI b = image.getBounds();
    double sum = 0.;
    for (int y = b.y1; y < b.y2; ++y) {
        for (int x = b.x1; x < b.x2; ++x) sum += sampleAt(image, x, y, channel);
    }
    return sum;
}

/// Writes one channel as a grey picture, the bottom row at the bottom, to look at: into the folder named by
/// OMBRIX_TEST_PICTURES, and nowhere when that is not set.
inline void savePicture(const Image& image, const std::string& name, int channel = 0) {
    const char* folder = std::getenv("OMBRIX_TEST_PICTURES");
    const RectI b = image.getBounds();
    if (!folder || !*folder || b.isNull()) return;
    const std::string path = std::string(folder) + "/" + name;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, b.width(), b.height());
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = b.y1; y < b.y2; ++y) {
        // Cairo's first row is the top one, so rows are flipped: with y from 0 to 120, y = 0 goes
        // to row 119. The stride counts bytes and must be applied before the cast.
        auto* row = reinterpret_cast<std::uint32_t*>(data + (b.y2 - 1 - y) * stride);
        for (int x = b.x1; x < b.x2; ++x) {
            const auto v =
                static_cast<std::uint32_t>(std::lround(std::clamp(sampleAt(image, x, y, channel), 0., 1.) * 255));
            row[x - b.x1] = (v << 16) | (v << 8) | v;
        }
    }
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

// Both handles sit on the point, so the segment between two corners is a straight line.
inline RotoMath::ControlPointValues corner(double x, double y) {
    return {{x, y}, {x, y}, {x, y}};
}

/// Counter-clockwise with y up.
inline RotoMath::ControlPointList squarePoints(double x, double y, double side) {
    return {corner(x, y), corner(x + side, y), corner(x + side, y + side), corner(x, y + side)};
}

/// Four cubic arcs, counter-clockwise.
inline RotoMath::ControlPointList circlePoints(double cx, double cy, double r) {
    // The handle length with which a cubic follows a quarter circle closely, about 22.09 for a
    // radius of 40.
    const double k = 0.5522847498 * r;
    return {{{cx + r, cy}, {cx + r, cy - k}, {cx + r, cy + k}},
            {{cx, cy + r}, {cx + k, cy + r}, {cx - k, cy + r}},
            {{cx - r, cy}, {cx - r, cy + k}, {cx - r, cy - k}},
            {{cx, cy - r}, {cx - k, cy - r}, {cx + k, cy - r}}};
}

// The feather points equal the outline, so any softness comes from the `feather` distance alone.
inline MaskItem closedShape(const RotoMath::ControlPointList& points, double feather = 0., double fallOff = 1.) {
    MaskItem item;
    item.kind = MaskItem::Kind::ClosedShape;
    ShapeSample sample;
    sample.controlPoints = points;
    sample.featherPoints = points;
    sample.featherDistance = feather;
    sample.featherFallOff = fallOff;
    item.shapeSamples.push_back(sample);
    return item;
}

}  // namespace Ombrix::Test
