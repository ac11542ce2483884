#pragma once

#include <list>
#include <memory>
#include <utility>
#include <vector>

#include <QPointF>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/RectD.h"
#include "engine/effect/KeySymbols.h"
#include "engine/roto/interact/RotoTools.h"
#include "engine/roto/node/RotoPaint.h"
#include "engine/roto/undo/RotoItemUndoCommands.h"
#include "engine/roto/undo/RotoUndoInteractI.h"

namespace Ombrix {

class RotoPaint;
struct RotoPoint;

/// What the current pen drag does.
enum EventStateEnum {
    eEventStateNone = 0,
    eEventStateDraggingControlPoint,
    eEventStateDraggingSelectedControlPoints,
    eEventStateBuildingBezierControlPointTangent,
    eEventStateBuildingEllipse,
    eEventStateBuildingRectangle,
    eEventStateDraggingLeftTangent,
    eEventStateDraggingRightTangent,
    eEventStateDraggingFeatherBar,
    eEventStateDraggingBBoxTopLeft,
    eEventStateDraggingBBoxTopRight,
    eEventStateDraggingBBoxBtmRight,
    eEventStateDraggingBBoxBtmLeft,
    eEventStateDraggingBBoxMidTop,
    eEventStateDraggingBBoxMidRight,
    eEventStateDraggingBBoxMidBtm,
    eEventStateDraggingBBoxMidLeft,
    eEventStateBuildingStroke,
    eEventStateDraggingCloneOffset,
    eEventStateDraggingBrushSize,
    eEventStateDraggingBrushOpacity,
};

/// The handle of the selected points' box under the pointer.
enum HoverStateEnum {
    eHoverStateNothing = 0,
    eHoverStateBboxTopLeft,
    eHoverStateBboxTopRight,
    eHoverStateBboxBtmRight,
    eHoverStateBboxBtmLeft,
    eHoverStateBboxMidTop,
    eHoverStateBboxMidRight,
    eHoverStateBboxMidBtm,
    eHoverStateBboxMidLeft,
};

/// What the handles of the selected points' box do; Control held switches to the other mode.
enum SelectedCpsTransformModeEnum {
    eSelectedCpsTransformModeTranslateAndScale = 0,
    eSelectedCpsTransformModeRotateAndSkew = 1,
};

/// The box of the selected points in canonical coordinates: x is the left edge, y the top edge (the largest y) and
/// the height is zero or negative, so y + height is the bottom edge.
struct RotoSelectionBox {
    double x = 0., y = 0., width = 0., height = 0.;

