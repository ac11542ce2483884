#pragma once

#include <array>
#include <memory>

#include "gui/overlays/DefaultInteract.h"

namespace Ombrix {

/// The four points of a corner pin, from or to as the overlay-points choice says, with their labels, the outline
/// through them and a line from each to its counterpart. A picked point moves by exactly the pen's motion and is
/// written on every motion when the interactive parameter is on (or, without one, when the viewers refresh during
/// edits), else once at the release; each drag is one undo step. Disabled points take part in nothing. Main thread.
class CornerPinInteract : public DefaultInteractI {
public:
    /// The parameters by role; extraBool and interactive may be null.
    struct Knobs {
        std::array<KnobDoublePtr, 4> from, to;
        std::array<KnobBoolPtr, 4> enable;
        KnobChoicePtr overlayPoints;
        KnobBoolPtr extraBool, interactive;
    };

    CornerPinInteract(HostOverlay* overlay, const Knobs& knobs);
    ~CornerPinInteract() override;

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

    struct Implementation;

private:
    std::unique_ptr<Implementation> _imp;
};

}  // namespace Ombrix
