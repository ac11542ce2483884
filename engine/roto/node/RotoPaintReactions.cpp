// How the roto and roto-paint nodes react to their parameters, their inputs, the time and their roto context.
#include <cstring>

#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/node/Node.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/node/RotoPaintPrivate.h"

namespace Ombrix {
namespace {

/// The settings of the next brush stroke: changing any of them starts a new item for the next stroke.
const char* const kBrushSettings[] = {
    "strokeColorButton",  "blendingModeButton", "opacitySpinbox",         "pressureOpacityButton", "sizeSpinbox",
    "pressureSizeButton", "hardnessSpinbox",    "pressureHardnessButton", "buildUpButton",         "effectSpinbox",
    "timeOffsetSpinbox",  "timeOffsetSpinbox2", "sourceTypeChoice",       "resetCloneOffsetButton"};

// Compares whole names, so "timeOffsetSpinbox" does not cover "timeOffsetSpinbox2"; both have to
// be listed.
bool isBrushSetting(const std::string& name) {
    for (const char* setting : kBrushSettings)
        if (name == setting) return true;
    return false;
}

// Gives false for a null knob or one that does not hold a bool, so callers need not check the type
// first.
bool boolValue(KnobI* knob) {
    auto* value = dynamic_cast<Knob<bool>*>(knob);
    return value && value->getValue();
}

}  // namespace

// Returns true when the change was dealt with here. Tools and roles are offered to the interaction
// first, then the name decides, and names without a branch go to the roto context. Actions must
// also work while no interaction exists, so several branches have a fallback that edits the
// context directly.
bool RotoPaint::knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                            bool originatedFromMainThread) {
    const RotoContextPtr context = rotoContextOf(*this);
    if (!knob || !context) return false;
    const std::shared_ptr<RotoPaintInteractI> interact = _imp->interact;
    // The toolbar and action parameters are KnobButtons too. They reach the name tests below only
    // because onToolChanged returns false for a button that it does not take as a tool.
    if (interact && dynamic_cast<KnobButton*>(knob) && interact->onToolChanged(*knob)) return true;
    if (interact && dynamic_cast<KnobGroup*>(knob) && interact->onRoleChanged(*knob)) return true;

    const std::string& name = knob->getName();
    if (name == "featherLinkEnabledButton") {
        context->onFeatherLinkChanged(boolValue(knob));
    } else if (name == "autoKeyingEnabledButton") {
        context->onAutoKeyingChanged(boolValue(knob));
    } else if (name == "rippleEditButton") {
        context->onRippleEditChanged(boolValue(knob));
    } else if (isBrushSetting(name)) {
        // Ends the current multi-stroke first, so the next stroke goes to a new item instead of
        // joining one painted with the old setting.
        onBreakMultiStrokeTriggered();
        if (name == "resetCloneOffsetButton" && interact) interact->resetCloneOffset();
    } else if (name == "addKeyframeButton" || name == "removeKeyframeButton") {
        const bool add = name == "addKeyframeButton";
        // Selected items that are not Bezier shapes are skipped.
        for (const RotoItemPtr& item : context->getSelectedItems())
            if (const auto shape = std::dynamic_pointer_cast<Bezier>(item)) {
                if (add)
                    shape->setKeyframe(time);
                else
                    shape->removeKeyframe(time);
            }
        // Asked for once after the loop, because the buttons themselves do not trigger a render.
        context->evaluateChange();
    } else if (name == "removeItemsAction") {
        if (interact) {
            interact->removeSelection();
        } else {
            // Works on its own copy of the list, since removing items can change the selection.
            // Followers are unlinked from all the selected items before the first one is removed.
            const std::list<RotoDrawableItemPtr> selected = context->getSelectedCurves();
            RotoContext::unlinkFollowersOf({selected.begin(), selected.end()});
            for (const RotoDrawableItemPtr& item : selected) context->removeItem(item, RotoItem::eSelectionReasonInteract);
        }
    } else if (name == "SmoothItemsAction") {
        // This and the next few actions exist only in the interaction; without one they return
        // false, as not handled.
        return interact && interact->smoothSelectedCurve();
    } else if (name == "cuspItemsAction") {
        return interact && interact->cuspSelectedCurve();
    } else if (name == "removeItemsFeatherAction") {
        return interact && interact->removeFeatherForSelectedCurve();
    } else if (name == "nudgeLeftAction" || name == "nudgeRightAction" || name == "nudgeBottomAction" ||
               name == "nudgeTopAction") {
        // Turns the name into a step of one unit: left gives (-1, 0), top gives (0, 1).
        const int dx = name == "nudgeLeftAction" ? -1 : name == "nudgeRightAction" ? 1 : 0;
        const int dy = name == "nudgeBottomAction" ? -1 : name == "nudgeTopAction" ? 1 : 0;
        return interact && interact->moveSelectedCpsWithKeyArrows(dx, dy);
    } else if (name == "selectAllAction") {
        if (interact) {
            interact->selectAll();
        } else if (context->getSelectedItems().empty()) {
            std::list<RotoItemPtr> active;
            for (const RotoDrawableItemPtr& item : context->getCurvesByRenderOrder(true)) active.push_back(item);
            context->select(active, RotoItem::eSelectionReasonInteract);
        }
    } else if (name == "openCloseAction") {
        // Without an interaction no shape is being drawn, so nothing happens and true is returned.
        if (interact) interact->closeShapeBeingDrawn();
    } else if (name == "lockShapesAction") {
        if (interact) {
            interact->lockSelectedCurves();
        } else {
            // Locks every selected curve; it does not toggle the ones already locked.
            for (const RotoDrawableItemPtr& item : context->getSelectedCurves())
                item->setLocked(true, false, RotoItem::eSelectionReasonInteract);
        }
    } else {
        return context->knobChanged(knob, reason, view, time, originatedFromMainThread);
    }
    return true;
}

