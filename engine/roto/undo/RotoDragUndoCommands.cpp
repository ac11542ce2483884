/*
 * Carries out and takes back interactive edits of roto shapes: point drags, matrix transforms,
 * tangent drags, feather bar slides, and smoothing or cusping. A command names points by shape and
 * index and copies the shapes before changing them. Its first redo() computes the edit and, except
 * for smooth and cusp, keeps the outcome in `_made` for later redos to restore; undo() restores
 * the earlier copy. mergeWith() folds a newer command of the same kind into this one, combining
 * the changes and keeping the older copy for undo.
 */
#include "engine/roto/undo/RotoDragUndoCommands.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "engine/base/geometry/Point.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/render/BezierMath.h"

namespace Ombrix {

namespace {

std::string text(const char* context, const char* source) {
    return QCoreApplication::translate(context, source).toStdString();
}

Transform::Matrix3x3 itemTransform(const Bezier& shape, double time) {
    Transform::Matrix3x3 m;
    shape.getTransformAtTime(time, &m);
    return m;
}

// transformPoint() inverts the item's matrix, so a usable one must be finite and have a
// determinant other than 0. Scaling one axis by 0 fails here.
bool isUsable(const Transform::Matrix3x3& m) {
    for (double v : m.m)
        if (!std::isfinite(v)) return false;
    const double det = Transform::matDeterminant(m);
    return std::isfinite(det) && det != 0.;
}

// Two buttons that are both gone compare equal, since both lock to null.
bool sameButton(const KnobButtonWPtr& a, const KnobButtonWPtr& b) {
    return a.lock() == b.lock();
}

/// The control point and the feather point of the pair that `ref` names.
std::pair<BezierCPPtr, BezierCPPtr> controlAndFeather(const RotoPointRef& ref) {
    // `ref.feather` plays no part: the two halves share one index. An unset reference gives two
    // null points.
    if (!ref.isSet()) return {};
    return {ref.shape->getControlPointAtIndex(ref.index), ref.shape->getFeatherPointAtIndex(ref.index)};
}

/// Puts the shapes back, then the tool and the selection that the edit started with.
void undoPointEdits(const RotoShapesPoints& copies, const RotoUndoInteractWPtr& target,
                    const RotoSavedSelection& saved) {
    // The shapes go back even when the interact is gone. The selection has to follow, because
    // applyTo() looks its points up again and must find those of the restored shapes.
    restoreShapes(copies);
    const RotoUndoInteractPtr interaction = target.lock();
    if (!interaction) return;
    interaction->evaluate(true);
    interaction->restoreTool(saved.tool.lock());
    saved.applyTo(*interaction);
}

}  // namespace

void RotoSavedSelection::saveFrom(const RotoUndoInteractI& interaction) {
    tool = interaction.getSelectedToolButton();
    RotoPointPairs selected;
    interaction.getSelection(&curves, &selected);
    // Kept as references, not as pointers to points, so applyTo() finds the point that stands at
    // the index by then.
    points = refsOf(selected);
}

void RotoSavedSelection::applyTo(RotoUndoInteractI& interaction) const {
    interaction.setSelection(curves, resolve(points));
}

// Point drags.

MoveControlPointsUndoCommand::MoveControlPointsUndoCommand(const RotoUndoInteractPtr& interaction,
                                                           const RotoPointPairs& points, double dx, double dy,
                                                           double time)
    : _interaction(interaction), _deltaX(dx), _deltaY(dy), _editTime(time), _draggedPoints(refsOf(points)) {
    setLabel(text("MoveControlPointsUndoCommand", "Move control points"));
    if (const RotoContextPtr context = interaction->getContext()) {
        // Both flags are only compared in mergeWith(); redo() does not read them.
        _featherLinkFlag = context->isFeatherLinkEnabled();
        _rippleEditFlag = context->isRippleEditEnabled();
    }
    _saved.saveFrom(*interaction);
    _copies = copyShapesOf(_draggedPoints);
}

void MoveControlPointsUndoCommand::redo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    RotoToolEnum tool = eRotoToolSelectAll;
    // The tool saved at construction decides what moves, not the one active now. The points tool
    // skips dragged feather points, the feather tool skips dragged control points, and with a tool
    // that getToolForAction() does not recognise nothing moves.
    const bool known = interaction->getToolForAction(_saved.tool.lock(), &tool);
    const bool movesFeather =
        known && (tool == eRotoToolSelectAll || tool == eRotoToolSelectFeather || tool == eRotoToolDrawBezier ||
                  tool == eRotoToolAddPoints || tool == eRotoToolPencil);
    const bool movesControl =
        known && (tool == eRotoToolSelectAll || tool == eRotoToolSelectPoints || tool == eRotoToolDrawBezier ||
                  tool == eRotoToolAddPoints || tool == eRotoToolPencil);
    if (_made) {
        restoreShapes(*_made);
    } else {
        try {
            for (const RotoPointPairRef& pair : _draggedPoints) {
                const RotoPointRef& point = pair.first;
                if (!point.isSet()) continue;
                if (point.feather && movesFeather) {
                    point.shape->moveFeatherByIndex(point.index, _editTime, _deltaX, _deltaY);
                } else if (!point.feather && movesControl) {
                    point.shape->movePointByIndex(point.index, _editTime, _deltaX, _deltaY);
                }
            }
        } catch (const std::exception&) {
            // A point that is gone ends the drag; the points moved so far stay moved.
        }
        // Kept even when nothing moved, so later redos restore this state and do not add the delta
        // again.
        _made = copyShapesOf(_draggedPoints);
    }
    if (_redoneOnce) {
        _saved.applyTo(*interaction);
        interaction->evaluate(true);
    }
    _redoneOnce = true;
}

