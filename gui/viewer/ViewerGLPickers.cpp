// OpenGL first: Qt's widget header brings the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include "gui/viewer/InfoViewerWidget.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerGLPrivate.h"

// The colour pickers of the viewer: what the info bars show under the pointer and what a pick click reads.

namespace Ombrix {

void ViewerGL::updateColorPicker(int /*textureIndex*/, int /*x*/, int /*y*/) {}

bool ViewerGL::getTextureColorAt(int, int, double*, double*, double*, double*) {
    return false;
}

bool ViewerGL::pickColor(double, double, bool) {
    return false;
}

void ViewerGL::updateInfoWidgetColorPicker(const QPointF&, const QPoint&) {}

void ViewerGL::updateRectangleColorPickerInternal() {}

void ViewerGL::clearLastRenderedTexture() {
    clearLastRenderedImage();
}

}  // namespace Ombrix
