#pragma once

#include <QPointF>
#include <vector>

#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/RectI.h"

namespace Ombrix {

/// The pan and zoom of a viewer: which canonical rectangle the widget shows. Widget coordinates are pixels with the
/// origin at the top left and y down; canonical coordinates have the origin at the bottom left and y up.
struct ViewerProjection {
    double left = 0.;
    double bottom = 0.;
    /// Screen pixels per canonical unit, vertically.
    double zoomFactor = 1.;
    /// The extra horizontal factor: one canonical unit is zoomFactor * zoomPixelAspectRatio pixels wide.
    double zoomPixelAspectRatio = 1.;
    double screenWidth = 0.;
    double screenHeight = 0.;

    static constexpr double kMinZoom = 0.01;
    static constexpr double kMaxZoom = 1024.;
    /// How far from the origin the viewer's bottom-left corner may lie, either way: far past any image, and near
    /// enough that the pixels it shows, at any zoom it takes, still have integer coordinates.
    static constexpr double kMaxPan = 1e8;
    /// The zoom factor per unit of wheel or drag travel: a notch of 120 zooms by about 1.2.
    static constexpr double kZoomStep = 1.00152;

    bool hasArea() const { return screenWidth > 0. && screenHeight > 0.; }
    double visibleWidth() const { return screenWidth / (zoomFactor * zoomPixelAspectRatio); }
    double visibleHeight() const { return screenHeight / zoomFactor; }
    double top() const { return bottom + visibleHeight(); }
    /// Canonical size of one screen pixel.
    double pixelWidth() const { return 1. / (zoomFactor * zoomPixelAspectRatio); }
    double pixelHeight() const { return 1. / zoomFactor; }

    /// Without an area every point maps to the top-left corner (left, top).
    QPointF toCanonical(const QPointF& widget) const;
    QPointF toWidget(const QPointF& canonical) const;
    /// Multiplies the zoom by `scale`, clamped to the limits, keeping canonical `point` where it is on screen.
    void zoomAbout(const QPointF& point, double scale);
    /// Keeps `point` (canonical) in the middle of the widget.
    void centerOn(const QPointF& point);
    /// Fits `format` with a margin of 2 % on the side that constrains it, centred on the other. False, changing
    /// nothing, for an empty format.
    bool fit(const RectD& format);
};

/// Whether a texture of `texelsWide` x `texelsHigh` texels drawn over the canonical rectangle `drawn` is shrunk on
/// screen: more than one texel a screen pixel along either axis, when OpenGL samples it with its minification filter.
/// At one texel a pixel or fewer it takes its magnification filter.
bool isTextureMinified(const ViewerProjection& projection, int texelsWide, int texelsHigh, const RectD& drawn);

/// Whether a texture of `texelsWide` x `texelsHigh` texels over the canonical rectangle `drawn` shows one texel a
/// screen pixel with every pixel's centre inside the canonical rectangle `inside` and clear of the texels' edges,
/// so that sampling it at the nearest texel gives each pixel a texel beyond doubt. Then `x`, `y` receive the texel
/// under the widget's bottom-left pixel: texel (x + i, y + j) shows at pixel (i, j) counted from there.
bool isTextureShownTexelForPixel(const ViewerProjection& projection, int texelsWide, int texelsHigh,
                                 const RectD& drawn, const RectD& inside, int* x, int* y);

/// The canonical rectangle from the widget's left edge to its bottom-right pixel, or an empty one without an area.
RectD visibleCanonicalRect(const ViewerProjection& projection, int widgetWidth, int widgetHeight);

/// `displayed` rounded out to multiples of `tileSize`, and the tiles of the result, bottom row first, left to right:
/// each whole (cut at the result's edges) and, in `clipped`, cut to `bounds` (empty when outside).
RectI roundToTiles(const RectI& displayed, int tileSize, const RectI& bounds, std::vector<RectI>* clipped,
                   std::vector<RectI>* aligned);

}  // namespace Ombrix
