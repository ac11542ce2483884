// The tracker panel's edits of one track's enabled box and motion-model menu.

#include "engine/knobs/types/KnobTypes.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"

namespace Ombrix {

void TrackMarker::applyGuiEdit(KnobI& knob, double value) {
    const auto [masterDimension, master] = knob.getMaster(0);
    if (master) knob.unSlave(0, true);
    KeyFrame newKey;
    if (auto* boolKnob = dynamic_cast<KnobBool*>(&knob)) {
        boolKnob->onValueChanged(value != 0., ViewSpec::current(), 0, eValueChangedReasonOmbrixGuiEdited, &newKey);
    } else if (auto* intKnob = dynamic_cast<Knob<int>*>(&knob)) {
        intKnob->onValueChanged(static_cast<int>(value), ViewSpec::current(), 0, eValueChangedReasonOmbrixGuiEdited,
                                &newKey);
    }
    if (master) {
        master->cloneAndUpdateGui(&knob, -1, -1);
        knob.slaveTo(0, master, masterDimension, false);
    }
    // The tracker's per-track parameters show the selected track's own, copied when the selection changes; an edit
    // of a selected track shows there at once.
    const TrackerContextPtr context = getContext();
    if (context && context->isMarkerSelected(shared_from_this())) context->refreshPerTrackKnobs();
}

void TrackMarker::setEnabledFromGui(double /*time*/, bool enabled) {
    const KnobBoolPtr knob = getEnabledKnob();
    if (!knob) return;
    applyGuiEdit(*knob, enabled ? 1. : 0.);
    if (const TrackerContextPtr context = getContext()) context->solveTransformParamsIfAutomatic();
}

void TrackMarker::setMotionModelFromGui(int index) {
    if (const KnobChoicePtr knob = getMotionModelKnob()) applyGuiEdit(*knob, index);
}

}  // namespace Ombrix
