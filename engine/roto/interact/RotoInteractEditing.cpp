// Edits of the selection for the right-click menus and the node's action buttons: smoothing, cusping, feather
// removal, locking, nudging, removal, select-all, and keeping the selection right when items are locked.
#include <algorithm>

#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/roto/interact/RotoPaintInteractPrivate.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/undo/RotoDragUndoCommands.h"
#include "engine/roto/undo/RotoItemUndoCommands.h"
#include "engine/roto/undo/RotoStructureUndoCommands.h"

namespace Ombrix {

// ---- Menus

void RotoPaintInteract::populateMenu(const std::vector<KnobIPtr>& entries) {
    const KnobChoicePtr menu = _knobs->rightClickMenu.lock();
    if (!menu) return;
    // Null entries are dropped below, so callers can pass on whatever actionButton and toolButton
    // return without checking it first.
    std::vector<ChoiceOption> options;
    for (const KnobIPtr& knob : entries)
        if (knob) options.emplace_back(knob->getName(), "", knob->getHintToolTip());
    menu->populateChoices(options);
}

// The point is not read here: penDownSelecting has already put it in the selection before it asks
// for this menu, and the listed actions work on the selection.
void RotoPaintInteract::showMenuForControlPoint(const BezierCPPtr& /*point*/) {
    populateMenu({actionButton(eRotoActionRemoveItems), actionButton(eRotoActionSmoothItems),
                  actionButton(eRotoActionCuspItems), actionButton(eRotoActionRemoveItemsFeather),
                  actionButton(eRotoActionNudgeLeft), actionButton(eRotoActionNudgeBottom),
                  actionButton(eRotoActionNudgeRight), actionButton(eRotoActionNudgeTop)});
}

void RotoPaintInteract::showMenuForCurve(const BezierPtr& shape) {
    // A null shape counts as not closed, so its menu leaves out the open/close tool and feather
    // removal.
    const bool closed = shape && !shape->isOpenBezier();
    std::vector<KnobIPtr> entries{actionButton(eRotoActionSelectAll), actionButton(eRotoActionRemoveItems)};
    if (closed) entries.push_back(toolButton(eRotoToolOpenCloseShape));
    entries.push_back(actionButton(eRotoActionSmoothItems));
    entries.push_back(actionButton(eRotoActionCuspItems));
    if (closed) entries.push_back(actionButton(eRotoActionRemoveItemsFeather));
    entries.push_back(actionButton(eRotoActionLockShapes));
    populateMenu(entries);
}

// ---- Point edits

RotoPointPairs RotoPaintInteract::pointsToEdit() const {
    // Selected points win over selected shapes. Only when no point is selected do the shapes stand
    // for all their points, so a nudge with one point picked moves that point and not its whole
    // shape.
    if (!_selectedCps.empty()) return _selectedCps;
    RotoPointPairs points;
    for (const RotoDrawableItemPtr& item : _selectedItems)
        if (const BezierPtr shape = std::dynamic_pointer_cast<Bezier>(item))
            for (const RotoPointPair& pair : allPointsOf(shape)) points.push_back(pair);
    return points;
}

bool RotoPaintInteract::smoothOrCuspSelectedCurve(bool cusp) {
    const RotoContextPtr context = getContext();
    if (!context) return false;
    const std::pair<double, double> pixelScale = viewportPixelScale();
    const double time = context->getTimelineCurrentTime();
    std::list<SmoothCuspUndoCommand::SmoothCuspCurveData> data;
    if (!_selectedCps.empty()) {
        // Each selected point gets a record of its own: a shape with three selected points appears
        // three times in the list, with one pair in each record. A point that has no shape is
        // dropped.
        for (const RotoPointPair& pair : _selectedCps) {
            const BezierCPPtr cp = controlPointOf(pair);
            if (const BezierPtr shape = cp ? cp->getBezier() : nullptr) data.push_back({shape, {pair}});
        }
    } else {
        for (const RotoDrawableItemPtr& item : _selectedItems)
            if (const BezierPtr shape = std::dynamic_pointer_cast<Bezier>(item))
                data.push_back({shape, allPointsOf(shape)});
    }
    // Nothing is pushed when no shape was found, so the undo stack gets no empty step, and the
    // false result tells the caller that nothing was done.
    if (data.empty()) return false;
    push(std::make_shared<SmoothCuspUndoCommand>(shared_from_this(), data, time, cusp, pixelScale));
    return true;
}

bool RotoPaintInteract::smoothSelectedCurve() {
    return smoothOrCuspSelectedCurve(false);
}

bool RotoPaintInteract::cuspSelectedCurve() {
    return smoothOrCuspSelectedCurve(true);
}

bool RotoPaintInteract::removeFeatherForSelectedCurve() {
    // One record per shape: a second record of the same shape would snapshot points already reset.
    std::list<BezierPtr> shapes;
    const auto add = [&](const BezierPtr& shape) {
        if (shape && std::find(shapes.begin(), shapes.end(), shape) == shapes.end()) shapes.push_back(shape);
    };
    if (!_selectedCps.empty()) {
        // One selected point is enough to take its whole shape: the record built below lists all
        // feather points of the shape, not just those of the selected points.
        for (const RotoPointPair& pair : _selectedCps)
            if (const BezierCPPtr cp = controlPointOf(pair)) add(cp->getBezier());
    } else {
        for (const RotoDrawableItemPtr& item : _selectedItems) add(std::dynamic_pointer_cast<Bezier>(item));
    }
    std::list<RemoveFeatherUndoCommand::RemoveFeatherData> data;
    for (const BezierPtr& shape : shapes) {
        const BezierCPs& fps = shape->getFeatherPoints();
        data.push_back({shape, std::list<BezierCPPtr>(fps.begin(), fps.end())});
    }
    if (data.empty()) return false;
    push(std::make_shared<RemoveFeatherUndoCommand>(shared_from_this(), data));
    return true;
}

bool RotoPaintInteract::moveSelectedCpsWithKeyArrows(int x, int y) {
    const RotoPointPairs points = pointsToEdit();
    if (points.empty()) return false;
    const std::pair<double, double> pixelScale = viewportPixelScale();
    const double time = _effect->getCurrentTime();
    // The arrow steps count in viewport pixels, so a nudge looks equally long at any zoom: x = -1
    // at a pixel scale of 0.5 moves the points by -0.5 along x.
    push(std::make_shared<MoveControlPointsUndoCommand>(shared_from_this(), points, x * pixelScale.first,
                                                        y * pixelScale.second, time));
    // This follows the push because the box has to be computed from the moved points.
    computeSelectedCpsBBOX();
    if (const RotoContextPtr context = getContext()) context->evaluateChange();
    return true;
}

void RotoPaintInteract::removeSelection() {
    // Points are tested before shapes. penDownSelecting selects a point together with its shape,
    // so testing the shapes first would delete a whole curve where one point was meant.
    if (!_selectedCps.empty()) {
        push(std::make_shared<RemovePointUndoCommand>(shared_from_this(), _selectedCps));
    } else if (!_selectedItems.empty()) {
        push(std::make_shared<RemoveCurveUndoCommand>(shared_from_this(), _selectedItems));
    }
}

void RotoPaintInteract::selectAll() {
    // While this is set, onKeyDown and onKeyUp leave the transform mode alone; the next release of
    // a Control key clears it.
    _selectingWithCtrlA = true;
    const RotoContextPtr context = getContext();
    if (!context) return;
    // Selecting all works in two steps: with no shape selected the first call takes the shapes of
    // the context, and a second call then takes all points of those shapes.
    if (_selectedItems.empty()) {
        for (const RotoDrawableItemPtr& item : context->getCurvesByRenderOrder(true)) {
            context->select(item, RotoItem::eSelectionReasonInteract);
            appendSelectedItem(item);
        }
        return;
    }
    // Clearing first keeps points that were already selected from being listed twice.
    _selectedCps.clear();
    for (const RotoDrawableItemPtr& item : _selectedItems)
        if (const BezierPtr shape = std::dynamic_pointer_cast<Bezier>(item))
            for (const RotoPointPair& pair : allPointsOf(shape)) _selectedCps.push_back(pair);
    computeSelectedCpsBBOX();
}

// ---- Locks

bool RotoPaintInteract::lockSelectedCurves() {
    // The loop runs over a copy, because onCurveLockedChangedRecursive erases locked shapes from
    // _selectedItems and would invalidate the iteration if locking leads back to it.
    const std::list<RotoDrawableItemPtr> items = _selectedItems;
    if (items.empty()) return false;
    for (const RotoDrawableItemPtr& item : items) item->setLocked(true, false, RotoItem::eSelectionReasonInteract);
    clearBeziersSelection();
    clearCPSSelection();
    return true;
}

namespace {

/// Whether the item is in its context's tree: one that a script or an edit took out is no longer there to pick.
bool isInTree(const RotoContextPtr& context, const RotoItemPtr& item) {
    // A subtree that was taken out still has parents within itself, so a direct parent proves
    // nothing: the climb goes on to the topmost layer and compares it with the first layer of the
    // context.
    RotoLayerPtr top = item->getParentLayer();
    if (!context || !top) return false;
    while (const RotoLayerPtr above = top->getParentLayer()) top = above;
    const std::list<RotoLayerPtr>& layers = context->getLayers();
    return !layers.empty() && layers.front() == top;
}

}  // namespace

// Brings the selection in line with the lock state at and below the item, walking into layers. A
// locked shape leaves the selection, and an unlocked one that is in the tree joins it. The flag is
// raised here but never lowered, so the caller has to start it at false, as onItemLockChanged
// does.
void RotoPaintInteract::onCurveLockedChangedRecursive(const RotoItemPtr& item, bool* changed) {
    if (const BezierPtr shape = std::dynamic_pointer_cast<Bezier>(item)) {
        if (shape->isLockedRecursive()) {
            const auto found = std::find(_selectedItems.begin(), _selectedItems.end(), shape);
            // The selected points are cleared along with the shape, since some of them may belong
            // to it.
            if (found != _selectedItems.end()) {
                clearCPSSelection();
                _selectedItems.erase(found);
                *changed = true;
            }
        } else if (!isItemSelected(shape) && isInTree(getContext(), shape)) {
            _selectedItems.push_back(shape);
            if (const RotoContextPtr context = getContext()) context->select(shape, RotoItem::eSelectionReasonPanel);
            *changed = true;
        }
    } else if (const RotoLayerPtr layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
        const RotoItems children = layer->getItems();
        for (const RotoItemPtr& child : children) onCurveLockedChangedRecursive(child, changed);
    }
}

bool RotoPaintInteract::onItemLockChanged(const RotoItemPtr& item) {
    bool changed = false;
    onCurveLockedChangedRecursive(item, &changed);
    return changed;
}

// ---- Other reactions of the node

void RotoPaintInteract::onKnobsLoaded() {
    onSelectionChanged();
    const KnobButtonPtr selectAllTool = toolButton(eRotoToolSelectAll);
    setCurrentTool(selectAllTool);
    onRoleChangedInternal(_knobs->roles[eRotoRoleSelection].lock());
    onToolChangedInternal(selectAllTool);
}

void RotoPaintInteract::resetCloneOffset() {
    _cloneOffset = {0., 0.};
}

bool RotoPaintInteract::isPainting(double time) const {
    return isRotoStrokeTool(_selectedTool) && time != _strokeTime;
}

void RotoPaintInteract::onTimeChanged() {
    computeSelectedCpsBBOX();
}

}  // namespace Ombrix
