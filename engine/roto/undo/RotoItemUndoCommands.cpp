/*
 * Takes roto items in and out of the layer tree, and draws new shapes, as undoable commands. Each
 * command holds the interaction weakly and does nothing once it has gone. A `_redoneOnce` flag
 * tells the first redo, which performs the edit or accepts one already made, from later ones,
 * which replay it. Taking an item out follows one order: its followers are unlinked, then it is
 * removed; putting it back reverses this, with the item placed at its remembered layer and index
 * before the followers are linked again. Drags of a shape being drawn merge into the command that
 * precedes them.
 */
#include "engine/roto/undo/RotoItemUndoCommands.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/animation/Curve.h"
#include "engine/base/geometry/Point.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/Node.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/roto/undo/RotoPointRef.h"

namespace Ombrix {

namespace {

// Looks the source text up under the given context and returns it as UTF-8. Qt hands back the
// source text itself when there is no translation.
std::string text(const char* context, const char* source) {
    return QCoreApplication::translate(context, source).toStdString();
}

constexpr RotoItem::SelectionReasonEnum kReason = RotoItem::eSelectionReasonInteract;

/// Drawn ellipses place their handles this far towards the neighbouring points.
constexpr double kEllipseHandle = 0.551915024494;

/// Puts a removed item back at its remembered place, or on top of the base layer once that place has left the tree.
void reinsert(const RotoContextPtr& context, const RotoLayerPtr& layer, int index, const RotoItemPtr& item) {
    // The index is this function's own copy, so any adjustment made for another layer does not
    // reach the position the command remembers.
    const RotoLayerPtr into = layerToReinsertInto(context, layer, &index);
    context->addItem(into, index, item, kReason);
}

}  // namespace

// Removing items.

RemoveCurveUndoCommand::RemoveCurveUndoCommand(const RotoUndoInteractPtr& interaction,
                                               const std::list<RotoDrawableItemPtr>& items)
    : _interaction(interaction) {
    setLabel(text("RemoveCurveUndoCommand", "Remove shape(s)"));
    for (const RotoDrawableItemPtr& item : items) {
        // Null items are dropped here, so redo and undo can use every entry without checking it.
        if (!item) continue;
        RemovedItem entry{item, nullptr, -1};
        entry.parentLayer = findLayerOf(item, &entry.layerIndex);
        _removedItems.push_back(std::move(entry));
    }
}

// Followers are collected for the whole list before the first item is removed, and collected
// afresh on each redo, since links may have changed after an undo.
void RemoveCurveUndoCommand::redo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    std::list<RotoItemPtr> items;
    for (const RemovedItem& entry : _removedItems) items.push_back(entry.item);
    _followers = RotoContext::unlinkFollowersOf(items);
    for (const RemovedItem& entry : _removedItems) interaction->removeCurve(entry.item);
    interaction->evaluate(_redoneOnce);
    interaction->setSelection(BezierPtr(), {nullptr, nullptr});
    _redoneOnce = true;
}

// Reinserts all the items first and links the followers last, so that every item is in the tree
// again by the time something is linked to it.
void RemoveCurveUndoCommand::undo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    const RotoContextPtr context = interaction->getContext();
    // Positions were taken with every item in place: inserting them from the lowest up gives each its own back.
    std::vector<const RemovedItem*> order;
    for (const RemovedItem& entry : _removedItems) order.push_back(&entry);
    // With B at 1 and C at 2 taken from A B C D, A D is left: B goes in at 1, then C at 2, giving
    // A B C D. C first would give A D C, then A B D C. The sort is stable, so entries with equal
    // indices, as from different layers, keep the order they were given in.
    std::stable_sort(order.begin(), order.end(),
                     [](const RemovedItem* a, const RemovedItem* b) { return a->layerIndex < b->layerIndex; });
    if (context) {
        for (const RemovedItem* entry : order)
            reinsert(context, entry->parentLayer, entry->layerIndex, entry->item);
    }
    RotoContext::relinkFollowers(_followers);
    std::list<RotoDrawableItemPtr> shapes;
    for (const RemovedItem& entry : _removedItems)
        if (std::dynamic_pointer_cast<Bezier>(entry.item)) shapes.push_back(entry.item);
    // Only Bezier items are selected again. When the command removed nothing but strokes, the
    // selection is left as it is.
    if (!shapes.empty()) interaction->setSelection(shapes, {});
    interaction->evaluate(true);
}

