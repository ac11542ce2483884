#include "gui/widgets/PlotProjection.h"

namespace Ombrix {

QPointF ViewProjection::toPanel(double px, double py) const {
    if (!hasSize()) return {viewLeft, top()};
    return {viewLeft + px / (zoomFactor * aspectRatio), top() - py / zoomFactor};
}

QPointF ViewProjection::toWidget(double x, double y) const {
    return {(x - viewLeft) * zoomFactor * aspectRatio, (top() - y) * zoomFactor};
}

void ViewProjection::zoomAbout(const QPointF& at, double scale, double minZoom, double maxZoom) {
    const double s = limitZoomStep(zoomFactor, scale, minZoom, maxZoom);
    viewLeft = at.x() + (viewLeft - at.x()) / s;
    viewBottom = at.y() + (viewBottom - at.y()) / s;
    zoomFactor *= s;
}

void ViewProjection::zoomXAbout(const QPointF& at, double scale, double minZoom, double maxZoom) {
    const double s = limitZoomStep(aspectRatio, scale, minZoom, maxZoom);
    viewLeft = at.x() + (viewLeft - at.x()) / s;
    aspectRatio *= s;
}

void ViewProjection::zoomYAbout(const QPointF& at, double scale, double minZoom, double maxZoom) {
    double s = limitZoomStep(zoomFactor, scale, minZoom, maxZoom);
    // The aspect ratio is divided by the step: its limits bound the step the other way round.
    s = 1. / limitZoomStep(aspectRatio, 1. / s, minZoom, maxZoom);
    viewBottom = at.y() + (viewBottom - at.y()) / s;
    aspectRatio /= s;
    zoomFactor *= s;
}

double limitZoomStep(double value, double scale, double minimum, double maximum) {
    // A framing, or a drag with wider limits, may leave the value beyond a limit: from there a step further out is
    // refused, where putting the value on the limit would turn the step round; a step back lands on the limit at once.
    if (value * scale <= minimum) return value <= minimum && scale <= 1 ? 1. : minimum / value;
    if (value * scale > maximum) return value > maximum && scale >= 1 ? 1. : maximum / value;
    return scale;
}

}  // namespace Ombrix
