#pragma once

#include <string>

#include "engine/base/geometry/RectD.h"
#include "engine/effect/OverlaySupport.h"

namespace Ombrix::Test {

/// A viewer widget for overlays that draws nothing: `width` x `height` widget pixels showing `rect` in canonical
/// coordinates, `pixelScale` canonical units per pixel, the pointer at `cursorX`, `cursorY`, and widget and canonical
/// coordinates left alone. It counts its redraws and its context saves and restores. `Interface` is the overlay
/// interface or one that extends it.
template <class Interface>
class FakeViewportOf : public Interface {
public:
    double width = 100.;
    double height = 100.;
    double pixelScale = 1.;
    double screenPixelRatio = 1.;
    double background = 0.;
    RectD rect{0., 0., 100., 100.};
    double cursorX = 0.;
    double cursorY = 0.;
    unsigned renderScale = 0;
    ViewerInstance* viewer = nullptr;
    int charWidth = 6;
    int redraws = 0;
    int saves = 0;
    int restores = 0;

    void swapOpenGLBuffers() override {}
    void redraw() override { ++redraws; }
    void getViewportSize(double& w, double& h) const override { w = width, h = height; }
    void getPixelScale(double& x, double& y) const override { x = y = pixelScale; }
    double getScreenPixelRatio() const override { return screenPixelRatio; }
    void getBackgroundColour(double& r, double& g, double& b) const override { r = g = b = background; }
    void saveOpenGLContext() override { ++saves; }
    void restoreOpenGLContext() override { ++restores; }
    unsigned int getCurrentRenderScale() const override { return renderScale; }
    RectD getViewportRect() const override { return rect; }
    void getCursorPosition(double& x, double& y) const override { x = cursorX, y = cursorY; }
    ViewerInstance* getInternalViewerNode() const override { return viewer; }
    void toWidgetCoordinates(double*, double*) const override {}
    void toCanonicalCoordinates(double*, double*) const override {}
    int getWidgetFontHeight() const override { return 10; }
    int getStringWidthForCurrentFont(const std::string& text) const override { return charWidth * int(text.size()); }
};

using FakeViewport = FakeViewportOf<OverlaySupport>;

}  // namespace Ombrix::Test