void MoveControlPointsUndoCommand::undo() {
    undoPointEdits(_copies, _interaction, _saved);
}

bool MoveControlPointsUndoCommand::mergeWith(const std::shared_ptr<UndoCommand>& other) {
    const auto next = std::dynamic_pointer_cast<MoveControlPointsUndoCommand>(other);
    if (!next || next.get() == this) return false;
    // One command holds a single time, tool, set of flags and list of points, so drags that differ
    // in one of these stay separate steps.
    if (next->_draggedPoints.size() != _draggedPoints.size() || next->_editTime != _editTime) return false;
    if (!sameButton(next->_saved.tool, _saved.tool)) return false;
    if (next->_rippleEditFlag != _rippleEditFlag || next->_featherLinkFlag != _featherLinkFlag) return false;
    if (next->_draggedPoints != _draggedPoints) return false;
    // Drags of (2, 0) and (3, 1) become one of (5, 1). `_copies` is left alone, so undo() goes
    // back to before the first.
    _deltaX += next->_deltaX;
    _deltaY += next->_deltaY;
    // The newer drag ran on top of this one, so its outcome holds both. If it has none yet, the
    // next redo() computes one from the sum.
    _made = next->_made;
    return true;
}

// Transforms.

TransformUndoCommand::TransformUndoCommand(const RotoUndoInteractPtr& interaction, double centerX, double centerY,
                                           double rotation, double skewX, double skewY, double translateX,
                                           double translateY, double scaleX, double scaleY, double time)
    : _interaction(interaction),
      _matrix(Transform::matTransformCanonical(translateX, translateY, scaleX, scaleY, skewX, skewY, true, rotation,
                                               centerX, centerY)),
      _editTime(time) {
    setLabel(text("TransformUndoCommand", "Transform control points"));
    if (const RotoContextPtr context = interaction->getContext()) _rippleEditFlag = context->isRippleEditEnabled();
    // The selection serves twice: undo() puts it back, and redo() takes the points to transform
    // from it.
    _saved.saveFrom(*interaction);
    _copies = copyShapesOf(_saved.points);
}

void TransformUndoCommand::transformPoint(const BezierCPPtr& point) {
    if (!point) return;
    const BezierPtr shape = point->getBezier();
    if (!shape) return;
    // The matrix acts where the points are drawn: through the item's transform and back.
    const Transform::Matrix3x3 item = itemTransform(*shape, _editTime);
    if (!isUsable(item)) return;
    // Matrices apply from right to left: to where the point is drawn, the edit, then back to the
    // shape's own space. With an item moved by 100 in x and an edit that doubles x, a point at 1
    // goes to 101, 202 and back to 102.
    const Transform::Matrix3x3 own = Transform::matMul(Transform::matInverse(item), Transform::matMul(_matrix, item));
    shape->transformPoint(point, _editTime, &own);
}

