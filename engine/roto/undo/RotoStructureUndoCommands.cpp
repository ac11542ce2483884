/*
 * Undoable edits to the structure of Bezier shapes: inserting a point, removing points, removing
 * feathers, and opening or closing the curve. Each redo records what it is about to change just
 * before changing it, so its undo returns to the state right before that run and not to the one at
 * construction. State is written back into the same shape objects, while their points are found
 * again by index. The interaction is held weakly and gets the new selection and the evaluation;
 * `_redoneOnce` tells the first redo from later ones, which treat evaluation, and in places the
 * tool and centre, differently.
 */
#include "engine/roto/undo/RotoStructureUndoCommands.h"

#include <QCoreApplication>
#include <algorithm>
#include <exception>

#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"

namespace Ombrix {

namespace {

std::string text(const char* context, const char* source) {
    return QCoreApplication::translate(context, source).toStdString();
}

/// `useGui`: what editsGuiCopy() said before the edit, which hands over the edits a finished render left waiting.
void age(const BezierPtr& shape, bool useGui) {
    shape->incrementNodesAge();
    shape->refreshPolygonOrientation(useGui);
}

}  // namespace

// Adding a point.

AddPointUndoCommand::AddPointUndoCommand(const RotoUndoInteractPtr& interaction, const BezierPtr& shape,
                                         int segmentIndex, double t)
    : _interaction(interaction), _shape(shape), _segmentIndex(segmentIndex), _segmentParameter(t) {
    setLabel(text("AddPointUndoCommand", "Add control point"));
}

// The first run performs the insertion and keeps a snapshot of the result; later runs clone that
// snapshot instead of splitting the segment again, so a redo gives back the same shape. The state
// before is saved anew each time.
void AddPointUndoCommand::redo() {
    if (!_shape) return;
    _savedCopy = snapshotShape(_shape);
    BezierCPPtr cp;
    if (_insertedCopy) {
        _shape->clone(_insertedCopy.get());
        // The new point follows the start of its segment: splitting segment 1, between points 1
        // and 2, puts it at index 2.
        cp = _shape->getControlPointAtIndex(_segmentIndex + 1);
    } else {
        cp = _shape->addControlPointAfterIndex(_segmentIndex, _segmentParameter);
        _insertedCopy = snapshotShape(_shape);
    }
    const BezierCPPtr fp = _shape->getFeatherPointAtIndex(_segmentIndex + 1);
    const RotoUndoInteractPtr interaction = _interaction.lock();
    // Without an interaction the shape keeps the edit, and just the selection and evaluation are
    // skipped.
    if (!interaction) return;
    interaction->setSelection(_shape, {cp, fp});
    if (_redoneOnce) interaction->evaluate(true);
    _redoneOnce = true;
}

void AddPointUndoCommand::undo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction || !_shape || !_savedCopy) return;
    _shape->clone(_savedCopy.get());
    // Cloning can replace the shape's point objects, so the selection keeps the shape but names no
    // point.
    interaction->setSelection(_shape, {nullptr, nullptr});
    interaction->evaluate(true);
}

// Removing points.

RemovePointUndoCommand::RemovePointUndoCommand(const RotoUndoInteractPtr& interaction, const BezierPtr& shape,
                                               const BezierCPPtr& point)
    : _interaction(interaction) {
    setLabel(text("RemovePointUndoCommand", "Remove control points"));
    if (shape) addPoint(interaction, shape, shape->getControlPointIndex(point));
}

RemovePointUndoCommand::RemovePointUndoCommand(const RotoUndoInteractPtr& interaction, const RotoPointPairs& points)
    : _interaction(interaction) {
    setLabel(text("RemovePointUndoCommand", "Remove control points"));
    const RotoContextPtr context = interaction->getContext();
    for (const RotoPointPair& pair : points) {
        // Takes the control half of the pair, whichever side it is on: (feather, control) gives
        // the second, (control, feather) the first. A pair whose chosen half is null is skipped
        // below.
        const BezierCPPtr& control = pair.first && pair.first->isFeatherPoint() ? pair.second : pair.first;
        const BezierPtr owner = control ? control->getBezier() : nullptr;
        if (!owner || !context) continue;
        // The owner is looked up by name in the context, so a point whose shape is no longer
        // listed there is left out.
        const auto shape = std::dynamic_pointer_cast<Bezier>(context->getItemByName(owner->getScriptName()));
        if (!shape) continue;
        addPoint(interaction, shape, shape->getControlPointIndex(control));
    }
    // Points arrive in selection order; redo() relies on ascending indices to remove from the
    // highest down.
    for (CurveData& entry : _shapes) std::sort(entry.pointIndices.begin(), entry.pointIndices.end());
}

