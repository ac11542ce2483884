#pragma once

#include <memory>

#include "gui/overlays/DefaultInteract.h"
#include "gui/overlays/HostOverlay.h"

namespace Ombrix {

/// The radius of a transform's scale circle in canonical units, for the scale (sx, sy) already kept away from 0:
/// 30 pixels per unit of scale, kept between 15 and 300 pixels on each axis (one axis brought into range scales
/// the other by the same factor), times the mean pixel scale. Signs follow the scale.
void getCircleRadius(double sx, double sy, const OfxPointD& pixelScale, double* rx, double* ry);

/// The handles of a 2-D transform: the centre point (Control moves the centre and keeps the image in place; Shift
/// locks the drag to the first axis moved), the scale circle and its four points, the rotation bar (snapping within
/// 5° of multiples of 90°) and the two skew bars. A drag writes on every motion when the interactive parameter is on
/// (or, without one, when the viewers refresh during edits), else the values it changed once at the release; each
/// drag is one undo step. Main thread.
class TransformInteract : public DefaultInteractI {
public:
    enum TransformHandleEnum {
        eTransformHandleNone,
        eTransformHandleCircle,
        eTransformHandleLeftPoint,
        eTransformHandleRightPoint,
        eTransformHandleTopPoint,
        eTransformHandleBottomPoint,
        eTransformHandleCenter,
        eTransformHandleCenterMove,
        eTransformHandleRotationBar,
        eTransformHandleSkewXBar,
        eTransformHandleSkewYBar,
    };
    enum AxisConstraintEnum {
        eAxisConstraintNone,
        eAxisConstraintUndecided,
        eAxisConstraintHorizontal,
        eAxisConstraintVertical,
    };

    /// The parameters by role; invert and interactive may be null.
    struct Knobs {
        KnobDoublePtr translate, scale, rotate, center, skewX, skewY;
        KnobBoolPtr scaleUniform, invert, interactive;
        KnobChoicePtr skewOrder;
    };

    TransformInteract(HostOverlay* overlay, const Knobs& knobs);
    ~TransformInteract() override;

    bool usesKnob(const KnobI* knob) const override;
    void draw(double time, const RenderScale& renderScale, ViewIdx view, const OfxPointD& pixelScale,
              const QPointF& lastPenPos, const OverlayColor& color, const OfxPointD& shadow, const QFont& font,
              const QFontMetrics& fontMetrics) override;
    bool penMotion(double time, const RenderScale& renderScale, ViewIdx view, const OfxPointD& pixelScale,
                   const QPointF& lastPenPos, const QPointF& penPos, const QPoint& penPosViewport,
                   double pressure) override;
    bool penUp(double time, const RenderScale& renderScale, ViewIdx view, const OfxPointD& pixelScale,
               const QPointF& lastPenPos, const QPointF& penPos, const QPoint& penPosViewport,
               double pressure) override;
    bool penDown(double time, const RenderScale& renderScale, ViewIdx view, const OfxPointD& pixelScale,
                 const QPointF& lastPenPos, const QPointF& penPos, const QPoint& penPosViewport,
                 double pressure) override;
    bool keyDown(double time, const RenderScale& renderScale, ViewIdx view, int key, char* keyString) override;
    bool keyUp(double time, const RenderScale& renderScale, ViewIdx view, int key, char* keyString) override;
    bool loseFocus(double time, const RenderScale& renderScale, ViewIdx view) override;

    struct Implementation;

private:
    std::unique_ptr<Implementation> _imp;
};

}  // namespace Ombrix
