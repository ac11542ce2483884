#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/NullViewerWidget.h"

namespace Ombrix::Test {

/// A viewer widget of `width` x `height` pixels whose top-left pixel corner shows the canonical point `origin`, with
/// `scale` canonical units per widget pixel on each axis (y runs down in the widget, up in canonical units). It keeps
/// the texts it is asked to draw; making its context current runs `makeCurrent`.
class FakeOverlayViewer final : public NullViewerWidget {
public:
    struct Text {
        double x, y;
        std::string text;
        double r, g, b;
    };

    Point origin{0., 100.};
    Point scale{1., 1.};
    int fontHeight = 10;
    std::vector<Text> texts;
    std::function<void()> makeCurrent;

    FakeOverlayViewer() {
        width = 200.;
        height = 100.;
    }

    // OverlaySupport
    void getPixelScale(double& x, double& y) const override { x = scale.x, y = scale.y; }
    RectD getViewportRect() const override {
        return {origin.x, origin.y - height * scale.y, origin.x + width * scale.x, origin.y};
    }
    void toWidgetCoordinates(double* x, double* y) const override {
        *x = (*x - origin.x) / scale.x;
        *y = (origin.y - *y) / scale.y;
    }
    void toCanonicalCoordinates(double* x, double* y) const override {
        *x = origin.x + *x * scale.x;
        *y = origin.y - *y * scale.y;
    }
    bool renderText(double x, double y, const std::string& text, double r, double g, double b, int) override {
        texts.push_back({x, y, text, r, g, b});
        return true;
    }
    int getWidgetFontHeight() const override { return fontHeight; }

    // OpenGLViewerI
    double getZoomFactor() const override { return 1. / scale.x; }
    void makeOpenGLcontextCurrent() override {
        if (makeCurrent) makeCurrent();
    }
};

}  // namespace Ombrix::Test
