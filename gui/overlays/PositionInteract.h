#pragma once

#include <memory>

#include "gui/overlays/DefaultInteract.h"
#include "gui/overlays/HostOverlay.h"

namespace Ombrix {

/// A labelled point for a two-dimensional position parameter, which the pen drags. The point is green under the
/// pen and while dragged. A drag writes the position rounded to the decade of the pixel scale, on every motion when
/// the interactive parameter is on (or, without one, when the viewers refresh during edits), else once at the
/// release; the whole drag is one undo step. Main thread.
class PositionInteract : public DefaultInteractI {
public:
    enum PointStateEnum { ePointStateIdle, ePointStateHovered, ePointStateDragged };

    PositionInteract(HostOverlay* overlay, const KnobDoublePtr& position, const KnobBoolPtr& interactive);
    ~PositionInteract() override;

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
    bool loseFocus(double time, const RenderScale& renderScale, ViewIdx view) override;

    PointStateEnum getPointState() const { return _pointState; }

private:
    /// The parameter when it may be drawn and handled, else null.
    KnobDoublePtr liveKnob() const;
    QPointF displayedPosition(const KnobDouble& knob, double time, const QPointF& lastPenPos) const;
    void writeRounded(KnobDouble& knob, double time, const QPointF& pos, const OfxPointD& pixelScale);
    /// Ends a drag: idle again, the history closed or dropped.
    void endDrag(bool keepHistory);

    std::weak_ptr<KnobDouble> _positionKnob;
    std::weak_ptr<KnobBool> _interactiveKnob;
    bool _interactiveDrag = false;
    PointStateEnum _pointState = ePointStateIdle;
    OverlayDragHistory _history;
};

}  // namespace Ombrix
