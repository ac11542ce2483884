// The keyboard and the viewer's rectangle selection: modifier counts, the transform mode of the box while Control is
// held, Escape ending the shape being drawn, and the points and shapes inside a rectangle.
#include <algorithm>

#include "engine/node/Node.h"
#include "engine/roto/interact/RotoPaintInteractPrivate.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/undo/RotoStructureUndoCommands.h"

namespace Ombrix {
namespace {

// The left and right keys share one counter, so a modifier counts as held until both are up.
bool isShiftKey(Key key) {
    return key == eKeyShiftLeft || key == eKeyShiftRight;
}
bool isControlKey(Key key) {
    return key == eKeyControlLeft || key == eKeyControlRight;
}
bool isAltKey(Key key) {
    return key == eKeyAltLeft || key == eKeyAltRight;
}

void release(int* counter) {
    // A release can come without a counted press, as after onFocusLost has zeroed the counters.
    // Stopping at zero keeps the next press counting as one.
    if (*counter > 0) --*counter;
}

SelectedCpsTransformModeEnum otherMode(SelectedCpsTransformModeEnum mode) {
    return mode == eSelectedCpsTransformModeTranslateAndScale ? eSelectedCpsTransformModeRotateAndSkew
                                                              : eSelectedCpsTransformModeTranslateAndScale;
}

}  // namespace

bool RotoPaintInteract::onKeyDown(Key key) {
    if (isShiftKey(key))
        ++_shiftDown;
    else if (isControlKey(key))
        ++_ctrlDown;
    else if (isAltKey(key))
        ++_altDown;

    // Control switches the mode of the box only when it is held alone and the box is shown.
    if (isControlKey(key) && _ctrlDown > 0 && _shiftDown == 0 && _altDown == 0 && !_selectingWithCtrlA &&
        _showCpsBbox) {
        // With both Control keys the flag follows the mode: the first press flips the mode and
        // sets the flag, the second flips back and clears it, so the last release leaves the mode
        // as it is.
        _transformMode = otherMode(_transformMode);
        // Only the release of a press that flipped the mode flips it back.
        _ctrlFlippedTransformMode = !_ctrlFlippedTransformMode;
        return true;
    }
    if (key == eKeyEscape) return closeShapeBeingDrawnIfAny();
    return false;
}

bool RotoPaintInteract::onKeyUp(Key key) {
    if (isShiftKey(key))
        release(&_shiftDown);
    else if (isControlKey(key))
        release(&_ctrlDown);
    else if (isAltKey(key))
        release(&_altDown);

    // Only the release of the last held Control key acts here; with the other one still down
    // _ctrlDown is 1.
    if (isControlKey(key) && _ctrlDown == 0 && !_selectingWithCtrlA && _showCpsBbox && _ctrlFlippedTransformMode) {
        _transformMode = otherMode(_transformMode);
        _ctrlFlippedTransformMode = false;
        return true;
    }
    if (isControlKey(key) && _selectingWithCtrlA) _selectingWithCtrlA = false;
    return false;
}

bool RotoPaintInteract::onFocusLost() {
    // Releases that happen while the focus is elsewhere may not reach onKeyUp, and counters left
    // standing would keep the modifiers held.
    _shiftDown = _ctrlDown = _altDown = 0;
    // No key is held any more, so the mode that a held Control set goes back too.
    if (_ctrlFlippedTransformMode) {
        _transformMode = otherMode(_transformMode);
        _ctrlFlippedTransformMode = false;
    }
    return true;
}

bool RotoPaintInteract::closeShapeBeingDrawnIfAny() {
    if (_selectedTool != eRotoToolDrawBezier && _selectedTool != eRotoToolPencil) return false;
    // A finished shape is left alone. One still being drawn is handed to the command before the
    // member is reset, and the tool then goes back to select-all.
    if (!_builtBezier || _builtBezier->isCurveFinished()) return false;
    push(std::make_shared<OpenCloseUndoCommand>(shared_from_this(), _builtBezier));
    _builtBezier.reset();
    _selectedCps.clear();
    setCurrentTool(toolButton(eRotoToolSelectAll));
    if (const RotoContextPtr context = getContext()) context->evaluateChange();
    return true;
}

void RotoPaintInteract::closeShapeBeingDrawn() {
    closeShapeBeingDrawnIfAny();
}

void RotoPaintInteract::onViewportSelectionUpdated(const RectD& rectangle, bool onRelease) {
    const NodePtr node = _effect->getNode();
    // Only the final rectangle counts, so the selection does not change while the rectangle is
    // still being stretched.
    if (!onRelease || !node || !node->isSettingsPanelVisible()) return;
    const RotoContextPtr context = getContext();
    if (!context) return;
    // Sticky selection or Shift works on what is already selected; otherwise the selection starts
    // from nothing.
    const bool keep = isStickySelectionEnabled() || isShiftDown();
    if (!keep) {
        clearCPSSelection();
        _selectedItems.clear();
    }
    int mode = -1;
    switch (_selectedTool) {
        case eRotoToolSelectAll:
            mode = 0;
            break;
        case eRotoToolSelectPoints:
            mode = 1;
            break;
        case eRotoToolSelectShapes:
        case eRotoToolSelectFeather:
            mode = 2;
            break;
        default:
            break;
    }
    // Unselecting needs Shift, which also sets keep, so the points to take away are still in the
    // list at this stage.
    const bool unselect = isShiftDown() && isCtrlDown();
    const bool featherVisible = isFeatherVisible();
    for (const RotoDrawableItemPtr& item : context->getCurvesByRenderOrder(true)) {
        const BezierPtr shape = std::dynamic_pointer_cast<Bezier>(item);
        if (!shape || shape->isLockedRecursive()) continue;
        const auto points =
            shape->controlPointsWithinRect(rectangle.x1, rectangle.x2, rectangle.y1, rectangle.y2, 0, mode);
        if (_selectedTool != eRotoToolSelectShapes) {
            for (const RotoPointPair& pair : points) {
                if (!featherVisible && pair.first && pair.first->isFeatherPoint()) continue;
                // The pair is compared as a whole, so a point is found only with the same partner
                // in the same order. A pair that is found is not added a second time, but erased
                // when unselecting; one that is not found is added unless unselecting.
                const auto found = std::find(_selectedCps.begin(), _selectedCps.end(), pair);
                if (found != _selectedCps.end()) {
                    if (unselect) _selectedCps.erase(found);
                } else if (!unselect) {
                    _selectedCps.push_back(pair);
                }
            }
        }
        if (!points.empty()) appendSelectedItem(shape);
    }
    if (!_selectedItems.empty()) {
        const std::list<RotoItemPtr> selected(_selectedItems.begin(), _selectedItems.end());
        context->select(selected, RotoItem::eSelectionReasonInteract);
    } else if (!keep) {
        // With no shape selected, the context's selection is cleared only if this call dropped the
        // earlier one itself.
        context->clearSelection(RotoItem::eSelectionReasonInteract);
    }
    computeSelectedCpsBBOX();
}

void RotoPaintInteract::onViewportSelectionCleared() {
    if (!isStickySelectionEnabled() && !isShiftDown()) clearSelection();
    closeShapeBeingDrawnIfAny();
}

}  // namespace Ombrix