void RotoPaint::onKnobsLoaded() {
    if (_imp->interact) _imp->interact->onKnobsLoaded();
}

// The context is told about the node on input 0 whichever input changed, and gets null when
// nothing is connected there.
void RotoPaint::onInputChanged(int inputNb) {
    if (const RotoContextPtr context = rotoContextOf(*this)) {
        const NodePtr node = getNode();
        context->onRotoPaintInputChanged(node ? node->getInput(0) : nullptr);
    }
    EffectInstance::onInputChanged(inputNb);
}

void RotoPaint::refreshExtraStateAfterTimeChanged(bool isPlayback, double time) {
    EffectInstance::refreshExtraStateAfterTimeChanged(isPlayback, time);
    if (!_imp->interact) return;
    // A stroke being painted must not carry on at another time, so it is broken off before the
    // interaction learns of the new time.
    if (_imp->interact->isPainting(time)) onBreakMultiStrokeTriggered();
    _imp->interact->onTimeChanged();
}

void RotoPaint::onRefreshAsked() {
    redrawOverlayInteract();
}

void RotoPaint::onSelectionChanged(int reason) {
    // Changes made by the interaction itself carry this reason and are ignored, which keeps it
    // from reacting to its own selection.
    if (reason == RotoItem::eSelectionReasonInteract || !_imp->interact) return;
    _imp->interact->onSelectionChanged();
    redrawOverlayInteract();
}

void RotoPaint::onCurveLockedChanged(int reason) {
    const RotoContextPtr context = rotoContextOf(*this);
    const RotoItemPtr item = context ? context->getLastItemLocked() : nullptr;
    if (reason == RotoItem::eSelectionReasonInteract || !item || !_imp->interact) return;
    // Redraws only when the interaction reports that the lock concerned it.
    if (_imp->interact->onItemLockChanged(item)) redrawOverlayInteract();
}

void RotoPaint::onBreakMultiStrokeTriggered() {
    // Counted even without an interaction. The counter is atomic, so it can be read from another
    // thread.
    ++_imp->multiStrokeBreaks;
    if (_imp->interact) _imp->interact->onBreakMultiStrokeTriggered();
}

}  // namespace Ombrix
