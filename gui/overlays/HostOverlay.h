#pragma once

#include <QPoint>
#include <QPointF>
#include <list>
#include <memory>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/RenderScale.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/ofx/effect/OfxOverlayInteract.h"
#include "gui/GuiFwd.h"

class QColor;
class QFont;
class QString;

namespace Ombrix {

class DefaultInteractI;
class TextRenderer;

/// The handles that the host draws in the viewer for one node: one interact per set of parameters that the node
/// declared (a position, a transform or a corner pin). The viewer reaches it through the node's item, which sets
/// the calling viewport first. Events visit the interacts in the order they were added; drawing goes the other way,
/// so the interact that hears events first is drawn on top. Main thread.
class HostOverlay : public OmbrixOverlayInteractSupport {
public:
    explicit HostOverlay(const NodeGuiPtr& node);
    ~HostOverlay() override;

    /// Empty once the item is gone.
    NodeGuiPtr getNode() const;

    /// Makes the interact of `knobs`. False, changing nothing, for an empty set, a set whose first parameter an
    /// interact already drives, or a set whose parameters do not have the types and dimensions of their roles.
    bool addInteract(const HostOverlayKnobsPtr& knobs);

    void draw(double time, const RenderScale& renderScale, ViewIdx view);
    bool penMotion(double time, const RenderScale& renderScale, ViewIdx view, const QPointF& penPos,
                   const QPoint& penPosViewport, double pressure);
    bool penUp(double time, const RenderScale& renderScale, ViewIdx view, const QPointF& penPos,
               const QPoint& penPosViewport, double pressure);
    bool penDown(double time, const RenderScale& renderScale, ViewIdx view, const QPointF& penPos,
                 const QPoint& penPosViewport, double pressure);
    bool penDoubleClicked(double time, const RenderScale& renderScale, ViewIdx view, const QPointF& penPos,
                          const QPoint& penPosViewport);
    bool keyDown(double time, const RenderScale& renderScale, ViewIdx view, int key, char* keyString);
    bool keyUp(double time, const RenderScale& renderScale, ViewIdx view, int key, char* keyString);
    bool keyRepeat(double time, const RenderScale& renderScale, ViewIdx view, int key, char* keyString);
    bool gainFocus(double time, const RenderScale& renderScale, ViewIdx view);
    bool loseFocus(double time, const RenderScale& renderScale, ViewIdx view);

    bool hasHostOverlayForParam(const KnobI* knob) const;
    /// Removes the point that drives `knob`, if there is one.
    void removePositionHostOverlay(KnobI* knob);
    bool isEmpty() const;

    void renderText(float x, float y, float scaleX, float scaleY, const QString& text, const QColor& color,
                    const QFont& font, int flags) const;
    /// Asks the viewers to redraw the overlays at their next refresh.
    void requestRedraw();

    bool isColorPickerRequired() const override { return false; }

private:
    /// Hands a pen event to the interacts with the viewport's pixel scale and the pen position of the event before;
    /// `remember` keeps `penPos` as that position for the next one.
    template <typename Event>
    bool penEvent(const QPointF& penPos, bool stopAtFirst, bool remember, Event event);

    struct Implementation;
    std::unique_ptr<Implementation> _imp;
};

/// Makes a drag one undo step of the node's settings panel when its writes are ones that the parameter layer keeps
/// in no history of its own. `begin` keeps the parameters' state at the press; `markWritten` notes a write to one
/// of them; `commit` pushes one step when the drag wrote, over the parameters it wrote alone (undo gives back their
/// state of the press, redo the state that undo found), so that what was set elsewhere since on the others stays;
/// `discard` forgets it.
class OverlayDragHistory {
public:
    OverlayDragHistory();
    ~OverlayDragHistory();
    void begin(const std::vector<KnobIPtr>& knobs);
    void markWritten(const KnobIPtr& knob);
    void commit(HostOverlay& overlay, const QString& text);
    void discard();
    bool isOpen() const;

private:
    struct Implementation;
    std::unique_ptr<Implementation> _imp;
};

/// A pen position rounded per axis to the decade of the pixel scale: 10^floor(log10(s)) × floor(v / that + 0.5).
/// A scale that is not positive and finite leaves the value as it is.
double roundToPixelScaleDecade(double value, double pixelScale);

}  // namespace Ombrix