// Strokes.

void ViewerRewiring::revert() const {
    // Walks backwards so that an input changed more than once ends at its earliest source. If one
    // input went from A to B and then from B to C, this connects B first and A last.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        const NodePtr viewer = change->viewer.lock();
        if (!viewer) continue;
        // Disconnecting comes first and without condition, so an input that had no source before,
        // or whose source no longer exists, ends up empty.
        viewer->disconnectInput(change->input);
        if (const NodePtr previous = change->previous.lock()) viewer->connectInput(previous, change->input);
    }
}

// Replays the changes in the order they were made. A change that did not take the painted node
// still disconnects its input, and so does one whose painted node has gone.
void ViewerRewiring::reapply() const {
    const NodePtr painted = node.lock();
    for (const Change& change : changes) {
        const NodePtr viewer = change.viewer.lock();
        if (!viewer) continue;
        viewer->disconnectInput(change.input);
        if (change.tookNode && painted) viewer->connectInput(painted, change.input);
    }
}

// The stroke must already be in its layer at this point, because its place is read here and used
// by every later redo.
AddStrokeUndoCommand::AddStrokeUndoCommand(const RotoUndoInteractPtr& interaction, const RotoStrokeItemPtr& stroke)
    : _interaction(interaction), _stroke(stroke) {
    setLabel(text("AddStrokeUndoCommand", "Paint Stroke"));
    _parentLayer = findLayerOf(stroke, &_layerIndex);
}

void AddStrokeUndoCommand::redo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    // The first redo changes nothing, since the stroke is already painted and in the tree. Only a
    // redo that follows an undo has something to put back.
    if (_redoneOnce) {
        if (const RotoContextPtr context = interaction->getContext())
            reinsert(context, _parentLayer, _layerIndex, _stroke);
        RotoContext::relinkFollowers(_followers);
        _rewiring.reapply();
        interaction->evaluate(true);
    }
    _redoneOnce = true;
}

// Removes the stroke and then returns the viewer inputs to what they showed before. The stroke
// object stays alive through `_stroke`, so redo puts back the same object with its curves.
void AddStrokeUndoCommand::undo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    // What was linked to the stroke since lets go of it while it is out of the tree.
    _followers = RotoContext::unlinkFollowersOf({_stroke});
    interaction->removeCurve(_stroke);
    _rewiring.revert();
    interaction->evaluate(true);
}

AddMultiStrokeUndoCommand::AddMultiStrokeUndoCommand(const RotoUndoInteractPtr& interaction,
                                                     const RotoStrokeItemPtr& stroke)
    : _interaction(interaction), _stroke(stroke) {
    setLabel(text("AddMultiStrokeUndoCommand", "Paint Stroke"));
    _parentLayer = findLayerOf(stroke, &_layerIndex);
    // Made at the pen's release, before the end of the sub-stroke moves the centre.
    const KnobDoublePtr center = stroke ? stroke->getCenterKnob() : nullptr;
    // The centre is saved and restored only when neither of its dimensions is animated. With a
    // single animated dimension, undo and redo leave both values alone.
    _centerKept = center && !center->isAnimated(0) && !center->isAnimated(1);
    if (_centerKept) {
        for (int i = 0; i < 2; ++i) _centerBefore[i] = center->getValue(i);
    }
}