void TransformUndoCommand::redo() {
    if (_made) {
        restoreShapes(*_made);
    } else {
        // An unusable matrix leaves the points alone, but the unchanged shapes are still kept as
        // the result.
        if (isUsable(_matrix)) {
            for (const RotoPointPair& pair : resolve(_saved.points)) {
                transformPoint(pair.first);
                transformPoint(pair.second);
            }
        }
        _made = copyShapesOf(_saved.points);
    }
    // Checked only after the shapes have changed: without an interact the edit still takes place,
    // and just the selection and display steps are left out.
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    if (_redoneOnce) {
        _saved.applyTo(*interaction);
        interaction->evaluate(true);
    } else {
        interaction->computeSelectedCpsBBOX();
        interaction->redrawOverlays();
    }
    _redoneOnce = true;
}

void TransformUndoCommand::undo() {
    undoPointEdits(_copies, _interaction, _saved);
}

bool TransformUndoCommand::mergeWith(const std::shared_ptr<UndoCommand>& other) {
    const auto next = std::dynamic_pointer_cast<TransformUndoCommand>(other);
    if (!next || next.get() == this) return false;
    if (next->_saved.points.size() != _saved.points.size() || next->_editTime != _editTime) return false;
    if (!sameButton(next->_saved.tool, _saved.tool) || next->_rippleEditFlag != _rippleEditFlag) return false;
    if (next->_saved.points != _saved.points) return false;
    // The newer transform acts after this one's. One that changed nothing is absorbed as it is.
    if (!isUsable(_matrix)) {
        _matrix = next->_matrix;
    } else if (isUsable(next->_matrix)) {
        // The order matters. Doubling x and then adding 10 takes 3 to 6 and 16; the other way
        // round it would give 26.
        _matrix = Transform::matMul(next->_matrix, _matrix);
    }
    _made = next->_made;
    return true;
}

// Tangents.

MoveTangentUndoCommand::MoveTangentUndoCommand(const RotoUndoInteractPtr& interaction, double dx, double dy,
                                               double time, const BezierCPPtr& point, bool isLeftTangent,
                                               bool independentTangents)
    : _interaction(interaction),
      _deltaX(dx),
      _deltaY(dy),
      _editTime(time),
      _draggedPoint(RotoPointRef::of(point)),
      _isLeftTangent(isLeftTangent),
      _independentTangents(independentTangents) {
    setLabel(text("MoveTangentUndoCommand", "Move control point tangent"));
    if (const RotoContextPtr context = interaction->getContext()) {
        _featherLinkFlag = context->isFeatherLinkEnabled();
        _rippleEditFlag = context->isRippleEditEnabled();
    }
    _saved.saveFrom(*interaction);
    _copy = RotoShapePoints::of(_draggedPoint.shape);
}

