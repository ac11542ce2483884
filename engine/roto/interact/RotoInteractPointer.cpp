// The pointer: pen down picks and starts a drag, pen motion carries it out through undo commands, pen up ends it.
#include <algorithm>
#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/node/Node.h"
#include "engine/roto/interact/RotoInteractGeometry.h"
#include "engine/roto/interact/RotoPaintInteractPrivate.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/roto/undo/RotoDragUndoCommands.h"
#include "engine/roto/undo/RotoItemUndoCommands.h"
#include "engine/roto/undo/RotoStructureUndoCommands.h"

namespace Ombrix {
namespace {

// Holds only while the box handle states stay next to each other in the enum, from top left to mid
// left. transformByBoxHandle also needs the four corners to come before the four sides.
bool isBoxHandleState(EventStateEnum state) {
    return state >= eEventStateDraggingBBoxTopLeft && state <= eEventStateDraggingBBoxMidLeft;
}

double distance(const QPointF& a, const QPointF& b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

/// How much a drag from `last` to `pos` scales about `centre`: 1 when it started on the centre.
double dragScale(const QPointF& pos, const QPointF& last, const QPointF& centre) {
    // With the centre at (0, 0), a drag from (10, 0) to (15, 0) gives 15 / 10 = 1.5. A start on
    // the centre would divide by zero, so it counts as no scaling.
    const double from = distance(last, centre);
    return from == 0. ? 1. : distance(pos, centre) / from;
}

}  // namespace

void RotoPaintInteract::push(const std::shared_ptr<UndoCommand>& command) {
    _effect->pushUndoCommand(command);
}

// Pairs control points with the feather points at the same index by walking both lists in step.
// When the feather list is shorter or empty, the remaining control points are paired with null, so
// callers get one pair for each control point and must expect a null second.
RotoPointPairs RotoPaintInteract::allPointsOf(const BezierPtr& shape) {
    RotoPointPairs points;
    const BezierCPs& cps = shape->getControlPoints();
    const BezierCPs& fps = shape->getFeatherPoints();
    auto f = fps.begin();
    for (auto c = cps.begin(); c != cps.end(); ++c) {
        points.emplace_back(*c, f != fps.end() ? *f : nullptr);
        if (f != fps.end()) ++f;
    }
    return points;
}

// ---- Pen down

bool RotoPaintInteract::onPenDown(double time, const QPointF& pos, double pressure, double timestamp, PenType pen) {
    const std::pair<double, double> pixelScale = viewportPixelScale();
    // The reach is eight viewport pixels, turned into canvas units by the horizontal scale: at
    // 0.25 units per pixel it is 2 units. It thus looks the same on screen at any zoom.
    const double tol = 8. * pixelScale.first;

    // Cleared at each press, so that onPenUp switches back only if this press changed the tool.
    // When the eraser tool was already chosen the flag stays false, and the tool stays too.
    _eraserSwitchedByPen = false;
    if (pen == ePenTypeEraser && _effect->isDefaultBehaviourPaintContext() && _selectedTool != eRotoToolEraser) {
        if (const KnobButtonPtr eraser = toolButton(eRotoToolEraser)) {
            setCurrentTool(eraser);
            _eraserSwitchedByPen = true;
        }
    }

    const RotoContextPtr context = getContext();
    if (!context) return false;
    const bool featherVisible = isFeatherVisible();
    PenPick pick;
    pick.shape = context->isNearbyBezier(pos.x(), pos.y(), tol, &pick.segment, &pick.t, &pick.onFeather);
    // The feather curve cannot be picked while it is hidden.
    if (pick.shape && pick.onFeather && !featherVisible) pick.shape.reset();
    if (pick.shape) {
        // Where a control point and its feather point lie close together, the feather tool takes
        // the feather point; with the other tools the control point comes first.
        const auto pref = featherVisible && _selectedTool == eRotoToolSelectFeather
                              ? Bezier::eControlPointSelectionPrefFeatherFirst
                              : Bezier::eControlPointSelectionPrefControlPointFirst;
        int index = -1;
        pick.nearbyCP = pick.shape->isNearbyControlPoint(pos.x(), pos.y(), tol, pref, &index);
        if (pick.nearbyCP.first && pick.nearbyCP.first->isFeatherPoint() && !featherVisible) pick.nearbyCP = {};
    }

    // A control point within reach wins over a handle, so handles are tried only without one. The
    // shape, smooth and cusp tools do not drag handles. When grabTangent finds nothing, the press
    // goes on to the tool.
    if (!pick.nearbyCP.first && _selectedTool != eRotoToolSelectShapes && _selectedTool != eRotoToolSmoothPoints &&
        _selectedTool != eRotoToolCuspPoints && grabTangent(time, pos, tol, featherVisible))
        return true;

    const int used = penDownByTool(time, pos, pressure, timestamp, pen, tol, pixelScale, pick);
    // A press that ended its action at once counts as used but leaves the last position alone, as
    // it starts no drag.
    if (used != kPenDownEndedAtOnce) _lastMousePos = pos;
    return used != kPenDownIgnored;
}

// Sets the state and the dragged point that dragByState reads for tangent moves. Only handles of
// selected points are tried, and the first hit in selection order wins.
bool RotoPaintInteract::grabTangent(double time, const QPointF& pos, double tol, bool featherVisible) {
    for (const RotoPointPair& pair : _selectedCps) {
        BezierCPPtr candidates[2];
        // Which end of the pair offers its handles depends on the tool. A tool not listed leaves
        // both candidates null and so finds nothing.
        switch (_selectedTool) {
            case eRotoToolSelectAll:
            case eRotoToolDrawBezier:
                candidates[0] = pair.first;
                candidates[1] = pair.second;
                break;
            case eRotoToolSelectPoints:
                candidates[0] = controlPointOf(pair);
                break;
            case eRotoToolSelectFeather:
                candidates[0] = featherPointOf(pair);
                break;
            default:
                break;
        }
        for (const BezierCPPtr& point : candidates) {
            if (!point) continue;
            // The result is negative for a miss, 0 for the left handle and above 0 for the right
            // one.
            const int hit = point->isNearbyTangent(true, time, ViewIdx(0), pos.x(), pos.y(), tol);
            if (hit < 0) continue;
            if (point->isFeatherPoint() && !featherVisible) continue;
            _tangentBeingDragged = point;
            _state = hit == 0 ? eEventStateDraggingLeftTangent : eEventStateDraggingRightTangent;
            return true;
        }
    }
    return false;
}

// Routes the press to the chosen tool and reports whether it was used, ignored or ended at once. A
// tool that starts a drag sets _state, which dragByState follows at the motions after it; a tool
// that acts at once only pushes its command.
int RotoPaintInteract::penDownByTool(double time, const QPointF& pos, double pressure, double timestamp, PenType pen,
                                     double tol, const std::pair<double, double>& pixelScale, const PenPick& pick) {
    const auto self = shared_from_this();
    const bool shift = isShiftDown(), ctrl = isCtrlDown(), alt = isAltDown();
    const BezierPtr& shape = pick.shape;
    switch (_selectedTool) {
        case eRotoToolSelectAll:
        case eRotoToolSelectPoints:
        case eRotoToolSelectFeather:
            return penDownSelecting(time, pos, pen, tol, pixelScale, pick);
        case eRotoToolSelectShapes:
            if (shape) {
                if (!isItemSelected(shape)) handleBezierSelection(shape);
                if (pen == ePenTypeRightButton) {
                    showMenuForCurve(shape);
                } else if (ctrl && alt && !shift) {
                    push(std::make_shared<AddPointUndoCommand>(self, shape, pick.segment, pick.t));
                    _evaluateOnPenUp = true;
                }
                return kPenDownUsed;
            }
            // The box is tried only when no shape is under the pen and no drag is running. A miss
            // leaves the state at none and the press unused.
            if (_state == eEventStateNone) {
                _state = isMouseInteractingWithCPSBbox(pos, tol, pixelScale);
                if (_state != eEventStateNone) return kPenDownUsed;
            }
            return kPenDownIgnored;
        case eRotoToolAddPoints:
            // Points can be added only to a shape that is already selected. On an existing point
            // the press selects that point instead of stacking a new one on it.
            if (!shape || !isItemSelected(shape)) return kPenDownIgnored;
            if (pick.nearbyCP.first) {
                handleControlPointSelection(pick.nearbyCP);
            } else {
                push(std::make_shared<AddPointUndoCommand>(self, shape, pick.segment, pick.t));
                _evaluateOnPenUp = true;
            }
            return kPenDownUsed;
        case eRotoToolRemovePoints:
            if (!pick.nearbyCP.first) return kPenDownIgnored;
            // The first of the picked pair can be the feather point, so controlPointOf is asked
            // for the control point rather than taking the first.
            push(std::make_shared<RemovePointUndoCommand>(self, shape, controlPointOf(pick.nearbyCP)));
            return kPenDownUsed;
        case eRotoToolRemoveFeatherPoint: {
            if (!pick.nearbyCP.first) return kPenDownIgnored;
            // Unlike in removeFeatherForSelectedCurve, the record holds just the feather point of
            // the picked pair.
            RemoveFeatherUndoCommand::RemoveFeatherData data{shape, {featherPointOf(pick.nearbyCP)}};
            push(std::make_shared<RemoveFeatherUndoCommand>(
                self, std::list<RemoveFeatherUndoCommand::RemoveFeatherData>{data}));
            return kPenDownUsed;
        }
        case eRotoToolOpenCloseShape:
            if (!shape) return kPenDownIgnored;
            push(std::make_shared<OpenCloseUndoCommand>(self, shape));
            return kPenDownUsed;
        case eRotoToolSmoothPoints:
        case eRotoToolCuspPoints: {
            if (!pick.nearbyCP.first) return kPenDownIgnored;
            const bool cusp = _selectedTool == eRotoToolCuspPoints;
            const RotoContextPtr context = getContext();
            if (cusp && !(context && context->isAutoKeyingEnabled())) return kPenDownIgnored;
            SmoothCuspUndoCommand::SmoothCuspCurveData data{shape, {pick.nearbyCP}};
            push(std::make_shared<SmoothCuspUndoCommand>(
                self, std::list<SmoothCuspUndoCommand::SmoothCuspCurveData>{data}, time, cusp, pixelScale));
            return kPenDownUsed;
        }
        case eRotoToolDrawBezier:
        case eRotoToolPencil:
            return penDownBuildingShape(time, pos, tol);
        case eRotoToolDrawEllipse:
        case eRotoToolDrawRectangle: {
            // The press stays as the fixed start of the shape: the first command creates it with
            // no size, and dragByState sends later ones that reach from _clickPos to the pen.
            _clickPos = pos;
            const bool ellipse = _selectedTool == eRotoToolDrawEllipse;
            if (ellipse) {
                push(std::make_shared<MakeEllipseUndoCommand>(self, true, false, false, pos.x(), pos.y(), pos.x(),
                                                              pos.y(), time));
                _state = eEventStateBuildingEllipse;
            } else {
                push(std::make_shared<MakeRectangleUndoCommand>(self, true, false, false, pos.x(), pos.y(), pos.x(),
                                                                pos.y(), time));
                _evaluateOnPenUp = true;
                _state = eEventStateBuildingRectangle;
            }
            return kPenDownUsed;
        }
        case eRotoToolClone:
        case eRotoToolReveal:
            // Control alone drags the offset instead of painting. With Shift or Alt as well, the
            // press goes on to penDownPainting, which looks at the modifiers again.
            if (ctrl && !shift && !alt) {
                _state = eEventStateDraggingCloneOffset;
                return kPenDownUsed;
            }
            return penDownPainting(pos, pressure, timestamp);
        case eRotoToolPaintSolid:
        case eRotoToolEraser:
        case eRotoToolBlur:
        case eRotoToolSharpen:
        case eRotoToolSmear:
        case eRotoToolDodge:
        case eRotoToolBurn:
            return penDownPainting(pos, pressure, timestamp);
    }
    return kPenDownIgnored;
}

// Settles what the press means in a fixed order. On a shape, a control point goes first, then a
// feather bar, then the curve itself; away from a shape, a feather bar goes before the handles of
// the box. The first match decides the selection and the state that the following motions act on.
int RotoPaintInteract::penDownSelecting(double time, const QPointF& pos, PenType pen, double tol,
                                        const std::pair<double, double>& pixelScale, const PenPick& pick) {
    const bool featherVisible = isFeatherVisible();
    if (_selectedTool == eRotoToolSelectFeather && !featherVisible) return kPenDownIgnored;
    RotoPointPair bar;
    if (_selectedTool != eRotoToolSelectPoints && featherVisible) bar = isNearbyFeatherBar(time, pixelScale, pos);
    const BezierPtr& shape = pick.shape;
    if (shape) {
        if (pick.nearbyCP.first) {
            handleControlPointSelection(pick.nearbyCP);
            handleBezierSelection(shape);
            if (pen == ePenTypeRightButton) {
                // With the state back at none, motions after the menu has opened drag nothing.
                _state = eEventStateNone;
                showMenuForControlPoint(pick.nearbyCP.first);
            }
        } else if (bar.first) {
            clearCPSSelection();
            _featherBarBeingDragged = bar;
            // The bar may belong to another shape than the one under the pen. It is dragged either
            // way, but it is selected only when both are the same.
            if (bar.first->getBezier() == shape) {
                handleControlPointSelection(_featherBarBeingDragged);
                handleBezierSelection(shape);
            }
            _state = eEventStateDraggingFeatherBar;
        } else {
            if (!isItemSelected(shape)) handleBezierSelection(shape);
            if (pen == ePenTypeLeftButton || pen == ePenTypeMiddleButton) {
                if (isCtrlDown() && isAltDown() && !isShiftDown()) {
                    push(std::make_shared<AddPointUndoCommand>(shared_from_this(), shape, pick.segment, pick.t));
                    _evaluateOnPenUp = true;
                } else {
                    _state = eEventStateDraggingSelectedControlPoints;
                    // With this set, dragByState moves all points of the shape, even if only some
                    // of them are selected.
                    _bezierBeingDragged = shape;
                }
            } else if (pen == ePenTypeRightButton) {
                showMenuForCurve(shape);
            }
        }
        return kPenDownUsed;
    }
    if (bar.first) {
        clearCPSSelection();
        _featherBarBeingDragged = bar;
        handleControlPointSelection(_featherBarBeingDragged);
        _state = eEventStateDraggingFeatherBar;
        return kPenDownUsed;
    }
    if (_state == eEventStateNone) {
        _state = isMouseInteractingWithCPSBbox(pos, tol, pixelScale);
        if (_state != eEventStateNone) return kPenDownUsed;
    }
    return kPenDownIgnored;
}

// Handles one press while a shape is drawn, in this order: a finished shape ends the drawing, a
// press on the first point closes the shape, a press on another point selects it, and a press
// elsewhere goes to the command that builds the shape. The first three end at once and start no
// drag.
int RotoPaintInteract::penDownBuildingShape(double time, const QPointF& pos, double tol) {
    const auto self = shared_from_this();
    if (_builtBezier && _builtBezier->isCurveFinished()) {
        _builtBezier.reset();
        clearSelection();
        setCurrentTool(toolButton(eRotoToolSelectAll));
        return kPenDownEndedAtOnce;
    }
    if (_builtBezier) {
        const BezierCPs cps = _builtBezier->getControlPoints();
        int index = 0;
        for (const BezierCPPtr& cp : cps) {
            // The displayed position is compared, because the pen is in the space of the drawn
            // curve and not in that of the untransformed points.
            const QPointF p = RotoInteractGeometry::displayedPosition(*cp, time);
            if (std::abs(p.x() - pos.x()) <= tol && std::abs(p.y() - pos.y()) <= tol) {
                if (index == 0) {
                    push(std::make_shared<OpenCloseUndoCommand>(self, _builtBezier));
                    _builtBezier.reset();
                    _selectedCps.clear();
                    setCurrentTool(toolButton(eRotoToolSelectAll));
                } else {
                    handleControlPointSelection({cp, _builtBezier->getFeatherPointAtIndex(index)});
                }
                return kPenDownEndedAtOnce;
            }
            ++index;
        }
    }
    const auto command = std::make_shared<MakeBezierUndoCommand>(self, _builtBezier, _selectedTool == eRotoToolPencil,
                                                                 true, pos.x(), pos.y(), time);
    push(command);
    // The member is null when a new shape is begun, so the shape is read back from the command,
    // after the push. Later presses and motions pass this same shape in.
    _builtBezier = command->getCurve();
    _state = eEventStateBuildingBezierControlPointTangent;
    return kPenDownUsed;
}

int RotoPaintInteract::penDownPainting(const QPointF& pos, double pressure, double timestamp) {
    const bool shift = isShiftDown(), ctrl = isCtrlDown(), alt = isAltDown();
    // Shift with Control changes the opacity and is tested first; Shift without Alt changes the
    // size. Shift with Alt but without Control falls through and paints.
    if (shift && ctrl) {
        _state = eEventStateDraggingBrushOpacity;
        _brushDragOrigin = pos;
        return kPenDownUsed;
    }
    if (shift && !alt) {
        _state = eEventStateDraggingBrushSize;
        _brushDragOrigin = pos;
        return kPenDownUsed;
    }
    checkViewersAreDirectlyConnected();
    const RotoContextPtr context = getContext();
    const bool multiStroke = isMultiStrokeEnabled();
    RotoPoint sample;
    sample.pos = {pos.x(), pos.y()};
    sample.pressure = pressure;
    sample.timestamp = timestamp;
    // A stroke without a parent layer is no longer in the tree, so it is not continued, and a new
    // one is made instead.
    if (multiStroke && _strokeBeingPainted && _strokeBeingPainted->getParentLayer()) {
        if (const AppInstancePtr app = _effect->getApp())
            app->setUserIsPainting(context->getNode(), _strokeBeingPainted, true);
        if (const KnobIntPtr lifeTimeFrame = _strokeBeingPainted->getLifeTimeFrameKnob())
            lifeTimeFrame->setValue(context->getTimelineCurrentTime(), ViewSpec::all(), 0);
        _strokeBeingPainted->appendPoint(true, sample);
    } else {
        // Without multi-stroke only a prepared, empty item takes the stroke: one painted while multi-stroke was
        // on stays as it is.
        if (_strokeBeingPainted && (multiStroke || !_strokeBeingPainted->isEmpty())) _strokeBeingPainted.reset();
        makeStroke(false, sample);
    }
    context->evaluateChange();
    _state = eEventStateBuildingStroke;
    _effect->setCurrentCursor(eCursorBlank);
    return kPenDownUsed;
}

// ---- Pen motion

bool RotoPaintInteract::onPenMotion(double time, const QPointF& pos, double pressure, double timestamp) {
    const RotoContextPtr context = getContext();
    if (!context) return false;
    const std::pair<double, double> pixelScale = viewportPixelScale();
    const double tol = 8. * pixelScale.first;
    const HoverStateEnum lastHoverState = _hoverState;
    // No handle stays hovered once the box is gone.
    if (!_showCpsBbox) _hoverState = eHoverStateNothing;
    bool result = false;
    bool cursorSet = false;

    if (context->isRotoPaint() && isRotoPaintingRole(_selectedRole)) {
        _effect->setCurrentCursor(_state == eEventStateBuildingStroke ? eCursorBlank : eCursorCross);
        result = cursorSet = true;
    } else if (_showCpsBbox && _state != eEventStateDraggingControlPoint &&
               _state != eEventStateDraggingSelectedControlPoints && _state != eEventStateDraggingLeftTangent &&
               _state != eEventStateDraggingRightTangent) {
        // The corners come before the sides, so where the handles of a small box overlap the
        // corner is taken, and the loop stops at the first hit.
        static const HoverStateEnum order[] = {eHoverStateBboxBtmLeft, eHoverStateBboxBtmRight, eHoverStateBboxTopRight,
                                               eHoverStateBboxTopLeft, eHoverStateBboxMidTop,   eHoverStateBboxMidRight,
                                               eHoverStateBboxMidBtm,  eHoverStateBboxMidLeft};
        _hoverState = eHoverStateNothing;
        for (HoverStateEnum handle : order) {
            if (isNearbyBBoxHandle(handle, pos, tol, pixelScale)) {
                _hoverState = handle;
                break;
            }
        }
        result = true;
    }

    // Hovering is looked into only when no drag runs and no box handle is under the pen. The tests
    // go from control points to handles, curves and the box, and the first hit sets the cursor and
    // skips the rest.
    if (_state == eEventStateNone && _hoverState == eHoverStateNothing) {
        const bool featherVisible = isFeatherVisible();
        bool hoverCursor = false;
        for (const RotoDrawableItemPtr& item : _selectedItems) {
            const BezierPtr shape = std::dynamic_pointer_cast<Bezier>(item);
            if (!shape) continue;
            int index = -1;
            const RotoPointPair hit = shape->isNearbyControlPoint(
                pos.x(), pos.y(), tol, Bezier::eControlPointSelectionPrefControlPointFirst, &index);
            if (hit.first && (featherVisible || !hit.first->isFeatherPoint())) {
                _effect->setCurrentCursor(eCursorCross);
                hoverCursor = true;
                break;
            }
        }
        if (!hoverCursor) {
            for (const RotoPointPair& pair : _selectedCps) {
                if (pair.first && pair.first->isNearbyTangent(true, time, ViewIdx(0), pos.x(), pos.y(), tol) != -1) {
                    _effect->setCurrentCursor(eCursorCross);
                    hoverCursor = true;
                    break;
                }
            }
        }
        if (!hoverCursor) {
            int segment = -1;
            double t = 0.;
            bool onFeather = false;
            const BezierPtr shape = context->isNearbyBezier(pos.x(), pos.y(), tol, &segment, &t, &onFeather);
            if (shape && (!onFeather || featherVisible)) {
                _effect->setCurrentCursor(eCursorPointingHand);
                hoverCursor = true;
            }
        }
        // A box spans at least two points, so it is not tested for a single one.
        if (!hoverCursor && _selectedCps.size() >= 2) {
            const bool onBox =
                isBboxClickAnywhereEnabled() ? isWithinSelectedCpsBBox(pos) : isNearbySelectedCpsCrossHair(pos);
            if (onBox) {
                _effect->setCurrentCursor(eCursorSizeAll);
                hoverCursor = true;
            }
        }
        cursorSet = cursorSet || hoverCursor;
        // A bar is highlighted only if nothing else has set the cursor; otherwise the one hovered
        // before is dropped, so that it does not stay lit.
        if (cursorSet || !featherVisible) {
            _featherBarBeingHovered = {};
        } else {
            const RotoPointPair bar = isNearbyFeatherBar(time, pixelScale, pos);
            _featherBarBeingHovered = bar.first && bar.second ? bar : RotoPointPair{};
        }
        // The earlier hover state counts too: when the pen has just left a handle, the motion is
        // still reported as used though no handle is hovered now.
        result = result || lastHoverState != eHoverStateNothing || cursorSet || _featherBarBeingHovered.first;
    }
    if (!cursorSet) _effect->setCurrentCursor(eCursorDefault);

    // The drag reads _lastMousePos to get its step, so the new position is stored only afterwards.
    if (dragByState(time, pos, pressure, timestamp)) result = true;
    _lastMousePos = pos;
    return result;
}

// Carries out one motion for the current state. Moves of points, tangents and feather bars use the
// step since the last motion, so many small steps add up to the drag; ellipse and rectangle reach
// from the press position to the pen instead. Raising _evaluateOnPenUp leaves the evaluation to
// onPenUp, once for the whole drag.
bool RotoPaintInteract::dragByState(double time, const QPointF& pos, double pressure, double timestamp) {
    const auto self = shared_from_this();
    const double dx = pos.x() - _lastMousePos.x(), dy = pos.y() - _lastMousePos.y();
    const bool shift = isShiftDown(), ctrl = isCtrlDown(), alt = isAltDown();
    switch (_state) {
        case eEventStateNone:
            return false;
        case eEventStateDraggingControlPoint:
            push(std::make_shared<MoveControlPointsUndoCommand>(self, RotoPointPairs{_cpBeingDragged}, dx, dy, time));
            _evaluateOnPenUp = true;
            computeSelectedCpsBBOX();
            return true;
        case eEventStateDraggingSelectedControlPoints: {
            const RotoPointPairs points = _bezierBeingDragged ? allPointsOf(_bezierBeingDragged) : _selectedCps;
            push(std::make_shared<MoveControlPointsUndoCommand>(self, points, dx, dy, time));
            _evaluateOnPenUp = true;
            computeSelectedCpsBBOX();
            return true;
        }
        case eEventStateBuildingBezierControlPointTangent:
            if (_builtBezier)
                push(std::make_shared<MakeBezierUndoCommand>(self, _builtBezier, _selectedTool == eRotoToolPencil,
                                                             false, dx, dy, time));
            return false;
        case eEventStateBuildingEllipse:
            push(std::make_shared<MakeEllipseUndoCommand>(self, false, ctrl, shift, _clickPos.x(), _clickPos.y(),
                                                          pos.x(), pos.y(), time));
            _evaluateOnPenUp = true;
            return true;
        case eEventStateBuildingRectangle:
            push(std::make_shared<MakeRectangleUndoCommand>(self, false, ctrl, shift, _clickPos.x(), _clickPos.y(),
                                                            pos.x(), pos.y(), time));
            _evaluateOnPenUp = true;
            return true;
        case eEventStateDraggingLeftTangent:
        case eEventStateDraggingRightTangent:
            if (!_tangentBeingDragged) return false;
            push(std::make_shared<MoveTangentUndoCommand>(self, dx, dy, time, _tangentBeingDragged,
                                                          _state == eEventStateDraggingLeftTangent,
                                                          ctrl && !shift && !alt));
            _evaluateOnPenUp = true;
            return true;
        case eEventStateDraggingFeatherBar:
            if (!_featherBarBeingDragged.first) return false;
            push(std::make_shared<MoveFeatherBarUndoCommand>(self, dx, dy, _featherBarBeingDragged, time));
            _evaluateOnPenUp = true;
            return true;
        case eEventStateDraggingBBoxTopLeft:
        case eEventStateDraggingBBoxTopRight:
        case eEventStateDraggingBBoxBtmRight:
        case eEventStateDraggingBBoxBtmLeft:
        case eEventStateDraggingBBoxMidTop:
        case eEventStateDraggingBBoxMidRight:
        case eEventStateDraggingBBoxMidBtm:
        case eEventStateDraggingBBoxMidLeft:
            return transformByBoxHandle(time, pos);
        case eEventStateBuildingStroke: {
            if (!_strokeBeingPainted) return false;
            if (const AppInstancePtr app = _effect->getApp())
                if (app->isDraftRenderEnabled()) app->setDraftRenderEnabled(false);
            RotoPoint sample;
            sample.pos = {pos.x(), pos.y()};
            sample.pressure = pressure;
            sample.timestamp = timestamp;
            // A sample that the stroke does not take ends the motion here, so nothing is evaluated
            // for it.
            if (!_strokeBeingPainted->appendPoint(false, sample)) return false;
            _lastMousePos = pos;
            if (const RotoContextPtr context = getContext()) context->evaluateChange_noIncrement();
            return true;
        }
        case eEventStateDraggingCloneOffset:
            // The offset runs against the pen: from (0, 0), a step of (5, -2) gives (-5, 2).
            _cloneOffset.first -= dx;
            _cloneOffset.second -= dy;
            onBreakMultiStrokeTriggered();
            return false;
        case eEventStateDraggingBrushSize: {
            const auto size = std::dynamic_pointer_cast<KnobDouble>(setting(eRotoSettingSize));
            const double current = size ? size->getValue(0, ViewSpec::current()) : 0.;
            // The size changes by the mean of both steps and is rounded to hundredths: with a size
            // of 10, steps of 3 and 2 give 12.5. The next line keeps it from going below 1.
            const double next = std::floor(((dx + dy) / 2. + current) * 100. + 0.5) * 0.01;
            if (size) size->setValue(next > 1. ? next : 1., ViewSpec::all(), 0);
            onBreakMultiStrokeTriggered();
            return true;
        }
        case eEventStateDraggingBrushOpacity: {
            const auto opacityKnob = std::dynamic_pointer_cast<KnobDouble>(setting(eRotoSettingOpacity));
            const double opacity = opacityKnob ? opacityKnob->getValue(0, ViewSpec::current()) : 0.;
            const double v = (dx + dy) / 2. + opacity;
            double next;
            // The division below needs a non-zero opacity, so zero is handled apart: it stays at 0
            // for a negative sum and otherwise goes to 0.05.
            if (opacity == 0.) {
                next = v < 0. ? 0. : 0.05;
            } else {
                // The ratio only decides between up and down; the opacity itself moves by a fixed
                // 0.05 within 0 and 1. From 0.5, steps adding up to 4 give v = 2.5 and so 0.55,
                // while steps adding up to -4 give v = -1.5, a ratio held at 0, and so 0.45.
                const double r = std::clamp(v / opacity, 0., 1.);
                next = r > 0. ? std::min(opacity + 0.05, 1.) : std::max(opacity - 0.05, 0.);
            }
            next = std::floor(next * 100. + 0.5) * 0.01;
            if (opacityKnob) opacityKnob->setValue(next, ViewSpec::all(), 0);
            onBreakMultiStrokeTriggered();
            return true;
        }
    }
    return false;
}

// Works out one transform about the centre of the box, from the last motion to this one. The
// handle picks the axes and _transformMode the kind: corners rotate or scale evenly, sides skew or
// scale along one axis. Whatever is not set keeps its neutral value, 0 or 1.
bool RotoPaintInteract::transformByBoxHandle(double time, const QPointF& pos) {
    QPointF centre = getSelectedCpsBBOXCenter();
    const RotoSelectionBox& box = _selectedCpsBbox;
    const bool corner = _state <= eEventStateDraggingBBoxBtmLeft;
    const bool rotateAndSkew = _transformMode == eSelectedCpsTransformModeRotateAndSkew;
    double rotation = 0., skewX = 0., skewY = 0., scaleX = 1., scaleY = 1.;
    if (corner) {
        if (rotateAndSkew) {
            // The turn is the difference of two angles about the centre: from (10, 0) to (0, 10)
            // around (0, 0) it is a quarter turn. Crossing the negative x axis shifts the
            // difference by a full turn, which is the same rotation.
            rotation = std::atan2(pos.y() - centre.y(), pos.x() - centre.x()) -
                       std::atan2(_lastMousePos.y() - centre.y(), _lastMousePos.x() - centre.x());
        } else {
            scaleX = scaleY = dragScale(pos, _lastMousePos, centre);
        }
    } else {
        // Shift moves the centre to the opposite side, so that this side stays in place while the
        // dragged one moves: for the right handle the centre's x becomes that of the left side.
        if (isShiftDown()) {
            switch (_state) {
                case eEventStateDraggingBBoxMidTop:
                    centre.setY(box.bottom());
                    break;
                case eEventStateDraggingBBoxMidRight:
                    centre.setX(box.left());
                    break;
                case eEventStateDraggingBBoxMidBtm:
                    centre.setY(box.top());
                    break;
                default:
                    centre.setX(box.right());
                    break;
            }
        }
        const bool horizontal = _state == eEventStateDraggingBBoxMidRight || _state == eEventStateDraggingBBoxMidLeft;
        if (rotateAndSkew) {
            // The skew is the step along the side divided by the pen's distance from the centre:
            // with the centre at x = 0, the pen at x = 50 and a step of 5 it is 5 / 50 = 0.1. A
            // pen level with the centre divides by zero, which is caught below.
            if (horizontal)
                skewY = (pos.y() - _lastMousePos.y()) / (pos.x() - centre.x());
            else
                skewX = (pos.x() - _lastMousePos.x()) / (pos.y() - centre.y());
        } else {
            const double s = dragScale(pos, _lastMousePos, centre);
            if (horizontal)
                scaleX = s;
            else
                scaleY = s;
        }
    }
    // A drag through the centre gives an infinite skew or a zero scale: it changes nothing.
    const double values[] = {rotation, skewX, skewY, scaleX, scaleY};
    // The test covers infinity as well as the not-a-number that 0 / 0 gives. The motion still
    // counts as used, and the next one starts from the new position.
    for (double v : values)
        if (!std::isfinite(v)) return true;
    // A zero scale would bring the points together on a line, and no later scale could spread them
    // again.
    if (scaleX == 0. || scaleY == 0.) return true;
    push(std::make_shared<TransformUndoCommand>(shared_from_this(), centre.x(), centre.y(), rotation, skewX, skewY, 0.,
                                                0., scaleX, scaleY, time));
    _evaluateOnPenUp = true;
    return true;
}

// ---- Pen up and double click

bool RotoPaintInteract::onPenUp(double /*time*/, const QPointF& /*pos*/) {
    const RotoContextPtr context = getContext();
    if (!context) return false;
    bool used = false;
    if (_evaluateOnPenUp) {
        context->evaluateChange();
        if (const AppInstancePtr app = _effect->getApp()) app->triggerAutoSave();
        _effect->redrawOverlayInteract();
        _evaluateOnPenUp = false;
    }
    _tangentBeingDragged.reset();
    _bezierBeingDragged.reset();
    _cpBeingDragged = {};
    _featherBarBeingDragged = {};
    // The state is still that of the drag here and in the stroke test below, so it must not be
    // reset earlier. transformByBoxHandle does not recompute the box itself.
    if (isBoxHandleState(_state)) computeSelectedCpsBBOX();
    if (_state == eEventStateBuildingStroke && _strokeBeingPainted) {
        // The painted stroke is finished before the next one is prepared.
        const RotoStrokeItemPtr stroke = _strokeBeingPainted;
        const AppInstancePtr app = _effect->getApp();
        if (app) app->setUserIsPainting(context->getNode(), stroke, false);
        const bool multiStroke = isMultiStrokeEnabled();
        // The stroke's undo also gives the viewers back the inputs that its pen-down moved onto the node.
        if (multiStroke) {
            const auto command = std::make_shared<AddMultiStrokeUndoCommand>(shared_from_this(), stroke);
            // Set before the push, so that the command already holds the rewiring when it reaches
            // the undo stack. The member is moved from here and gets a new value below.
            command->setViewerRewiring(std::move(_viewerRewiring));
            push(command);
        } else {
            const auto command = std::make_shared<AddStrokeUndoCommand>(shared_from_this(), stroke);
            command->setViewerRewiring(std::move(_viewerRewiring));
            push(command);
        }
        _effect->setCurrentCursor(eCursorBusy);
        context->evaluateNeatStrokeRender();
        _effect->setCurrentCursor(eCursorDefault);
        stroke->setStrokeFinished();
        // Without multi-stroke an empty item is made ready now, and penDownPainting keeps it for
        // the next press because it is still empty.
        if (!multiStroke) makeStroke(true, emptySample());
        used = true;
    }
    // Renewed even when no stroke ended, so that the undo of a later stroke does not carry the
    // rewiring of this press.
    _viewerRewiring = ViewerRewiring();
    _state = eEventStateNone;
    // An ellipse or rectangle is made with one drag, so the tool goes back to select-all on
    // release, whereas drawing a Bezier goes on over several presses.
    if (_selectedTool == eRotoToolDrawEllipse || _selectedTool == eRotoToolDrawRectangle) {
        _selectedCps.clear();
        setCurrentTool(toolButton(eRotoToolSelectAll));
        used = true;
    }
    if (_eraserSwitchedByPen) {
        _eraserSwitchedByPen = false;
        setCurrentTool(_lastPaintToolButton.lock());
        used = true;
    }
    return used;
}

bool RotoPaintInteract::onPenDoubleClicked(double /*time*/, const QPointF& pos) {
    if (_selectedTool != eRotoToolSelectAll) return false;
    const RotoContextPtr context = getContext();
    if (!context) return false;
    const double tol = 8. * viewportPixelScale().first;
    int segment = -1;
    double t = 0.;
    bool onFeather = false;
    const BezierPtr shape = context->isNearbyBezier(pos.x(), pos.y(), tol, &segment, &t, &onFeather);
    if (!shape) return false;
    handleBezierSelection(shape);
    // The points are cleared after the shape is selected and before its points are added, so the
    // list ends up with the points of this shape, once each.
    clearCPSSelection();
    for (const RotoPointPair& pair : allPointsOf(shape)) _selectedCps.push_back(pair);
    if (_selectedCps.size() >= 2) computeSelectedCpsBBOX();
    return true;
}

}  // namespace Ombrix