// Puts back the sub-stroke that undo took off, then either the centre or the whole item, depending
// on which of the two undo had to deal with.
void AddMultiStrokeUndoCommand::redo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    if (_redoneOnce) {
        // The curves are filled in by undo, so this is skipped as long as no sub-stroke has been
        // handed back.
        if (_xCurve) _stroke->addStroke(_xCurve, _yCurve, _pressureCurve);
        // When undo took out the whole item it did not reset the centre, so there is nothing to
        // put back in that case.
        if (_centerKept && !_strokeRemoved) {
            _stroke->getCenterKnob()->setValues(_centerAfter[0], _centerAfter[1], ViewSpec::all(),
                                                eValueChangedReasonOmbrixInternalEdited);
        }
        if (_strokeRemoved) {
            if (const RotoContextPtr context = interaction->getContext())
                reinsert(context, _parentLayer, _layerIndex, _stroke);
            RotoContext::relinkFollowers(_followers);
        }
        _rewiring.reapply();
        interaction->evaluate(true);
    }
    _redoneOnce = true;
}

// Takes off the latest sub-stroke and keeps its curves for redo. If the item goes with it, its
// place and followers are recorded; otherwise the item stays and only its centre returns to the
// earlier value.
void AddMultiStrokeUndoCommand::undo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    const KnobDoublePtr center = _stroke->getCenterKnob();
    if (_centerKept) {
        // Read before the sub-stroke comes off, so that redo can restore the centre as the
        // finished sub-stroke left it.
        for (int i = 0; i < 2; ++i) _centerAfter[i] = center->getValue(i);
    }
    if (_stroke->removeLastStroke(&_xCurve, &_yCurve, &_pressureCurve)) {
        // The item goes back where it is now, which may differ from where it was painted.
        _parentLayer = findLayerOf(_stroke, &_layerIndex);
        _followers = RotoContext::unlinkFollowersOf({_stroke});
        interaction->removeCurve(_stroke);
        _strokeRemoved = true;
    } else if (_centerKept) {
        center->setValues(_centerBefore[0], _centerBefore[1], ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    }
    _rewiring.revert();
    interaction->evaluate(true);
}

// Drawn shapes.

MakeBezierUndoCommand::MakeBezierUndoCommand(const RotoUndoInteractPtr& interaction, const BezierPtr& shape,
                                             bool isOpenBezier, bool createPoint, double x, double y, double time)
    : _interaction(interaction),
      _shape(shape),
      _createPoint(createPoint),
      _x(x),
      _y(y),
      _editTime(time),
      _isOpenBezier(isOpenBezier) {
    setLabel(text("MakeBezierUndoCommand", "Draw Bezier"));
    // When no point is created, `x` and `y` are not a position but the offset of a tangent drag,
    // so they go into the deltas that the first redo applies and that merging adds up.
    if (!createPoint) {
        _deltaX = x;
        _deltaY = y;
    }
    if (shape) {
        _savedCopy = snapshotShape(shape);
    } else {
        // With no shape given there is nothing in the tree yet. The flag is cleared once the first
        // redo has made the shape.
        _shapeRemoved = true;
    }
}

