#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"

// The overlays of the nodes shown in this pane: drawing and the pen, key and focus events handed to them.

namespace Ombrix {

void ViewerTab::drawOverlays(double /*time*/, const RenderScale& /*renderScale*/) const {}

bool ViewerTab::notifyOverlaysPenDown(const RenderScale&, PenType, const QPointF&, const QPointF&, double, double) {
    return false;
}

bool ViewerTab::notifyOverlaysPenDoubleClick(const RenderScale&, const QPointF&, const QPointF&) {
    return false;
}

bool ViewerTab::notifyOverlaysPenMotion(const RenderScale&, const QPointF&, const QPointF&, double, double) {
    return false;
}

bool ViewerTab::notifyOverlaysPenUp(const RenderScale&, const QPointF&, const QPointF&, double, double) {
    return false;
}

bool ViewerTab::notifyOverlaysKeyDown(const RenderScale&, QKeyEvent*) {
    return false;
}

bool ViewerTab::notifyOverlaysKeyUp(const RenderScale&, QKeyEvent*) {
    return false;
}

bool ViewerTab::notifyOverlaysKeyRepeat(const RenderScale&, QKeyEvent*) {
    return false;
}

bool ViewerTab::notifyOverlaysFocusGained(const RenderScale&) {
    return false;
}

bool ViewerTab::notifyOverlaysFocusLost(const RenderScale&) {
    return false;
}

}  // namespace Ombrix
