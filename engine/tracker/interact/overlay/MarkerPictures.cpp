/*
 * Works out which picture of a track is current, where it sits in the viewport and which pixels
 * fill it. The key functions combine frame, region and input hash; the rectangle functions turn
 * widget sizes into canonical rectangles that keep the texture's proportions; the hit tests go the
 * other way and compare in widget pixels. For an upload, `markerUploadRegion` first clips the
 * region and `convertToSRGBWords` then fills a buffer of exactly that size.
 */
#include "engine/tracker/interact/overlay/MarkerPictures.h"

#include <algorithm>
#include <cmath>

#include "engine/base/color/Lut.h"
#include "engine/base/gl/TextureRect.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/image/Image.h"
#include "engine/node/Node.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/run/MarkerImage.h"
#include "engine/tracker/run/TrackerLibraryBridge.h"

namespace Ombrix {

namespace {

// Null when the track has no context; the callers below then fall back to hash 0 or ratio 1.
NodePtr trackerNodeOf(const TrackMarker& track) {
    const TrackerContextPtr context = track.getContext();
    return context ? context->getNode() : nullptr;
}

Point toWidget(const OverlaySupport& viewport, double x, double y) {
    viewport.toWidgetCoordinates(&x, &y);
    return {x, y};
}

Point toCanonical(const OverlaySupport& viewport, double x, double y) {
    viewport.toCanonicalCoordinates(&x, &y);
    return {x, y};
}

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

}  // namespace

std::uint64_t markerInputHash(const TrackMarker& track) {
    const NodePtr node = trackerNodeOf(track);
    const NodePtr input = node ? node->getInput(0) : nullptr;
    return input ? input->getHashValue() : 0;
}

double markerInputPixelAspectRatio(const TrackMarker& track) {
    const NodePtr node = trackerNodeOf(track);
    const double par = node ? LibraryBridge::inputPixelAspectRatio(node) : 1.;
    // A NaN fails the first comparison and an infinity the second, so zero, negative and unusable
    // ratios all become 1 and can be divided by.
    return par > 0. && std::isfinite(par) ? par : 1.;
}

MarkerPictureKey currentMarkerPictureKey(const TrackMarker& track, int time) {
    return {time, track.getMarkerImageRoI(time), markerInputHash(track)};
}

Rgba stripBorderColour(const std::vector<int>& shown, std::size_t index, int time) {
    constexpr Rgba kNearest{0.93f, 0.54f, 0.f, 1.f};
    constexpr Rgba kEnclosing{1.f, 0.75f, 0.47f, 1.f};
    constexpr Rgba kOther{1.f, 1.f, 1.f, 0.5f};
    const int key = shown[index];
    const bool first = index == 0;
    const bool last = index + 1 == shown.size();
    // With 10, 20, 30 shown, time 20 marks 20 as nearest and time 35 marks 30, the last one before
    // the frame. Time 25 passes this test for none of them, and the next line marks 20 and 30 as
    // enclosing.
    if (key == time || (key < time && last) || (key > time && first)) return kNearest;
    // The line above has already returned for a last key before the frame and a first key after
    // it, so `index + 1` and `index - 1` stay inside the list here.
    if ((key < time && shown[index + 1] > time) || (key > time && shown[index - 1] < time)) return kEnclosing;
    return kOther;
}

int stripCellWidth(double dpiFactor) {
    // The cast drops the fraction: a factor of 1.5 gives 112.5 and so 112 pixels.
    return static_cast<int>(75. * dpiFactor);
}

int magWindowAnchorTolerance(double dpiFactor) {
    return static_cast<int>(6. * dpiFactor);
}

RectD textureCanonicalRect(const TextureRect& rect) {
    RectD canonical;
    rect.toCanonical_noClipping(0u, rect.pixelAspectRatio > 0. ? rect.pixelAspectRatio : 1., &canonical);
    return canonical;
}

bool magWindowCanonicalRect(const OverlaySupport& viewport, int size, const TextureRect& texture, RectD* rect) {
    const RectD picture = textureCanonicalRect(texture);
    // Tested before `rect` is written and before the division by the width below.
    if (picture.width() <= 0. || picture.height() <= 0.) return false;
    const Point topLeft = toCanonical(viewport, 0, 0);
    const Point topRight = toCanonical(viewport, size, 0);
    rect->x1 = topLeft.x;
    rect->y2 = topLeft.y;
    rect->x2 = topRight.x;
    // Canonical y grows upward, so the height is taken down from the top edge. A window 100
    // canonical units wide for a picture of 40 by 20 becomes 100 * 20 / 40 = 50 high.
    rect->y1 = rect->y2 - (rect->x2 - rect->x1) * picture.height() / picture.width();
    return true;
}

bool stripCellCanonicalRect(const OverlaySupport& viewport, const TextureRect& texture, int x, int width, RectD* rect) {
    const RectD picture = textureCanonicalRect(texture);
    if (picture.width() <= 0. || picture.height() <= 0.) return false;
    const double top = toCanonical(viewport, 0, 0).y;
    rect->x1 = toCanonical(viewport, x, 0).x;
    // Converting the right edge by itself, not adding a converted width, gives it the same value
    // as the left edge of a cell starting at `x + width`, so neighbours meet without a gap.
    rect->x2 = toCanonical(viewport, x + width, 0).x;
    rect->y2 = top;
    rect->y1 = top - picture.height() * (rect->x2 - rect->x1) / picture.width();
    return true;
}

Point mapBetweenRects(const Point& p, const RectD& from, const RectD& to) {
    const auto map = [](double v, double f1, double f2, double t1, double t2) {
        // Maps 15 in the range 10 to 20 onto 50 in the range 0 to 100. Nothing is clamped, so a
        // point outside `from` lands outside `to`.
        return f2 != f1 ? (v - f1) / (f2 - f1) * (t2 - t1) + t1 : t1;
    };
    return {map(p.x, from.x1, from.x2, to.x1, to.x2), map(p.y, from.y1, from.y2, to.y1, to.y2)};
}

Point zoomTextureCoordinate(const Point& p, const Point& trackUV, double zoom) {
    // The track's own position stays fixed. With it at 0.5 and a zoom of 0.5, coordinate 1 becomes
    // 0.75: a factor below 1 samples a smaller part of the texture and so enlarges it.
    return {trackUV.x + zoom * (p.x - trackUV.x), trackUV.y + zoom * (p.y - trackUV.y)};
}

bool isInsideRect(const OverlaySupport& viewport, const RectD& window, const Point& pos) {
    const Point p = toWidget(viewport, pos.x, pos.y);
    // The top edge is `y2` in canonical space but the smaller y in widget space, which is why the
    // corners are paired this way.
    const Point topLeft = toWidget(viewport, window.x1, window.y2);
    const Point bottomRight = toWidget(viewport, window.x2, window.y1);
    return topLeft.x <= p.x && p.x < bottomRight.x && topLeft.y <= p.y && p.y < bottomRight.y;
}

bool isNearbyResizeAnchor(const OverlaySupport& viewport, const RectD& window, const Point& pos, int tolerance) {
    const Point p = toWidget(viewport, pos.x, pos.y);
    const Point anchor = toWidget(viewport, window.x2, window.y1);
    return std::abs(p.x - anchor.x) <= tolerance && std::abs(p.y - anchor.y) <= tolerance;
}

RectI markerUploadRegion(const Image* image, const RectI& roi) {
    if (roi.isNull()) return {};
    if (!image) return roi;
    // Keeps the image locked for reading until the function returns, so the bounds cannot change
    // while they are intersected.
    const Image::ReadAccess access(image);
    const RectI bounds = image->getBounds();
    RectI region;
    if (bounds.isNull() || !roi.intersect(bounds, &region) || region.isNull()) return {};
    return region;
}

void convertToSRGBWords(const Image* image, const RectI& region, std::minstd_rand& random, std::uint32_t* out) {
    const int width = region.width(), height = region.height();
    if (width <= 0 || height <= 0) return;
    // Other depths, or fewer than three components, are painted black, because the loop below
    // reads three floats from each pixel.
    const bool readable = image && image->getBitDepth() == eImageBitDepthFloat && image->getComponentsCount() >= 3;
    if (!readable) {
        std::fill(out, out + static_cast<std::size_t>(width) * height, kOpaqueBlack);
        return;
    }
    const Color::Lut* lut = Color::LutManager::sRGBLut();
    // The fast look-up in the loop reads these tables, so they have to be filled first.
    lut->ensureTablesFilled();
    const int components = image->getComponentsCount();
    const Image::ReadAccess access(image);
    for (int row = 0; row < height; ++row) {
        std::uint32_t* dst = out + static_cast<std::size_t>(row) * width;
        const auto* src = reinterpret_cast<const float*>(access.pixelAt(region.x1, region.y1 + row));
        // Only the first pixel of the row is tested, so the region must not reach past the image's
        // right edge; `markerUploadRegion` clips it accordingly.
        if (!src) {
            std::fill(dst, dst + width, kOpaqueBlack);
            continue;
        }
        // The remainder carried from pixel to pixel spreads the rounding; starting each row at a random column
        // keeps the pattern from lining up in columns.
        const int start = static_cast<int>(random() % static_cast<unsigned>(width));
        const auto pass = [&](int from, int to, int step) {
            // The table value has 8 fraction bits, and 128 is half a step, so the first pixel
            // rounds to nearest. For a steady 25728 (100.5 * 256) the first sum is 25856, giving
            // 101 with remainder 0; the next gives 100 with remainder 128, and so on, averaging
            // 100.5.
            unsigned carry[3] = {128, 128, 128};
            for (int x = from; x != to; x += step) {
                const float* pixel = src + static_cast<std::ptrdiff_t>(x) * components;
                std::uint32_t word = 0xFF000000u;
                for (int c = 0; c < 3; ++c) {
                    const unsigned sum = lut->toColorSpaceUint8xxFromLinearFloatFast(pixel[c]) + (carry[c] & 0xFFu);
                    carry[c] = sum;
                    word |= ((sum >> 8) & 0xFFu) << (16 - 8 * c);
                }
                dst[x] = word;
            }
        };
        pass(start, width, 1);
        // Covers the columns left of the start, moving outward with a fresh carry, so each column
        // is written once. With `start` 0 both bounds are -1 and nothing runs.
        pass(start - 1, -1, -1);
    }
}

}  // namespace Ombrix