// The first redo does one of three things: add a point to the given shape, start a new shape with
// its first point, or drag the tangents of the last point. Later redos copy the saved state back
// into the same shape object, so pointers held elsewhere stay valid.
void MakeBezierUndoCommand::redo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    if (!_redoneOnce) {
        if (_createPoint && _shape) {
            _savedCopy->clone(_shape.get());
            // A finished shape takes no further point.
            _lastPointIndex = _shape->addControlPoint(_x, _y, _editTime) ? _shape->getControlPointsCount() - 1 : -1;
        } else if (_createPoint) {
            const RotoContextPtr context = interaction->getContext();
            // Returning here leaves `_redoneOnce` false, so another redo tries to make the shape
            // again instead of replaying one that does not exist.
            if (!context) return;
            _shape = context->makeBezier(_x, _y, _isOpenBezier ? "Pencil" : "Bezier", _editTime, _isOpenBezier);
            if (!_shape) return;
            _savedCopy = snapshotShape(_shape);
            _lastPointIndex = 0;
            _shapeRemoved = false;
        } else {
            // A tangent drag needs the shape whose last point it drags.
            if (!_shape || _shape->getControlPointsCount() == 0) return;
            _savedCopy->clone(_shape.get());
            _lastPointIndex = _shape->getControlPointsCount() - 1;
            // The two handles move by opposite offsets and so stay mirrored about the point: a
            // drag of (3, 1) moves the right one by (3, 1) and the left one by (-3, -1).
            _shape->moveLeftBezierPoint(_lastPointIndex, _editTime, -_deltaX, -_deltaY);
            _shape->moveRightBezierPoint(_lastPointIndex, _editTime, _deltaX, _deltaY);
        }
        if (_shape->getParentLayer()) _parentLayer = findLayerOf(_shape, &_layerIndex);
    } else {
        interaction->restoreTool(interaction->getBezierToolButton());
        // The content is restored before the item is put back into the tree, so the shape does not
        // return there without its points.
        _shape->clone(_savedCopy.get());
        if (_shapeRemoved) {
            if (const RotoContextPtr context = interaction->getContext())
                reinsert(context, _parentLayer, _layerIndex, _shape);
            RotoContext::relinkFollowers(_followers);
        }
    }
    interaction->setSelection(
        _shape, {_shape->getControlPointAtIndex(_lastPointIndex), _shape->getFeatherPointAtIndex(_lastPointIndex)});
    interaction->autoSaveAndRedraw();
    _redoneOnce = true;
}

void MakeBezierUndoCommand::undo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction || !_shape) return;
    interaction->restoreTool(interaction->getBezierToolButton());
    if (!_createPoint) {
        // A tangent drag that stands on its own goes back to the shape before it; its point stays.
        const BezierPtr after = snapshotShape(_shape);
        _shape->clone(_savedCopy.get());
        _savedCopy = after;
        interaction->setSelection(_shape, {nullptr, nullptr});
        interaction->setBuiltBezier(_shape);
        interaction->evaluate(true);
        return;
    }
    // Copied before the point is removed, so the copy also holds the tangent drags merged in
    // since. Redo then restores the point with its final handles.
    _savedCopy->clone(_shape.get());
    // A shape whose only point is the one added here leaves the tree as a whole. An index of -1
    // means that no point was added, so neither this step nor the removal below touches the shape.
    if (_lastPointIndex >= 0 && _shape->getControlPointsCount() == 1) {
        _shapeRemoved = true;
        // It comes back where it is now.
        _parentLayer = findLayerOf(_shape, &_layerIndex);
        if (_layerIndex < 0) _layerIndex = 0;
        _followers = RotoContext::unlinkFollowersOf({_shape});
        interaction->removeCurve(_shape);
    }
    // This also runs for a shape just taken out of the tree, which is then empty until redo copies
    // its points back.
    if (_lastPointIndex >= 0 && _lastPointIndex < _shape->getControlPointsCount())
        _shape->removeControlPointByIndex(_lastPointIndex);
    if (_shapeRemoved) {
        interaction->setSelection(BezierPtr(), {nullptr, nullptr});
    } else {
        interaction->setSelection(_shape, {nullptr, nullptr});
        interaction->setBuiltBezier(_shape);
    }
    interaction->evaluate(true);
}

bool MakeBezierUndoCommand::mergeWith(const std::shared_ptr<UndoCommand>& other) {
    const auto next = std::dynamic_pointer_cast<MakeBezierUndoCommand>(other);
    // Only a tangent drag of the same shape is absorbed. A command that creates a point stays a
    // separate entry, so each undo takes back one point together with the drag that shaped it.
    if (!next || next.get() == this || next->_createPoint || next->_shape != _shape || !_shape) return false;
    _deltaX += next->_deltaX;
    _deltaY += next->_deltaY;
    return true;
}

