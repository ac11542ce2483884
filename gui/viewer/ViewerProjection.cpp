/*
 * Keeps the arithmetic that ties a viewer's widget pixels to canonical coordinates. The pan (left,
 * bottom) and the zoom are the state: zoomAbout, centerOn and fit change it, and the conversions
 * and free functions read it. From the same state the texture tests tell how a drawn texture lands
 * on screen pixels, and roundToTiles splits a pixel rectangle into tiles.
 */
#include "gui/viewer/ViewerProjection.h"

#include <algorithm>
#include <cmath>

namespace Ombrix {

QPointF ViewerProjection::toCanonical(const QPointF& widget) const {
    if (!hasArea()) return {left, top()};
    // The y axis turns over here: with a height of 100, a zoom of 2 and bottom at 0, widget y 100
    // gives 0 and widget y 0 gives 50.
    return {left + widget.x() / (zoomFactor * zoomPixelAspectRatio), bottom + (screenHeight - widget.y()) / zoomFactor};
}

QPointF ViewerProjection::toWidget(const QPointF& canonical) const {
    return {(canonical.x() - left) * zoomFactor * zoomPixelAspectRatio,
            screenHeight - (canonical.y() - bottom) * zoomFactor};
}

void ViewerProjection::zoomAbout(const QPointF& point, double scale) {
    double wanted = zoomFactor * scale;
    if (wanted < kMinZoom) wanted = kMinZoom;
    if (wanted > kMaxZoom) wanted = kMaxZoom;
    // The scale is worked out again from the clamped zoom, so that the pan matches the zoom really
    // reached: from 1000 a scale of 2 stops at 1024 and becomes 1.024.
    scale = wanted / zoomFactor;
    // The distance from the corner to the point shrinks as the zoom grows. With left 0, the point
    // at 10 and a scale of 2, left becomes 5: the point was 10 units away at zoom 1 and is 5 away
    // at zoom 2, 10 pixels both times.
    left = (left - point.x()) / scale + point.x();
    bottom = (bottom - point.y()) / scale + point.y();
    // The limit itself, not the zoom times its inverse: that product may round to a hair past it, which the view
    // saved with a project is then refused for.
    zoomFactor = wanted;
}

void ViewerProjection::centerOn(const QPointF& point) {
    left = point.x() - screenWidth / (2. * zoomFactor * zoomPixelAspectRatio);
    bottom = point.y() - screenHeight / (2. * zoomFactor);
}

bool ViewerProjection::fit(const RectD& format) {
    // The negated comparison also refuses a format with NaN edges.
    if (!(format.x2 > format.x1 && format.y2 > format.y1) || !hasArea()) return false;
    const double w = format.width(), h = format.height();
    const double sw = screenWidth, sh = screenHeight, p = zoomPixelAspectRatio;
    // A widget relatively wider than the format is limited by its height. For a 100 x 100 format
    // in a 300 x 104 widget the zoom is 104 / 104 = 1, bottom is -2 and left is (100 - 300) / 2 =
    // -100.
    if (sw / (sh * p) >= w / h) {
        zoomFactor = sh / (1.04 * h);
        left = format.x1 + (w - 1.04 * h * sw / (sh * p)) / 2.;
        bottom = format.y1 - 0.02 * h;
    } else {
        zoomFactor = sw / (p * 1.04 * w);
        left = format.x1 - 0.02 * w;
        bottom = format.y1 + (h - sh * p * 1.04 * w / sw) / 2.;
    }
    return true;
}

bool isTextureMinified(const ViewerProjection& p, int texelsWide, int texelsHigh, const RectD& drawn) {
    const double pixelsWide = drawn.width() * p.zoomFactor * p.zoomPixelAspectRatio;
    const double pixelsHigh = drawn.height() * p.zoomFactor;
    if (!(pixelsWide > 0.) || !(pixelsHigh > 0.)) return false;
    return texelsWide > pixelsWide || texelsHigh > pixelsHigh;
}

bool isTextureShownTexelForPixel(const ViewerProjection& p, int texelsWide, int texelsHigh, const RectD& drawn,
                                 const RectD& inside, int* x, int* y) {
    if (!p.hasArea() || texelsWide <= 0 || texelsHigh <= 0) return false;
    const double texelWidth = drawn.width() / texelsWide, texelHeight = drawn.height() / texelsHigh;
    // Equality is exact on purpose of the result: a difference of a thousandth of a texel per
    // pixel would drift by a whole texel over a thousand pixels.
    if (texelWidth != p.pixelWidth() || texelHeight != p.pixelHeight()) return false;
    // The first pixel's centre, in texels from the texture's corner.
    const double u = (p.left - drawn.x1) / texelWidth + 0.5, v = (p.bottom - drawn.y1) / texelHeight + 0.5;
    // Far more than the rounding of positions and texture coordinates by a rasteriser.
    constexpr double kClearOfEdge = 1. / 64.;
    const double fu = u - std::floor(u), fv = v - std::floor(v);
    // A centre at 10.5 texels passes; one at 10.99 lies within 1/64 of the next texel, where
    // rounding could pick either, and is refused.
    if (fu < kClearOfEdge || fu > 1. - kClearOfEdge || fv < kClearOfEdge || fv > 1. - kClearOfEdge) return false;
    // The first and last pixel centres are enough to test, since the others lie between them.
    const double firstX = p.left + 0.5 * texelWidth, lastX = p.left + (p.screenWidth - 0.5) * texelWidth;
    const double firstY = p.bottom + 0.5 * texelHeight, lastY = p.bottom + (p.screenHeight - 0.5) * texelHeight;
    if (!(firstX > inside.x1 && lastX < inside.x2 && firstY > inside.y1 && lastY < inside.y2)) return false;
    const double left = std::floor(u), bottom = std::floor(v);
    if (left < 0 || bottom < 0 || left + p.screenWidth > texelsWide || bottom + p.screenHeight > texelsHigh) {
        return false;
    }
    *x = static_cast<int>(left);
    *y = static_cast<int>(bottom);
    return true;
}

RectD visibleCanonicalRect(const ViewerProjection& p, int widgetWidth, int widgetHeight) {
    RectD rect;
    rect.x1 = p.left;
    rect.y2 = p.top();
    if (p.hasArea()) {
        rect.x2 = p.left + (widgetWidth - 1) / (p.zoomFactor * p.zoomPixelAspectRatio);
        rect.y1 = p.bottom + (p.screenHeight - (widgetHeight - 1)) / p.zoomFactor;
    } else {
        rect.x2 = rect.x1;
        rect.y1 = rect.y2;
    }
    return rect;
}

namespace {

int floorTo(int v, int t) {
    // The division is done in doubles because integer division rounds towards zero: -5 with tiles
    // of 64 must give -64, not 0. ceilTo takes 65 to 128 in the same way.
    return static_cast<int>(std::floor(static_cast<double>(v) / t)) * t;
}
int ceilTo(int v, int t) {
    return static_cast<int>(std::ceil(static_cast<double>(v) / t)) * t;
}

}  // namespace

RectI roundToTiles(const RectI& displayed, int tileSize, const RectI& bounds, std::vector<RectI>* clipped,
                   std::vector<RectI>* aligned) {
    // A tile size of 0 or less becomes 1, since it would divide by zero above or keep the loops
    // below from advancing.
    const int t = std::max(1, tileSize);
    const RectI result(floorTo(displayed.x1, t), floorTo(displayed.y1, t), ceilTo(displayed.x2, t),
                       ceilTo(displayed.y2, t));
    // Without `aligned` no tile is listed, and `clipped` stays untouched even when given.
    if (!aligned) return result;
    for (int y = result.y1; y < result.y2; y += t) {
        for (int x = result.x1; x < result.x2; x += t) {
            const RectI tile(x, y, std::min(x + t, result.x2), std::min(y + t, result.y2));
            // Tiles are appended without clearing the lists. When both start empty, the same index
            // means the same tile in each, as tiles outside the bounds are listed too.
            aligned->push_back(tile);
            if (clipped) clipped->push_back(tile.intersected(bounds));
        }
    }
    return result;
}

}  // namespace Ombrix