// Gathers the points by shape, with one snapshot per shape. A negative index, from a point that
// was not found, is ignored. A repeated index is dropped, since removing it twice would take out a
// neighbouring point as well.
void RemovePointUndoCommand::addPoint(const RotoUndoInteractPtr&, const BezierPtr& shape, int index) {
    if (index < 0) return;
    auto it = std::find_if(_shapes.begin(), _shapes.end(), [&](const CurveData& d) { return d.shape == shape; });
    if (it == _shapes.end()) {
        CurveData entry;
        entry.shape = shape;
        entry.savedCopy = snapshotShape(shape);
        // The position is discarded because redo() asks for it again if the shape itself has to
        // go.
        int unused;
        entry.parentLayer = findLayerOf(shape, &unused);
        _shapes.push_back(std::move(entry));
        it = std::prev(_shapes.end());
    }
    if (std::find(it->pointIndices.begin(), it->pointIndices.end(), index) == it->pointIndices.end())
        it->pointIndices.push_back(index);
}

void RemovePointUndoCommand::redo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    // The snapshots are refreshed before the first removal, so they include changes made since the
    // command was built.
    for (CurveData& entry : _shapes) entry.savedCopy->clone(entry.shape.get());
    std::vector<CurveData*> toDelete;
    for (CurveData& entry : _shapes) {
        const BezierPtr& shape = entry.shape;
        // Held off during the removals, so that the orientation is worked out once, from the
        // points that remain.
        shape->setAutoOrientationComputation(false);
        // Going from the highest index down keeps the remaining ones valid. With {1, 3}, removing
        // 3 leaves 1 in place, whereas removing 1 first would shift point 3 to index 2.
        for (auto index = entry.pointIndices.rbegin(); index != entry.pointIndices.rend(); ++index) {
            shape->removeControlPointByIndex(*index);
            const int left = shape->getControlPointsCount();
            // Removing both points of a two-point shape passes through each branch: with one left
            // the curve is opened, with none left the shape is marked to be taken out of its layer
            // below.
            if (left == 0) {
                entry.shapeRemoved = true;
                if (std::find(toDelete.begin(), toDelete.end(), &entry) == toDelete.end()) toDelete.push_back(&entry);
            } else if (left == 1) {
                shape->setCurveFinished(false);
            }
        }
        shape->setAutoOrientationComputation(true);
        shape->refreshPolygonOrientation(true);
    }
    // Every position is taken before any shape leaves, so that undo can put them back in ascending order.
    for (CurveData* entry : toDelete) entry->parentLayer = findLayerOf(entry->shape, &entry->layerIndex);
    // What follows the parameters of a shape that goes could not keep the link once it is out of the tree.
    std::list<RotoItemPtr> going;
    for (CurveData* entry : toDelete) going.push_back(entry->shape);
    _followers = RotoContext::unlinkFollowersOf(going);
    for (CurveData* entry : toDelete) interaction->removeCurve(entry->shape);
    interaction->setSelection(BezierPtr(), {nullptr, nullptr});
    interaction->evaluate(_redoneOnce);
    _redoneOnce = true;
}

void RemovePointUndoCommand::undo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    std::list<RotoDrawableItemPtr> restored;
    std::vector<CurveData*> removed;
    for (CurveData& entry : _shapes) {
        entry.shape->clone(entry.savedCopy.get());
        if (entry.shapeRemoved) removed.push_back(&entry);
        restored.push_back(entry.shape);
    }
    // Ascending order makes each saved index fit when its turn comes. If A (0) and C (2) left the
    // layer [A, B, C], A goes back at 0 to give [A, B], and then C at 2; with C first, index 2
    // would lie past the end of [B].
    std::stable_sort(removed.begin(), removed.end(),
                     [](const CurveData* a, const CurveData* b) { return a->layerIndex < b->layerIndex; });
    if (const RotoContextPtr context = interaction->getContext()) {
        for (CurveData* entry : removed) {
            int index = std::max(entry->layerIndex, 0);
            const RotoLayerPtr layer = layerToReinsertInto(context, entry->parentLayer, &index);
            context->addItem(layer, index, entry->shape, RotoItem::eSelectionReasonInteract);
        }
    }
    // The links are tied again once the shapes are back in the tree, the reverse of redo(), which
    // unties them before the shapes leave.
    RotoContext::relinkFollowers(_followers);
    interaction->setSelection(restored, {});
    interaction->evaluate(true);
}

// Removing the feather.