// Turns the pressed and current positions into a box that is never flat. With both options on, a
// drag from (10, 10) to (30, 15) has height 5, so `toX` becomes 15; mirroring about the press then
// gives (5, 5) to (15, 15).
RotoDragBox rotoDragBox(bool fromCenter, bool constrained, double fromX, double fromY, double toX, double toY) {
    RotoDragBox box{fromX, fromY, toX, toY};
    // The width follows the height, and the horizontal direction of the drag is kept; no
    // horizontal movement counts as leftwards. This must come before the mirroring, which takes
    // the pressed point as the centre of the square.
    if (constrained) box.toX = box.fromX + (toX > fromX ? 1. : -1.) * std::abs(box.toY - box.fromY);
    if (fromCenter) {
        box.fromY = 2 * box.fromY - box.toY;
        box.fromX = 2 * box.fromX - box.toX;
    }
    // A drag without extent gets one unit on each flat axis: a press at (10, 10) with no movement
    // gives (9, 10) to (10, 9).
    if (box.fromX == box.toX) box.fromX -= 1;
    if (box.toY == box.fromY) box.toY -= 1;
    return box;
}

// A command that does not create works on the shape the interaction is building, which is the one
// the creating command registered in its redo. The interaction must not be null in that case.
MakeBoxShapeUndoCommand::MakeBoxShapeUndoCommand(const RotoUndoInteractPtr& interaction, bool isEllipse, bool create,
                                                 bool fromCenter, bool constrained, double fromX, double fromY,
                                                 double toX, double toY, double time)
    : _interaction(interaction),
      _shape(create ? nullptr : interaction->getBezierBeingBuild()),
      _isEllipse(isEllipse),
      _create(create),
      _fromCenter(fromCenter),
      _constrained(constrained),
      _fromX(fromX),
      _fromY(fromY),
      _toX(toX),
      _toY(toY),
      _editTime(time) {
    setLabel(isEllipse ? text("MakeEllipseUndoCommand", "Draw Ellipse")
                      : text("MakeRectangleUndoCommand", "Draw Rectangle"));
}

MakeEllipseUndoCommand::MakeEllipseUndoCommand(const RotoUndoInteractPtr& interaction, bool create, bool fromCenter,
                                               bool constrained, double fromX, double fromY, double toX, double toY,
                                               double time)
    : MakeBoxShapeUndoCommand(interaction, true, create, fromCenter, constrained, fromX, fromY, toX, toY, time) {}

MakeRectangleUndoCommand::MakeRectangleUndoCommand(const RotoUndoInteractPtr& interaction, bool create, bool fromCenter,
                                                   bool constrained, double fromX, double fromY, double toX, double toY,
                                                   double time)
    : MakeBoxShapeUndoCommand(interaction, false, create, fromCenter, constrained, fromX, fromY, toX, toY, time) {}

