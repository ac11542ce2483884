#pragma once

#include <list>
#include <memory>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/node/UndoCommand.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/undo/RotoPointRef.h"
#include "engine/roto/undo/RotoUndoInteractI.h"

namespace Ombrix {

/// Inserts a control point (and its feather point) on a segment of a shape; undo gives the shape back its state
/// before the insertion, the neighbours' tangents and keys included.
class AddPointUndoCommand : public UndoCommand {
public:
    /// The new point goes at `segmentIndex` + 1, at parameter `t` of the segment that starts at `segmentIndex`. Redo
    /// throws as the shape does for a segment that does not exist, and then changes nothing.
    AddPointUndoCommand(const RotoUndoInteractPtr& interaction, const BezierPtr& shape, int segmentIndex, double t);

    void redo() override;
    void undo() override;

private:
    bool _redoneOnce = false;
    RotoUndoInteractWPtr _interaction;
    BezierPtr _shape;
    int _segmentIndex;
    double _segmentParameter;
    BezierPtr _savedCopy;
    /// The shape as the first redo left it: a later redo gives it that again, rather than inserting the point anew
    /// at the frame shown then (on an animated shape, auto-keying would key that frame).
    BezierPtr _insertedCopy;
};

/// Removes control points from one or several shapes. A shape left with one point opens; a shape left with none
/// leaves the context, and undo puts it back where it was in its layer.
class RemovePointUndoCommand : public UndoCommand {
public:
    RemovePointUndoCommand(const RotoUndoInteractPtr& interaction, const BezierPtr& shape, const BezierCPPtr& point);
    /// Pairs of a point and its counterpart, in either order; each control point is removed once.
    RemovePointUndoCommand(const RotoUndoInteractPtr& interaction, const RotoPointPairs& points);

    void redo() override;
    void undo() override;

private:
    struct CurveData {
        BezierPtr savedCopy;
        BezierPtr shape;
        std::vector<int> pointIndices;
        RotoLayerPtr parentLayer;
        int layerIndex = 0;
        bool shapeRemoved = false;
    };
    void addPoint(const RotoUndoInteractPtr& interaction, const BezierPtr& shape, int index);

    RotoUndoInteractWPtr _interaction;
    bool _redoneOnce = false;
    std::vector<CurveData> _shapes;
    /// The links to the parameters of the shapes that the last redo removed, for its undo to tie again.
    RotoContext::FollowerLinks _followers;
};

/// Puts feather points back onto their control points. Entries that name one shape twice are taken as one.
class RemoveFeatherUndoCommand : public UndoCommand {
public:
    struct RemoveFeatherData {
        BezierPtr bezier;
        std::list<BezierCPPtr> featherPoints;
    };

    RemoveFeatherUndoCommand(const RotoUndoInteractPtr& interaction, const std::list<RemoveFeatherData>& data);

    void redo() override;
    void undo() override;

private:
    struct Entry {
        BezierPtr bezier;
        std::vector<BezierCPPtr> savedCopies;
        std::vector<RotoPointRef> featherPoints;
    };

    RotoUndoInteractWPtr _interaction;
    bool _redoneOnce = false;
    std::vector<Entry> _shapes;
};

/// Closes an open shape or opens a closed one.
class OpenCloseUndoCommand : public UndoCommand {
public:
    OpenCloseUndoCommand(const RotoUndoInteractPtr& interaction, const BezierPtr& shape);

    void redo() override;
    void undo() override;

private:
    RotoUndoInteractWPtr _interaction;
    bool _redoneOnce = false;
    KnobButtonWPtr _savedTool;
    BezierPtr _shape;
    /// The transform centre before the last redo, which moved it to the middle of the new outline at the frame
    /// shown, and the one the first redo gave it: undo gives the first back, a later redo the second, whatever the
    /// frame shown then. Not kept for an animated centre, which the toggle leaves alone.
    double _center[2] = {0., 0.};
    double _centerRedone[2] = {0., 0.};
    bool _centerKept = false, _centerRedoneKept = false;
};

}  // namespace Ombrix
