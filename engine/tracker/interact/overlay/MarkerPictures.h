#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/Point.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RectI.h"

namespace Ombrix {

class OverlaySupport;
class TrackMarker;
struct TextureRect;

/// What a picture of a track shows: the frame, the pixels of the input and the state of the input that made them.
/// A picture is current while all three still hold.
struct MarkerPictureKey {
    int time = 0;
    RectI roi;
    std::uint64_t inputHash = 0;

    bool operator==(const MarkerPictureKey& other) const {
        return time == other.time && roi == other.roi && inputHash == other.inputHash;
    }
    bool operator!=(const MarkerPictureKey& other) const { return !(*this == other); }
};

/// The hash of the tracker's input, which stands for its parameters and everything upstream; 0 without input.
std::uint64_t markerInputHash(const TrackMarker& track);
/// The input's pixel aspect ratio; 1 without input.
double markerInputPixelAspectRatio(const TrackMarker& track);
/// The key of the picture of `track` at `time` as it would be rendered now. Main thread.
MarkerPictureKey currentMarkerPictureKey(const TrackMarker& track, int time);

/// The keys of the thumbnails that the strip shows at `time`, in key order: up to ten from the first key at or after
/// the frame, and up to ten before it.
template <typename Map>
Map keysShownInStrip(double time, const Map& keys) {
    Map result;
    const int t = static_cast<int>(time);
    auto after = keys.lower_bound(t);
    auto before = after;
    bool hasBefore = before != keys.begin();
    if (hasBefore) --before;
    for (int i = 0; i < 10; ++i) {
        const bool hasAfter = after != keys.end();
        if (!hasAfter && !hasBefore) break;
        if (hasAfter) result.insert(*after++);
        if (hasBefore) {
            result.insert(*before);
            if (before == keys.begin()) {
                hasBefore = false;
            } else {
                --before;
            }
        }
    }
    return result;
}

using Rgba = std::array<float, 4>;
/// The border of the thumbnail `shown[index]` of the strip at `time`: orange for the frame itself and for the
/// nearest thumbnail when the frame lies outside the ones shown, light orange for the two that enclose the frame,
/// translucent white otherwise.
Rgba stripBorderColour(const std::vector<int>& shown, std::size_t index, int time);

/// Widget pixels of a thumbnail cell, and the distance within which the pointer finds the window's resize anchor,
/// at a logical DPI factor (1 for 72 DPI).
int stripCellWidth(double dpiFactor);
int magWindowAnchorTolerance(double dpiFactor);

/// The canonical region of a texture's pixels, with the pixel aspect ratio that it records.
RectD textureCanonicalRect(const TextureRect& rect);

/// The magnification window: `size` widget pixels wide from the viewport's top-left corner, as high as the texture's
/// picture at that scale. False, and `rect` untouched, when the texture has no pixels.
bool magWindowCanonicalRect(const OverlaySupport& viewport, int size, const TextureRect& texture, RectD* rect);
/// The cell of a thumbnail that starts at widget x `x` and is `width` widget pixels wide, under the viewport's top
/// edge, as high as its picture at that scale. False, and `rect` untouched, when the texture has no pixels.
bool stripCellCanonicalRect(const OverlaySupport& viewport, const TextureRect& texture, int x, int width, RectD* rect);

/// The linear map of rectangle `from` onto rectangle `to`, per axis; a point of an empty side maps onto the lower
/// edge of `to`.
Point mapBetweenRects(const Point& p, const RectD& from, const RectD& to);
/// The texture coordinates of a point (0 to 1 per axis) zoomed by `zoom` about the track's position (u, v).
Point zoomTextureCoordinate(const Point& p, const Point& trackUV, double zoom);

/// Whether the widget position of `pos` (canonical) lies in the window `window`, left and top edges included.
bool isInsideRect(const OverlaySupport& viewport, const RectD& window, const Point& pos);
/// Whether `pos` lies within `tolerance` widget pixels of the window's bottom-right corner on both axes.
bool isNearbyResizeAnchor(const OverlaySupport& viewport, const RectD& window, const Point& pos, int tolerance);

/// The pixels of `image` (RGB float, any thread that holds none of its locks) in `region`, as 8-bit sRGB words
/// with alpha 255 in the top byte, then red, green and blue: bytes blue, green, red, alpha in memory. Each row is
/// dithered by carrying the rounding remainder outward from a random column. `out` holds region.width() ×
/// region.height() words; rows go from region.y1 up. Without an image, or outside its pixels, the words are opaque
/// black.
void convertToSRGBWords(const Image* image, const RectI& region, std::minstd_rand& random, std::uint32_t* out);
/// The region an upload of `roi` from `image` fills: `roi` inside the image's bounds, or `roi` without an image.
/// Empty when there is nothing to upload.
RectI markerUploadRegion(const Image* image, const RectI& roi);

}  // namespace Ombrix
