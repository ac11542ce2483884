#pragma once

#include <string>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/RectD.h"

namespace Ombrix {

/// The viewport that an overlay is drawn in: a viewer or a parameter's widget. Main thread.
class OverlaySupport {
public:
    virtual ~OverlaySupport() = default;

    virtual void swapOpenGLBuffers() = 0;
    virtual void redraw() = 0;
    virtual void getViewportSize(double& width, double& height) const = 0;
    /// The size of a screen pixel in canonical units.
    virtual void getPixelScale(double& xScale, double& yScale) const = 0;
    virtual double getScreenPixelRatio() const = 0;
    virtual void getBackgroundColour(double& r, double& g, double& b) const = 0;
    virtual void saveOpenGLContext() = 0;
    virtual void restoreOpenGLContext() = 0;
    /// The mipmap level on display.
    virtual unsigned int getCurrentRenderScale() const { return 0; }
    virtual RectD getViewportRect() const = 0;
    virtual void getCursorPosition(double& x, double& y) const = 0;
    virtual ViewerInstance* getInternalViewerNode() const { return nullptr; }
    virtual void toWidgetCoordinates(double* x, double* y) const = 0;
    virtual void toCanonicalCoordinates(double* x, double* y) const = 0;
    /// False when the viewport cannot draw text.
    virtual bool renderText(double /*x*/, double /*y*/, const std::string& /*text*/, double /*r*/, double /*g*/,
                            double /*b*/, int /*flags*/ = 0) {
        return false;
    }
    virtual int getWidgetFontHeight() const = 0;
    virtual int getStringWidthForCurrentFont(const std::string& text) const = 0;
};

}  // namespace Ombrix