// Creates the shape on the first drag step or moves its four points on later ones, then sets the
// handles for an ellipse. The point order is the same in both cases, so index `i` always means the
// same corner or side.
void MakeBoxShapeUndoCommand::makeGeometry(const RotoUndoInteractPtr& interaction) {
    const RotoDragBox b = rotoDragBox(_fromCenter, _constrained, _fromX, _fromY, _toX, _toY);
    const double xm = (b.fromX + b.toX) * 0.5, ym = (b.toY + b.fromY) * 0.5;
    using Corners = std::array<std::pair<double, double>, 4>;
    // For a box from (0, 0) to (4, 2), the ellipse gets its points at the middles of the sides,
    // (2, 0), (4, 1), (2, 2) and (0, 1), and the rectangle at the corners, starting from (0, 0).
    const Corners corners = _isEllipse
                                ? Corners{{{xm, b.fromY}, {b.toX, ym}, {xm, b.toY}, {b.fromX, ym}}}
                                : Corners{{{b.fromX, b.fromY}, {b.toX, b.fromY}, {b.toX, b.toY}, {b.fromX, b.toY}}};
    if (_create) {
        const RotoContextPtr context = interaction->getContext();
        if (!context) return;
        _shape = context->makeBezier(corners[0].first, corners[0].second, _isEllipse ? "Ellipse" : "Rectangle",
                                     _editTime, false);
        if (!_shape) return;
        for (int i = 1; i < 4; ++i) _shape->addControlPoint(corners[i].first, corners[i].second, _editTime);
        // Closing comes after the last point, because a finished shape accepts no more.
        _shape->setCurveFinished(true);
    } else {
        if (!_shape || _shape->getControlPointsCount() < 4) return;
        for (int i = 0; i < 4; ++i) _shape->setPointByIndex(i, _editTime, corners[i].first, corners[i].second);
    }
    if (_isEllipse) {
        Point p[4];
        for (int i = 0; i < 4; ++i)
            _shape->getControlPointAtIndex(i)->getPositionAtTime(true, _editTime, ViewIdx(0), &p[i].x, &p[i].y);
        const double k = kEllipseHandle;
        // Each handle runs parallel to a side of the box, towards the neighbouring point. In the 4
        // by 2 box above, point 0 at (2, 0) has its right handle at about (3.10, 0), and point 1
        // at (4, 1) has its left one at about (4, 0.45).
        const Point lefts[4] = {{p[0].x + k * (p[3].x - p[0].x), p[0].y},
                                {p[1].x, p[1].y + k * (p[0].y - p[1].y)},
                                {p[2].x + k * (p[1].x - p[2].x), p[2].y},
                                {p[3].x, p[3].y + k * (p[2].y - p[3].y)}};
        const Point rights[4] = {{p[0].x + k * (p[1].x - p[0].x), p[0].y},
                                 {p[1].x, p[1].y + k * (p[2].y - p[1].y)},
                                 {p[2].x + k * (p[3].x - p[2].x), p[2].y},
                                 {p[3].x, p[3].y + k * (p[0].y - p[3].y)}};
        for (int i = 0; i < 4; ++i) {
            _shape->setLeftBezierPoint(i, _editTime, lefts[i].x, lefts[i].y);
            _shape->setRightBezierPoint(i, _editTime, rights[i].x, rights[i].y);
        }
    }
    // The shape turns and scales about the middle of the box it fills now, not of the one the press made.
    _shape->resetTransformCenter();
    _parentLayer = findLayerOf(_shape, &_layerIndex);
}

void MakeBoxShapeUndoCommand::redo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    if (!_redoneOnce) {
        // The geometry is worked out only once. Undo takes the shape out without touching its
        // points, so later redos just put it back as the last drag left it.
        makeGeometry(interaction);
    } else if (_shape) {
        if (const RotoContextPtr context = interaction->getContext())
            reinsert(context, _parentLayer, _layerIndex, _shape);
        RotoContext::relinkFollowers(_followers);
        interaction->evaluate(true);
    }
    // Registers the shape as the one being built, which is how the command for the next drag step
    // finds it and can merge with this one.
    interaction->setBuiltBezier(_shape);
    _redoneOnce = true;
    interaction->setSelection(_shape, {nullptr, nullptr});
}

void MakeBoxShapeUndoCommand::undo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction || !_shape) return;
    // It comes back where it is now.
    _parentLayer = findLayerOf(_shape, &_layerIndex);
    // What was linked to the shape since lets go of it while it is out of the tree.
    _followers = RotoContext::unlinkFollowersOf({_shape});
    interaction->removeCurve(_shape);
    interaction->evaluate(true);
    interaction->setSelection(BezierPtr(), {nullptr, nullptr});
}

bool MakeBoxShapeUndoCommand::mergeWith(const std::shared_ptr<UndoCommand>& other) {
    const auto next = std::dynamic_pointer_cast<MakeBoxShapeUndoCommand>(other);
    // Ellipses and rectangles share this class, so the cast alone does not tell them apart and the
    // flag is compared as well. A command that creates starts a new shape and keeps its own entry.
    if (!next || next.get() == this || next->_isEllipse != _isEllipse || next->_create || next->_shape != _shape ||
        !_shape) {
        return false;
    }
    // The values are replaced, not added up, because each step carries the whole box from the
    // press to the current position.
    _fromX = next->_fromX;
    _fromY = next->_fromY;
    _toX = next->_toX;
    _toY = next->_toY;
    _fromCenter = next->_fromCenter;
    _constrained = next->_constrained;
    return true;
}

}  // namespace Ombrix
