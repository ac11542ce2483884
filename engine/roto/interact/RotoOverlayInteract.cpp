// The roto overlay as the viewer interaction sees it: its state read for the drawing, then drawn.
#include "engine/knobs/value/Knob.h"
#include "engine/roto/interact/RotoOverlayDraw.h"
#include "engine/roto/interact/RotoPaintInteract.h"
#include "engine/roto/model/RotoContext.h"

namespace Ombrix {
namespace {

// Turns the interaction's current state into a drawn overlay. drawRotoPaintOverlay first needs a
// roto context, then has rotoOverlayStateOf gather the selection, tool, drag, box and brush values
// into one RotoOverlayState. That state, the context's curves, the time and the viewport go to
// buildRotoOverlay, and paintRotoOverlay issues the resulting primitives. The small helpers
// convert the interaction's enums, knobs and points into the overlay's own types.
RotoOverlayState::Drag dragOf(EventStateEnum state) {
    switch (state) {
        case eEventStateNone:
            return RotoOverlayState::eDragNone;
        case eEventStateDraggingControlPoint:
        case eEventStateDraggingSelectedControlPoints:
            return RotoOverlayState::eDragPoints;
        case eEventStateDraggingLeftTangent:
            return RotoOverlayState::eDragLeftTangent;
        case eEventStateDraggingRightTangent:
            return RotoOverlayState::eDragRightTangent;
        case eEventStateDraggingFeatherBar:
            return RotoOverlayState::eDragFeatherBar;
        case eEventStateDraggingBBoxTopLeft:
        case eEventStateDraggingBBoxTopRight:
        case eEventStateDraggingBBoxBtmRight:
        case eEventStateDraggingBBoxBtmLeft:
        case eEventStateDraggingBBoxMidTop:
        case eEventStateDraggingBBoxMidRight:
        case eEventStateDraggingBBoxMidBtm:
        case eEventStateDraggingBBoxMidLeft:
            return RotoOverlayState::eDragBoxHandle;
        case eEventStateDraggingCloneOffset:
            return RotoOverlayState::eDragCloneOffset;
        case eEventStateDraggingBrushSize:
            return RotoOverlayState::eDragBrushSize;
        case eEventStateDraggingBrushOpacity:
            return RotoOverlayState::eDragBrushOpacity;
        // Takes the states that build a tangent, an ellipse, a rectangle or a stroke. A newly
        // added state also lands here without a compiler warning, so give it a case above if the
        // overlay must tell it apart.
        default:
            return RotoOverlayState::eDragOther;
    }
}

/// The value of one of the node's numeric tool-bar settings, or `fallback` without it.
double settingOf(const RotoPaint* effect, const char* name, double fallback) {
    // A null node, an unknown name and a knob that does not hold doubles all end as a null pointer
    // here, and so give the fallback.
    const auto knob = effect ? std::dynamic_pointer_cast<Knob<double>>(effect->getKnobByName(name)) : nullptr;
    return knob ? knob->getValue() : fallback;
}

Point pointOf(const QPointF& p) {
    return {p.x(), p.y()};
}

}  // namespace

RotoOverlayState rotoOverlayStateOf(const RotoPaintInteract& interact) {
    RotoOverlayState state;
    state.selectedItems = interact.getSelectedItems();
    state.selectedCps = interact.getSelectedCps();
    state.tool = interact.getSelectedTool();
    state.role = interact.getSelectedRole();
    state.drag = dragOf(interact.getState());
    // The hover states name the box handles in the same order.
    state.hoveredHandle = static_cast<RotoOverlayState::BoxHandle>(interact.getHoverState());
    state.tangentBeingDragged = interact.getTangentBeingDragged();
    state.featherBarBeingDragged = interact.getFeatherBarBeingDragged();
    state.featherBarBeingHovered = interact.getFeatherBarBeingHovered();

    state.showCpsBbox = interact.isCpsBboxShown();
    // The box's height is zero or negative, so top is the larger y: with y = 100 and height = -40,
    // top is 100 and bottom is 60.
    const RotoSelectionBox& box = interact.getSelectedCpsBbox();
    state.bboxLeft = box.left();
    state.bboxRight = box.right();
    state.bboxTop = box.top();
    state.bboxBottom = box.bottom();
    state.rotateAndSkew = interact.getTransformMode() == eSelectedCpsTransformModeRotateAndSkew;

    state.featherVisible = interact.isFeatherVisible();
    const RotoPaint* effect = interact.getEffect();
    // The null test must come first, as the node is dereferenced right after it; without a node
    // this is false.
    state.paintNode = effect && effect->isDefaultBehaviourPaintContext();
    // The fallback is the field's own initial value, not yet overwritten at this point, so a
    // missing knob leaves the default of RotoOverlayState in place.
    state.brushSize = settingOf(effect, "sizeSpinbox", state.brushSize);
    state.brushOpacity = settingOf(effect, "opacitySpinbox", state.brushOpacity);
    const std::pair<double, double> offset = interact.getCloneOffset();
    state.cloneOffset = {offset.first, offset.second};
    state.lastMousePos = pointOf(interact.getLastMousePos());
    state.brushDragOrigin = pointOf(interact.getBrushDragOrigin());
    return state;
}

// False means nothing was drawn, either for want of a context or because paintRotoOverlay refused
// the GL context; the result does not tell which.
bool drawRotoPaintOverlay(const RotoPaintInteract& interact, double time, const OverlaySupport& viewport) {
    const RotoContextPtr context = interact.getContext();
    if (!context) return false;
    return paintRotoOverlay(buildRotoOverlay(rotoOverlayStateOf(interact), context->getCurvesByRenderOrder(true), time,
                                             RotoOverlayViewport::of(viewport)));
}

}  // namespace Ombrix