    double left() const { return x; }
    double right() const { return x + width; }
    double top() const { return y; }
    double bottom() const { return y + height; }
};

/// The viewer interaction of a roto or roto-paint node: the selection of shapes and points with the box around the
/// selected points, the shape or stroke being drawn, what the current pen drag does, the modifier keys held, the
/// current tool and role of the tool bar, and weak references to the node's tool-bar parameters. The viewer calls
/// the pen, key and focus entry points; every edit of a shape goes through an undo command pushed on the node.
///
/// It lives as long as its node holds it (`RotoPaint::setInteract`); undo commands hold it weakly. Main thread only;
/// it takes no lock.
class RotoPaintInteract : public RotoPaintInteractI,
                          public RotoUndoInteractI,
                          public std::enable_shared_from_this<RotoPaintInteract> {
public:
    /// Makes the interaction of `effect`, finds the node's tool-bar parameters by their script names, installs it on
    /// the node and makes the node's initial tool current.
    static std::shared_ptr<RotoPaintInteract> create(RotoPaint* effect);
    ~RotoPaintInteract() override;

    RotoPaint* getEffect() const { return _effect; }

    // ---- What the overlay drawing reads. ----------------------------------------------------------------------------

    RotoToolEnum getSelectedTool() const { return _selectedTool; }
    RotoRoleEnum getSelectedRole() const { return _selectedRole; }
    EventStateEnum getState() const { return _state; }
    HoverStateEnum getHoverState() const { return _hoverState; }
    SelectedCpsTransformModeEnum getTransformMode() const { return _transformMode; }
    const std::list<RotoDrawableItemPtr>& getSelectedItems() const { return _selectedItems; }
    const RotoPointPairs& getSelectedCps() const { return _selectedCps; }
    const RotoSelectionBox& getSelectedCpsBbox() const { return _selectedCpsBbox; }
    /// True while more than one point is selected: the box is drawn and its handles react.
    bool isCpsBboxShown() const { return _showCpsBbox; }
    const BezierPtr& getBuiltBezier() const { return _builtBezier; }
    const RotoPointPair& getFeatherBarBeingHovered() const { return _featherBarBeingHovered; }
    const RotoPointPair& getFeatherBarBeingDragged() const { return _featherBarBeingDragged; }
    /// The point whose tangent handle is dragged; null when none.
    const BezierCPPtr& getTangentBeingDragged() const { return _tangentBeingDragged; }
    const RotoStrokeItemPtr& getStrokeBeingPainted() const { return _strokeBeingPainted; }
    /// From the brush to the clone or reveal source, canonical units.
    std::pair<double, double> getCloneOffset() const { return _cloneOffset; }
    QPointF getLastMousePos() const { return _lastMousePos; }
    QPointF getBrushDragOrigin() const { return _brushDragOrigin; }
    bool isShiftDown() const { return _shiftDown > 0; }
    bool isCtrlDown() const { return _ctrlDown > 0; }
    bool isAltDown() const { return _altDown > 0; }

    /// Tool-bar settings, at dimension 0 and the current view; a missing parameter gives the default shown.
    bool isFeatherVisible() const;            // "displayFeatherButton", true
    bool isStickySelectionEnabled() const;    // "stickySelectionEnabledButton", false
    bool isMultiStrokeEnabled() const;        // "multiStrokeEnabledButton", false
    bool isBboxClickAnywhereEnabled() const;  // "stickyBboxButton", false

    /// The centre of the selected points' box.
    QPointF getSelectedCpsBBOXCenter() const;

    /// The pixel scale of the viewport the node draws into, (1, 1) without one (a script pressed a button).
    std::pair<double, double> viewportPixelScale() const;

    // ---- What the node's parameter reactions ask.
    // --------------------------------------------------------------------

    bool onToolChanged(KnobI& tool) override;
    bool onRoleChanged(KnobI& role) override;
    /// Takes over the roto context's selection.
    void onSelectionChanged() override;
    void onKnobsLoaded() override;
    bool onItemLockChanged(const RotoItemPtr& item) override;
    void resetCloneOffset() override;
    void removeSelection() override;
    void selectAll() override;
    bool smoothSelectedCurve() override;
    bool cuspSelectedCurve() override;
    /// One record per shape, with all its feather points, whether points or shapes are selected.
    bool removeFeatherForSelectedCurve() override;
    /// The selected points, or else every point of the selected shapes, by screen pixels.
    bool moveSelectedCpsWithKeyArrows(int x, int y) override;
    /// Locks the selected items and clears the selection; false when nothing was selected.
    bool lockSelectedCurves() override;
    void closeShapeBeingDrawn() override;
    void onBreakMultiStrokeTriggered() override;
    bool isPainting(double time) const override;
    void onTimeChanged() override;
    bool isCtrlHeld() const override { return isCtrlDown(); }

    // ---- The viewer's events.
    // ----------------------------------------------------------------------------------------

    /// Into the node's current overlay viewport. A context that cannot draw it (a core profile) draws nothing, and
    /// the error log says so once.
    void drawOverlay(double time, const RenderScale& scale, ViewIdx view) override;
    /// `pressure` is 1 for a mouse; `timestamp` in seconds.
    bool onPenDown(double time, const QPointF& pos, double pressure, double timestamp, PenType pen) override;
    bool onPenMotion(double time, const QPointF& pos, double pressure, double timestamp) override;
    bool onPenUp(double time, const QPointF& pos) override;
    /// Selects every point of the shape under the pointer with the select-all tool.
    bool onPenDoubleClicked(double time, const QPointF& pos) override;
    /// Counts the modifier keys; Control alone flips the box's transform mode while held; Escape ends the shape
    /// being drawn.
    bool onKeyDown(Key key) override;
    bool onKeyUp(Key key) override;
    bool onFocusLost() override;
    void onViewportSelectionUpdated(const RectD& rectangle, bool onRelease) override;
    void onViewportSelectionCleared() override;

    // ---- What the undo commands ask.
    // ---------------------------------------------------------------------------------

    RotoContextPtr getContext() const override;
    void getSelection(std::list<RotoDrawableItemPtr>* items, RotoPointPairs* points) const override;
    /// Keeps each item once.
    void setSelection(const std::list<RotoDrawableItemPtr>& items, const RotoPointPairs& points) override;
    void setSelection(const BezierPtr& shape, const RotoPointPair& point) override;
    KnobButtonPtr getSelectedToolButton() const override;
    KnobButtonPtr getBezierToolButton() const override;
    bool getToolForAction(const KnobButtonPtr& button, RotoToolEnum* tool) const override;
    void setCurrentTool(const KnobButtonPtr& button) override;
    void restoreTool(const KnobButtonPtr& button) override;
    /// The box through the items' transforms, handles included. Nothing changes while the node is deactivated.
    void computeSelectedCpsBBOX() override;
    void redrawOverlays() override;
    void evaluate(bool redraw) override;
    void autoSaveAndRedraw() override;
    void setBuiltBezier(const BezierPtr& shape) override;
    BezierPtr getBezierBeingBuild() const override;
    void removeCurve(const RotoDrawableItemPtr& item) override;

    // ---- Selection.
    // ---------------------------------------------------------------------------------------------------

    void clearBeziersSelection();
    /// Also resets the transform mode.
    void clearCPSSelection();
    void clearSelection();
    bool hasSelection() const;
    /// False when the item was not selected.
    bool removeItemFromSelection(const RotoDrawableItemPtr& item);
    /// A shape picked in the viewer; with Shift it joins the selection.
    void handleBezierSelection(const BezierPtr& shape);
    /// A point picked in the viewer: selected (with Shift, toggled) and dragged.
    void handleControlPointSelection(const RotoPointPair& pair);

    // ---- Tools and roles.
    // ---------------------------------------------------------------------------------------------

    bool getRoleForGroup(const KnobIPtr& group, RotoRoleEnum* role) const;
    /// False when the parameter is none of the roles; a role switched off changes nothing.
    bool onRoleChangedInternal(const KnobIPtr& group);
    /// False when the button is none of the tools; a tool switched off changes nothing.
    bool onToolChangedInternal(const KnobButtonPtr& button);
    KnobButtonPtr toolButton(RotoToolEnum tool) const;

    // ---- Hit tests, canonical coordinates; `tolerance` in canonical units, `pixelScale` per screen pixel. ----------

    bool isNearbyBBoxHandle(HoverStateEnum handle, const QPointF& pos, double tolerance,
                            const std::pair<double, double>& pixelScale) const;
    /// Each handle is hit within `tolerance` of its anchor on the box, or on its arrow beside it.
    bool isNearbyBBoxTopLeft(const QPointF& p, double t, const std::pair<double, double>& s) const {
        return isNearbyBBoxHandle(eHoverStateBboxTopLeft, p, t, s);
    }
    bool isNearbyBBoxTopRight(const QPointF& p, double t, const std::pair<double, double>& s) const {
        return isNearbyBBoxHandle(eHoverStateBboxTopRight, p, t, s);
    }
    bool isNearbyBBoxBtmLeft(const QPointF& p, double t, const std::pair<double, double>& s) const {
        return isNearbyBBoxHandle(eHoverStateBboxBtmLeft, p, t, s);
    }
    bool isNearbyBBoxBtmRight(const QPointF& p, double t, const std::pair<double, double>& s) const {
        return isNearbyBBoxHandle(eHoverStateBboxBtmRight, p, t, s);
    }
    bool isNearbyBBoxMidTop(const QPointF& p, double t, const std::pair<double, double>& s) const {
        return isNearbyBBoxHandle(eHoverStateBboxMidTop, p, t, s);
    }
    bool isNearbyBBoxMidRight(const QPointF& p, double t, const std::pair<double, double>& s) const {
        return isNearbyBBoxHandle(eHoverStateBboxMidRight, p, t, s);
    }
    bool isNearbyBBoxMidBtm(const QPointF& p, double t, const std::pair<double, double>& s) const {
        return isNearbyBBoxHandle(eHoverStateBboxMidBtm, p, t, s);
    }
    bool isNearbyBBoxMidLeft(const QPointF& p, double t, const std::pair<double, double>& s) const {
        return isNearbyBBoxHandle(eHoverStateBboxMidLeft, p, t, s);
    }
    EventStateEnum isMouseInteractingWithCPSBbox(const QPointF& pos, double tolerance,
                                                 const std::pair<double, double>& pixelScale) const;
    /// Strictly inside.
    bool isWithinSelectedCpsBBox(const QPointF& pos) const;
    bool isNearbySelectedCpsCrossHair(const QPointF& pos) const;
    bool isNearbySelectedCpsBoundingBox(const QPointF& pos, double tolerance) const;
    /// The (control point, feather point) of the selected shapes' feather bar at `pos`, or two nulls.
    RotoPointPair isNearbyFeatherBar(double time, const std::pair<double, double>& pixelScale,
                                     const QPointF& pos) const;

    // ---- Strokes.
    // -----------------------------------------------------------------------------------------------------

    /// Gets or makes the item of the current paint tool and copies the brush settings into it; unless
    /// `prepareOnly`, also puts it first in the deepest selected layer and starts a sub-stroke with `sample`.
    void makeStroke(bool prepareOnly, const RotoPoint& sample);
    /// Reconnects the viewers that see the node only through other nodes directly to it.
    void checkViewersAreDirectlyConnected();

    // ---- Menus and edits of the selection. -----------------------------------------------------------------------

    /// Fill the right-click menu parameter with the actions for a point, or for a shape's curve.
    void showMenuForControlPoint(const BezierCPPtr& point);
    void showMenuForCurve(const BezierPtr& shape);
    /// Keeps the selection right when `item` (a shape, or a layer and its children) was locked or unlocked.
    void onCurveLockedChangedRecursive(const RotoItemPtr& item, bool* changed);

    /// The control point of a pair, whichever comes first; likewise its feather point.
    static BezierCPPtr controlPointOf(const RotoPointPair& pair);
    static BezierCPPtr featherPointOf(const RotoPointPair& pair);
    /// Every (control point i, feather point i) of the shape.
    static RotoPointPairs allPointsOf(const BezierPtr& shape);

private:
    explicit RotoPaintInteract(RotoPaint* effect);

    void findKnobs();
    KnobIPtr setting(int which) const;
    bool boolSetting(int which, bool fallback) const;
    KnobButtonPtr actionButton(int action) const;
    bool isItemSelected(const RotoDrawableItemPtr& item) const;
    void appendSelectedItem(const RotoDrawableItemPtr& item);
    static RotoPoint emptySample();
    void push(const std::shared_ptr<UndoCommand>& command);

    /// What pen down found under the pointer.
    struct PenPick {
        BezierPtr shape;
        int segment = -1;
        double t = 0.;
        bool onFeather = false;
        RotoPointPair nearbyCP;
    };
    enum { kPenDownIgnored = 0, kPenDownUsed = 1, kPenDownEndedAtOnce = 2 };
    bool grabTangent(double time, const QPointF& pos, double tol, bool featherVisible);
    int penDownByTool(double time, const QPointF& pos, double pressure, double timestamp, PenType pen, double tol,
                      const std::pair<double, double>& pixelScale, const PenPick& pick);
    int penDownSelecting(double time, const QPointF& pos, PenType pen, double tol,
                         const std::pair<double, double>& pixelScale, const PenPick& pick);
    int penDownBuildingShape(double time, const QPointF& pos, double tol);
    int penDownPainting(const QPointF& pos, double pressure, double timestamp);
    bool dragByState(double time, const QPointF& pos, double pressure, double timestamp);
    bool transformByBoxHandle(double time, const QPointF& pos);
    bool closeShapeBeingDrawnIfAny();
    void populateMenu(const std::vector<KnobIPtr>& entries);
    RotoPointPairs pointsToEdit() const;
    bool smoothOrCuspSelectedCurve(bool cusp);

    RotoPaint* _effect;

    std::list<RotoDrawableItemPtr> _selectedItems;  ///< each item once, in the order selected
    RotoPointPairs _selectedCps;                    ///< (point, counterpart), either order
    RotoSelectionBox _selectedCpsBbox;
    bool _showCpsBbox = false;
    SelectedCpsTransformModeEnum _transformMode = eSelectedCpsTransformModeTranslateAndScale;
    /// Whether the Control press that is held flipped the transform mode, so that its release flips it back.
    bool _ctrlFlippedTransformMode = false;

    BezierPtr _builtBezier;
    /// Set while an undo or a redo puts a tool back: the tool change then leaves the shape being drawn alone.
    bool _restoringTool = false;
    BezierPtr _bezierBeingDragged;
    RotoPointPair _cpBeingDragged;
    BezierCPPtr _tangentBeingDragged;
    RotoPointPair _featherBarBeingDragged;
    RotoPointPair _featherBarBeingHovered;
    RotoStrokeItemPtr _strokeBeingPainted;
    /// The viewer inputs that the pen-down of the stroke being painted moved onto the node.
    ViewerRewiring _viewerRewiring;
    int _strokeTime = 0;
    std::pair<double, double> _cloneOffset{0., 0.};
    QPointF _clickPos;

    RotoToolEnum _selectedTool = eRotoToolSelectAll;
    RotoRoleEnum _selectedRole = eRotoRoleSelection;
    KnobButtonWPtr _lastPaintToolButton;
    EventStateEnum _state = eEventStateNone;
    HoverStateEnum _hoverState = eHoverStateNothing;
    QPointF _lastMousePos;
    bool _evaluateOnPenUp = false;
    bool _selectingWithCtrlA = false;
    int _shiftDown = 0, _ctrlDown = 0, _altDown = 0;
    bool _eraserSwitchedByPen = false;
    QPointF _brushDragOrigin;
    /// The viewer's context could not draw the overlay, and the error log says so.
    bool _overlayFailureReported = false;

    struct KnobReferences;
    std::unique_ptr<KnobReferences> _knobs;
};

}  // namespace Ombrix
