/*
 * Reads colours out of viewer images, at one point or averaged over a rectangle. A canonical
 * position is first brought to the image's own pixels through its mipmap level and pixel aspect
 * ratio. forPixels then walks the pixels under it with the read access held, and readPixel turns
 * each into four floats whatever the bit depth. convert applies the tables that pickerTables
 * chose, and the result leaves with the mipmap level it was read at.
 */
#include "gui/viewer/ViewerPicking.h"

#include <algorithm>
#include <cmath>

#include "engine/base/color/Lut.h"
#include "engine/image/Image.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {

PickerTables pickerTables(ViewerColorSpaceEnum sourceSpace, ViewerColorSpaceEnum displaySpace, bool forceLinear,
                          bool isColorPlane) {
    PickerTables tables;
    // Between equal spaces the two tables would undo each other, so both stay null. The exception
    // is a linear reading of a space that is not linear: sRGB shown as sRGB with forceLinear set
    // goes on and gets its source table.
    if (sourceSpace == displaySpace && (sourceSpace == eViewerColorSpaceLinear || !forceLinear)) return tables;
    if (!isColorPlane) return tables;
    tables.source = ViewerInstance::lutFromColorspace(sourceSpace);
    tables.display = ViewerInstance::lutFromColorspace(displaySpace);
    return tables;
}

namespace {

template <typename T>
float normalised(T value);
template <>
float normalised(unsigned char value) {
    return value / 255.f;
}
template <>
float normalised(unsigned short value) {
    return value / 65535.f;
}
template <>
float normalised(float value) {
    return value;
}

/// Reads pixel (px, py); false outside the bounds or where the image holds nothing.
template <typename T>
bool readPixel(const Image& image, const Image::ReadAccess& access, const RectI& bounds, int px, int py, float c[4]) {
    // The bounds are half open: with x1 = 0 and x2 = 10, pixel 9 is read and pixel 10 is refused.
    if (py < bounds.y1 || py >= bounds.y2 || px < bounds.x1 || px >= bounds.x2) return false;
    const auto* p = reinterpret_cast<const T*>(access.pixelAt(px, py));
    if (!p) return false;
    const int n = image.getComponentsCount();
    if (n >= 4) {
        c[0] = normalised(p[0]), c[1] = normalised(p[1]), c[2] = normalised(p[2]), c[3] = normalised(p[3]);
    } else if (n == 3) {
        c[0] = normalised(p[0]), c[1] = normalised(p[1]), c[2] = normalised(p[2]), c[3] = 1;
    } else if (n == 2) {
        c[0] = normalised(p[0]), c[1] = normalised(p[1]), c[2] = 1, c[3] = 1;
    } else if (n == 1) {
        c[0] = c[1] = c[2] = c[3] = normalised(p[0]);
    } else {
        return false;
    }
    return true;
}

void convert(const PickerTables& tables, bool forceLinear, float c[4]) {
    if (tables.source) {
        // The colour tables touch three channels; alpha in c[3] passes through as read.
        for (int i = 0; i < 3; ++i) c[i] = tables.source->fromColorSpaceFloatToLinearFloat(c[i]);
    }
    if (tables.display && !forceLinear) {
        // The input is a copy because c receives the output of the same call.
        float in[3] = {c[0], c[1], c[2]};
        tables.display->to_float_planar(c, in, 3);
    }
}

/// Calls `visit` for every pixel of the integer rectangle [x1, x2) × [y1, y2) that the image holds.
template <typename Visit>
bool forPixels(const Image& image, int x1, int y1, int x2, int y2, Visit visit) {
    const Image::ReadAccess access(&image);
    const RectI bounds = image.getBounds();
    float c[4];
    bool any = false;
    // Cutting the range to the bounds first keeps a huge rectangle from costing more than the
    // image itself. A rectangle wholly outside leaves the loops empty and the result false.
    for (int y = std::max(y1, bounds.y1); y < std::min(y2, bounds.y2); ++y) {
        for (int x = std::max(x1, bounds.x1); x < std::min(x2, bounds.x2); ++x) {
            bool read = false;
            switch (image.getBitDepth()) {
                case eImageBitDepthByte:
                    read = readPixel<unsigned char>(image, access, bounds, x, y, c);
                    break;
                case eImageBitDepthShort:
                    read = readPixel<unsigned short>(image, access, bounds, x, y, c);
                    break;
                case eImageBitDepthFloat:
                    read = readPixel<float>(image, access, bounds, x, y, c);
                    break;
                default:
                    return false;
            }
            if (read) {
                visit(c);
                any = true;
            }
        }
    }
    return any;
}

}  // namespace

