#pragma once

#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/node/UndoCommand.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/undo/RotoUndoInteractI.h"

namespace Ombrix {

class Curve;

/// The viewer inputs that a stroke's pen-down moved onto the painted node, so that the stroke's undo gives them back
/// and its redo moves them again.
struct ViewerRewiring {
    struct Change {
        NodeWPtr viewer;
        int input = -1;
        NodeWPtr previous;
        /// Whether the input took the painted node, rather than being emptied.
        bool tookNode = false;
    };
    NodeWPtr node;
    std::vector<Change> changes;

    bool empty() const { return changes.empty(); }
    void revert() const;
    void reapply() const;
};

/// Deletes shapes and strokes; undo puts each back at its former position in its layer.
class RemoveCurveUndoCommand : public UndoCommand {
public:
    RemoveCurveUndoCommand(const RotoUndoInteractPtr& interaction, const std::list<RotoDrawableItemPtr>& items);

    void redo() override;
    void undo() override;

private:
    struct RemovedItem {
        RotoDrawableItemPtr item;
        RotoLayerPtr parentLayer;
        int layerIndex = -1;
    };

    RotoUndoInteractWPtr _interaction;
    bool _redoneOnce = false;
    std::vector<RemovedItem> _removedItems;
    /// The links to the items' parameters that the last redo let go of, for its undo to tie again.
    RotoContext::FollowerLinks _followers;
};

/// A finished paint stroke, already in the context when pushed: undo takes it out, a later redo puts it back.
class AddStrokeUndoCommand : public UndoCommand {
public:
    AddStrokeUndoCommand(const RotoUndoInteractPtr& interaction, const RotoStrokeItemPtr& stroke);

    void redo() override;
    void undo() override;
    void setViewerRewiring(ViewerRewiring rewiring) { _rewiring = std::move(rewiring); }

private:
    RotoUndoInteractWPtr _interaction;
    ViewerRewiring _rewiring;
    bool _redoneOnce = false;
    /// The links to its parameters that the last undo let go of, for the redo to tie again.
    RotoContext::FollowerLinks _followers;
    RotoStrokeItemPtr _stroke;
    RotoLayerPtr _parentLayer;
    int _layerIndex = -1;
};

/// One more sub-stroke of a multi-stroke item: undo peels it off, and takes the item out when it was the first.
class AddMultiStrokeUndoCommand : public UndoCommand {
public:
    AddMultiStrokeUndoCommand(const RotoUndoInteractPtr& interaction, const RotoStrokeItemPtr& stroke);

    void redo() override;
    void undo() override;
    void setViewerRewiring(ViewerRewiring rewiring) { _rewiring = std::move(rewiring); }

private:
    RotoUndoInteractWPtr _interaction;
    ViewerRewiring _rewiring;
    bool _redoneOnce = false;
    /// The links to its parameters that the last undo let go of, for the redo to tie again.
    RotoContext::FollowerLinks _followers;
    RotoStrokeItemPtr _stroke;
    RotoLayerPtr _parentLayer;
    int _layerIndex = -1;
    std::shared_ptr<Curve> _xCurve, _yCurve, _pressureCurve;
    bool _strokeRemoved = false;
    /// The item's transform centre before the sub-stroke, whose end moves it to the middle of all of them, and
    /// after it: undo and redo give each back. Not kept for an animated centre, which the end leaves alone.
    double _centerBefore[2] = {0., 0.}, _centerAfter[2] = {0., 0.};
    bool _centerKept = false;
};

/// One click of the Bezier or pencil tool (a new point, or a new shape with its first point), or a drag of the
/// last point's tangents, which merges into the click before it. Undo of a click removes its point (the shape with
/// its only point); undo of a drag that stands alone takes back the drag only.
class MakeBezierUndoCommand : public UndoCommand {
public:
    /// A null shape makes a new one. With `createPoint` false, (x, y) is the tangent offset.
    MakeBezierUndoCommand(const RotoUndoInteractPtr& interaction, const BezierPtr& shape, bool isOpenBezier,
                          bool createPoint, double x, double y, double time);

    void redo() override;
    void undo() override;
    bool mergeWith(const std::shared_ptr<UndoCommand>& other) override;

    const BezierPtr& getCurve() const { return _shape; }

private:
    bool _redoneOnce = false;
    /// The links to its parameters that the last undo let go of, for the redo to tie again.
    RotoContext::FollowerLinks _followers;
    RotoUndoInteractWPtr _interaction;
    RotoLayerPtr _parentLayer;
    int _layerIndex = 0;
    BezierPtr _savedCopy;
    BezierPtr _shape;
    bool _shapeRemoved = false;
    bool _createPoint;
    double _x, _y;
    double _deltaX = 0., _deltaY = 0.;
    double _editTime;
    int _lastPointIndex = -1;
    bool _isOpenBezier;
};

/// A shape dragged out as a box, an ellipse or a rectangle. The drags after the press merge into the command that
/// made the shape, which keeps the final box; one undo removes the shape.
class MakeBoxShapeUndoCommand : public UndoCommand {
public:
    void redo() override;
    void undo() override;
    bool mergeWith(const std::shared_ptr<UndoCommand>& other) override;

    const BezierPtr& getCurve() const { return _shape; }

protected:
    MakeBoxShapeUndoCommand(const RotoUndoInteractPtr& interaction, bool isEllipse, bool create, bool fromCenter,
                            bool constrained, double fromX, double fromY, double toX, double toY, double time);

private:
    void makeGeometry(const RotoUndoInteractPtr& interaction);

    bool _redoneOnce = false;
    /// The links to its parameters that the last undo let go of, for the redo to tie again.
    RotoContext::FollowerLinks _followers;
    RotoUndoInteractWPtr _interaction;
    RotoLayerPtr _parentLayer;
    int _layerIndex = -1;
    BezierPtr _shape;
    bool _isEllipse;
    bool _create, _fromCenter, _constrained;
    double _fromX, _fromY, _toX, _toY;
    double _editTime;
};

class MakeEllipseUndoCommand : public MakeBoxShapeUndoCommand {
public:
    MakeEllipseUndoCommand(const RotoUndoInteractPtr& interaction, bool create, bool fromCenter, bool constrained,
                           double fromX, double fromY, double toX, double toY, double time);
};

class MakeRectangleUndoCommand : public MakeBoxShapeUndoCommand {
public:
    MakeRectangleUndoCommand(const RotoUndoInteractPtr& interaction, bool create, bool fromCenter, bool constrained,
                             double fromX, double fromY, double toX, double toY, double time);
};

/// The box of an ellipse or rectangle drag: forced square when `constrained` (towards -x for a pen straight above
/// or below the press), centred on the press when `fromCenter`, and never of zero width or height.
struct RotoDragBox {
    double fromX, fromY, toX, toY;
};
RotoDragBox rotoDragBox(bool fromCenter, bool constrained, double fromX, double fromY, double toX, double toY);

}  // namespace Ombrix
