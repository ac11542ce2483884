// The viewport of a parameter's custom interact is the parameter's widget.

#include "engine/knobs/core/KnobHelper.h"

namespace Ombrix {

void KnobHelper::swapOpenGLBuffers() {
    // A parameter without a widget ignores the call. The local pointer keeps the widget alive
    // until the call returns.
    if (const KnobGuiIPtr gui = getKnobGuiPointer()) gui->swapOpenGLBuffers();
}

void KnobHelper::redraw() {
    if (const KnobGuiIPtr gui = getKnobGuiPointer()) gui->redraw();
}

void KnobHelper::getViewportSize(double& width, double& height) const {
    // Set first, so that without a widget the caller gets an empty viewport and not uninitialized
    // numbers.
    width = height = 0.;
    if (const KnobGuiIPtr gui = getKnobGuiPointer()) gui->getViewportSize(width, height);
}

void KnobHelper::getPixelScale(double& xScale, double& yScale) const {
    // Without a widget the scale is 0, so a caller must check it before dividing by it.
    xScale = yScale = 0.;
    if (const KnobGuiIPtr gui = getKnobGuiPointer()) gui->getPixelScale(xScale, yScale);
}

double KnobHelper::getScreenPixelRatio() const {
    const KnobGuiIPtr gui = getKnobGuiPointer();
    // Falls back to 1, the neutral factor, where the pixel scale falls back to 0.
    return gui ? gui->getScreenPixelRatio() : 1.;
}

void KnobHelper::getBackgroundColour(double& r, double& g, double& b) const {
    // Black when there is no widget.
    r = g = b = 0.;
    if (const KnobGuiIPtr gui = getKnobGuiPointer()) gui->getBackgroundColour(r, g, b);
}

void KnobHelper::saveOpenGLContext() {
    if (const KnobGuiIPtr gui = getKnobGuiPointer()) gui->saveOpenGLContext();
}

void KnobHelper::restoreOpenGLContext() {
    if (const KnobGuiIPtr gui = getKnobGuiPointer()) gui->restoreOpenGLContext();
}

RectD KnobHelper::getViewportRect() const {
    const KnobGuiIPtr gui = getKnobGuiPointer();
    // Without a widget the answer is a default-constructed rectangle.
    return gui ? gui->getViewportRect() : RectD();
}

void KnobHelper::getCursorPosition(double& x, double& y) const {
    // The origin is also what a missing widget yields, so the two cases look alike to the caller.
    x = y = 0.;
    if (const KnobGuiIPtr gui = getKnobGuiPointer()) gui->getCursorPosition(x, y);
}

void KnobHelper::toWidgetCoordinates(double* x, double* y) const {
    // Unlike the getters, this leaves both values untouched when there is no widget.
    if (const KnobGuiIPtr gui = getKnobGuiPointer()) gui->toWidgetCoordinates(x, y);
}

void KnobHelper::toCanonicalCoordinates(double* x, double* y) const {
    if (const KnobGuiIPtr gui = getKnobGuiPointer()) gui->toCanonicalCoordinates(x, y);
}

int KnobHelper::getWidgetFontHeight() const {
    const KnobGuiIPtr gui = getKnobGuiPointer();
    return gui ? gui->getWidgetFontHeight() : 0;
}

int KnobHelper::getStringWidthForCurrentFont(const std::string& text) const {
    const KnobGuiIPtr gui = getKnobGuiPointer();
    // Any text measures 0 without a widget, as does the font height.
    return gui ? gui->getStringWidthForCurrentFont(text) : 0;
}

}  // namespace Ombrix
