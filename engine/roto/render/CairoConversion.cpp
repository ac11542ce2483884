/*
 * Turns the coverage that cairo has drawn into coloured pixels of an image. The entry point checks
 * the formats, flushes the surface, takes write access and cuts the rectangle to the image. A
 * chain of templates then turns the run-time depth, channel counts and opacity flag into
 * compile-time arguments, so that convertRows has no such choices left to make for a pixel.
 * DepthTraits supplies the scaling and storing for the depth.
 */
#include "engine/roto/render/CairoSurface.h"

#include <algorithm>
#include <cstdint>

#include "engine/image/Image.h"

namespace Ombrix {

namespace {

// Cairo's coverage runs from 0 to 255. scale stretches it to the full range of the pixel type, and
// store converts the product with colour and opacity. A new depth needs a specialisation here and
// a case in both the check and the switch of convertCairoSurfaceToImage.
template <typename T>
struct DepthTraits;

template <>
struct DepthTraits<float> {
    static constexpr float scale = 1.f / 255.f;
    // Floats are not clamped, so a colour above 1 keeps its value.
    static float store(double v) { return static_cast<float>(v); }
};

template <>
struct DepthTraits<unsigned char> {
    static constexpr float scale = 1.f;
    // Clamping comes before the cast because converting an out-of-range double to an integer type
    // is undefined. The cast cuts off the fraction: full coverage at opacity 0.5 gives 127.5 and
    // stores 127.
    static unsigned char store(double v) { return static_cast<unsigned char>(std::clamp(v, 0., 255.)); }
};

template <>
struct DepthTraits<unsigned short> {
    // 255 * 257 = 65535, so full coverage reaches exactly the top of the range.
    static constexpr float scale = 257.f;
    static unsigned short store(double v) { return static_cast<unsigned short>(std::clamp(v, 0., 65535.)); }
};

template <typename T, int dstComps, int srcComps, bool applyOpacity>
void convertRows(const unsigned char* data, int stride, Image::WriteAccess& access, const RectI& rect,
                 const double color[3], double opacity) {
    using Traits = DepthTraits<T>;
    // All three colour values are read even for a single-channel image, so color must point to
    // three doubles.
    const double r = color[0], g = color[1], b = color[2];
    const int width = rect.width();
    for (int y = rect.y1; y < rect.y2; ++y) {
        T* dst = reinterpret_cast<T*>(access.pixelAt(rect.x1, y));
        // A row without a pixel address is skipped, and the rows after it are still converted.
        if (!dst) continue;
        // The row start is computed from the stride, since cairo may pad its rows. The product is
        // formed in ptrdiff_t so that a large surface does not overflow int.
        const unsigned char* src = data + static_cast<std::ptrdiff_t>(y - rect.y1) * stride;
        for (int k = 0; k < width; ++k, src += srcComps, dst += dstComps) {
            const float s = *src * Traits::scale;
            const double v = applyOpacity ? s * opacity : static_cast<double>(s);
            // if constexpr removes the writes to channels that the pixel does not have; they would
            // land in the next pixel. Two channels receive red and green without the coverage.
            if constexpr (dstComps == 1) {
                dst[0] = Traits::store(v);
            } else {
                dst[0] = Traits::store(v * r);
                dst[1] = Traits::store(v * g);
                if constexpr (dstComps >= 3) dst[2] = Traits::store(v * b);
                if constexpr (dstComps == 4) dst[3] = Traits::store(v);
            }
        }
    }
}

template <typename T, int dstComps, int srcComps>
void convertWithOpacityChoice(const unsigned char* data, int stride, Image::WriteAccess& access, const RectI& rect,
                              const double color[3], double opacity, bool applyOpacity) {
    if (applyOpacity) {
        convertRows<T, dstComps, srcComps, true>(data, stride, access, rect, color, opacity);
    } else {
        convertRows<T, dstComps, srcComps, false>(data, stride, access, rect, color, opacity);
    }
}

template <typename T, int dstComps>
void convertWithSource(int srcComps, const unsigned char* data, int stride, Image::WriteAccess& access,
                       const RectI& rect, const double color[3], double opacity, bool applyOpacity) {
    if (srcComps == 1) {
        convertWithOpacityChoice<T, dstComps, 1>(data, stride, access, rect, color, opacity, applyOpacity);
    } else {
        // Any value other than 1 is taken as 4 here, which the check in convertCairoSurfaceToImage
        // guarantees.
        convertWithOpacityChoice<T, dstComps, 4>(data, stride, access, rect, color, opacity, applyOpacity);
    }
}

template <typename T>
void convertForDepth(int dstComps, int srcComps, const unsigned char* data, int stride, Image::WriteAccess& access,
                     const RectI& rect, const double color[3], double opacity, bool applyOpacity) {
    switch (dstComps) {
        case 1:
            return convertWithSource<T, 1>(srcComps, data, stride, access, rect, color, opacity, applyOpacity);
        case 2:
            return convertWithSource<T, 2>(srcComps, data, stride, access, rect, color, opacity, applyOpacity);
        case 3:
            return convertWithSource<T, 3>(srcComps, data, stride, access, rect, color, opacity, applyOpacity);
        default:
            return convertWithSource<T, 4>(srcComps, data, stride, access, rect, color, opacity, applyOpacity);
    }
}

}  // namespace

bool convertCairoSurfaceToImage(cairo_surface_t* surface, int sourceComponents, Image* image, const RectI& rect,
                                const double color[3], double opacity, bool applyOpacity) {
    const int dstComps = image->getComponentsCount();
    const ImageBitDepthEnum depth = image->getBitDepth();
    // The failure returns all come before write access is taken, so a false result leaves the
    // pixels unchanged.
    if (dstComps < 1 || dstComps > 4 || (sourceComponents != 1 && sourceComponents != 4)) return false;
    if (depth != eImageBitDepthByte && depth != eImageBitDepthShort && depth != eImageBitDepthFloat) return false;
    if (rect.isNull()) return true;
    // The pixels may still be in cairo's own buffers until it is told that they are about to be read.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Cairo returns null when the surface is not an image surface or has been finished.
    if (!data) return false;
    Image::WriteAccess access(image);
    // Only the part of the rectangle that the image holds is written.
    RectI area;
    if (!rect.intersect(image->getBounds(), &area)) return true;
    // The surface's first pixel belongs to the corner (rect.x1, rect.y1), so what was cut off must
    // be skipped in the source too. If rect starts at x = -2 and the image at 0, an ARGB32 source
    // starts 2 * 4 = 8 bytes further on.
    const unsigned char* start = data + static_cast<std::ptrdiff_t>(area.y1 - rect.y1) * stride +
                                 static_cast<std::ptrdiff_t>(area.x1 - rect.x1) * sourceComponents;
    switch (depth) {
        case eImageBitDepthByte:
            convertForDepth<unsigned char>(dstComps, sourceComponents, start, stride, access, area, color, opacity,
                                           applyOpacity);
            break;
        case eImageBitDepthShort:
            convertForDepth<unsigned short>(dstComps, sourceComponents, start, stride, access, area, color, opacity,
                                            applyOpacity);
            break;
        default:
            convertForDepth<float>(dstComps, sourceComponents, start, stride, access, area, color, opacity,
                                   applyOpacity);
            break;
    }
    return true;
}

}  // namespace Ombrix
