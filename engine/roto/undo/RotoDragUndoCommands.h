#pragma once

#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/Transform.h"
#include "engine/node/UndoCommand.h"
#include "engine/roto/undo/RotoPointRef.h"
#include "engine/roto/undo/RotoUndoInteractI.h"

namespace Ombrix {

/// The state that a command puts back besides the points: the tool and the selection of the interaction when the
/// command was made.
struct RotoSavedSelection {
    KnobButtonWPtr tool;
    std::list<RotoDrawableItemPtr> curves;
    RotoPointPairRefs points;

    void saveFrom(const RotoUndoInteractI& interaction);
    void applyTo(RotoUndoInteractI& interaction) const;
};

/// A drag of selected control and feather points by an offset in displayed coordinates (also the arrow-key
/// nudge). Moves of the same points at one time with the same tool and flags merge into one entry; undo puts the
/// points back as they were before the whole drag, keys included. A redo after an undo puts back the points as the
/// drag left them, rather than working the summed offset out again, whose rounding differs: a project saved after
/// an undo and a redo is the one saved before. The other drags below do the same.
class MoveControlPointsUndoCommand : public UndoCommand {
public:
    MoveControlPointsUndoCommand(const RotoUndoInteractPtr& interaction, const RotoPointPairs& points, double dx,
                                 double dy, double time);

    void redo() override;
    void undo() override;
    bool mergeWith(const std::shared_ptr<UndoCommand>& other) override;

private:
    bool _redoneOnce = false;
    RotoUndoInteractWPtr _interaction;
    double _deltaX, _deltaY;
    bool _featherLinkFlag = false, _rippleEditFlag = false;
    double _editTime;
    RotoSavedSelection _saved;
    RotoPointPairRefs _draggedPoints;
    RotoShapesPoints _copies;
    std::optional<RotoShapesPoints> _made;
};

/// A matrix transform of the selected points about a centre (the scale and skew handles of the selection box),
/// applied in displayed coordinates. Successive transforms of the same points merge: the kept command holds the
/// product, latest on the left. A transform that cannot be carried back (singular, not finite) changes nothing.
class TransformUndoCommand : public UndoCommand {
public:
    /// `rotation` in radians.
    TransformUndoCommand(const RotoUndoInteractPtr& interaction, double centerX, double centerY, double rotation,
                         double skewX, double skewY, double translateX, double translateY, double scaleX, double scaleY,
                         double time);

    void redo() override;
    void undo() override;
    bool mergeWith(const std::shared_ptr<UndoCommand>& other) override;

    const Transform::Matrix3x3& getMatrix() const { return _matrix; }

private:
    void transformPoint(const BezierCPPtr& point);

    bool _redoneOnce = false;
    RotoUndoInteractWPtr _interaction;
    bool _rippleEditFlag = false;
    Transform::Matrix3x3 _matrix;
    double _editTime;
    RotoSavedSelection _saved;
    RotoShapesPoints _copies;
    std::optional<RotoShapesPoints> _made;
};

/// A drag of one tangent handle of a control or feather point; the opposite handle turns with it, keeping its
/// length, unless the tangents are independent. Drags of one handle at one time merge.
class MoveTangentUndoCommand : public UndoCommand {
public:
    MoveTangentUndoCommand(const RotoUndoInteractPtr& interaction, double dx, double dy, double time,
                           const BezierCPPtr& point, bool isLeftTangent, bool independentTangents);

    void redo() override;
    void undo() override;
    bool mergeWith(const std::shared_ptr<UndoCommand>& other) override;

private:
    bool _redoneOnce = false;
    RotoUndoInteractWPtr _interaction;
    double _deltaX, _deltaY;
    bool _featherLinkFlag = false, _rippleEditFlag = false;
    double _editTime;
    RotoSavedSelection _saved;
    RotoPointRef _draggedPoint;
    void finishRedo(RotoUndoInteractI& interaction);

    RotoShapePoints _copy;
    std::optional<RotoShapePoints> _made;
    bool _isLeftTangent, _independentTangents;
};

/// A drag of the feather bar: the feather point slides along the bar, from its control point through it (or
/// along the curve's normal while the two coincide), by the drag projected on that direction.
class MoveFeatherBarUndoCommand : public UndoCommand {
public:
    MoveFeatherBarUndoCommand(const RotoUndoInteractPtr& interaction, double dx, double dy, const RotoPointPair& point,
                              double time);

    void redo() override;
    void undo() override;
    bool mergeWith(const std::shared_ptr<UndoCommand>& other) override;

private:
    RotoUndoInteractWPtr _interaction;
    bool _redoneOnce = false;
    double _deltaX, _deltaY;
    bool _rippleEditFlag = false;
    double _editTime;
    void slide(const RotoUndoInteractI& interaction, Bezier& shape, const Bezier& cpShape, const BezierCPPtr& fp,
               const BezierCPPtr& cp);

    BezierPtr _shape;
    RotoShapePoints _copy;
    std::optional<RotoShapePoints> _made;
    RotoPointPairRef _draggedPair;
};

/// Smoothing or cusping of points. Clicking again on the same points merges, and a redo after undo repeats the
/// operation as often as it was clicked.
class SmoothCuspUndoCommand : public UndoCommand {
public:
    struct SmoothCuspCurveData {
        BezierPtr bezier;
        /// A control point and its feather point, in either order.
        RotoPointPairs points;
    };

    SmoothCuspUndoCommand(const RotoUndoInteractPtr& interaction, const std::list<SmoothCuspCurveData>& data,
                          double time, bool cuspMode, const std::pair<double, double>& pixelScale);

    void redo() override;
    void undo() override;
    bool mergeWith(const std::shared_ptr<UndoCommand>& other) override;

private:
    struct CurveEntry {
        BezierPtr bezier;
        RotoPointPairRefs points;
        RotoShapePoints savedCopy;
    };

    RotoUndoInteractWPtr _interaction;
    bool _redoneOnce = false;
    double _editTime;
    int _repeatCount = 1;
    bool _cuspMode;
    std::vector<CurveEntry> _shapes;
    std::pair<double, double> _pixelScale;
};

}  // namespace Ombrix
