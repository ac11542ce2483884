/*
 * Writes a region of a float image to a picture file for inspection. Gui::debugImage checks the
 * image, clips the region, readies the sRGB table and passes each row to floatRowToArgb, which
 * fills one scan line.
 */
#include "gui/window/DebugImage.h"

#include <QImage>
#include <algorithm>

#include "engine/base/color/Lut.h"
#include "engine/image/Image.h"
#include "gui/window/Gui.h"

namespace Ombrix {

void floatRowToArgb(const float* pixels, int width, int components, const Color::Lut& lut, std::uint32_t* out) {
    // Codes carry 8 fraction bits, and starting at 128 rounds the first pixel. A steady code of
    // 4736 (18.5 * 256) gives 19 with carry 0, then 18 with carry 128, so the row averages 18.5.
    int carry[3] = {128, 128, 128};
    const auto channel = [&](int c, float value) {
        const int code = lut.toColorSpaceUint8xxFromLinearFloatFast(value) + carry[c];
        carry[c] = code & 0xff;
        return std::min(255, code >> 8);
    };
    for (int x = 0; x < width; ++x) {
        const float* p = pixels + x * components;
        int r = 0, g = 0, b = 0, a = 255;
        switch (components) {
            // Grey stays neutral: the three carries start equal and take the same values.
            case 1:
                r = channel(0, p[0]);
                g = channel(1, p[0]);
                b = channel(2, p[0]);
                break;
            case 2:
                r = channel(0, p[0]);
                g = channel(1, p[1]);
                b = channel(2, 0.f);
                break;
            default:
                r = channel(0, p[0]);
                g = channel(1, p[1]);
                b = channel(2, p[2]);
                // Alpha outside 0-1 would wrap around; a NaN alpha, which no comparison holds, is transparent.
                if (components == 4) a = p[3] > 0.f ? static_cast<int>(std::min(p[3], 1.f) * 255) : 0;
                break;
        }
        out[x] = qRgba(r, g, b, a);
    }
}

void Gui::debugImage(const Image* image, const RectI& roi, const QString& filename) {
    if (!image || image->getBitDepth() != eImageBitDepthFloat) return;
    const int components = image->getComponentsCount();
    if (components < 1 || components > 4) return;
    const RectI bounds = image->getBounds();
    RectI window = bounds;
    // An empty region means the whole image; one that misses the image writes nothing.
    if (roi.x1 < roi.x2 && roi.y1 < roi.y2) {
        if (!roi.intersect(bounds, &window)) return;
    }
    if (window.width() <= 0 || window.height() <= 0) return;
    QImage picture(window.width(), window.height(), QImage::Format_ARGB32);
    // Rows the image cannot give stay transparent black rather than whatever the memory held.
    picture.fill(Qt::transparent);
    const Color::Lut* lut = Color::LutManager::sRGBLut();
    // Its fast conversions read tables that are filled on first need: before that every code would be 0.
    lut->ensureTablesFilled();
    {
        // Read access ends with this block, before the slower encoding and saving.
        const Image::ReadAccess access(image);
        for (int y = window.y1; y < window.y2; ++y) {
            const auto* row = reinterpret_cast<const float*>(access.pixelAt(window.x1, y));
            if (!row) continue;
            auto* line = reinterpret_cast<std::uint32_t*>(picture.scanLine(window.y2 - 1 - y));
            floatRowToArgb(row, window.width(), components, *lut, line);
        }
    }
    const QString name = filename.isEmpty() ? QString::number(image->getHashKey()) + QStringLiteral(".png") : filename;
    picture.save(name);
}

}  // namespace Ombrix