bool pickImagePixel(const Image& image, double x, double y, const PickerTables& tables, bool forceLinear,
                    PickedPixel* out) {
    const unsigned m = image.getMipMapLevel();
    // Each mipmap level halves the size: level 2 gives a scale of 0.25.
    const double scale = std::ldexp(1., -static_cast<int>(m));
    const double par = image.getPixelAspectRatio() > 0 ? image.getPixelAspectRatio() : 1.;
    // At level 1 with a pixel aspect ratio of 2, canonical (100, 50) becomes pixel (25, 25).
    // Rounding down rather than towards zero puts -0.5 in pixel -1, outside an image that starts
    // at 0, instead of in pixel 0.
    const double fx = std::floor(x * scale / par), fy = std::floor(y * scale);
    // Written as a negated test so that NaN is refused too. The limit keeps the casts below, and
    // the px + 1 and py + 1 after them, within an int.
    if (!(std::abs(fx) < 1e9 && std::abs(fy) < 1e9)) return false;
    const int px = static_cast<int>(fx), py = static_cast<int>(fy);
    float picked[4];
    const bool found = forPixels(image, px, py, px + 1, py + 1, [&](const float c[4]) {
        std::copy(c, c + 4, picked);
    });
    if (!found) return false;
    convert(tables, forceLinear, picked);
    *out = {picked[0], picked[1], picked[2], picked[3], m};
    return true;
}

bool pickImageRectMean(const Image& image, const RectD& rect, const PickerTables& tables, bool forceLinear,
                       PickedPixel* out) {
    const unsigned m = image.getMipMapLevel();
    const double scale = std::ldexp(1., -static_cast<int>(m));
    const double par = image.getPixelAspectRatio() > 0 ? image.getPixelAspectRatio() : 1.;
    const double x1 = std::min(rect.x1, rect.x2), x2 = std::max(rect.x1, rect.x2);
    const double y1 = std::min(rect.y1, rect.y2), y2 = std::max(rect.y1, rect.y2);
    // Brings far-off edges into the range of an int before the cast; forPixels then cuts them to
    // the image.
    const auto clampToInt = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
    // The upper edge is rounded down and left out: 0 to 10.6 at scale 1 covers pixels 0 to 9. A
    // rectangle inside one pixel, say 3.2 to 3.8, gives 3 and 3, so it covers none.
    const int px1 = clampToInt(std::floor(x1 * scale / par)), px2 = clampToInt(std::floor(x2 * scale / par));
    const int py1 = clampToInt(std::floor(y1 * scale)), py2 = clampToInt(std::floor(y2 * scale));
    double sum[4] = {0, 0, 0, 0};
    long long count = 0;
    forPixels(image, px1, py1, px2, py2, [&](const float c[4]) {
        float v[4] = {c[0], c[1], c[2], c[3]};
        // Each pixel is converted before it is summed. The tables need not be linear, so
        // converting the mean afterwards could give another colour.
        convert(tables, forceLinear, v);
        for (int i = 0; i < 4; ++i) sum[i] += v[i];
        ++count;
    });
    if (count == 0) return false;
    *out = {static_cast<float>(sum[0] / count), static_cast<float>(sum[1] / count), static_cast<float>(sum[2] / count),
            static_cast<float>(sum[3] / count), m};
    return true;
}

ImagePtr imageClosestToLevel(const std::vector<ImagePtr>& images, unsigned level) {
    if (images.empty()) return nullptr;
    const int n = static_cast<int>(images.size());
    // The index is the mipmap level, capped at the last slot: level 7 among 3 images asks for slot
    // 2. The empty case has to be ruled out first, since n - 1 would wrap around as unsigned.
    const int l = static_cast<int>(std::min<unsigned>(level, static_cast<unsigned>(n - 1)));
    if (images[l]) return images[l];
    for (int i = l - 1; i >= 0; --i)
        if (images[i]) return images[i];
    for (int i = l + 1; i < n; ++i)
        if (images[i]) return images[i];
    return nullptr;
}

}  // namespace Ombrix