RemoveFeatherUndoCommand::RemoveFeatherUndoCommand(const RotoUndoInteractPtr& interaction,
                                                   const std::list<RemoveFeatherData>& data)
    : _interaction(interaction) {
    setLabel(text("RemoveFeatherUndoCommand", "Remove feather"));
    for (const RemoveFeatherData& given : data) {
        if (!given.bezier) continue;
        auto it =
            std::find_if(_shapes.begin(), _shapes.end(), [&](const Entry& e) { return e.bezier == given.bezier; });
        if (it == _shapes.end()) {
            _shapes.push_back({given.bezier, {}, {}});
            it = std::prev(_shapes.end());
        }
        for (const BezierCPPtr& fp : given.featherPoints) {
            const RotoPointRef ref = RotoPointRef::of(fp);
            // Duplicates must stay out. In redo() a second entry for the same point would copy it
            // after its feather was already removed, and undo, restoring in order, would end on
            // that later copy.
            if (!ref.isSet() ||
                std::find(it->featherPoints.begin(), it->featherPoints.end(), ref) != it->featherPoints.end())
                continue;
            it->featherPoints.push_back(ref);
            // Pushed together with the reference, so that index i means the same point in both
            // lists.
            it->savedCopies.push_back(copyPoint(*fp));
        }
    }
}

void RemoveFeatherUndoCommand::redo() {
    try {
        for (Entry& entry : _shapes) {
            for (std::size_t i = 0; i < entry.featherPoints.size(); ++i) {
                const RotoPointRef& ref = entry.featherPoints[i];
                // Copied right before the removal. When the point cannot be found, the earlier
                // copy stays.
                if (const BezierCPPtr fp = ref.resolve()) entry.savedCopies[i] = copyPoint(*fp);
                entry.bezier->removeFeatherAtIndex(ref.index);
            }
        }
    } catch (const std::exception&) {
        return;
    }
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction) return;
    interaction->evaluate(_redoneOnce);
    _redoneOnce = true;
}

void RemoveFeatherUndoCommand::undo() {
    for (Entry& entry : _shapes) {
        // The orientation is worked out from all the points, the ones not put back included.
        const bool useGui = entry.bezier->editsGuiCopy();
        for (std::size_t i = 0; i < entry.featherPoints.size(); ++i)
            restorePoint(entry.featherPoints[i], entry.savedCopies[i]);
        age(entry.bezier, useGui);
    }
    // The points are put back even when the interaction is gone; just the evaluation needs it.
    if (const RotoUndoInteractPtr interaction = _interaction.lock()) interaction->evaluate(true);
}

// Opening and closing.

OpenCloseUndoCommand::OpenCloseUndoCommand(const RotoUndoInteractPtr& interaction, const BezierPtr& shape)
    : _interaction(interaction), _savedTool(interaction->getSelectedToolButton()), _shape(shape) {
    setLabel(text("OpenCloseUndoCommand", "Open/Close bezier"));
}

void OpenCloseUndoCommand::redo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction || !_shape) return;
    if (_redoneOnce) interaction->restoreTool(_savedTool.lock());
    const KnobDoublePtr center = _shape->getCenterKnob();
    // Worked out anew on each redo, before the toggle, so that undo has the centre as it was. A
    // centre animated in either dimension is left out.
    _centerKept = center && !center->isAnimated(0) && !center->isAnimated(1);
    if (_centerKept) {
        for (int i = 0; i < 2; ++i) _center[i] = center->getValue(i);
    }
    // Redo and undo make the same flip, so they cancel out only when they alternate: an open curve
    // is closed by redo and opened again by undo.
    _shape->setCurveFinished(!_shape->isCurveFinished());
    // The first run records where the centre ends up after the toggle, and later runs write that
    // back. If it went from (10, 20) to (12, 20), undo sets (10, 20) and the next redo sets (12,
    // 20) again.
    if (_centerKept && !_redoneOnce) {
        for (int i = 0; i < 2; ++i) _centerRedone[i] = center->getValue(i);
        _centerRedoneKept = true;
    } else if (_centerKept && _centerRedoneKept) {
        center->setValues(_centerRedone[0], _centerRedone[1], ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    }
    interaction->evaluate(_redoneOnce);
    interaction->setSelection(_shape, {nullptr, nullptr});
    _redoneOnce = true;
}

void OpenCloseUndoCommand::undo() {
    const RotoUndoInteractPtr interaction = _interaction.lock();
    if (!interaction || !_shape) return;
    if (_redoneOnce) {
        const KnobButtonPtr tool = _savedTool.lock();
        interaction->restoreTool(tool);
        // When the saved tool is the Bezier tool, the shape also becomes the one being built
        // again.
        if (tool == interaction->getBezierToolButton()) interaction->setBuiltBezier(_shape);
    }
    _shape->setCurveFinished(!_shape->isCurveFinished());
    // Set after the flip, so that the saved values have the last word over anything the flip does
    // to the centre.
    if (_centerKept) {
        if (const KnobDoublePtr center = _shape->getCenterKnob())
            center->setValues(_center[0], _center[1], ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    }
    interaction->evaluate(true);
    interaction->setSelection(_shape, {nullptr, nullptr});
}

}  // namespace Ombrix