// Moves one handle by the delta and, unless the tangents are independent, turns the opposite
// handle to stay in line with it, for the control point and its feather point alike. The mirrored
// offsets depend on the handles as they stand, so they are worked out only when there is no result
// to restore.
void MoveTangentUndoCommand::redo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    const auto [cp, fp] = controlAndFeather(_draggedPoint);
    if (!cp) return;
    const BezierPtr& shape = _draggedPoint.shape;
    // Taken again on each redo, just before the shape changes, so undo() returns to the state that
    // this run started from.
    _copy = RotoShapePoints::of(shape);
    shape->incrementNodesAge();
    if (_made) {
        _made->restore();
        finishRedo(*interaction);
        return;
    }

    const Transform::Matrix3x3 m = itemTransform(*shape, _editTime);
    const RotoContextPtr context = interaction->getContext();
    const bool autoKeying = context && context->isAutoKeyingEnabled();
    const bool useGui = true;
    bool keyed = false;
    // The offset that puts the opposite handle on the line from the dragged handle through the point.
    const auto mirrored = [&](const BezierCP& point) {
        Point p, l, r;
        point.getPositionAtTime(useGui, _editTime, ViewIdx(0), &p.x, &p.y);
        // Read before the early return for independent tangents, because the keying test below
        // needs `keyed` in that mode too. The feather point's call comes last, so its value is the
        // one that stays.
        keyed = point.getLeftBezierPointAtTime(useGui, _editTime, ViewIdx(0), &l.x, &l.y);
        point.getRightBezierPointAtTime(useGui, _editTime, ViewIdx(0), &r.x, &r.y);
        p = RotoMath::applyTransform(m, p);
        l = RotoMath::applyTransform(m, l);
        r = RotoMath::applyTransform(m, r);
        if (_independentTangents) return Point{0., 0.};
        const Point moved = _isLeftTangent ? Point{l.x + _deltaX, l.y + _deltaY} : Point{r.x + _deltaX, r.y + _deltaY};
        const Point opposite = _isLeftTangent ? r : l;
        // The opposite handle keeps its distance d from the point and only changes direction. With
        // the point at (0, 0), left handle (-1, 0), right handle (2, 0) and a left drag of (1,
        // -1), the left handle lands on (0, -1), the angle is 90 degrees, the right handle belongs
        // at (0, 2) and the offset is (-2, 2).
        const double angle = std::atan2(p.y - moved.y, p.x - moved.x);
        const double d = std::hypot(opposite.x - p.x, opposite.y - p.y);
        const Point offset{std::cos(angle) * d + p.x - opposite.x, std::sin(angle) * d + p.y - opposite.y};
        return std::isfinite(offset.x) && std::isfinite(offset.y) ? offset : Point{0., 0.};
    };
    const Point cpOpposite = mirrored(*cp);
    const Point fpOpposite = fp ? mirrored(*fp) : Point{0., 0.};
    // A shape without any key takes static values.
    if (fp && (keyed || autoKeying || shape->getKeyframesCount() == 0)) {
        // The dragged side takes the plain delta on both points, the other side each point's own
        // mirrored offset. With the left handle dragged, cpLeft is the delta and cpRight is
        // cpOpposite.
        const Point cpLeft = _isLeftTangent ? Point{_deltaX, _deltaY} : cpOpposite;
        const Point cpRight = _isLeftTangent ? cpOpposite : Point{_deltaX, _deltaY};
        const Point fpLeft = _isLeftTangent ? Point{_deltaX, _deltaY} : fpOpposite;
        const Point fpRight = _isLeftTangent ? fpOpposite : Point{_deltaX, _deltaY};
        shape->movePointLeftAndRightIndex(*cp, *fp, _editTime, cpLeft.x, cpLeft.y, cpRight.x, cpRight.y, fpLeft.x,
                                          fpLeft.y, fpRight.x, fpRight.y, _draggedPoint.feather);
    }
    _made = RotoShapePoints::of(shape);
    finishRedo(*interaction);
}

void MoveTangentUndoCommand::finishRedo(RotoUndoInteractI& interaction) {
    // The first run leaves the selection as it is and asks for no evaluation; a later one must put
    // back the selection that belongs to this edit.
    if (_redoneOnce) {
        _saved.applyTo(interaction);
        interaction.evaluate(true);
    } else {
        interaction.computeSelectedCpsBBOX();
    }
    _redoneOnce = true;
}

void MoveTangentUndoCommand::undo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction || !_draggedPoint.isSet()) return;
    _copy.restore();
    if (_redoneOnce) _saved.applyTo(*interaction);
    interaction->evaluate(true);
}

bool MoveTangentUndoCommand::mergeWith(const std::shared_ptr<UndoCommand>& other) {
    const auto next = std::dynamic_pointer_cast<MoveTangentUndoCommand>(other);
    if (!next || next.get() == this) return false;
    // A drag at another time, or with the other tangent mode, would be redone at the wrong frame or shape.
    if (next->_draggedPoint != _draggedPoint || next->_isLeftTangent != _isLeftTangent ||
        next->_featherLinkFlag != _featherLinkFlag || next->_rippleEditFlag != _rippleEditFlag ||
        next->_editTime != _editTime || next->_independentTangents != _independentTangents) {
        return false;
    }
    _deltaX += next->_deltaX;
    _deltaY += next->_deltaY;
    _made = next->_made;
    return true;
}

// Feather bar.

MoveFeatherBarUndoCommand::MoveFeatherBarUndoCommand(const RotoUndoInteractPtr& interaction, double dx, double dy,
                                                     const RotoPointPair& point, double time)
    : _interaction(interaction), _deltaX(dx), _deltaY(dy), _editTime(time) {
    setLabel(text("MoveFeatherBarUndoCommand", "Move control point feather bar"));
    const RotoContextPtr context = interaction->getContext();
    if (context) _rippleEditFlag = context->isRippleEditEnabled();
    const BezierPtr owner = point.first ? point.first->getBezier() : nullptr;
    // Used only for the selection, and null when there is no context, no owner or no Bezier of
    // that name. The edit itself goes through the references in `_draggedPair`.
    if (context && owner) _shape = std::dynamic_pointer_cast<Bezier>(context->getItemByName(owner->getScriptName()));
    _draggedPair = {RotoPointRef::of(point.first), RotoPointRef::of(point.second)};
    _copy = RotoShapePoints::of(_draggedPair.first.shape);
}

