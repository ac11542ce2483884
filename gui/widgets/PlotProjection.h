#pragma once

#include <QPointF>

namespace Ombrix {

/// Widget pixels (origin at the top left, y down) against the coordinates of a 2-D plot (x rightwards, y upwards):
/// the curve editor's time and value, the dope sheet's time, the histogram's pixel value and count. (viewLeft, viewBottom) stands at the
/// widget's bottom-left corner.
struct ViewProjection {
    double viewLeft = 0.;
    double viewBottom = 0.;
    /// Widget pixels per plot unit, vertically.
    double zoomFactor = 1.;
    /// The horizontal factor over the vertical one: a plot unit across is zoomFactor × aspectRatio pixels.
    double aspectRatio = 1.;
    double screenWidth = 0.;
    double screenHeight = 0.;

    /// The plot's extent across and upwards that the widget shows.
    double visibleWidth() const { return screenWidth / (zoomFactor * aspectRatio); }
    double visibleHeight() const { return screenHeight / zoomFactor; }
    double right() const { return viewLeft + visibleWidth(); }
    double top() const { return viewBottom + visibleHeight(); }
    bool hasSize() const { return screenWidth > 0 && screenHeight > 0; }
    /// Without a size every point maps to the top-left corner (viewLeft, top()).
    QPointF toPanel(double px, double py) const;
    QPointF toWidget(double x, double y) const;

    /// Zooms both axes by `scale` about `at` (plot coordinates, which stays where it is on screen); the zoom factor
    /// is held to [minZoom, maxZoom].
    void zoomAbout(const QPointF& at, double scale, double minZoom, double maxZoom);
    /// Zooms the horizontal axis alone by `scale` about `at`; the aspect ratio is held to [minZoom, maxZoom].
    void zoomXAbout(const QPointF& at, double scale, double minZoom, double maxZoom);
    /// Zooms the vertical axis alone by `scale` about `at`; the zoom factor, and the aspect ratio that shrinks by
    /// the same step, are both held to [minZoom, maxZoom].
    void zoomYAbout(const QPointF& at, double scale, double minZoom, double maxZoom);
};

/// A zoom step `scale` kept so that `value` × scale stays within (minimum, maximum]: at or below the minimum it
/// lands on the minimum, above the maximum on the maximum. A value already beyond a limit takes no step further out.
double limitZoomStep(double value, double scale, double minimum, double maximum);

}  // namespace Ombrix
