#pragma once

#include <QPoint>
#include <QPointF>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/RenderScale.h"
#include "engine/base/geometry/ViewIdx.h"
#include "ofx/Core.h"

class QColor;
class QFont;
class QFontMetrics;
class QString;

namespace Ombrix {

class HostOverlay;

/// Moves the projection for pass `pass` (0, then 1) of a handle drawing: the first pass draws the shadow, `shadow`
/// (one screen pixel) down and to the right, the second draws the handles where they are.
void shiftForShadowPass(int pass, const OfxPointD& shadow);
/// The application's logical DPI ratio; 1 without an application.
double overlayDpiRatio();

/// An overlay colour, each channel from 0 to 1.
struct OverlayColor {
    double r = 0.8, g = 0.8, b = 0.8;
};

/// One set of handles that the host draws in the viewer for some of a node's parameters. Positions are canonical;
/// `pixelScale` is the size of one screen pixel in canonical units; `lastPenPos` is the container's position of the
/// previous press, motion or double click. Every handler answers whether it used the event. Main thread.
class DefaultInteractI {
public:
    explicit DefaultInteractI(HostOverlay* overlay) : _overlay(overlay) {}
    virtual ~DefaultInteractI() = default;
    DefaultInteractI(const DefaultInteractI&) = delete;
    DefaultInteractI& operator=(const DefaultInteractI&) = delete;

    /// Whether `knob` is one of the parameters that the handles drive.
    virtual bool usesKnob(const KnobI* knob) const = 0;

    /// Draws with OpenGL in canonical coordinates; the caller keeps the OpenGL state. `shadow` is one screen pixel.
    virtual void draw(double /*time*/, const RenderScale& /*renderScale*/, ViewIdx /*view*/,
                      const OfxPointD& /*pixelScale*/, const QPointF& /*lastPenPos*/, const OverlayColor& /*color*/,
                      const OfxPointD& /*shadow*/, const QFont& /*font*/, const QFontMetrics& /*fontMetrics*/) {}
    virtual bool penMotion(double /*time*/, const RenderScale& /*renderScale*/, ViewIdx /*view*/,
                           const OfxPointD& /*pixelScale*/, const QPointF& /*lastPenPos*/, const QPointF& /*penPos*/,
                           const QPoint& /*penPosViewport*/, double /*pressure*/) {
        return false;
    }
    virtual bool penUp(double /*time*/, const RenderScale& /*renderScale*/, ViewIdx /*view*/,
                       const OfxPointD& /*pixelScale*/, const QPointF& /*lastPenPos*/, const QPointF& /*penPos*/,
                       const QPoint& /*penPosViewport*/, double /*pressure*/) {
        return false;
    }
    virtual bool penDown(double /*time*/, const RenderScale& /*renderScale*/, ViewIdx /*view*/,
                         const OfxPointD& /*pixelScale*/, const QPointF& /*lastPenPos*/, const QPointF& /*penPos*/,
                         const QPoint& /*penPosViewport*/, double /*pressure*/) {
        return false;
    }
    virtual bool penDoubleClicked(double /*time*/, const RenderScale& /*renderScale*/, ViewIdx /*view*/,
                                  const OfxPointD& /*pixelScale*/, const QPointF& /*lastPenPos*/,
                                  const QPointF& /*penPos*/, const QPoint& /*penPosViewport*/) {
        return false;
    }
    /// `key` is an OpenFX key symbol; `keyString` is empty.
    virtual bool keyDown(double /*time*/, const RenderScale& /*renderScale*/, ViewIdx /*view*/, int /*key*/,
                         char* /*keyString*/) {
        return false;
    }
    virtual bool keyUp(double /*time*/, const RenderScale& /*renderScale*/, ViewIdx /*view*/, int /*key*/,
                       char* /*keyString*/) {
        return false;
    }
    virtual bool keyRepeat(double /*time*/, const RenderScale& /*renderScale*/, ViewIdx /*view*/, int /*key*/,
                           char* /*keyString*/) {
        return false;
    }
    virtual bool gainFocus(double /*time*/, const RenderScale& /*renderScale*/, ViewIdx /*view*/) { return false; }
    virtual bool loseFocus(double /*time*/, const RenderScale& /*renderScale*/, ViewIdx /*view*/) { return false; }

protected:
    /// Through the container's text renderer, at (x, y) with each glyph pixel covering scaleX × scaleY.
    void renderText(float x, float y, float scaleX, float scaleY, const QString& text, const QColor& color,
                    const QFont& font, int flags) const;
    void requestRedraw() const;
    /// Left unchanged without a viewport.
    void getPixelScale(double& x, double& y) const;
    /// 1 without a viewport.
    double getScreenPixelRatio() const;
    HostOverlay* overlay() const { return _overlay; }

private:
    HostOverlay* const _overlay;
};

}  // namespace Ombrix