// Lets the feather point move only along the line from the control point through it: the drag is
// projected on that direction and its sideways part is dropped. Where the two points coincide
// there is no such line, and a normal worked out from the neighbouring feather points takes its
// place.
void MoveFeatherBarUndoCommand::slide(const RotoUndoInteractI& interaction, Bezier& shape, const Bezier& cpShape,
                                      const BezierCPPtr& fp, const BezierCPPtr& cp) {
    const Transform::Matrix3x3 m = itemTransform(cpShape, _editTime);
    Point pc, pf;
    cp->getPositionAtTime(true, _editTime, ViewIdx(0), &pc.x, &pc.y);
    const bool keyed = fp->getPositionAtTime(true, _editTime, ViewIdx(0), &pf.x, &pf.y);
    pc = RotoMath::applyTransform(m, pc);
    pf = RotoMath::applyTransform(m, pf);

    Point u{0., 0.};
    if (pf.x != pc.x || pf.y != pc.y) {
        const double norm = std::hypot(pf.x - pc.x, pf.y - pc.y);
        u = {(pf.x - pc.x) / norm, (pf.y - pc.y) / norm};
    } else {
        const BezierCPs& feathers = shape.getFeatherPoints();
        auto it = std::find(feathers.begin(), feathers.end(), fp);
        if (it == feathers.end()) return;
        // Neighbours wrap around the ends: the first point follows the last. A lone point is its
        // own neighbour on both sides.
        const BezierCPPtr prev = it == feathers.begin() ? feathers.back() : *std::prev(it);
        const BezierCPPtr next = std::next(it) == feathers.end() ? feathers.front() : *std::next(it);
        const auto values = [this](const BezierCP& point) {
            RotoMath::ControlPointValues v;
            point.getPositionAtTime(true, _editTime, ViewIdx(0), &v.position.x, &v.position.y);
            point.getLeftBezierPointAtTime(true, _editTime, ViewIdx(0), &v.left.x, &v.left.y);
            point.getRightBezierPointAtTime(true, _editTime, ViewIdx(0), &v.right.x, &v.right.y);
            return v;
        };
        const RotoMath::ControlPointValues self = values(*fp);
        const Point l = RotoMath::leftDerivativeAtPoint(self, values(*prev), m);
        const Point r = RotoMath::rightDerivativeAtPoint(self, values(*next), m);
        // The normal is this difference turned by a quarter and brought to length 1: (2, 0)
        // becomes (0, 1).
        const Point t{r.x - l.x, r.y - l.y};
        const double norm = std::hypot(t.x, t.y);
        // Equal derivatives leave no normal to slide along: nothing moves.
        if (norm != 0. && std::isfinite(norm)) u = {-t.y / norm, t.x / norm};
    }
    // With the control point at (0, 0) and the feather point at (3, 4), u is (0.6, 0.8). A drag of
    // (5, 0) gives s = 3 and moves the feather point by (1.8, 2.4).
    const double s = _deltaX * u.x + _deltaY * u.y;
    const RotoContextPtr context = interaction.getContext();
    const bool autoKeying = context && context->isAutoKeyingEnabled();
    if (autoKeying || keyed || shape.getKeyframesCount() == 0) {
        shape.moveFeatherByIndex(shape.getFeatherPointIndex(fp), _editTime, s * u.x, s * u.y);
    }
}

