#pragma once

#include <list>
#include <memory>
#include <utility>

#include "engine/EngineFwd.h"

namespace Ombrix {

class BezierCP;
using BezierCPPtr = std::shared_ptr<BezierCP>;

/// A control or feather point with its counterpart at the same index of the other list; either may be null.
using RotoPointPair = std::pair<std::shared_ptr<BezierCP>, std::shared_ptr<BezierCP>>;
using RotoPointPairs = std::list<RotoPointPair>;

/// The tools of the roto tool bar, as the viewer interaction reports the button of each. Saved nowhere, but the values
/// are fixed: 11 is unused, and no button selects the sharpen brush.
enum RotoToolEnum {
    eRotoToolSelectAll = 0,
    eRotoToolSelectPoints = 1,
    eRotoToolSelectShapes = 2,
    eRotoToolSelectFeather = 3,
    eRotoToolAddPoints = 4,
    eRotoToolRemovePoints = 5,
    eRotoToolRemoveFeatherPoint = 6,
    eRotoToolOpenCloseShape = 7,
    eRotoToolSmoothPoints = 8,
    eRotoToolCuspPoints = 9,
    eRotoToolDrawBezier = 10,
    eRotoToolDrawEllipse = 12,
    eRotoToolDrawRectangle = 13,
    eRotoToolPaintSolid = 14,
    /// Draws an open shape point by point.
    eRotoToolPencil = 15,
    eRotoToolEraser = 16,
    eRotoToolClone = 17,
    eRotoToolReveal = 18,
    eRotoToolBlur = 19,
    eRotoToolSharpen = 20,
    eRotoToolSmear = 21,
    eRotoToolDodge = 22,
    eRotoToolBurn = 23,
};

/// What the roto undo commands ask of the viewer interaction that pushes them: its context, its selection of
/// items and points, its tools, the shape being drawn, and the redraw and re-render of the viewer. The commands
/// hold it weakly and leave out these calls once it is gone. Main thread.
class RotoUndoInteractI {
public:
    virtual ~RotoUndoInteractI() = default;

    virtual RotoContextPtr getContext() const = 0;

    virtual void getSelection(std::list<RotoDrawableItemPtr>* curves, RotoPointPairs* points) const = 0;
    /// Keeps the non-null items and the pairs whose two members are set, selects the items in the context and
    /// recomputes the box of the selected points.
    virtual void setSelection(const std::list<RotoDrawableItemPtr>& curves, const RotoPointPairs& points) = 0;
    /// One shape (none when null) and one pair (none unless both members are set).
    virtual void setSelection(const BezierPtr& shape, const RotoPointPair& point) = 0;

    /// The button of the current tool, and the button of the Bezier tool; null when there is none.
    virtual KnobButtonPtr getSelectedToolButton() const = 0;
    virtual KnobButtonPtr getBezierToolButton() const = 0;
    /// False when the button is none of the tools.
    virtual bool getToolForAction(const KnobButtonPtr& button, RotoToolEnum* tool) const = 0;
    /// A null button changes nothing.
    virtual void setCurrentTool(const KnobButtonPtr& button) = 0;
    /// The tool that an undo or a redo puts back. The step itself puts back the shapes as they were, so the change
    /// of tool closes nothing of its own (closing a shape being drawn would push a step from inside this one).
    virtual void restoreTool(const KnobButtonPtr& button) { setCurrentTool(button); }

    virtual void computeSelectedCpsBBOX() = 0;
    virtual void redrawOverlays() = 0;
    /// Redraws the overlay when `redraw` is set, re-renders the node and triggers an autosave.
    virtual void evaluate(bool redraw) = 0;
    /// Redraws the overlay and triggers an autosave, without a re-render.
    virtual void autoSaveAndRedraw() = 0;

    virtual void setBuiltBezier(const BezierPtr& shape) = 0;
    virtual BezierPtr getBezierBeingBuild() const = 0;
    /// Forgets the item when it is the shape being drawn or the stroke being painted, then takes it out of the
    /// context.
    virtual void removeCurve(const RotoDrawableItemPtr& item) = 0;
};

using RotoUndoInteractPtr = std::shared_ptr<RotoUndoInteractI>;
using RotoUndoInteractWPtr = std::weak_ptr<RotoUndoInteractI>;

}  // namespace Ombrix