void MoveFeatherBarUndoCommand::redo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    // The pair may come in either order, so the feather flag of its first half tells which
    // reference is which.
    const bool firstIsFeather = _draggedPair.first.feather;
    const RotoPointRef& fpRef = firstIsFeather ? _draggedPair.first : _draggedPair.second;
    const RotoPointRef& cpRef = firstIsFeather ? _draggedPair.second : _draggedPair.first;
    const BezierCPPtr fp = fpRef.resolve();
    const BezierCPPtr cp = cpRef.resolve();
    if (!fp || !cp) return;
    const BezierPtr shape = fpRef.shape;
    if (_made) {
        _made->restore();
    } else {
        slide(*interaction, *shape, *cpRef.shape, fp, cp);
        _made = RotoShapePoints::of(shape);
    }
    if (_redoneOnce) interaction->evaluate(true);
    // The points are resolved again here, since restoring the shape comes between the lookup above
    // and this call. Unlike the evaluation, the selection is set on the first run too.
    interaction->setSelection(_shape, {_draggedPair.first.resolve(), _draggedPair.second.resolve()});
    _redoneOnce = true;
}

void MoveFeatherBarUndoCommand::undo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    _copy.restore();
    interaction->evaluate(true);
    interaction->setSelection(_shape, {_draggedPair.first.resolve(), _draggedPair.second.resolve()});
}

bool MoveFeatherBarUndoCommand::mergeWith(const std::shared_ptr<UndoCommand>& other) {
    const auto next = std::dynamic_pointer_cast<MoveFeatherBarUndoCommand>(other);
    if (!next || next.get() == this) return false;
    if (!(next->_draggedPair == _draggedPair) || next->_rippleEditFlag != _rippleEditFlag ||
        next->_editTime != _editTime) {
        return false;
    }
    _deltaX += next->_deltaX;
    _deltaY += next->_deltaY;
    _made = next->_made;
    return true;
}

// Smooth and cusp.

SmoothCuspUndoCommand::SmoothCuspUndoCommand(const RotoUndoInteractPtr& interaction,
                                             const std::list<SmoothCuspCurveData>& data, double time, bool cuspMode,
                                             const std::pair<double, double>& pixelScale)
    : _interaction(interaction), _editTime(time), _cuspMode(cuspMode), _pixelScale(pixelScale) {
    setLabel(cuspMode ? text("SmoothCuspUndoCommand", "Cusp points") : text("SmoothCuspUndoCommand", "Smooth points"));
    for (const SmoothCuspCurveData& entry : data) {
        _shapes.push_back({entry.bezier, refsOf(entry.points), RotoShapePoints::of(entry.bezier)});
    }
}

void SmoothCuspUndoCommand::redo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    // All copies are taken before the first round changes anything, so undo() goes back past every
    // round at once.
    for (CurveEntry& entry : _shapes) entry.savedCopy = RotoShapePoints::of(entry.bezier);
    // Each round goes over every point, as the clicks did: smoothing a point reads its neighbours.
    for (int n = 0; n < _repeatCount; ++n) {
        for (CurveEntry& entry : _shapes) {
            if (!entry.bezier) continue;
            for (const RotoPointPairRef& pair : entry.points) {
                // Both calls below work by index on the control point, so the half that is not a
                // feather point is picked, whichever comes first.
                const RotoPointRef& control = pair.first.feather ? pair.second : pair.first;
                if (!control.isSet()) continue;
                if (_cuspMode) {
                    entry.bezier->cuspPointAtIndex(control.index, _editTime, _pixelScale);
                } else {
                    entry.bezier->smoothPointAtIndex(control.index, _editTime, _pixelScale);
                }
            }
        }
    }
    interaction->evaluate(_redoneOnce);
    _redoneOnce = true;
}

void SmoothCuspUndoCommand::undo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    // Backwards: an entry that names a shape again holds a later state of it.
    for (auto entry = _shapes.rbegin(); entry != _shapes.rend(); ++entry) entry->savedCopy.restore();
    interaction->evaluate(true);
}

bool SmoothCuspUndoCommand::mergeWith(const std::shared_ptr<UndoCommand>& other) {
    const auto next = std::dynamic_pointer_cast<SmoothCuspUndoCommand>(other);
    if (!next || next.get() == this) return false;
    if (next->_shapes.size() != _shapes.size() || next->_cuspMode != _cuspMode || next->_editTime != _editTime)
        return false;
    for (std::size_t i = 0; i < _shapes.size(); ++i) {
        if (next->_shapes[i].bezier != _shapes[i].bezier || next->_shapes[i].points != _shapes[i].points) return false;
    }
    // No outcome is kept for this command, so a repeat is remembered as one more round for redo()
    // to run. The newer command's own change is already in the shapes and is not applied again
    // here.
    ++_repeatCount;
    return true;
}

}  // namespace Ombrix
